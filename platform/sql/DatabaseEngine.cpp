#include <Quadrix/sql/DatabaseEngine.h>

#include <Quadrix/core/Exceptions.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QTextStream>

#include <map>
#include <vector>

namespace DatabaseEngine {
namespace {

// The configuration the application named, used while $QUADRIX_ENGINE_CONFIG is unset.
QString& defaultConfigFile() {
    static QString file;
    return file;
}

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
    const QString where = QString("Alias '%1' in the database engine configuration '%2'").arg(alias, configFile);
    auto refuse = [&](const QString& why) { throw EDatabaseError(where + ": " + why); };
    static const QStringList known = {"Driver", "Host", "Port", "Database", "User", "Service", "Path"};
    std::map<QString, QString> values;  // canonical key -> value
    for (const SectionLine& l : lines) {
        const qsizetype eq = l.text.indexOf('=');
        if (eq <= 0) refuse(QString("line %1 is not KEY=VALUE").arg(l.number));
        const QString key = l.text.left(eq).trimmed();
        if (key.compare("Password", Qt::CaseInsensitive) == 0)
            refuse(QString("the key '%1' is not allowed: the engine keeps no passwords. Credentials come from "
                           "PostgreSQL's own sources: the password file (PGPASSFILE, or ~/.pgpass), the service "
                           "file (Service=), or the server's trust or peer rules")
                       .arg(key));
        QString canonical;
        for (const QString& k : known)
            if (k.compare(key, Qt::CaseInsensitive) == 0) canonical = k;
        if (canonical.isEmpty()) refuse(QString("unknown key '%1' (known: %2)").arg(key, known.join(", ")));
        if (values.count(canonical)) refuse(QString("the key '%1' is given twice").arg(canonical));
        values[canonical] = l.text.mid(eq + 1).trimmed();
    }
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
        refuse(QString("unknown Driver '%1' (PostgreSQL or SQLite)").arg(driver));
    }
    const bool sqlite = t.Driver == TDriver::SQLite;
    for (const auto& [key, v] : values)
        if (key != "Driver" && (key == "Path") != sqlite)
            refuse(QString("the key '%1' does not apply to driver %2").arg(key, sqlite ? "SQLite" : "PostgreSQL"));

    if (sqlite) {
        const QString path = value("Path");
        if (path.isEmpty()) refuse("no Path given");
        t.Path = QDir::cleanPath(QFileInfo(configFile).absoluteDir().absoluteFilePath(path));
        return t;
    }
    t.Host = value("Host");
    t.Database = value("Database");
    t.User = value("User");
    t.Service = value("Service");
    if (const QString port = value("Port"); !port.isEmpty()) {
        bool ok = false;
        t.Port = port.toInt(&ok);
        if (!ok || t.Port < 1 || t.Port > 65535) refuse(QString("Port must be a number from 1 to 65535, not '%1'").arg(port));
    }
    if (t.Database.isEmpty() && t.Service.isEmpty()) refuse("no Database given (nor a Service that names one)");
    return t;
}

TAliasTarget configuredTarget(const QString& configFile, const QString& alias) {
    QFile f(configFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EDatabaseError(QString("Cannot read the database engine configuration '%1': %2")
                                 .arg(configFile, f.errorString()));
    static const QRegularExpression sectionHeader(R"(^\[\s*Alias\s+(.*\S)\s*\]$)", QRegularExpression::CaseInsensitiveOption);
    QTextStream in(&f);
    bool inAliases = false;
    bool inSection = false;  // in the [Alias NAME] section of our alias
    std::vector<SectionLine> section;
    for (int number = 1; !in.atEnd(); ++number) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            if (inSection) break;
            inAliases = line.compare("[Aliases]", Qt::CaseInsensitive) == 0;
            const QRegularExpressionMatch m = sectionHeader.match(line);
            inSection = m.hasMatch() && m.captured(1).compare(alias, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection) {
            section.push_back({number, line});
            continue;
        }
        if (!inAliases) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        if (line.left(eq).trimmed().compare(alias, Qt::CaseInsensitive) != 0) continue;
        const QString path = line.mid(eq + 1).trimmed();
        if (path.isEmpty()) break;
        return sqliteTarget(alias, QDir::cleanPath(QFileInfo(configFile).absoluteDir().absoluteFilePath(path)));
    }
    if (inSection) return fromSection(configFile, alias, section);
    throw EDatabaseError(QString("Unknown database alias '%1' (not in the database engine configuration '%2')")
                             .arg(alias, configFile));
}

// A conninfo value in single quotes, as libpq reads it.
QString conninfoQuoted(QString value) {
    value.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + value + '\'';
}

}  // namespace

void SetDefaultConfigFile(const QString& path) { defaultConfigFile() = path; }

QString DefaultConfigFile() { return defaultConfigFile(); }

TAliasTarget FindAlias(const QString& alias) {
    QString configFile = qEnvironmentVariable("QUADRIX_ENGINE_CONFIG");
    if (configFile.isEmpty()) configFile = defaultConfigFile();
    if (configFile.isEmpty()) throw EDatabaseError(QString("Unknown database alias '%1'").arg(alias));
    TAliasTarget target = configuredTarget(configFile, alias);
    if (target.Driver == TDriver::SQLite && !QFileInfo(target.Path).isFile())
        throw EDatabaseError(QString("The database '%1' of alias '%2' does not exist").arg(target.Path, alias));
    return target;
}

QString ResolveAlias(const QString& alias) {
    const TAliasTarget target = FindAlias(alias);
    if (target.Driver != TDriver::SQLite)
        throw EDatabaseError(QString("Alias '%1' names a %2, not a database file").arg(alias, Describe(target)));
    return target.Path;
}

QString Describe(const TAliasTarget& target) {
    if (target.Driver == TDriver::SQLite) return target.Path;
    QString s = "PostgreSQL database";
    if (!target.Database.isEmpty()) s += QString(" '%1'").arg(target.Database);
    if (!target.Service.isEmpty()) s += QString(" of service '%1'").arg(target.Service);
    if (!target.Host.isEmpty()) s += " on " + target.Host;
    if (target.Port > 0) s += (target.Host.isEmpty() ? " on port " : ":") + QString::number(target.Port);
    if (!target.User.isEmpty()) s += " as " + target.User;
    return s;
}

QSqlDatabase ConnectPostgres(const TAliasTarget& target, const QString& connectionName, const QString& errorContext) {
    Q_ASSERT(target.Driver == TDriver::PostgreSQL);
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        throw EDatabaseError(errorContext + "Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connectionName);
        if (!target.Host.isEmpty()) db.setHostName(target.Host);
        if (target.Port > 0) db.setPort(target.Port);
        db.setDatabaseName(target.Database);
        db.setUserName(target.User);
        // A host that never answers must not hang the caller.
        QString options = "connect_timeout=10";
        if (!target.Service.isEmpty()) options += ";service=" + conninfoQuoted(target.Service);
        db.setConnectOptions(options);
        if (db.open()) return db;
        const QSqlError e = db.lastError();
        why = e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText().trimmed();
    }
    QSqlDatabase::removeDatabase(connectionName);
    throw EDatabaseError(errorContext + why);
}

}  // namespace DatabaseEngine
