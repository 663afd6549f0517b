#include "EngineDriver.h"

#include <Quadrix/core/Exceptions.h>
#include "ResultReader.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {

QString quotedName(QString name) { return '"' + name.replace('"', "\"\"") + '"'; }

// The subquery the fetches search: the SQL itself, or with an ORDER BY its
// rows numbered in that order (quadrix_rn), so that the first of duplicates
// can be found without the database keeping the order through a join.
QString searched(const QString& sql, bool numbered) {
    return numbered ? "(SELECT s.*, row_number() OVER () AS quadrix_rn FROM (\n" + sql + "\n) AS s)"
                    : "(\n" + sql + "\n)";
}

// Whether f is a whole number a 64-bit integer holds.
bool wholeInt64(double f) { return std::trunc(f) == f && f >= -9.2233720368547758e18 && f < 9.2233720368547758e18; }

// ---- SQLite ------------------------------------------------------------------

// Finalizes a SQLite statement however the scope is left.
struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// terms[from, to) joined with OR as a balanced tree: SQLite refuses an
// expression deeper than 1000, and a flat chain of ORs is one level per term.
QString balancedOr(const std::vector<QString>& terms, std::size_t from, std::size_t to) {
    if (to - from == 1) return terms[from];
    const std::size_t mid = from + (to - from) / 2;
    return '(' + balancedOr(terms, from, mid) + " OR " + balancedOr(terms, mid, to) + ')';
}

// The one reader of a SQLite statement's columns: types from the
// declarations, by SQLite's affinity rules; where there is none (or BLOB),
// from the first row's value, as typesFromRow sets them.
std::vector<TResultColumn> sqliteColumns(sqlite3_stmt* stmt, std::vector<bool>& declared) {
    std::vector<TResultColumn> columns;
    declared.clear();
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        bool known = false;
        const TFieldType type = SqliteDeclaredType(sqlite3_column_decltype(stmt, c), known);
        columns.push_back({QString::fromUtf8(sqlite3_column_name(stmt, c)), type});
        declared.push_back(known);
    }
    return columns;
}

void typesFromRow(sqlite3_stmt* stmt, const std::vector<bool>& declared, std::vector<TResultColumn>& columns) {
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (!declared[c]) columns[c].type = SqliteValueType(sqlite3_column_type(stmt, static_cast<int>(c)));
}

class TSqliteRow final : public TFetchedRow {
public:
    explicit TSqliteRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Variant KeyValue(int c, TColumnKind) const override {
        switch (sqlite3_column_type(stmt_, c)) {
        case SQLITE_INTEGER: return Variant(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, c)));
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt_, c));
        case SQLITE_TEXT:
            return Variant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)),
                                             sqlite3_column_bytes(stmt_, c)));
        default: return Variant::Null();
        }
    }
    void Append(TDataStore& store, int col, TColumnKind kind) const override { AppendSqliteCell(store, col, kind, stmt_); }

private:
    sqlite3_stmt* stmt_;
};

class TSqliteDriver final : public TEngineDriver {
public:
    TSqliteDriver(const DatabaseEngine::TAliasTarget& target, QString context)
        : path_(target.Path), context_(std::move(context)) {}
    ~TSqliteDriver() override { Disconnect(); }

