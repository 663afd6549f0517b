// Runs every test inside one offscreen application object, as the grid
// needs one for its widgets, fonts and error reporting.
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/ui/Application.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    // DBDEMOS is the sample database the build wrote, as in the demo.
    DatabaseEngine::SetDefaultConfigFile(QUADRIX_DEMO_ENGINE_CONFIG);
    return RUN_ALL_TESTS();
}
