#include <Quadrix/sql/OnDemandQuery.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/DataStore.h>
#include <Quadrix/sql/DatabaseEngine.h>
#include "ResultReader.h"
#include "SqlText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

#include <cmath>
#include <list>

namespace {

QString quotedName(QString name) { return '"' + name.replace('"', "\"\"") + '"'; }

// The cache's key of one value: equal values under the in-memory comparison
// (Integer 5 and Float 5.0 alike) give equal texts. False for a value that
// matches nothing (Null, NaN) and for kinds this query does not compare.
enum class TKeyKind { Usable, NeverMatches, Unsupported };

TKeyKind keyText(const Variant& v, QString& out) {
    switch (v.VarType()) {
    case TVarType::Integer: out += 'i' + QString::number(v.AsInteger()); return TKeyKind::Usable;
    case TVarType::Float: {
        const double f = v.AsFloat();
        if (std::isnan(f)) return TKeyKind::NeverMatches;
        if (std::trunc(f) == f && f >= -9.2233720368547758e18 && f < 9.2233720368547758e18)
            out += 'i' + QString::number(static_cast<std::int64_t>(f));
        else
            out += 'f' + QString::number(f, 'g', 17);
        return TKeyKind::Usable;
    }
    case TVarType::String:
        out += 's' + QString::number(v.AsString().size()) + ':' + v.AsString();
        return TKeyKind::Usable;
    case TVarType::Unassigned:
    case TVarType::Null: return TKeyKind::NeverMatches;
    case TVarType::Boolean:
    case TVarType::DateTime:
    case TVarType::Array: return TKeyKind::Unsupported;
    }
    return TKeyKind::Unsupported;  // a value outside the enum
}

// Finalizes a SQLite statement however the scope is left.
struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

}  // namespace

// terms[from, to) joined with OR as a balanced tree: SQLite refuses an
// expression deeper than 1000, and a flat chain of ORs is one level per term.
QString balancedOr(const std::vector<QString>& terms, std::size_t from, std::size_t to) {
    if (to - from == 1) return terms[from];
    const std::size_t mid = from + (to - from) / 2;
    return '(' + balancedOr(terms, from, mid) + " OR " + balancedOr(terms, mid, to) + ')';
}

struct TOnDemandQuery::Impl {
    explicit Impl(TOnDemandQuery* o) : owner(o) {}

    TOnDemandQuery* owner;                // the data set whose fields these are

    DatabaseEngine::TAliasTarget target;  // where the records are
    QString connection;                   // Qt connection name while connected, else empty
    QString sql;                          // the query text, trailing ";" cut
    bool numbered = false;                // the SQL has an ORDER BY: rows are numbered to keep it
    QString context;                      // starts error texts: "<Name>: Query on alias ... failed: "
    std::vector<QString> rawNames;        // the columns' names as the database gives them
    std::vector<TColumnKind> kinds;       // how the store holds each column
    std::vector<bool> instants;           // per column: a PostgreSQL timestamp with time zone
    std::vector<int> pgTypes;             // per column: PostgreSQL's type id
    int statements = 0;                   // see StatementCount
    std::unique_ptr<QSqlQuery> batch;     // PostgreSQL: see batchStatement; only while connected

    // The cache: the records fetched, in generations. A generation is the
    // keys of one hint (kept and dropped together, so a screen hinted whole
    // stays whole) or a run of keys located one at a time. When full, the
    // generations used least lately go first; a key found uses its own.
    struct Generation {
        explicit Generation(TDataSet* owner) : rows(owner) {}
        TDataStore rows;             // one per key found
        std::vector<QString> keys;   // every key cached under it, found or not
        bool singles = false;        // filled by Locates of one key each
        std::uint64_t hint = 0;      // the hint that last asked for one of its keys
    };
    using Generations = std::list<Generation>;  // least lately used first
    struct Entry {
        Generations::iterator generation;
        int row;  // in its rows; -1 for a key without a record
    };
    Generations generations;
    Generations::iterator singles = generations.end();  // the run Locates add to, if any
    QHash<QString, Entry> index;   // key text -> where it is cached
    std::uint64_t hints = 0;       // PrefetchKeys calls so far
    std::vector<std::pair<QString, TFieldType>> defs;  // the columns, for each generation's rows
    int cacheSize = 0;             // see CacheSize, as of Open