    // The statement is prepared through Qt's driver, whose errors we pass
    // on; the rows are stepped on the driver's own SQLite statement, which
    // spares a QVariant per value.
    void ReadResult(const QString& sql, TDataStore& store) override {
        const QString connectionName = "quadrix-engine:" + path_;
        try {
            read(sql, connectionName, store);
        } catch (...) {
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
        QSqlDatabase::removeDatabase(connectionName);
    }

    std::vector<TResultColumn> LearnColumns(const QString& sql, bool numbered) override {
        sql_ = sql;
        numbered_ = numbered;
        sqlite3* db = handle();
        StatementGuard g;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &g.stmt, nullptr) != SQLITE_OK)
            fail(db);
        if (!g.stmt) throw EDatabaseError(context_ + "the SQL holds no statement");
        std::vector<bool> declared;
        std::vector<TResultColumn> columns = sqliteColumns(g.stmt, declared);
        if (std::find(declared.begin(), declared.end(), false) != declared.end()) {
            const int rc = sqlite3_step(g.stmt);
            if (rc == SQLITE_ROW)
                typesFromRow(g.stmt, declared, columns);
            else if (rc != SQLITE_DONE)
                fail(db);
        }
        names_.clear();
        for (const TResultColumn& c : columns) names_.push_back(c.name);
        return columns;
    }

    void UseKeyColumns(const std::vector<TKeyColumn>& keys) override { keys_ = keys; }

    // An OR of one conjunction per key, each value guarded by its storage
    // class: SQLite's affinity would make '3' equal 3. Every key may match.
    bool FetchKeys(const std::vector<const std::vector<Variant>*>& keys, bool limitOne,
                   const std::function<void(const TFetchedRow&)>& row) override {
        if (keys.empty()) return false;
        std::vector<QString> terms;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            QStringList conjunction;
            for (std::size_t i = 0; i < keys_.size(); ++i) {
                const QString name = "q." + quotedName(names_[static_cast<std::size_t>(keys_[i].col)]);
                const TVarType type = (*keys[k])[i].VarType();
                const bool number = type == TVarType::Integer || type == TVarType::Float;
                conjunction << (number ? "(typeof(" + name + ") IN ('integer','real') AND " + name + " = ?)"
                                       : "(typeof(" + name + ") = 'text' AND " + name + " = ?)");
            }
            terms.push_back('(' + conjunction.join(" AND ") + ')');
        }
        QString text = "SELECT * FROM " + searched(sql_, numbered_) + " AS q WHERE " + balancedOr(terms, 0, terms.size());
        if (numbered_) text += " ORDER BY q.quadrix_rn";
        if (limitOne) text += " LIMIT 1";
        sqlite3* db = handle();
        StatementGuard g;
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &g.stmt, nullptr) != SQLITE_OK)
            fail(db);
        int n = 0;
        for (const std::vector<Variant>* values : keys)
            for (const Variant& v : *values) bind(g.stmt, ++n, v);
        const TSqliteRow current(g.stmt);
        for (;;) {
            const int rc = sqlite3_step(g.stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(db);
            row(current);
        }
        return true;
    }

    bool AggregateKeys(const std::vector<TKeyColumn>& keyColumns, const std::vector<const std::vector<Variant>*>& keys,
                       TKeyColumn value, TOnDemandQuery::TSqlAggregate aggregate,
                       const std::function<void(std::size_t, const Variant&)>& out) override {
        using A = TOnDemandQuery::TSqlAggregate;
        const QString v = "q." + quotedName(names_[static_cast<std::size_t>(value.col)]);
        // Only numbers are summed: SQLite would take a text in a number column as 0.
        const QString number = "CASE WHEN typeof(" + v + ") IN ('integer','real') THEN " + v + " END";
        const QString expression = aggregate == A::Count ? "COUNT(" + v + ")"
                                   : aggregate == A::Sum ? "SUM(" + number + ")"
                                   : aggregate == A::Min ? "MIN(" + number + ")"
                                   : aggregate == A::Max ? "MAX(" + number + ")"
                                                         : "AVG(" + number + ")";
        QString text;
        if (keyColumns.empty()) {
            text = "SELECT 0, " + expression + " FROM " + searched(sql_, false) + " AS q";
        } else {
            if (keys.empty()) return false;
            // The keys as rows of their own; a key column and its key meet as
            // Locate compares them, storage classes guarded on both sides.
            QStringList columns = {"n"}, row, rows, on;
            for (std::size_t i = 0; i < keyColumns.size(); ++i) {
                const QString k = QString("k.k%1").arg(i);
                const QString c = "q." + quotedName(names_[static_cast<std::size_t>(keyColumns[i].col)]);
                columns << QString("k%1").arg(i);
                row << "?";
                on << QString("((typeof(%1) IN ('integer','real') AND typeof(%2) IN ('integer','real')) OR "
                              "(typeof(%1) = 'text' AND typeof(%2) = 'text')) AND %1 = %2")
                          .arg(c, k);
            }
            const QString oneRow = "(?, " + row.join(", ") + ")";
            for (std::size_t k = 0; k < keys.size(); ++k) rows << oneRow;
            text = "WITH k(" + columns.join(", ") + ") AS (VALUES " + rows.join(", ") + ")\nSELECT k.n, " + expression +
                   " FROM k JOIN " + searched(sql_, false) + " AS q ON " + on.join(" AND ") + " GROUP BY k.n";
        }
        sqlite3* db = handle();
        StatementGuard g;
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &g.stmt, nullptr) != SQLITE_OK)
            fail(db);
        int n = 0;
        for (std::size_t k = 0; k < keys.size() && !keyColumns.empty(); ++k) {
            sqlite3_bind_int64(g.stmt, ++n, static_cast<sqlite3_int64>(k));
            for (const Variant& key : *keys[k]) bind(g.stmt, ++n, key);
        }
        const TSqliteRow current(g.stmt);
        for (;;) {
            const int rc = sqlite3_step(g.stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(db);
            out(static_cast<std::size_t>(sqlite3_column_int64(g.stmt, 0)), current.KeyValue(1, TColumnKind::String));
        }
        return true;
    }

    void Disconnect() override {
        if (connection_.isEmpty()) return;
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
        connection_.clear();
    }

