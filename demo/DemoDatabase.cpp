/*
 * Tries two paths beside the executable in order and gives the first existing regular file to
 * DatabaseEngine as its default configuration; if neither exists, nothing changes.
 */
#include "demo/DemoDatabase.h"

#include <Quadrix/sql/DatabaseEngine.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

void UseDemoDatabase() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const char* relative : {"/../data/engine.ini", "/../share/quadrix/engine.ini"}) {
        // cleanPath folds "..", so /opt/q/bin/../data/engine.ini becomes /opt/q/data/engine.ini.
        const QString candidate = QDir::cleanPath(exeDir + relative);
        if (QFileInfo(candidate).isFile()) {
            DatabaseEngine::SetDefaultConfigFile(candidate);
            return;
        }
    }
}
