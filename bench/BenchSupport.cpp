#include "bench/BenchSupport.h"

#include <Quadrix/TQuadrix.h>
#include "demo/uAppData.h"
#include "demo/uMain.h"
#include <Quadrix/ui/Dialogs.h>
#include <Quadrix/sql/Query.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {

namespace {

// Every repetition of every run, by run name.
std::map<std::string, std::vector<Measured>>& results() {
    static std::map<std::string, std::vector<Measured>> all;
    return all;
}

int& errorReports() {
    static int count = 0;
    return count;
}

std::unique_ptr<DemoScene>& sceneInstance() {
    static std::unique_ptr<DemoScene> scene;
    return scene;
}

double secondsPerUnit(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return 1e-9;
    case benchmark::kMicrosecond: return 1e-6;
    case benchmark::kMillisecond: return 1e-3;
    case benchmark::kSecond: return 1.0;
    }
    return 1.0;
}

// Lives as long as the process, so the alias stays valid for the memory probe too.
QTemporaryDir& configDir() {
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

QString LargeDatabasePath() {
    const QString overridden = qEnvironmentVariable("QUADRIX_BENCH_DB");
    return overridden.isEmpty() ? QStringLiteral(QUADRIX_LARGE_DB) : overridden;
}

bool PrepareDatabase() {
    const QString path = LargeDatabasePath();
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "Writing the large database %s (takes a while) ...\n", qPrintable(path));
        const int rc = QProcess::execute(QStringLiteral(QUADRIX_SAMPLEDB_EXE),
                                         {path, "--parts", "1000", "--orders", "20000", "--items", "1000000"});
        if (rc != 0 || !QFileInfo(path).isFile()) {
            std::fprintf(stderr, "quadrix-sampledb failed (exit %d)\n", rc);
            return false;
        }
    }
    if (!configDir().isValid()) {
        std::fprintf(stderr, "no temporary directory for the engine configuration\n");
        return false;
    }
    const QString ini = configDir().filePath("engine.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ini));
        return false;
    }
    f.write(("[Aliases]\nDBDEMOS=" + QFileInfo(path).absoluteFilePath() + "\n").toUtf8());
    f.close();
    qputenv("QUADRIX_ENGINE_CONFIG", ini.toUtf8());
    return true;
}

DemoScene& DemoScene::Get() {
    if (!sceneInstance()) sceneInstance().reset(new DemoScene);
    return *sceneInstance();
}

void DemoScene::Release() { sceneInstance().reset(); }

DemoScene::DemoScene() {
    // The "open" button asks first; every other dialog would be an error report.
    SetDialogResponder([](const DialogRequest& r) {
        if (r.icon == DialogIcon::Stop) {
            ++errorReports();
            std::fprintf(stderr, "error: %s\n", qPrintable(r.text));
        }
        return mrOk;
    });
    FMain = form_ = new TFMain;
    AppData = data_ = new TAppData;
    form_->BindDataModule(*data_);
    form_->setWindowState(Qt::WindowNoState);
    form_->resize(1920 + 32, 1080 + 64);
    form_->Quadrix1->setGeometry(16, 48, 1920, 1080);
    form_->show();
    QApplication::processEvents();
    form_->Button1->click();
    QApplication::processEvents();
    if (errorReports() > 0 || !form_->Quadrix1->Active()) {
        std::fprintf(stderr, "the demo grid did not open over %s\n", qPrintable(LargeDatabasePath()));
        std::exit(1);
    }
    Home();
}

DemoScene::~DemoScene() {
    delete data_;
    AppData = nullptr;
    delete form_;
    FMain = nullptr;
    SetDialogResponder(nullptr);
}

TQuadrix& DemoScene::Grid() const { return *form_->Quadrix1; }
TQuery& DemoScene::Items() const { return *data_->ItemQuery; }
TQuery& DemoScene::Orders() const { return *data_->OrderQuery; }

void DemoScene::Home() {
    TQuadrix& grid = Grid();
    Items().SetIndexedLocate(true);
    grid.SetLeftCol(grid.FixedCols());
    grid.SetTopRow(grid.FixedRows());
    if (grid.SelectedCol() > 0) ClickHeader(grid.SelectedCol());  // a second click takes it off
    grid.Invalidate();
    grid.Repaint();
    QApplication::processEvents();
}

void DemoScene::ClickHeader(int ACol) {
    const TRect r = Grid().CellRect(ACol, 0);
    if (r.IsEmpty()) {
        std::fprintf(stderr, "header of column %d is not in view\n", ACol);
        std::exit(1);
    }
    SendClick(Grid().viewport(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void SendClick(QWidget* viewport, int x, int y) {
    const QPointF local(x, y);
    const QPointF global = viewport->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

std::optional<Measured> Find(const std::string& name) {
    for (const auto& [full, all] : results()) {
        if (all.empty() || (full != name && full.rfind(name + "/", 0) != 0)) continue;
        std::vector<Measured> sorted = all;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Measured& a, const Measured& b) { return a.cpuSeconds < b.cpuSeconds; });
        return sorted[(sorted.size() - 1) / 2];
    }
    return std::nullopt;
}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    // Repeated runs show only their statistics; single runs show themselves.
    std::vector<Run> shown;
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    for (const Run& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        Measured m;
        const double unit = secondsPerUnit(run.time_unit);
        m.cpuSeconds = run.GetAdjustedCPUTime() * unit;
        m.realSeconds = run.GetAdjustedRealTime() * unit;
        m.iterations = run.iterations;
        for (const auto& [name, counter] : run.counters) m.counters[name] = counter.value;
        results()[run.run_name.str()].push_back(m);
    }
}

}  // namespace bench