private:
    static void bind(sqlite3_stmt* stmt, int n, const Variant& v) {
        if (v.VarType() == TVarType::Integer) {
            sqlite3_bind_int64(stmt, n, v.AsInteger());
        } else if (v.VarType() == TVarType::Float) {
            sqlite3_bind_double(stmt, n, v.AsFloat());
        } else {
            const QByteArray s = v.AsString().toUtf8();
            sqlite3_bind_text(stmt, n, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
    }

    [[noreturn]] void fail(sqlite3* db) const { throw EDatabaseError(context_ + QString::fromUtf8(sqlite3_errmsg(db))); }

    // A read-only connection of Qt's SQLite driver; its own handle runs the statements.
    QSqlDatabase open(const QString& name) const {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                      : QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path_);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (!db.open()) throw EDatabaseError(context_ + db.lastError().text());
        return db;
    }

    sqlite3* handle() {
        if (connection_.isEmpty()) {
            static int serial = 0;
            const QString name = QString("quadrix-ondemand:%1").arg(++serial);
            try {
                open(name);
            } catch (...) {
                QSqlDatabase::removeDatabase(name);
                throw;
            }
            connection_ = name;
        }
        const QVariant h = QSqlDatabase::database(connection_, false).driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(h.constData());
        throw EDatabaseError(context_ + "the SQLite driver gave no database handle");
    }

    void read(const QString& sql, const QString& connectionName, TDataStore& store) const {
        QSqlDatabase db = open(connectionName);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Prepared only: running it through the driver would fetch (and, for an
        // ORDER BY, sort) ahead of us.
        if (!q.prepare(sql)) {
            const QSqlError e = q.lastError();
            throw EDatabaseError(context_ + (e.databaseText().isEmpty() ? e.text() : e.databaseText()));
        }
        const QVariant handle = q.result()->handle();
        sqlite3_stmt* stmt = nullptr;
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
        if (!stmt) throw EDatabaseError(context_ + "the SQLite driver gave no statement to read");

        std::vector<bool> declared;
        std::vector<TResultColumn> columns = sqliteColumns(stmt, declared);
        const int count = static_cast<int>(columns.size());
        bool defined = false;
        std::vector<TColumnKind> kinds;
        auto define = [&] {
            store.DefineColumns(StoreColumns(columns));
            for (int c = 0; c < count; ++c) kinds.push_back(store.ColumnKind(c));
            defined = true;
        };
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(sqlite3_db_handle(stmt));
            if (!defined) {
                typesFromRow(stmt, declared, columns);
                define();
            }
            for (int c = 0; c < count; ++c) AppendSqliteCell(store, c, kinds[static_cast<std::size_t>(c)], stmt);
            store.EndRow();
        }
        if (!defined) define();
        store.Compact();
    }

    QString path_;                    // the database file
    QString context_;                 // begins error texts
    QString connection_;              // on-demand: Qt connection name while connected
    QString sql_;                     // on-demand: the statement searched
    bool numbered_ = false;           // see LearnColumns
    std::vector<QString> names_;      // the columns' names
    std::vector<TKeyColumn> keys_;    // see UseKeyColumns
};

