#include "ResultReader.h"

#include <Quadrix/core/Exceptions.h>

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

TFieldType FieldTypeOf(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ftInteger;
    case QMetaType::Float:
    case QMetaType::Double: return ftFloat;
    case QMetaType::QDate:
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::Bool: return ftBoolean;
    default: return ftString;
    }
}

// Field type from a declared column type, by SQLite's own affinity rules,
// with the date and time names added (SQLite keeps those as ISO text).
TFieldType SqliteDeclaredType(const char* declared, bool& known) {
    known = declared && *declared;
    if (!known) return ftString;
    const QByteArray t = QByteArray(declared).toUpper();
    if (t.contains("DATE") || t.contains("TIME")) return ftDateTime;
    if (t.contains("BOOL")) return ftBoolean;
    if (t.contains("INT")) return ftInteger;
    if (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT")) return ftString;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUM") || t.contains("DEC"))
        return ftFloat;
    known = false;  // BLOB and anything else: decided by the first value
    return ftString;
}

// PostgreSQL's type id of "timestamp with time zone", which QSqlField::typeID gives.
constexpr int timestampWithTimeZone = 1184;

TFieldType SqliteValueType(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER: return ftInteger;
    case SQLITE_FLOAT: return ftFloat;
    default: return ftString;
    }
}

void AppendSqliteCell(TDataStore& store, int col, TColumnKind kind, sqlite3_stmt* stmt) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL: store.AppendNull(col); return;
    case SQLITE_INTEGER: store.AppendInt(col, sqlite3_column_int64(stmt, col)); return;
    case SQLITE_FLOAT: store.AppendFloat(col, sqlite3_column_double(stmt, col)); return;
    default: break;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    const int bytes = sqlite3_column_bytes(stmt, col);
    if (kind == TColumnKind::DateTime) {
        std::int64_t ms = 0;
        if (ParseIsoWallClock(text, bytes, ms)) {
            store.AppendDateTimeMs(col, ms);
            return;
        }
    }
    store.AppendString(col, QString::fromUtf8(text, bytes));
}

void AppendPostgresCell(TDataStore& store, int col, TColumnKind kind, const QVariant& v, bool instant) {
    if (v.isNull()) {
        store.AppendNull(col);
        return;
    }
    switch (kind) {
    case TColumnKind::Int: store.AppendInt(col, v.toLongLong()); return;
    case TColumnKind::Float: store.AppendFloat(col, v.toDouble()); return;
    case TColumnKind::Bool: store.AppendInt(col, v.toBool() ? 1 : 0); return;
    case TColumnKind::DateTime: {
        // A date or a timestamp is the clock as the server wrote it. The
        // driver parses a timestamp as a local time, whose date and time are
        // that text even where the local time lies in a daylight-saving gap
        // and Qt calls it invalid; so they are taken as they are, never
        // converted. A timestamp with time zone is an instant, which the
        // driver hands over in the machine's zone: it is kept as its UTC
        // clock, as the server holds it, the same under every TZ.
        const bool dateOnly = v.metaType().id() == QMetaType::QDate;
        const QDateTime dt = dateOnly ? QDateTime() : instant ? v.toDateTime().toUTC() : v.toDateTime();
        const QDate date = dateOnly ? v.toDate() : dt.date();
        const QTime time = dateOnly ? QTime(0, 0) : dt.time();
        if (date.isValid() && time.isValid()) {
            store.AppendDateTimeMs(col, WallClockMs(date, time));
            return;
        }
        break;
    }
    case TColumnKind::String: break;
    }
    store.AppendString(col, v.toString());
}

TPostgresColumns PostgresColumns(const QSqlRecord& record) {
    TPostgresColumns columns;
    TUniqueNames unique;
    for (int c = 0; c < record.count(); ++c) {
        const QSqlField f = record.field(c);
        columns.defs.emplace_back(unique.Take(f.name()), FieldTypeOf(f.metaType()));
        columns.instants.push_back(f.typeID() == timestampWithTimeZone);
    }
    return columns;
}

QString PostgresServerText(const QSqlError& e) {
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

namespace {

void read(const DatabaseEngine::TAliasTarget& target, const QString& connectionName, const QString& sql,
          const QString& errorContext, TDataStore& store) {
    QSqlDatabase db = DatabaseEngine::ConnectPostgres(target, connectionName, errorContext);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.exec(sql)) throw EDatabaseError(errorContext + PostgresServerText(q.lastError()));

    const TPostgresColumns learned = PostgresColumns(q.record());
    const int columns = static_cast<int>(learned.defs.size());
    store.DefineColumns(learned.defs);
    const std::vector<bool>& instants = learned.instants;
    std::vector<TColumnKind> kinds;
    for (int c = 0; c < columns; ++c) kinds.push_back(store.columns[static_cast<std::size_t>(c)].kind);
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            AppendPostgresCell(store, c, kinds[static_cast<std::size_t>(c)], q.value(c), instants[static_cast<std::size_t>(c)]);
        store.EndRow();
    }
    // next() is false at the end and on a failure half-way (the connection lost, say).
    if (q.lastError().isValid()) throw EDatabaseError(errorContext + PostgresServerText(q.lastError()));
    store.Compact();
}

}  // namespace

void ReadPostgresResult(const DatabaseEngine::TAliasTarget& target, const QString& connectionName, const QString& sql,
                        const QString& errorContext, TDataStore& store) {
    try {
        read(target, connectionName, sql, errorContext, store);
    } catch (...) {
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    QSqlDatabase::removeDatabase(connectionName);
}
