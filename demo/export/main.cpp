// quadrix-export: writes the demo's matrix (parts across, orders down, the
// ordered quantities in the cells) to a CSV, XLSX or PDF file, reading the
// demo's three queries through the database engine's alias as the demo does.
//
//   quadrix-export [--alias NAME] [--format csv|xlsx|pdf] [--guard-formulas]
//                  [--fills] [--] OUT
//
// The format is --format's, else the target's extension (.csv, .xlsx, .pdf,
// in any case), else CSV (a pipe, /dev/stdout). --guard-formulas is CSV's
// (TCsvOptions), --fills XLSX's (TXlsxOptions); the PDF is the grid as it
// draws, paged (QuadrixDocuments.h).
//
// Exit codes: 0 written, the whole file at OUT.csv; 1 wrong arguments; 2 the
// data could not be read (an unknown or broken alias, a failing query); 3 the
// file could not be written (the message gives the system's reason). A
// regular file appears at OUT.csv only when complete: it is written beside it
// under another name and renamed at the end. A FIFO or a character device
// (a pipe, /dev/stdout) is written to as a stream and never replaced; other
// targets that are no regular file are refused (OutputFile.h). Progress goes
// to the terminal (standard error) only when that is one.
//
// --guard-formulas writes a ' before a text field that a spreadsheet would
// evaluate as a formula. "--" ends the options, for a name that begins with a dash.

#include "demo/DemoDatabase.h"
#include "demo/uAppData.h"
#include "demo/uMain.h"
#include "demo/export/OutputFile.h"
#include <Quadrix/QuadrixDocuments.h>
#include <Quadrix/QuadrixExport.h>
#include <Quadrix/core/Exceptions.h>

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

enum ExitCode { kWritten = 0, kUsage = 1, kDataError = 2, kWriteError = 3 };

enum class Format { Csv, Xlsx, Pdf };

// A format by its name or a file's extension.
bool formatNamed(const QString& name, Format& format) {
    const QString n = name.toLower();
    if (n == "csv") format = Format::Csv;
    else if (n == "xlsx") format = Format::Xlsx;
    else if (n == "pdf") format = Format::Pdf;
    else return false;
    return true;
}

const char* const kUsageText =
    "usage: quadrix-export [--alias NAME] [--format csv|xlsx|pdf] [--guard-formulas] [--fills] [--] OUT\n"
    "  the format is --format's, else OUT's extension, else CSV;\n"
    "  --guard-formulas (CSV) writes a ' before a text a spreadsheet would evaluate;\n"
    "  --fills (XLSX) fills each cell with the colour the grid draws it in\n";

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
    QString alias, target;
    TCsvOptions csv;
    TXlsxOptions xlsx;
    Format format = Format::Csv;
    bool usage = false, positional = false, formatGiven = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size() && !usage; ++i) {
        const QString& a = args[i];
        if (positional || !a.startsWith('-')) {
            usage = !target.isNull();
            target = a;
        } else if (a == "--") {
            positional = true;
        } else if (a == "--alias" && i + 1 < args.size()) {
            alias = args[++i];
        } else if (a == "--format" && i + 1 < args.size()) {
            usage = !formatNamed(args[++i], format);
            formatGiven = true;
        } else if (a == "--guard-formulas") {
            csv.GuardFormulas = true;
        } else if (a == "--fills") {
            xlsx.Fills = true;
        } else {
            usage = true;
        }
    }
    if (!usage && !formatGiven) formatNamed(QFileInfo(target).suffix(), format);
    // An option of another format would be silently dropped.
    usage = usage || (csv.GuardFormulas && format != Format::Csv) || (xlsx.Fills && format != Format::Xlsx);
    if (usage || target.isEmpty()) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    // A reader that goes away shows as a write error ("Broken pipe"), not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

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

    OutputFile file(target);
    auto cannotWrite = [&] {
        say(QString("cannot write '%1': %2").arg(target, file.errorString()));
        return kWriteError;
    };
    if (!file.Open()) return cannotWrite();
    ProgressBar bar;
    bool written = false;
    QString why;  // the export's own reason, when not the file's
    try {
        switch (format) {
        case Format::Csv: written = ExportCsv(grid, file, csv, std::ref(bar)); break;
        case Format::Xlsx: written = ExportXlsx(grid, file, xlsx, std::ref(bar), &why); break;
        case Format::Pdf: written = ExportPdf(grid, file, TPrintOptions{}, std::ref(bar), &why); break;
        }
    } catch (const Exception& e) {
        file.Cancel();
        say(e.Message());
        return kDataError;
    }
    if (!written) {
        file.Cancel();
        if (!why.isEmpty()) {
            say(QString("cannot write '%1': %2").arg(target, why));
            return kWriteError;
        }
        return cannotWrite();
    }
    if (!file.Commit()) return cannotWrite();
    return kWritten;
}
