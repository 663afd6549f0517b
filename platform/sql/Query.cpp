#include <Quadrix/sql/Query.h>

#include <Quadrix/data/DataStore.h>
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/core/Exceptions.h>
#include "ResultReader.h"
#include "SqlText.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <sqlite3.h>

namespace {

[[noreturn]] void fail(const QString& context, const QString& why) { throw EDatabaseError(context + why); }

// Runs sql on the database file and reads every row into store. The
// statement is prepared through Qt's driver, whose errors we pass on; the
// rows are stepped on the driver's own SQLite statement, which gives each
// column's declared type and spares a QVariant per value.
void readResult(const QString& connection, const QString& path, const QString& sql, const QString& context,
                TDataStore& store) {
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                          : QSqlDatabase::addDatabase("QSQLITE", connection);
    db.setDatabaseName(path);
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (!db.open()) fail(context, db.lastError().text());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Prepared only: running it through the driver would fetch (and, for an
    // ORDER BY, sort) ahead of us.
    if (!q.prepare(sql)) {
        const QSqlError e = q.lastError();
        fail(context, e.databaseText().isEmpty() ? e.text() : e.databaseText());
    }
    const QVariant handle = q.result()->handle();
    sqlite3_stmt* stmt = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
        stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    if (!stmt) fail(context, "the SQLite driver gave no statement to read");

    const int columns = sqlite3_column_count(stmt);
    std::vector<std::pair<QString, TFieldType>> defs;
    std::vector<bool> declared;
    TUniqueNames names;
    for (int c = 0; c < columns; ++c) {
        const QString unique = names.Take(QString::fromUtf8(sqlite3_column_name(stmt, c)));
        bool known = false;
        const TFieldType type = SqliteDeclaredType(sqlite3_column_decltype(stmt, c), known);
        defs.emplace_back(unique, type);
        declared.push_back(known);
    }

    bool defined = false;
    std::vector<TColumnKind> kinds;
    auto define = [&] {
        store.DefineColumns(defs);
        for (int c = 0; c < columns; ++c) kinds.push_back(store.columns[static_cast<std::size_t>(c)].kind);
        defined = true;
    };
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(context, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
        if (!defined) {
            for (int c = 0; c < columns; ++c)
                if (!declared[static_cast<std::size_t>(c)]) defs[static_cast<std::size_t>(c)].second = SqliteValueType(sqlite3_column_type(stmt, c));
            define();
        }
        for (int c = 0; c < columns; ++c) AppendSqliteCell(store, c, kinds[static_cast<std::size_t>(c)], stmt);
        store.EndRow();
    }
    if (!defined) define();
    store.Compact();
}

}  // namespace

TQuery::TQuery(QString name) : TDataSet(std::move(name)) {}

TQuery::~TQuery() = default;

void TQuery::InternalOpen() {
    const DatabaseEngine::TAliasTarget target = DatabaseEngine::FindAlias(databaseName_);
    const QString context = errorPrefix() + DatabaseEngine::QueryFailure(target);
    const QString sql = OneStatement(sql_.Text(), target.Driver, context);
    if (target.Driver == DatabaseEngine::TDriver::PostgreSQL) {
        ReadPostgresResult(target, "quadrix-engine:postgresql:" + databaseName_.toUpper(), sql, context, store());
        return;
    }
    const QString& path = target.Path;
    // One connection name per database file; the connection lives while the rows are read.
    const QString connection = "quadrix-engine:" + path;
    try {
        readResult(connection, path, sql, context, store());
    } catch (...) {
        QSqlDatabase::removeDatabase(connection);
        throw;
    }
    QSqlDatabase::removeDatabase(connection);
}

void TQuery::InternalClose() { store().ClearRows(); }
