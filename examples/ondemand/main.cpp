// The on-demand example: fill a PostgreSQL database with fill.sql, point
// libpq at its server (PGHOST, PGPORT, PGUSER, ~/.pgpass), then run this.
#include "BigShopWindow.h"
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/ui/Application.h>

#include <QDir>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    DatabaseEngine::SetDefaultConfigFile(QDir(QCoreApplication::applicationDirPath()).filePath("engine.ini"));
    TBigShopWindow window;
    app.RegisterForm(&window);
    try {
        window.Open();
    } catch (const std::exception& e) {
        app.HandleException(e);
        return 1;
    }
    return app.Run();
}