// ---- PostgreSQL ----------------------------------------------------------------

class TPostgresRow final : public TFetchedRow {
public:
    TPostgresRow(const QSqlQuery& q, const std::vector<bool>& instants) : q_(q), instants_(instants) {}
    Variant KeyValue(int c, TColumnKind kind) const override {
        const QVariant v = q_.value(c);
        if (v.isNull()) return Variant::Null();
        switch (kind) {
        case TColumnKind::Int: return Variant(static_cast<std::int64_t>(v.toLongLong()));
        case TColumnKind::Float: return Variant(v.toDouble());
        default: return Variant(v.toString());
        }
    }
    void Append(TDataStore& store, int col, TColumnKind kind) const override {
        AppendPostgresCell(store, col, kind, q_.value(col), instants_[static_cast<std::size_t>(col)]);
    }

private:
    const QSqlQuery& q_;
    const std::vector<bool>& instants_;
};

class TPostgresDriver final : public TEngineDriver {
public:
    TPostgresDriver(const DatabaseEngine::TAliasTarget& target, QString prefix, QString context)
        : target_(target), prefix_(std::move(prefix)), context_(std::move(context)) {}
    ~TPostgresDriver() override { Disconnect(); }

    void ReadResult(const QString& sql, TDataStore& store) override {
        const QString connectionName = "quadrix-engine:postgresql:" + target_.Alias.toUpper();
        try {
            read(sql, connectionName, store);
        } catch (...) {
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
        QSqlDatabase::removeDatabase(connectionName);
    }

    std::vector<TResultColumn> LearnColumns(const QString& sql, bool numbered) override {
        sql_ = sql;
        numbered_ = numbered;
        batch_.reset();
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.exec("SELECT * FROM (\n" + sql + "\n) AS q LIMIT 0"))
            throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
        columns_ = postgresColumns(q.record());
        instants_.clear();
        for (const TResultColumn& c : columns_) instants_.push_back(c.instant);
        return columns_;
    }

    void UseKeyColumns(const std::vector<TKeyColumn>& keys) override {
        forms_ = formsOf(keys);
        keys_ = keys;
        batch_.reset();
    }

