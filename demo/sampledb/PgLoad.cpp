// Loading the sample into a PostgreSQL database through the engine's alias.
#include "demo/sampledb/SampleDb.h"

#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/core/Exceptions.h>

#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Rows go to the server as multi-row INSERTs of literal values: one round
// trip per batch instead of one per row.
class PostgresWriter : public SampleSink {
public:
    // Gives pending_ and counts_ one slot per SampleTables() entry, so a row's table index
    // addresses both and must be below that count.
    PostgresWriter(QSqlDatabase db, QString context) : db_(std::move(db)), context_(std::move(context)) {
        pending_.resize(SampleTables().size());
        counts_.resize(SampleTables().size(), 0);
    }

    // On failure, throws with context_ followed by the server's trimmed text, or the driver's
    // general text when the server gave none.
    void Exec(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql)) {
            const QSqlError e = q.lastError();
            throw EDatabaseError(context_ + (e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText().trimmed()));
        }
    }
    void CreateTables() {
        // Indexed by the column type's integer value, so that type's order must match these four
        // names.
        static const char* const typeNames[] = {"integer", "double precision", "text", "timestamp"};
        for (const SampleTable& t : SampleTables()) {
            // Each table is dropped and recreated, so rows already in a table of that name are
            // lost.
            Exec(QString("DROP TABLE IF EXISTS \"%1\"").arg(t.name));
            QString create = QString("CREATE TABLE \"%1\" (").arg(t.name);
            for (std::size_t c = 0; c < t.columns.size(); ++c)
                create += QString("%1%2 %3%4")
                              .arg(c ? ", " : "", t.columns[c].name, typeNames[static_cast<int>(t.columns[c].type)],
                                   t.columns[c].primaryKey ? " PRIMARY KEY" : "");
            Exec(create + ")");
        }
    }
    // The first row of a table opens its INSERT and later rows append ", (...)". It always returns
    // true, so generation is never stopped from here.
    bool Add(const SampleRow& row) override {
        const auto table = static_cast<std::size_t>(row.table);
        QString& sql = pending_[table];
        sql += sql.isEmpty() ? QString("INSERT INTO \"%1\" VALUES (").arg(SampleTables()[table].name) : QString(", (");
        for (std::size_t c = 0; c < row.values.size(); ++c) {
            if (c) sql += ", ";
            sql += literal(row.values[c]);
        }
        sql += ')';
        // With 2500 rows, flushes run at 1000 and 2000, and the last 500 wait for Finish.
        if (++counts_[table] == batchRows) flush(table);
        return true;
    }
    // Must run after the last Add and before COMMIT, or the final partial batch of each table is
    // never sent.
    void Finish() {
        for (std::size_t t = 0; t < pending_.size(); ++t) flush(t);
    }

private:
    static constexpr int batchRows = 1000;

    static QString literal(const SampleValue& v) {
        if (const auto* n = std::get_if<long long>(&v)) return QString::number(*n);
        if (const auto* d = std::get_if<double>(&v)) {
            // 17 significant digits read back as the very same double.
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.17g", *d);
            return buf;
        }
        // Single quotes are doubled, so O'Brien becomes 'O''Brien'; any alternative not matched
        // above becomes NULL.
        if (const auto* s = std::get_if<std::string>(&v)) return '\'' + QString::fromStdString(*s).replace('\'', "''") + '\'';
        return "NULL";
    }
    void flush(std::size_t table) {
        // Skips a table with nothing pending, so Finish sends no empty statement.
        if (pending_[table].isEmpty()) return;
        Exec(pending_[table]);
        pending_[table].clear();
        counts_[table] = 0;
    }

    QSqlDatabase db_;               // the open connection
    QString context_;               // leads every error text
    std::vector<QString> pending_;  // by table: the INSERT being built, empty when none
    std::vector<int> counts_;       // by table: rows in pending_
};

}  // namespace

bool LoadSampleIntoPostgres(const SampleDbOptions& options, std::string& error) {
    if (!ValidateSampleDbOptions(options, error)) return false;
    const QString alias = QString::fromStdString(options.alias);
    const QString connection = "quadrix-sampledb";
    try {
        const DatabaseEngine::TAliasTarget target = DatabaseEngine::FindAlias(alias);
        // Refuses any alias whose driver is not PostgreSQL before connecting.
        if (target.Driver != DatabaseEngine::TDriver::PostgreSQL)
            throw EDatabaseError(QString("alias '%1' names the SQLite database %2; give that file as OUT instead")
                                     .arg(DatabaseEngine::ForMessage(alias), DatabaseEngine::Describe(target)));
        const QString context = QString("cannot load the sample into alias '%1' (%2): ")
                                    .arg(DatabaseEngine::ForMessage(alias), DatabaseEngine::Describe(target));
        {
            // The inner scope ends db's lifetime before removeDatabase, which Qt warns about while
            // a handle to the connection is still alive.
            QSqlDatabase db = DatabaseEngine::ConnectPostgres(target, connection, context);
            try {
                PostgresWriter w(db, context);
                // The drops, creates and inserts form one transaction, so a failure anywhere
                // leaves the database as it was.
                w.Exec("BEGIN");
                w.Exec("SET LOCAL client_min_messages = warning");  // no notice per table that was not there
                w.CreateTables();
                GenerateSample(options, w);
                w.Finish();
                w.Exec("COMMIT");
            } catch (...) {
                // Rolls back and rethrows, so the outer handler turns the error into the returned
                // text.
                db.rollback();
                throw;
            }
        }
        QSqlDatabase::removeDatabase(connection);
    } catch (const EDatabaseError& e) {
        // The connection may or may not be registered when the failure came, so it is removed only
        // if it exists.
        if (QSqlDatabase::contains(connection)) QSqlDatabase::removeDatabase(connection);
        error = e.Message().toStdString();
        return false;
    }
    return true;
}
