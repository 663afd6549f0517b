#pragma once
// Reading a query's values into a data set's store (private to
// platform/sql): column types and cells as both engines' drivers read them.

#include <Quadrix/data/DataStore.h>
#include <Quadrix/sql/DatabaseEngine.h>

#include <QSqlError>
#include <QVariant>

#include <utility>
#include <vector>

// Field type of a value type Qt's SQL drivers report: integers, floats,
// date-times (dates too), booleans; anything else is text.
TFieldType FieldTypeOf(QMetaType type);

// SQLite: the field type of a declared column type, by SQLite's affinity
// rules plus the date and time names; known is false where the first value
// must decide (no declared type, BLOB, anything else), then by its storage class.
struct sqlite3_stmt;
TFieldType SqliteDeclaredType(const char* declared, bool& known);
TFieldType SqliteValueType(int storageClass);
// Appends the statement's current value of column col as the in-memory query keeps it.
void AppendSqliteCell(TDataStore& store, int col, TColumnKind kind, sqlite3_stmt* stmt);

// PostgreSQL: a result's columns, their names and field types as the store
// defines them, and which of them hold a timestamp with time zone (an
// instant, for AppendPostgresCell). Every reader of PostgreSQL results
// learns its columns here, so they all keep values alike.
struct TPostgresColumns {
    std::vector<std::pair<QString, TFieldType>> defs;
    std::vector<bool> instants;
};
class QSqlRecord;
TPostgresColumns PostgresColumns(const QSqlRecord& record);

// PostgreSQL: appends a value Qt's driver read as the in-memory query keeps it;
// instant for a timestamp with time zone, which is kept as its UTC clock.
void AppendPostgresCell(TDataStore& store, int col, TColumnKind kind, const QVariant& v, bool instant = false);
// The server's text of an error, else the driver's.
QString PostgresServerText(const QSqlError& e);
