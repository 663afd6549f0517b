// The demo's program entry.
#include "demo/DemoDatabase.h"
#include "demo/uAppData.h"
#include "demo/uMain.h"
#include <Quadrix/ui/Application.h>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    UseDemoDatabase();
    FMain = new TFMain;  // the first window: the main window
    AppData = new TAppData;
    FMain->BindDataModule(*AppData);
    const int result = app.Run();
    // The data module goes first; an active grid lets go of its sources then.
    delete AppData;
    AppData = nullptr;
    delete FMain;
    FMain = nullptr;
    return result;
}