    QString lastKeyFields;         // KeyFields of the last Locate or prefetch
    std::vector<int> keyCols;      // its columns
    // PostgreSQL: how each key column meets its bound value (see keyCondition).
    enum class TKeyForm { Plain, BlankPadded, Uuid, AsText };
    std::vector<TKeyForm> keyForms;

    // The key columns of KeyFields, checked once per key list.
    void useKeyFields(const QString& KeyFields) {
        if (KeyFields == lastKeyFields && !keyCols.empty()) return;
        std::vector<int> cols;
        std::vector<TKeyForm> forms;
        for (const QString& part : KeyFields.split(';')) {
            const QString name = Trim(part);
            if (name.isEmpty()) continue;
            TField* f = owner->FieldByName(name);
            const auto c = static_cast<std::size_t>(f->Index());
            const TColumnKind kind = kinds[c];
            if (kind != TColumnKind::Int && kind != TColumnKind::Float && kind != TColumnKind::String)
                throw EDatabaseError(owner->errorPrefix() + QString("Key field '%1' is neither a number nor text: the "
                                                             "database cannot compare it as Locate does")
                                                         .arg(f->FieldName()));
            if (f->FieldName() != rawNames[c])
                throw EDatabaseError(owner->errorPrefix() + QString("Key field '%1' repeats another column's name; name it "
                                                             "with AS in the SQL")
                                                         .arg(f->FieldName()));
            forms.push_back(postgres() && kind == TColumnKind::String ? textKeyForm(f->FieldName(), pgTypes[c])
                                                                      : TKeyForm::Plain);
            cols.push_back(f->Index());
        }
        if (cols != keyCols) {
            clearCache();  // the cache's key texts belong to one key list
            batch.reset();
        }
        keyCols = std::move(cols);
        keyForms = std::move(forms);
        lastKeyFields = KeyFields;
    }

