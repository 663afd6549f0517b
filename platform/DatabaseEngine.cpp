/*
 * Resolves a database alias to the path of an existing file. When QUADRIX_ENGINE_CONFIG is set,
 * the alias is looked up only in that file's [Aliases] section, and a relative path is taken
 * against the file's own folder. Otherwise only the built-in DBDEMOS alias is known, placed beside
 * the executable's directory. An unreadable configuration, an unknown alias or a path that is not
 * a file each raise EDatabaseError, and the message names what failed.
 */
#include "platform/DatabaseEngine.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The built-in table: executables live one level below the build directory
// (build/demo, build/tests, build/bench), the sample database in build/data.
QString executableDir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Without an application object the executable is found through the /proc/self/exe link, which
    // exists on Linux.
    return QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath();
}

QString builtInPath(const QString& alias) {
    // Any other name gives an empty path, which ResolveAlias turns into an unknown-alias error.
    if (alias.compare("DBDEMOS", Qt::CaseInsensitive) == 0)
        return QDir::cleanPath(executableDir() + "/../data/dbdemos.sqlite");
    return {};
}

// [Aliases] NAME=PATH lines; names case-insensitive, ";" and "#" start comments.
QString configuredPath(const QString& configFile, const QString& alias) {
    QFile f(configFile);
    // A configuration that is set but cannot be read raises here; it does not fall back to the
    // built-in table.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EDatabaseError(QString("Cannot read the database engine configuration '%1': %2")
                                 .arg(configFile, f.errorString()));
    QTextStream in(&f);
    bool inAliases = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Any other section header switches matching off until an [Aliases] header comes
            // again.
            inAliases = line.compare("[Aliases]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inAliases) continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no '=' and lines whose name is empty, such as "=path".
        if (eq <= 0) continue;
        if (line.left(eq).trimmed().compare(alias, Qt::CaseInsensitive) != 0) continue;
        const QString path = line.mid(eq + 1).trimmed();
        // The first line whose name matches decides; an empty path there makes the alias unknown,
        // even if a later line names it again.
        if (path.isEmpty()) break;
        // For example, "dbdemos = data/x.sqlite" in /etc/q/engine.ini gives /etc/q/data/x.sqlite;
        // an absolute path is kept, and any ".." is folded away.
        return QDir::cleanPath(QFileInfo(configFile).absoluteDir().absoluteFilePath(path));
    }
    throw EDatabaseError(QString("Unknown database alias '%1' (not in the database engine configuration '%2')")
                             .arg(alias, configFile));
}

}  // namespace

namespace DatabaseEngine {

QString ResolveAlias(const QString& alias) {
    const QString configFile = qEnvironmentVariable("QUADRIX_ENGINE_CONFIG");
    QString path;
    if (!configFile.isEmpty()) {
        path = configuredPath(configFile, alias);
    } else {
        path = builtInPath(alias);
        if (path.isEmpty()) throw EDatabaseError(QString("Unknown database alias '%1'").arg(alias));
    }
    // A directory fails here just as a missing path does.
    if (!QFileInfo(path).isFile())
        throw EDatabaseError(QString("The database '%1' of alias '%2' does not exist").arg(path, alias));
    return path;
}

}  // namespace DatabaseEngine
