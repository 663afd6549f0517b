/*
 * Resolves a database alias to a target by reading the engine's INI configuration, and opens
 * PostgreSQL connections for such targets. FindAlias chooses the configuration path, then
 * configuredTarget scans it line by line. A matching NAME=PATH line under [Aliases] returns a
 * SQLite target at once, while a matching [Alias NAME] section is collected and judged as a whole
 * by fromSection. openConfig and checkDatabaseFile refuse anything but regular files. Every
 * outside value that a message echoes passes through ForMessage, which hides credentials and then
 * truncates.
 */
#include <Quadrix/sql/DatabaseEngine.h>

#include <Quadrix/core/Exceptions.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <system_error>
#include <vector>

namespace DatabaseEngine {
namespace {

// The configuration the application named, used while $QUADRIX_ENGINE_CONFIG is unset.
QString& defaultConfigFile() {
    // A function-local static holding one value for the whole process: SetDefaultConfigFile writes
    // it, and DefaultConfigFile and FindAlias read it, with no locking.
    static QString file;
    return file;
}

// Turns an errno value into the text of std::generic_category, e.g. ENOENT into "No such file or
// directory".
QString systemError(int error) {
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// What a file that is not a regular file is, as messages name it.
QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    // Any mode not matched above, used only for files already known not to be regular.
    return "a special file";
}

// A database file named by a value of the configuration, relative to it. A
// connection address is refused here: made into a path, its "//" would
// collapse and its credentials escape the masking of ForMessage.
QString databasePath(const QString& configFile, const QString& alias, const QString& value) {
    // Checked before any path is built, so the message can point to the section form instead of
    // naming a file that does not exist.
    if (value.contains("://"))
        throw EDatabaseError(QString("Alias '%1' in the database engine configuration '%2': '%3' is an address, not a "
                                     "database file (a PostgreSQL database takes a section [Alias %1] with "
                                     "Driver=PostgreSQL)")
                                 .arg(ForMessage(alias), ForMessage(configFile), ForMessage(value)));
    // Example: with configuration /etc/q/engine.ini and value "../db/x.sqlite" this gives
    // /etc/db/x.sqlite; an absolute value keeps its own root, and cleanPath removes "..", "." and
    // doubled slashes.
    return QDir::cleanPath(QFileInfo(configFile).absoluteDir().absoluteFilePath(value));
}

// Driver keeps its SQLite default here, so only Alias and Path need setting.
TAliasTarget sqliteTarget(const QString& alias, const QString& path) {
    TAliasTarget t;
    t.Alias = alias;
    t.Path = path;
    return t;
}

struct SectionLine {
    int number;     // line number in the file, from 1
    QString text;   // trimmed
};

// A [Alias NAME] section's lines, judged as a whole. Values are echoed only
// where they cannot be a secret (driver names, port numbers).
TAliasTarget fromSection(const QString& configFile, const QString& alias, const std::vector<SectionLine>& lines) {
    const QString where =
        QString("Alias '%1' in the database engine configuration '%2'").arg(ForMessage(alias), ForMessage(configFile));
    // refuse always throws, so no code after a refuse call on the same path runs; this is why an
    // unknown Driver cannot leave t.Driver at its default.
    auto refuse = [&](const QString& why) { throw EDatabaseError(where + ": " + why); };
    static const QStringList known = {"Driver", "Host", "Port", "Database", "User", "Service", "Path"};
    std::map<QString, QString> values;  // canonical key -> value
    for (const SectionLine& l : lines) {
        // eq <= 0 covers both a line without '=' (-1) and one that starts with '=' (an empty key).
        const qsizetype eq = l.text.indexOf('=');
        if (eq <= 0) refuse(QString("line %1 is not KEY=VALUE").arg(l.number));
        const QString key = l.text.left(eq).trimmed();
        // Checked before the known-key lookup, so a Password key gets this message instead of
        // "unknown key".
        if (key.compare("Password", Qt::CaseInsensitive) == 0)
            refuse(QString("the key '%1' is not allowed: the engine keeps no passwords. Credentials come from "
                           "PostgreSQL's own sources: the password file (PGPASSFILE, or ~/.pgpass), the service "
                           "file (Service=), or the server's trust or peer rules")
                       .arg(ForMessage(key)));
        QString canonical;
        // Maps any spelling to the known list's form, so "driver" and "DRIVER" share one map key
        // and the duplicate check below catches them.
        for (const QString& k : known)
            if (k.compare(key, Qt::CaseInsensitive) == 0) canonical = k;
        if (canonical.isEmpty()) refuse(QString("unknown key '%1' (known: %2)").arg(ForMessage(key), known.join(", ")));
        if (values.count(canonical)) refuse(QString("the key '%1' is given twice").arg(canonical));
        // Only the first '=' splits the line; any later '=' stays in the value.
        values[canonical] = l.text.mid(eq + 1).trimmed();
    }
    // A key that is absent reads as empty, exactly like KEY= with nothing after it.
    auto value = [&](const char* key) {
        const auto it = values.find(key);
        return it == values.end() ? QString() : it->second;
    };
    const QString driver = value("Driver");
    if (driver.isEmpty()) refuse("no Driver given (PostgreSQL or SQLite)");
    TAliasTarget t;
    t.Alias = alias;
    if (driver.compare("SQLite", Qt::CaseInsensitive) == 0) {
        t.Driver = TDriver::SQLite;
    } else if (driver.compare("PostgreSQL", Qt::CaseInsensitive) == 0) {
        t.Driver = TDriver::PostgreSQL;
    } else {
        refuse(QString("unknown Driver '%1' (PostgreSQL or SQLite)").arg(ForMessage(driver)));
    }
    const bool sqlite = t.Driver == TDriver::SQLite;
    // Path is allowed only with SQLite, and every other key except Driver only with PostgreSQL;
    // e.g. Driver=SQLite with Host=x is refused, and so is Driver=PostgreSQL with a Path.
    for (const auto& [key, v] : values)
        if (key != "Driver" && (key == "Path") != sqlite)
            refuse(QString("the key '%1' does not apply to driver %2").arg(key, sqlite ? "SQLite" : "PostgreSQL"));

    if (sqlite) {
        const QString path = value("Path");
        if (path.isEmpty()) refuse("no Path given");
        t.Path = databasePath(configFile, alias, path);
        return t;
    }
    t.Host = value("Host");
    t.Database = value("Database");
    t.User = value("User");
    t.Service = value("Service");
    // An empty Port= leaves Port at 0, which the rest of the engine treats as libpq's default.
    if (const QString port = value("Port"); !port.isEmpty()) {
        bool ok = false;
        // toInt fails on text such as "54a" or " 5 4", leaving ok false.
        t.Port = port.toInt(&ok);
        if (!ok || t.Port < 1 || t.Port > 65535)
            refuse(QString("Port must be a number from 1 to 65535, not '%1'").arg(ForMessage(port)));
    }
    // A Service alone is accepted, since its entry may name the database.
    if (t.Database.isEmpty() && t.Service.isEmpty()) refuse("no Database given (nor a Service that names one)");
    return t;
}

// The configuration, open for reading. Anything but a regular file is
// refused before a byte is read: opening a FIFO would wait for a writer, and
// a device may never end.
int openConfig(const QString& configFile) {
    const auto cannotRead = [&](const QString& why) {
        return EDatabaseError(
            QString("Cannot read the database engine configuration '%1': %2").arg(ForMessage(configFile), why));
    };
    // O_NONBLOCK keeps the open of a FIFO that has no writer from waiting; O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(configFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw cannotRead(systemError(errno));
    struct stat st {};
    QString why;
    if (::fstat(fd, &st) != 0)
        why = systemError(errno);
    else if (!S_ISREG(st.st_mode))
        why = "it is " + kindOf(st.st_mode) + ", not a regular file";
    // The descriptor is closed before the throw, since nothing else owns it yet.
    if (!why.isEmpty()) {
        ::close(fd);
        throw cannotRead(why);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

TAliasTarget configuredTarget(const QString& configFile, const QString& alias) {
    QFile f;
    // AutoCloseHandle gives QFile ownership of the descriptor, so it closes when f is destroyed,
    // on every return and throw below.
    f.open(openConfig(configFile), QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle);
    auto badLine = [&](int number, const QString& line, const QString& why) {
        return EDatabaseError(QString("The database engine configuration '%1', line %2: the section header '%3' %4")
                                  .arg(ForMessage(configFile))
                                  .arg(number)
                                  .arg(ForMessage(line), why));
    };
    // Matches "Alias" alone (empty capture, refused below) and "Alias NAME"; "Aliases" does not
    // match, since \s+ or the end must follow "Alias".
    static const QRegularExpression aliasSection(R"(^Alias(?:\s+(.*))?$)", QRegularExpression::CaseInsensitiveOption);
    QTextStream in(&f);
    bool inAliases = false;
    bool inSection = false;  // in the [Alias NAME] section of our alias
    std::vector<SectionLine> section;
    // number counts every line, including blank and comment lines, so messages point at the file's
    // own lines.
    for (int number = 1; !in.atEnd(); ++number) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // The next header ends our section. Later sections, even a second one for the same
            // alias, are never read, and their headers are never checked.
            if (inSection) break;
            // A broken header would hide the lines under it, and the alias asked for may be among them.
            if (!line.endsWith(']')) throw badLine(number, line, "has no closing ']'");
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.isEmpty()) throw badLine(number, line, "has no name");
            const QRegularExpressionMatch m = aliasSection.match(name);
            if (m.hasMatch() && m.captured(1).isEmpty()) throw badLine(number, line, "names no alias");
            inAliases = name.compare("Aliases", Qt::CaseInsensitive) == 0;
            inSection = m.hasMatch() && m.captured(1).compare(alias, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection) {
            section.push_back({number, line});
            continue;
        }
        // Lines outside [Aliases] and outside our section, including those of other aliases'
        // sections, are skipped unchecked.
        if (!inAliases) continue;
        const qsizetype eq = line.indexOf('=');
        // Unlike in a section, a line without a key is ignored here, not refused.
        if (eq <= 0) continue;
        if (line.left(eq).trimmed().compare(alias, Qt::CaseInsensitive) != 0) continue;
        const QString path = line.mid(eq + 1).trimmed();
        if (path.isEmpty())
            throw EDatabaseError(QString("Alias '%1' in the database engine configuration '%2' has no database: "
                                         "line %3 leaves the value after '=' empty")
                                     .arg(ForMessage(alias), ForMessage(configFile))
                                     .arg(number));
        // The first matching line returns at once, so a later definition of the same name is never
        // seen.
        return sqliteTarget(alias, databasePath(configFile, alias, path));
    }
    // Reached at end of file or at the break above; a section with no lines reaches fromSection
    // and is refused for having no Driver.
    if (inSection) return fromSection(configFile, alias, section);
    throw EDatabaseError(QString("Unknown database alias '%1' (not in the database engine configuration '%2')")
                             .arg(ForMessage(alias), ForMessage(configFile)));
}

// A SQLite target's file must be a regular file: SQLite would block on a
// FIFO, and a directory is no database.
void checkDatabaseFile(const TAliasTarget& target) {
    const auto refuse = [&](const QString& what) {
        throw EDatabaseError(
            QString("The database '%1' of alias '%2' %3").arg(ForMessage(target.Path), ForMessage(target.Alias), what));
    };
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(QFile::encodeName(target.Path).constData(), &st) != 0) {
        const int error = errno;
        // ENOTDIR means some component of the path is not a directory; it is reported the same way
        // as a missing file.
        if (error == ENOENT || error == ENOTDIR) refuse("does not exist");
        refuse("cannot be reached: " + systemError(error));
    }
    if (S_ISDIR(st.st_mode)) refuse("is a directory, not a database file");
    if (!S_ISREG(st.st_mode)) refuse("is " + kindOf(st.st_mode) + ", not a regular file");
}

// A conninfo value in single quotes, as libpq reads it.
QString conninfoQuoted(QString value) {
    // Backslashes are doubled first, then quotes escaped; the other order would double the
    // backslash placed before each quote. Example: a'b becomes 'a\'b'.
    value.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + value + '\'';
}

}  // namespace