    // PostgreSQL: how a text key column of that type meets a key, which is
    // the text the client holds for its values. Text types compare as they
    // are; char(n) as char(n), whose values the client holds padded; uuid
    // through its canonical text, so that its index serves; any other type
    // through its output text, which is what the client holds (jsonb,
    // interval, arrays, inet, enums, ...). Types whose client value is not the
    // server's text are refused: the database could not find what the
    // in-memory Locate finds.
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
            throw EDatabaseError(owner->errorPrefix() +
                                 QString("Key field '%1' is a PostgreSQL %2 column, whose values reach the client in "
                                         "another form than the server's text: the database cannot compare it as "
                                         "Locate does (give the key as text in the SQL, with a cast to text)")
                                     .arg(field, type == Bytea ? "bytea" : type == Time ? "time" : "time with time zone"));
        default: return TKeyForm::AsText;
        }
    }

    // PostgreSQL: the condition that column i of the key list, in the
    // relation alias, equals the key k.k<i>.
    QString keyCondition(const QString& alias, std::size_t i) const {
        const QString column = alias + "." + quotedName(rawNames[static_cast<std::size_t>(keyCols[i])]);
        const QString key = QString("k.k%1").arg(i);
        switch (keyForms[i]) {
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

    bool postgres() const { return target.Driver == DatabaseEngine::TDriver::PostgreSQL; }

    // ---- the cache

    void clearCache() {
        index.clear();
        generations.clear();
        singles = generations.end();
    }

    void use(Generations::iterator g) { generations.splice(generations.end(), generations, g); }

    Generations::iterator newGeneration() {
        generations.emplace_back(owner);
        generations.back().rows.DefineColumns(defs);
        return std::prev(generations.end());
    }

    // Drops the generations used least lately until `keys` more fit, but
    // none the hint `keep` asked for. Returns how many fit now.
    qsizetype makeRoom(qsizetype keys, std::uint64_t keep) {
        while (!generations.empty() && index.size() + keys > cacheSize) {
            Generation& oldest = generations.front();
            if (keep && oldest.hint == keep) break;
            for (const QString& k : oldest.keys) index.remove(k);
            if (singles == generations.begin()) singles = generations.end();
            generations.pop_front();
        }
        return std::max<qsizetype>(0, cacheSize - index.size());
    }

    // The generation a Locate of one key adds to.
    Generations::iterator singlesGeneration() {
        if (singles == generations.end() || static_cast<int>(singles->keys.size()) >= TOnDemandQuery::ChunkSize) {
            singles = newGeneration();
            singles->singles = true;
        }
        use(singles);
        return singles;
    }

    void cacheKey(Generations::iterator g, const QString& key, int row) {
        index.insert(key, Entry{g, row});
        g->keys.push_back(key);
    }

    QSqlDatabase database() {
        if (connection.isEmpty()) {
            static int serial = 0;
            const QString name = QString("quadrix-ondemand:%1").arg(++serial);
            if (postgres()) {
                DatabaseEngine::ConnectPostgres(target, name, context);
            } else {
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
                    db.setDatabaseName(target.Path);
                    db.setConnectOptions("QSQLITE_OPEN_READONLY");
                    if (!db.open()) {
                        const QString why = db.lastError().text();
                        db = QSqlDatabase();
                        QSqlDatabase::removeDatabase(name);
                        throw EDatabaseError(context + why);
                    }
                }
            }
            connection = name;
        }
        return QSqlDatabase::database(connection, false);
    }

    void disconnect() {
        batch.reset();
        if (connection.isEmpty()) return;
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
    }

    sqlite3* sqliteHandle() {
        const QVariant handle = database().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            return *static_cast<sqlite3* const*>(handle.constData());
        throw EDatabaseError(context + "the SQLite driver gave no database handle");
    }

    [[noreturn]] void failSqlite(sqlite3* db) { throw EDatabaseError(context + QString::fromUtf8(sqlite3_errmsg(db))); }

    // Column names and types as the in-memory query learns them.
    std::vector<std::pair<QString, TFieldType>> learnColumns() {
        std::vector<std::pair<QString, TFieldType>> named;
        rawNames.clear();
        instants.clear();
        pgTypes.clear();
        ++statements;
        if (postgres()) {
            QSqlQuery q(database());
            q.setForwardOnly(true);
            if (!q.exec("SELECT * FROM (\n" + sql + "\n) AS q LIMIT 0"))
                throw EDatabaseError(context + PostgresServerText(q.lastError()));
            const QSqlRecord record = q.record();
            for (int c = 0; c < record.count(); ++c) {
                rawNames.push_back(record.fieldName(c));
                pgTypes.push_back(record.field(c).typeID());
            }
            TPostgresColumns learned = PostgresColumns(record);
            instants = std::move(learned.instants);
            return learned.defs;
        }
        sqlite3* db = sqliteHandle();
        StatementGuard g;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &g.stmt, nullptr) != SQLITE_OK)
            failSqlite(db);
        if (!g.stmt) throw EDatabaseError(context + "the SQL holds no statement");
        const int columns = sqlite3_column_count(g.stmt);
        std::vector<bool> declared;
        TUniqueNames unique;
        for (int c = 0; c < columns; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(g.stmt, c));
            rawNames.push_back(name);
            bool known = false;
            const TFieldType type = SqliteDeclaredType(sqlite3_column_decltype(g.stmt, c), known);
            named.emplace_back(unique.Take(name), type);
            declared.push_back(known);
        }
        instants.assign(static_cast<std::size_t>(columns), false);
        // Undeclared columns take the type of the first row's value, as in memory.
        if (std::find(declared.begin(), declared.end(), false) != declared.end()) {
            const int rc = sqlite3_step(g.stmt);
            if (rc == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c)
                    if (!declared[static_cast<std::size_t>(c)])
                        named[static_cast<std::size_t>(c)].second = SqliteValueType(sqlite3_column_type(g.stmt, c));
            } else if (rc != SQLITE_DONE) {
                failSqlite(db);
            }
        }
        return named;
    }

    // The predicate of one key field with its value: typed so that text and
    // numbers never meet, as in memory. False when the value cannot match
    // the column at all (PostgreSQL's columns have one type each).
    // On PostgreSQL only the value: its batch statement is prepared once and
    // takes every key column as an array (batchStatement), so no text is made.
    bool term(int col, const Variant& key, QString& sqlOut, QVariant& bind) const {
        const bool number = key.VarType() == TVarType::Integer || key.VarType() == TVarType::Float;
        if (!postgres()) {
            const QString name = "q." + quotedName(rawNames[static_cast<std::size_t>(col)]);
            sqlOut += number ? "(typeof(" + name + ") IN ('integer','real') AND " + name + " = ?)"
                             : "(typeof(" + name + ") = 'text' AND " + name + " = ?)";
            if (key.VarType() == TVarType::Integer)
                bind = QVariant(static_cast<qlonglong>(key.AsInteger()));
            else if (key.VarType() == TVarType::Float)
                bind = QVariant(key.AsFloat());
            else
                bind = QVariant(key.AsString());
            return true;
        }
        switch (kinds[static_cast<std::size_t>(col)]) {
        case TColumnKind::Int:
            if (key.VarType() == TVarType::Integer) {
                bind = QVariant(static_cast<qlonglong>(key.AsInteger()));
            } else if (key.VarType() == TVarType::Float) {
                const double f = key.AsFloat();
                if (std::trunc(f) != f || !(f >= -9.2233720368547758e18 && f < 9.2233720368547758e18)) return false;
                bind = QVariant(static_cast<qlonglong>(f));
            } else {
                return false;
            }
            break;
        case TColumnKind::Float:
            if (!number) return false;
            bind = QVariant(key.AsFloat());
            break;
        case TColumnKind::String:
            if (number) return false;
            bind = QVariant(key.AsString());
            break;
        case TColumnKind::DateTime:
        case TColumnKind::Bool: return false;
        }
        return true;
    }

    // A key value of a fetched row, for its key text.
    static Variant sqliteValue(sqlite3_stmt* stmt, int c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: return Variant(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, c));
        case SQLITE_TEXT:
            return Variant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                             sqlite3_column_bytes(stmt, c)));
        default: return Variant::Null();
        }
    }
    static Variant postgresValue(const QVariant& v, TColumnKind kind) {
        if (v.isNull()) return Variant::Null();
        switch (kind) {
        case TColumnKind::Int: return Variant(static_cast<std::int64_t>(v.toLongLong()));
        case TColumnKind::Float: return Variant(v.toDouble());
        case TColumnKind::String:
        case TColumnKind::DateTime:
        case TColumnKind::Bool: return Variant(v.toString());
        }
        return Variant(v.toString());  // a value outside the enum
    }

    // PostgreSQL: the text of a bound key value as an element of an array literal.
    static QString arrayElement(const QVariant& v) {
        if (v.typeId() == QMetaType::LongLong) return QString::number(v.toLongLong());
        if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
        QString s = v.toString();
        s.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + s + '"';
    }

    // PostgreSQL: the statement of every round trip, prepared once per
    // connection and key list. The keys come as one array per key column:
    // its text and plan do not grow with the keys (1,000 keys over 10M
    // items: 1.5 ms to plan and 1.3 ms to run, against 22.7 ms and 44.4 ms
    // as an OR of conjunctions). Without an ORDER BY each key is its own
    // probe, LIMIT 1, so that of duplicates the first row the query gives
    // for that key wins whatever join the planner picks (a join of the keys
    // against the query may hash it and give duplicates in any order). With
    // an ORDER BY the query's rows are numbered and come in that order.
    QSqlQuery& batchStatement() {
        if (batch) return *batch;
        QStringList arrays, names, conditions;
        for (std::size_t i = 0; i < keyCols.size(); ++i) {
            const TColumnKind kind = kinds[static_cast<std::size_t>(keyCols[i])];
            const char* type = kind == TColumnKind::Int ? "int8[]" : kind == TColumnKind::Float ? "float8[]" : "text[]";
            // Numbered, not "?": Qt would look for "?" in the query's own text too.
            arrays << QString("$%1::%2").arg(i + 1).arg(type);
            names << QString("k%1").arg(i);
            conditions << keyCondition(numbered ? "q" : "s", i);
        }
        const QString keys = "unnest(" + arrays.join(", ") + ") AS k(" + names.join(", ") + ")";
        const QString text =
            numbered ? "SELECT q.* FROM (SELECT s.*, row_number() OVER () AS quadrix_rn FROM (\n" + sql +
                           "\n) AS s) AS q\nJOIN " + keys + " ON " + conditions.join(" AND ") + " ORDER BY q.quadrix_rn"
                     : "SELECT q.* FROM " + keys + "\nCROSS JOIN LATERAL (SELECT * FROM (\n" + sql + "\n) AS s WHERE " +
                           conditions.join(" AND ") + " LIMIT 1) AS q";
        auto q = std::make_unique<QSqlQuery>(database());
        q->setForwardOnly(true);
        q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q->prepare(text)) throw EDatabaseError(context + PostgresServerText(q->lastError()));
        batch = std::move(q);
        return *batch;
    }

    struct Wanted {
        QString text;               // the key text
        std::vector<Variant> keys;  // one value per key column
    };

    // One round trip for the wanted keys (all distinct, none cached): the
    // first record of each goes into generation into, a key without one is
    // cached there as missing.
    void fetch(const std::vector<Wanted>& wanted, bool limitOne, Generations::iterator into) {
        const bool arrays = postgres();
        std::vector<QString> terms;  // SQLite: one conjunction per key
        std::vector<QVariant> binds;  // SQLite: their values
        std::vector<QStringList> elements(keyCols.size());  // PostgreSQL: the array of each key column
        QSet<QString> asked;
        for (const Wanted& w : wanted) {
            QString conj;
            std::vector<QVariant> b;
            bool possible = true;
            for (std::size_t i = 0; possible && i < keyCols.size(); ++i) {
                if (i && !arrays) conj += " AND ";
                QVariant v;
                possible = term(keyCols[i], w.keys[i], conj, v);
                b.push_back(v);
            }
            if (!possible) {
                cacheKey(into, w.text, -1);
                continue;
            }
            if (arrays) {
                for (std::size_t i = 0; i < b.size(); ++i) elements[i] << arrayElement(b[i]);
            } else {
                terms.push_back('(' + conj + ')');
                binds.insert(binds.end(), b.begin(), b.end());
            }
            asked.insert(w.text);
        }
        if (asked.isEmpty()) return;

        const int columns = static_cast<int>(rawNames.size());
        auto take = [&](auto valueOf, auto append) {
            QString key;
            for (int c : keyCols)
                if (keyText(valueOf(c), key) != TKeyKind::Usable) return;
            if (!asked.contains(key) || index.contains(key)) return;  // a later duplicate: the first won
            for (int c = 0; c < columns; ++c) append(c);
            into->rows.EndRow();
            cacheKey(into, key, into->rows.RowCount() - 1);
        };

        ++statements;
        if (arrays) {
            try {
                QSqlQuery& q = batchStatement();
                for (std::size_t i = 0; i < elements.size(); ++i)
                    q.bindValue(static_cast<int>(i), '{' + elements[i].join(',') + '}');
                if (!q.exec()) throw EDatabaseError(context + PostgresServerText(q.lastError()));
                while (q.next())
                    take([&](int c) { return postgresValue(q.value(c), kinds[static_cast<std::size_t>(c)]); },
                         [&](int c) {
                             const auto i = static_cast<std::size_t>(c);
                             AppendPostgresCell(into->rows, c, kinds[i], q.value(c), instants[i]);
                         });
                if (q.lastError().isValid()) throw EDatabaseError(context + PostgresServerText(q.lastError()));
                q.finish();
            } catch (...) {
                // A broken connection stays broken: the next round trip starts a fresh one.
                disconnect();
                throw;
            }
        } else {
            QString text = numbered ? "SELECT * FROM (SELECT s.*, row_number() OVER () AS quadrix_rn FROM (\n" + sql +
                                          "\n) AS s) AS q"
                                    : "SELECT * FROM (\n" + sql + "\n) AS q";
            text += " WHERE " + balancedOr(terms, 0, terms.size());
            if (numbered) text += " ORDER BY q.quadrix_rn";
            if (limitOne) text += " LIMIT 1";
            sqlite3* db = sqliteHandle();
            StatementGuard g;
            const QByteArray utf8 = text.toUtf8();
            if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &g.stmt, nullptr) != SQLITE_OK)
                failSqlite(db);
            for (std::size_t i = 0; i < binds.size(); ++i) {
                const int n = static_cast<int>(i) + 1;
                const QVariant& v = binds[i];
                if (v.typeId() == QMetaType::LongLong) {
                    sqlite3_bind_int64(g.stmt, n, v.toLongLong());
                } else if (v.typeId() == QMetaType::Double) {
                    sqlite3_bind_double(g.stmt, n, v.toDouble());
                } else {
                    const QByteArray s = v.toString().toUtf8();
                    sqlite3_bind_text(g.stmt, n, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                }
            }
            for (;;) {
                const int rc = sqlite3_step(g.stmt);
                if (rc == SQLITE_DONE) break;
                if (rc != SQLITE_ROW) failSqlite(db);
                take([&](int c) { return sqliteValue(g.stmt, c); },
                     [&](int c) { AppendSqliteCell(into->rows, c, kinds[static_cast<std::size_t>(c)], g.stmt); });
            }
        }
        for (const QString& key : asked)
            if (!index.contains(key)) cacheKey(into, key, -1);
    }
};