    bool AggregateKeys(const std::vector<TKeyColumn>& keyColumns, const std::vector<const std::vector<Variant>*>& keys,
                       TKeyColumn value, TOnDemandQuery::TSqlAggregate aggregate,
                       const std::function<void(std::size_t, const Variant&)>& out) override {
        using A = TOnDemandQuery::TSqlAggregate;
        const std::vector<TKeyForm> forms = formsOf(keyColumns);
        const QString v = "s." + quotedName(columns_[static_cast<std::size_t>(value.col)].name);
        // A sum of integers stays an integer, and raises when it leaves 64 bits.
        const QString expression = aggregate == A::Count ? "COUNT(" + v + ")"
                                   : aggregate == A::Sum ? "SUM(" + v + ")::" +
                                                               (value.kind == TColumnKind::Int ? "int8" : "float8")
                                   : aggregate == A::Min ? "MIN(" + v + ")"
                                   : aggregate == A::Max ? "MAX(" + v + ")"
                                                         : "AVG(" + v + ")::float8";
        const TColumnKind resultKind = aggregate == A::Count     ? TColumnKind::Int
                                       : aggregate == A::Average ? TColumnKind::Float
                                                                 : value.kind;
        std::vector<QStringList> elements(keyColumns.size());
        std::vector<std::size_t> asked;  // the index in keys of each key bound
        for (std::size_t k = 0; k < keys.size(); ++k) {
            std::vector<QString> texts;
            for (std::size_t i = 0; i < keyColumns.size(); ++i) {
                QString t;
                if (!element(keyColumns[i].kind, (*keys[k])[i], t)) break;
                texts.push_back(t);
            }
            if (texts.size() != keyColumns.size()) continue;
            for (std::size_t i = 0; i < texts.size(); ++i) elements[i] << texts[i];
            asked.push_back(k);
        }
        QString text;
        if (keyColumns.empty()) {
            text = "SELECT 1, " + expression + " FROM " + searched(sql_, false) + " AS s";
            asked = {0};
        } else {
            if (asked.empty()) return false;
            QStringList arrays, names, conditions;
            for (std::size_t i = 0; i < keyColumns.size(); ++i) {
                arrays << QString("$%1::%2").arg(i + 1).arg(arrayType(keyColumns[i].kind));
                names << QString("k%1").arg(i);
                conditions << keyCondition("s", columns_[static_cast<std::size_t>(keyColumns[i].col)].name, forms[i], i);
            }
            text = "SELECT k.n, " + expression + " FROM unnest(" + arrays.join(", ") + ") WITH ORDINALITY AS k(" +
                   names.join(", ") + ", n)\nJOIN " + searched(sql_, false) + " AS s ON " + conditions.join(" AND ") +
                   " GROUP BY k.n";
        }
        try {
            QSqlQuery q(database());
            q.setForwardOnly(true);
            q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
            if (!q.prepare(text)) throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
            for (std::size_t i = 0; i < elements.size(); ++i)
                q.bindValue(static_cast<int>(i), '{' + elements[i].join(',') + '}');
            if (!q.exec()) throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
            const TPostgresRow current(q, instants_);
            while (q.next()) {
                const auto n = static_cast<std::size_t>(q.value(0).toLongLong());
                if (n >= 1 && n <= asked.size()) out(asked[n - 1], current.KeyValue(1, resultKind));
            }
            if (q.lastError().isValid()) throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
        } catch (...) {
            Disconnect();
            throw;
        }
        return true;
    }

    bool FetchKeys(const std::vector<const std::vector<Variant>*>& keys, bool,
                   const std::function<void(const TFetchedRow&)>& row) override {
        std::vector<QStringList> elements(keys_.size());  // the array of each key column
        for (const std::vector<Variant>* values : keys) {
            std::vector<QString> texts;
            for (std::size_t i = 0; i < keys_.size(); ++i) {
                QString t;
                if (!element(keys_[i].kind, (*values)[i], t)) break;
                texts.push_back(t);
            }
            if (texts.size() != keys_.size()) continue;  // a value the column cannot hold matches nothing
            for (std::size_t i = 0; i < texts.size(); ++i) elements[i] << texts[i];
        }
        if (elements.empty() || elements[0].isEmpty()) return false;
        try {
            QSqlQuery& q = batchStatement();
            for (std::size_t i = 0; i < elements.size(); ++i)
                q.bindValue(static_cast<int>(i), '{' + elements[i].join(',') + '}');
            if (!q.exec()) throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
            const TPostgresRow current(q, instants_);
            while (q.next()) row(current);
            if (q.lastError().isValid()) throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
            q.finish();
        } catch (...) {
            // A broken connection stays broken: the next round trip starts a fresh one.
            Disconnect();
            throw;
        }
        return true;
    }

    void Disconnect() override {
        batch_.reset();
        if (connection_.isEmpty()) return;
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
        connection_.clear();
    }

private:
    // How a text key column meets its key, the text the client holds for its values.
    enum class TKeyForm { Plain, BlankPadded, Uuid, AsText };

    static std::vector<TResultColumn> postgresColumns(const QSqlRecord& record) {
        const TPostgresColumns learned = PostgresColumns(record);
        std::vector<TResultColumn> columns;
        for (int c = 0; c < record.count(); ++c) {
            const auto i = static_cast<std::size_t>(c);
            columns.push_back({record.fieldName(c), learned.defs[i].second, record.field(c).typeID(), learned.instants[i]});
        }
        return columns;
    }

