// quadrix-export: writes the demo's matrix (parts across, orders down, the
// ordered quantities in the cells) to a CSV file, reading the demo's three
// queries through the database engine's alias as the demo does.
//
//   quadrix-export [--alias NAME] OUT.csv
//
// Exit codes: 0 written; 1 wrong arguments; 2 the data could not be read (an
// unknown or broken alias, a failing query); 3 the file could not be written.
// The file appears at OUT.csv only when complete: it is written beside it
// under another name and renamed at the end. Progress goes to the terminal
// (standard error) only when that is one.

#include "demo/DemoDatabase.h"
#include "demo/uAppData.h"
#include "demo/uMain.h"
#include <Quadrix/QuadrixExport.h>
#include <Quadrix/core/Exceptions.h>

#include <QApplication>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

enum ExitCode { kWritten = 0, kUsage = 1, kDataError = 2, kWriteError = 3 };

void say(const QString& text) { std::fprintf(stderr, "quadrix-export: %s\n", qPrintable(text)); }

// A bar on the terminal, redrawn only when the percentage moves.
class ProgressBar {
public:
    ProgressBar() : shown_(isatty(STDERR_FILENO) == 1) {}
    bool operator()(qint64 done, qint64 total) {
        if (!shown_ || total <= 0) return true;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == last_) return true;
        last_ = percent;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%% %lld of %lld cells", QByteArray(filled, '#').constData(),
                     QByteArray(kWidth - filled, ' ').constData(), percent, static_cast<long long>(done),
                     static_cast<long long>(total));
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
        return true;
    }

private:
    static constexpr int kWidth = 40;
    bool shown_;      // standard error is a terminal
    int last_ = -1;   // percentage last drawn
};

}  // namespace

int main(int argc, char** argv) {
    // The grid is a widget, but nothing is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString alias;
    if (args.size() == 3 && args[0] == "--alias") {
        alias = args[1];
        args = args.mid(2);
    }
    if (args.size() != 1 || args[0].startsWith("-")) {
        std::fprintf(stderr, "usage: quadrix-export [--alias NAME] OUT.csv\n");
        return kUsage;
    }
    const QString target = args[0];

    UseDemoDatabase();
    auto data = std::make_unique<TAppData>();
    auto window = std::make_unique<TFMain>();  // goes first: an active grid lets go of its sources
    window->BindDataModule(*data);
    TQuadrix& grid = *window->Quadrix1;
    try {
        for (TQuery* q : {data->PartQuery, data->OrderQuery, data->ItemQuery}) {
            if (!alias.isEmpty()) q->SetDatabaseName(alias);
            q->Open();
        }
    } catch (const Exception& e) {
        say(e.Message());
        return kDataError;
    }
    grid.SetActive(true);
    if (!grid.Active()) {
        say("the grid could not be activated over the queries");
        return kDataError;
    }

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        say(QString("cannot write '%1': %2").arg(target, file.errorString()));
        return kWriteError;
    }
    ProgressBar bar;
    bool written = false;
    try {
        written = ExportCsv(grid, file, std::ref(bar));
    } catch (const Exception& e) {
        file.cancelWriting();
        say(e.Message());
        return kDataError;
    }
    if (!written || !file.commit()) {
        say(QString("cannot write '%1': %2").arg(target, file.errorString()));
        return kWriteError;
    }
    return kWritten;
}
