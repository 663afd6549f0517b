// quadrix-snapshot OUT.png [--click-col N] [--width W --height H]
// Builds the real demo window offscreen, answers the information dialog with
// OK, opens the data, optionally clicks a column header, and saves the window.
// The sizes are logical; the picture has Qt's device pixel ratio, so
// QT_SCALE_FACTOR=2 gives a picture of twice the size drawn at that resolution.
#include "demo/DemoDatabase.h"
#include "demo/uAppData.h"
#include "demo/uMain.h"
#include <Quadrix/ui/Application.h>
#include <Quadrix/ui/Dialogs.h>

#include <QPushButton>
#include <QTest>
#include <cstdio>

namespace {

int usage() {
    std::fprintf(stderr, "usage: quadrix-snapshot OUT.png [--click-col N] [--width W] [--height H]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QString out;
    int clickCol = -1, width = 1040, height = 720;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        auto next = [&](int& v) {
            if (i + 1 >= argc) return false;
            bool ok = false;
            v = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            return ok;
        };
        if (a == "--click-col") { if (!next(clickCol)) return usage(); }
        else if (a == "--width") { if (!next(width)) return usage(); }
        else if (a == "--height") { if (!next(height)) return usage(); }
        else if (out.isEmpty() && !a.startsWith("--")) out = a;
        else return usage();
    }
    if (out.isEmpty()) return usage();

    TApplication app(argc, argv);
    UseDemoDatabase();
    int errors = 0;
    SetDialogResponder([&](const DialogRequest& r) {
        if (r.icon == DialogIcon::Stop) {
            ++errors;
            std::fprintf(stderr, "error: %s\n", qPrintable(r.text));
        }
        return mrOk;
    });
    FMain = new TFMain;
    AppData = new TAppData;
    FMain->BindDataModule(*AppData);
    // The stored window state is maximized; a picture wants a known size instead.
    FMain->setWindowState(Qt::WindowNoState);
    FMain->resize(width, height);
    FMain->show();
    QApplication::processEvents();

    FMain->Button1->click();
    QApplication::processEvents();
    if (clickCol >= 0) {
        const TRect r = FMain->Quadrix1->CellRect(clickCol, 0);
        QTest::mouseClick(FMain->Quadrix1->viewport(), Qt::LeftButton, {},
                          QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        QApplication::processEvents();
    }
    const bool saved = FMain->grab().save(out);
    delete AppData;
    delete FMain;
    if (!saved) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    return errors == 0 ? 0 : 1;
}