TOnDemandQuery::TOnDemandQuery(QString name) : TDataSet(std::move(name)), d_(std::make_unique<Impl>(this)) {}

TOnDemandQuery::~TOnDemandQuery() {
    // Here, not in the base: closing needs the connection this class holds.
    try {
        Close();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TOnDemandQuery::SetCacheSize(int value) { cacheSize_ = std::max(value, ChunkSize); }

int TOnDemandQuery::StatementCount() const { return d_->statements; }

int TOnDemandQuery::CachedKeys() const { return static_cast<int>(d_->index.size()); }

void TOnDemandQuery::ClearCache() { d_->clearCache(); }

void TOnDemandQuery::InternalOpen() {
    Impl& d = *d_;
    d.target = DatabaseEngine::FindAlias(databaseName_);
    d.context = errorPrefix() + DatabaseEngine::QueryFailure(d.target);
    d.sql = OneStatement(sql_.Text(), d.target.Driver, d.context);
    // A false hit (ORDER BY in a string or a subquery) only costs speed.
    static const QRegularExpression orderBy(R"(\border\s+by\b)", QRegularExpression::CaseInsensitiveOption);
    d.numbered = orderBy.match(d.sql).hasMatch();
    d.statements = 0;
    d.lastKeyFields.clear();
    d.keyCols.clear();
    d.cacheSize = cacheSize_;
    try {
        d.defs = d.learnColumns();
        store().DefineColumns(d.defs);
        d.kinds.clear();
        for (const auto& c : store().columns) d.kinds.push_back(c.kind);
    } catch (...) {
        d.disconnect();
        throw;
    }
}

void TOnDemandQuery::InternalClose() {
    d_->clearCache();
    d_->disconnect();
    store().ClearRows();
}

namespace {

// KeyValues split as Locate takes them; false when their shape does not fit.
bool splitKeys(std::size_t count, const Variant& values, std::vector<Variant>& out) {
    out.clear();
    if (count == 1) {
        if (values.IsArray()) {
            if (values.ArrayHighBound() != 0) return false;
            out.push_back(values.Get(0));
        } else {
            out.push_back(values);
        }
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) out.push_back(values.Get(static_cast<int>(i)));
    return true;
}

}  // namespace

// The cached record of the first record with these keys, fetched when not
// cached; false when there is none.
bool TOnDemandQuery::cachedRow(const QString& KeyFields, const Variant& KeyValues, const TDataStore*& rows, int& row) {
    if (!Active()) throw EDatabaseError(errorPrefix() + "Cannot perform this operation on a closed dataset");
    Impl& d = *d_;
    d.useKeyFields(KeyFields);
    if (d.keyCols.empty()) return false;

    Impl::Wanted w;
    if (!splitKeys(d.keyCols.size(), KeyValues, w.keys)) return false;
    for (const Variant& k : w.keys) {
        const TKeyKind kind = keyText(k, w.text);
        if (kind == TKeyKind::NeverMatches) return false;
        if (kind == TKeyKind::Unsupported)
            throw EDatabaseError(errorPrefix() + "Locate takes numbers and text as keys when the records stay in "
                                                 "the database");
    }
    auto it = d.index.constFind(w.text);
    if (it != d.index.constEnd()) {
        d.use(it->generation);
    } else {
        d.makeRoom(1, 0);
        d.fetch({w}, true, d.singlesGeneration());
        it = d.index.constFind(w.text);
        if (it == d.index.constEnd()) return false;
    }
    if (it->row < 0) return false;
    rows = &it->generation->rows;
    row = it->row;
    return true;
}

bool TOnDemandQuery::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    if (!Active()) throw EDatabaseError(errorPrefix() + "Cannot perform this operation on a closed dataset");
    if (!Options.Empty())
        throw EDatabaseError(errorPrefix() + "Locate options are not available when the records stay in the database");
    const TDataStore* rows = nullptr;
    int row = -1;
    if (!cachedRow(KeyFields, KeyValues, rows, row)) return false;
    TDataStore& own = store();
    own.ClearRows();
    for (int c = 0; c < own.ColumnCount(); ++c) own.AppendValue(c, rows->Value(row, c));
    own.EndRow();
    FoundRecordLoaded();
    return true;
}

bool TOnDemandQuery::Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultField,
                            QString& Text, Variant& Value) {
    const TDataStore* rows = nullptr;
    int row = -1;
    if (!cachedRow(KeyFields, KeyValues, rows, row)) return false;
    // Read from the cache: the current record and the links stay as they were.
    const int col = FieldByName(ResultField)->Index();
    Text = rows->Text(row, col);
    Value = rows->Value(row, col);
    return true;
}