    // Text types compare as they are; char(n) as char(n), whose values the
    // client holds padded; uuid through its canonical text, so that its
    // index serves; any other type through its output text, which is what
    // the client holds (jsonb, interval, arrays, inet, enums, ...). Types
    // whose client value is not the server's text are refused: the database
    // could not find what the in-memory Locate finds.
    TKeyForm textKeyForm(const QString& field, int type) const {
        enum : int { Bytea = 17, Name = 19, Text = 25, BpChar = 1042, VarChar = 1043, Time = 1083, TimeTz = 1266,
                     Uuid = 2950 };
        switch (type) {
        case Name:
        case Text:
        case VarChar: return TKeyForm::Plain;
        case BpChar: return TKeyForm::BlankPadded;
        case Uuid: return TKeyForm::Uuid;
        case Bytea:
        case Time:
        case TimeTz:
            throw EDatabaseError(prefix_ +
                                 QString("Key field '%1' is a PostgreSQL %2 column, whose values reach the client in "
                                         "another form than the server's text: the database cannot compare it as "
                                         "Locate does (give the key as text in the SQL, with a cast to text)")
                                     .arg(field, type == Bytea ? "bytea" : type == Time ? "time" : "time with time zone"));
        default: return TKeyForm::AsText;
        }
    }

    std::vector<TKeyForm> formsOf(const std::vector<TKeyColumn>& keys) const {
        std::vector<TKeyForm> forms;
        for (const TKeyColumn& k : keys) {
            const TResultColumn& c = columns_[static_cast<std::size_t>(k.col)];
            forms.push_back(k.kind == TColumnKind::String ? textKeyForm(c.name, c.serverType) : TKeyForm::Plain);
        }
        return forms;
    }

    static const char* arrayType(TColumnKind kind) {
        return kind == TColumnKind::Int ? "int8[]" : kind == TColumnKind::Float ? "float8[]" : "text[]";
    }

    // The condition that the column name, in the relation alias, equals k.k<i>.
    static QString keyCondition(const QString& alias, const QString& name, TKeyForm form, std::size_t i) {
        const QString column = alias + "." + quotedName(name);
        const QString key = QString("k.k%1").arg(i);
        switch (form) {
        case TKeyForm::Plain: return column + " = " + key;
        case TKeyForm::BlankPadded: return column + " = " + key + "::bpchar";
        case TKeyForm::Uuid:
            // Text that is no uuid's canonical form matches nothing, and raises nothing.
            return QString("%1 = CASE WHEN %2 ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' "
                           "THEN %2::uuid END")
                .arg(column, key);
        case TKeyForm::AsText: break;
        }
        // The type's output text, which is what the client holds: a cast to
        // text is not always that (inet's adds the netmask).
        return "format('%s', " + column + ") = " + key;
    }

    // A key value as an element of its column's array literal; false when
    // the column's type cannot hold a value equal to it (PostgreSQL's
    // columns have one type each, and text never equals a number).
    static bool element(TColumnKind kind, const Variant& key, QString& out) {
        const bool number = key.VarType() == TVarType::Integer || key.VarType() == TVarType::Float;
        switch (kind) {
        case TColumnKind::Int:
            if (key.VarType() == TVarType::Integer) {
                out = QString::number(key.AsInteger());
            } else if (key.VarType() == TVarType::Float && wholeInt64(key.AsFloat())) {
                out = QString::number(static_cast<qlonglong>(key.AsFloat()));
            } else {
                return false;
            }
            return true;
        case TColumnKind::Float:
            if (!number) return false;
            out = QString::number(key.AsFloat(), 'g', 17);
            return true;
        case TColumnKind::String: {
            if (number) return false;
            QString s = key.AsString();
            s.replace('\\', "\\\\").replace('"', "\\\"");
            out = '"' + s + '"';
            return true;
        }
        default: return false;
        }
    }