QString HideCredentials(QString text) {
    // Greedy, to the last "@": a password may hold an "@" of its own.
    static const QRegularExpression credentials(R"(://.*@)", QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression passwordParameter(R"((password=)[^&\s]*)",
                                                      QRegularExpression::CaseInsensitiveOption);
    text.replace(credentials, "://***@");
    // \1 keeps "password=" in its original case; the value ends at '&' or whitespace, e.g.
    // "password=x y" gives "password=*** y".
    text.replace(passwordParameter, "\\1***");
    return text;
}

QString ForMessage(const QString& raw) {
    const QString value = HideCredentials(raw);
    // size counts UTF-16 units, not characters.
    if (value.size() <= MessageValueLength) return value;
    // One unit is left for the ellipsis, so the result is at most MessageValueLength units: 159
    // plus 1 makes 160.
    qsizetype keep = MessageValueLength - 1;
    // If unit 158, the last one kept, is a high surrogate, its low partner would be cut off, so
    // only 158 units are kept.
    if (value.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
    return value.left(keep) + QChar(0x2026);
}

void SetDefaultConfigFile(const QString& path) { defaultConfigFile() = path; }

QString DefaultConfigFile() { return defaultConfigFile(); }

TAliasTarget FindAlias(const QString& alias) {
    // The environment variable wins whenever it is non-empty; an empty variable counts as unset.
    QString configFile = qEnvironmentVariable("QUADRIX_ENGINE_CONFIG");
    if (configFile.isEmpty()) configFile = defaultConfigFile();
    if (configFile.isEmpty()) throw EDatabaseError(QString("Unknown database alias '%1'").arg(ForMessage(alias)));
    TAliasTarget target = configuredTarget(configFile, alias);
    // PostgreSQL targets are not checked here; whether the server can be reached shows only when
    // connecting.
    if (target.Driver == TDriver::SQLite) checkDatabaseFile(target);
    return target;
}

QString ResolveAlias(const QString& alias) {
    const TAliasTarget target = FindAlias(alias);
    if (target.Driver != TDriver::SQLite)
        throw EDatabaseError(
            QString("Alias '%1' names a %2, not a database file").arg(ForMessage(alias), Describe(target)));
    return target.Path;
}

QString Describe(const TAliasTarget& target) {
    // A SQLite target is named by its path alone.
    if (target.Driver == TDriver::SQLite) return ForMessage(target.Path);
    QString s = "PostgreSQL database";
    if (!target.Database.isEmpty()) s += QString(" '%1'").arg(ForMessage(target.Database));
    if (!target.Service.isEmpty()) s += QString(" of service '%1'").arg(ForMessage(target.Service));
    if (!target.Host.isEmpty()) s += " on " + ForMessage(target.Host);
    // Example: Host empty and Port 5433 gives "PostgreSQL database 'shop' on port 5433"; with Host
    // h it gives " on h:5433".
    if (target.Port > 0) s += (target.Host.isEmpty() ? " on port " : ":") + QString::number(target.Port);
    if (!target.User.isEmpty()) s += " as " + ForMessage(target.User);
    return s;
}

QString QueryFailure(const TAliasTarget& target) {
    return QString("Query on alias '%1' (%2) failed: ").arg(ForMessage(target.Alias), Describe(target));
}

QSqlDatabase ConnectPostgres(const TAliasTarget& target, const QString& connectionName, const QString& errorContext) {
    // Q_ASSERT checks only in debug builds; a release build goes on with whatever fields are set.
    Q_ASSERT(target.Driver == TDriver::PostgreSQL);
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        throw EDatabaseError(errorContext + "Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
    QString why;
    {
        // db lives only inside this block, so no handle to the connection remains when
        // removeDatabase runs below; Qt warns that a connection is still in use when one does.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connectionName);
        if (!target.Host.isEmpty()) db.setHostName(target.Host);
        if (target.Port > 0) db.setPort(target.Port);
        db.setDatabaseName(target.Database);
        db.setUserName(target.User);
        // A host that never answers must not hang the caller.
        QString options = "connect_timeout=10";
        // The service name is quoted, so spaces or quotes in it cannot add further conninfo
        // options; options are joined with ';' as the QPSQL driver expects.
        if (!target.Service.isEmpty()) options += ";service=" + conninfoQuoted(target.Service);
        db.setConnectOptions(options);
        // On success the named connection stays registered with Qt.
        if (db.open()) return db;
        const QSqlError e = db.lastError();
        // The server's own text is used when it has any; otherwise Qt's general error text.
        why = e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText().trimmed();
    }
    QSqlDatabase::removeDatabase(connectionName);
    // The driver's text may quote the address it was given.
    throw EDatabaseError(errorContext + HideCredentials(why));
}

}  // namespace DatabaseEngine
