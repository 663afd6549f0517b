#pragma once
/// @file
/// The database engine: resolves an alias to a database and runs queries there.
///
/// The alias table is the engine's own configuration, an INI file. Its path is
/// $QUADRIX_ENGINE_CONFIG when set, otherwise the file the application named
/// with SetDefaultConfigFile; with neither, no alias is known. The file holds
///
///   [Aliases]              SQLite databases, one line each: NAME=PATH
///   DBDEMOS=dbdemos.sqlite (relative paths are taken relative to the file)
///
///   [Alias SHOP]           any database, one section each
///   Driver=PostgreSQL      PostgreSQL or SQLite
///   Host=/run/postgresql   host name or socket directory (PostgreSQL)
///   Port=5432              (PostgreSQL)
///   Database=shop          (PostgreSQL; may come from the service instead)
///   User=clerk             (PostgreSQL)
///   Service=shop           a service of PostgreSQL's service file (PostgreSQL)
///   Path=shop.sqlite       the database file (SQLite)
///
/// Names, keys and driver names are case-insensitive; ";" and "#" start
/// comment lines; the first definition of a name counts. A section header
/// without its "]" or without a name, met before the alias, is refused. A
/// PostgreSQL key left out is libpq's to fill (PGHOST, PGPORT, PGUSER, ... or
/// its defaults). There is no password key: credentials come from
/// PostgreSQL's own sources (the password file, the service file, the
/// server's trust or peer rules).
///
/// The configuration and a SQLite database must be regular files: a FIFO, a
/// directory or a device is refused by name before anything is read from it.
/// Messages echo values through ForMessage, so no value shows whole when
/// long, nor with its credentials.

#include <Quadrix/Export.h>

#include <QSqlDatabase>
#include <QString>

namespace DatabaseEngine {

/// The engine an alias leads to.
enum class TDriver {
    SQLite,      ///< a database file
    PostgreSQL,  ///< a server, through Qt's QPSQL driver
};

/// Where an alias leads. Never holds a password.
struct TAliasTarget {
    QString Alias;                     ///< the name as asked for
    TDriver Driver = TDriver::SQLite;  ///< which engine runs the queries
    QString Path;                      ///< SQLite: the database file, absolute
    QString Host;                      ///< PostgreSQL: host name or socket directory; empty for libpq's default
    int Port = 0;                      ///< PostgreSQL: 0 for libpq's default
    QString Database;                  ///< PostgreSQL: empty for the service's
    QString User;                      ///< PostgreSQL: empty for libpq's default
    QString Service;                   ///< PostgreSQL: service file entry; empty for none
};

/// The text with what stands between "://" and "@" (to the last "@"), and the
/// value of a "password=" parameter, replaced by ***.
QUADRIX_SQL_EXPORT QString HideCredentials(QString text);

/// How messages echo a value from outside (a path, a key, a name): credentials
/// hidden, then cut to MessageValueLength characters ending in "…".
constexpr qsizetype MessageValueLength = 160;
///@{
/// A value from outside as a message echoes it (see MessageValueLength).
QUADRIX_SQL_EXPORT QString ForMessage(const QString& value);
///@}

/// The configuration used while $QUADRIX_ENGINE_CONFIG is unset; empty for none.
///@{
QUADRIX_SQL_EXPORT void SetDefaultConfigFile(const QString& path);
QUADRIX_SQL_EXPORT QString DefaultConfigFile();
///@}

/// The target of an alias; raises EDatabaseError for an unknown alias, a
/// configuration the alias cannot work with (saying which key or line, never
/// echoing what might be a secret), an alias with an empty value, an address
/// where a file belongs, or a SQLite file that is missing or not a regular file.
QUADRIX_SQL_EXPORT TAliasTarget FindAlias(const QString& alias);

/// The database file an alias names; raises EDatabaseError for an unknown alias,
/// a missing file, or an alias of another driver, saying which.
QUADRIX_SQL_EXPORT QString ResolveAlias(const QString& alias);

/// How messages name a target: the file, or "PostgreSQL database 'shop' on
/// /run/postgresql:5432 as clerk" with whatever parts it has, each through
/// ForMessage.
QUADRIX_SQL_EXPORT QString Describe(const TAliasTarget& target);

/// How a query's failure on the target begins, for every engine alike:
/// "Query on alias 'SHOP' (<Describe>) failed: ", the alias through ForMessage.
QUADRIX_SQL_EXPORT QString QueryFailure(const TAliasTarget& target);

/// A new Qt connection of that name to a PostgreSQL target, opened through
/// Qt's QPSQL driver; libpq finds the credentials. On failure the connection
/// is removed again and EDatabaseError raised with errorContext followed by
/// the driver's text (credentials hidden). The caller removes the connection when done.
QUADRIX_SQL_EXPORT QSqlDatabase ConnectPostgres(const TAliasTarget& target, const QString& connectionName,
                                                const QString& errorContext);

}  ///< namespace DatabaseEngine