    // The statement of every round trip, prepared once per connection and
    // key list. The keys come as one array per key column: its text and plan
    // do not grow with the keys (1,000 keys over 10M items: 1.5 ms to plan
    // and 1.3 ms to run, against 22.7 ms and 44.4 ms as an OR of
    // conjunctions). Without an ORDER BY each key is its own probe, LIMIT 1,
    // so that of duplicates the first row the query gives for that key wins
    // whatever join the planner picks (a join of the keys against the query
    // may hash it and give duplicates in any order). With an ORDER BY the
    // query's rows are numbered and come in that order.
    QSqlQuery& batchStatement() {
        if (batch_) return *batch_;
        QStringList arrays, names, conditions;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            // Numbered, not "?": Qt would look for "?" in the query's own text too.
            arrays << QString("$%1::%2").arg(i + 1).arg(arrayType(keys_[i].kind));
            names << QString("k%1").arg(i);
            conditions << keyCondition(numbered_ ? "q" : "s", columns_[static_cast<std::size_t>(keys_[i].col)].name,
                                       forms_[i], i);
        }
        const QString keys = "unnest(" + arrays.join(", ") + ") AS k(" + names.join(", ") + ")";
        const QString text =
            numbered_ ? "SELECT q.* FROM " + searched(sql_, true) + " AS q\nJOIN " + keys + " ON " +
                            conditions.join(" AND ") + " ORDER BY q.quadrix_rn"
                      : "SELECT q.* FROM " + keys + "\nCROSS JOIN LATERAL (SELECT * FROM " + searched(sql_, false) +
                            " AS s WHERE " + conditions.join(" AND ") + " LIMIT 1) AS q";
        auto q = std::make_unique<QSqlQuery>(database());
        q->setForwardOnly(true);
        q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q->prepare(text)) throw EDatabaseError(context_ + PostgresServerText(q->lastError()));
        batch_ = std::move(q);
        return *batch_;
    }

    QSqlDatabase database() {
        if (connection_.isEmpty()) {
            static int serial = 0;
            const QString name = QString("quadrix-ondemand:%1").arg(++serial);
            DatabaseEngine::ConnectPostgres(target_, name, context_);
            connection_ = name;
        }
        return QSqlDatabase::database(connection_, false);
    }

    void read(const QString& sql, const QString& connectionName, TDataStore& store) const {
        QSqlDatabase db = DatabaseEngine::ConnectPostgres(target_, connectionName, context_);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q.exec(sql)) throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
        const std::vector<TResultColumn> columns = postgresColumns(q.record());
        const int count = static_cast<int>(columns.size());
        store.DefineColumns(StoreColumns(columns));
        std::vector<TColumnKind> kinds;
        for (int c = 0; c < count; ++c) kinds.push_back(store.ColumnKind(c));
        while (q.next()) {
            for (int c = 0; c < count; ++c) {
                const auto i = static_cast<std::size_t>(c);
                AppendPostgresCell(store, c, kinds[i], q.value(c), columns[i].instant);
            }
            store.EndRow();
        }
        // next() is false at the end and on a failure half-way (the connection lost, say).
        if (q.lastError().isValid()) throw EDatabaseError(context_ + PostgresServerText(q.lastError()));
        store.Compact();
    }

    DatabaseEngine::TAliasTarget target_;
    QString prefix_;                       // begins refusals
    QString context_;                      // begins failures
    QString connection_;                   // on-demand: Qt connection name while connected
    QString sql_;                          // on-demand: the statement searched
    bool numbered_ = false;                // see LearnColumns
    std::vector<TResultColumn> columns_;   // as LearnColumns found them
    std::vector<bool> instants_;           // per column: a timestamp with time zone
    std::vector<TKeyColumn> keys_;         // see UseKeyColumns
    std::vector<TKeyForm> forms_;          // per key column
    std::unique_ptr<QSqlQuery> batch_;     // see batchStatement; only while connected
};

}  // namespace

std::vector<std::pair<QString, TFieldType>> StoreColumns(const std::vector<TResultColumn>& columns) {
    std::vector<std::pair<QString, TFieldType>> defs;
    TUniqueNames unique;
    for (const TResultColumn& c : columns) defs.emplace_back(unique.Take(c.name), c.type);
    return defs;
}

std::unique_ptr<TEngineDriver> TEngineDriver::For(const DatabaseEngine::TAliasTarget& target, const QString& prefix,
                                                  const QString& context) {
    switch (target.Driver) {
    case DatabaseEngine::TDriver::PostgreSQL: return std::make_unique<TPostgresDriver>(target, prefix, context);
    case DatabaseEngine::TDriver::SQLite: break;
    }
    return std::make_unique<TSqliteDriver>(target, context);
}