void TOnDemandQuery::PrefetchKeys(const QString& KeyFields, const std::vector<Variant>& KeyValues) {
    if (!Active() || KeyValues.empty()) return;
    Impl& d = *d_;
    try {
        d.useKeyFields(KeyFields);
    } catch (const EDatabaseError&) {
        return;  // a hint; the Locates that follow report it
    }
    if (d.keyCols.empty()) return;
    // The hint's keys cached already are used now, so that making room for
    // the others keeps them.
    const std::uint64_t hint = ++d.hints;
    std::vector<Impl::Wanted> wanted;
    QSet<QString> seen;
    for (const Variant& values : KeyValues) {
        Impl::Wanted w;
        if (!splitKeys(d.keyCols.size(), values, w.keys)) continue;
        bool usable = true;
        for (const Variant& k : w.keys) usable = usable && keyText(k, w.text) == TKeyKind::Usable;
        if (!usable) continue;
        if (const auto it = d.index.constFind(w.text); it != d.index.constEnd()) {
            if (it->generation->hint != hint) {
                it->generation->hint = hint;
                d.use(it->generation);
            }
            continue;
        }
        if (seen.contains(w.text)) continue;
        seen.insert(w.text);
        wanted.push_back(std::move(w));
    }
    if (wanted.empty()) return;
    const qsizetype room = d.makeRoom(static_cast<qsizetype>(wanted.size()), hint);
    if (static_cast<qsizetype>(wanted.size()) > room) wanted.resize(static_cast<std::size_t>(room));
    if (wanted.empty()) return;
    const auto g = d.newGeneration();
    g->hint = hint;
    for (std::size_t from = 0; from < wanted.size(); from += ChunkSize) {
        const std::size_t to = std::min(wanted.size(), from + ChunkSize);
        d.fetch(std::vector<Impl::Wanted>(wanted.begin() + static_cast<std::ptrdiff_t>(from),
                                          wanted.begin() + static_cast<std::ptrdiff_t>(to)),
                false, g);
    }
}
