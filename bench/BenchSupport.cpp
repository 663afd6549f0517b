/*
 * Shared support for the benchmarks. It selects a data size, generates the large database when it
 * is missing, and writes a temporary engine configuration that names it. A single lazily built
 * DemoScene drives the demo window over that data. Truth reads the same queries straight through
 * the SQLite C API, and the Verify functions compare it with the texts the grid's draw handlers
 * were handed. Interleave times two Sides turn by turn, and RecordingReporter keeps every
 * iteration's figures for Find. PrepareDatabase has to succeed before the scene opens its data,
 * because it sets QUADRIX_ENGINE_CONFIG.
 */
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
#include <cstring>
#include <ctime>
#include <memory>
#include <sqlite3.h>

namespace bench {

namespace {

// Every repetition of every run, by run name.
std::map<std::string, std::vector<Measured>>& results() {
    // Each successful repetition is appended under its full run name, and the map lives until the
    // process ends.
    static std::map<std::string, std::vector<Measured>> all;
    return all;
}

// Counts Stop-icon dialogs since the process began. Nothing here resets it, so one early error
// makes every later open check in DemoScene fail too.
int& errorReports() {
    static int count = 0;
    return count;
}

// Get and GetUnopened share this one slot, so whichever is called first decides whether the data
// was opened. The other then returns that same object.
std::unique_ptr<DemoScene>& sceneInstance() {
    static std::unique_ptr<DemoScene> scene;
    return scene;
}

// Gives the factor from a benchmark time unit to seconds, e.g. 12.5 in kMillisecond times 1e-3
// gives 0.0125 s.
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
    // Static, so the directory and its engine.ini are removed only when the process exits.
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

namespace {

// The order matters: index 0 is the default, and IsFourMillion compares against the address of
// index 1.
const DataSize kSizes[] = {
    {"1M", 20000, 1000000, "large.sqlite", "--items=1m", true},
    {"4M", 80000, 4000000, "large4m.sqlite", "--items=4m", true},
    {"100k", 2000, 100000, "large100k.sqlite", "--items=100k", false},
};
const DataSize* selectedSize = &kSizes[0];

}  // namespace

const DataSize& Size() { return *selectedSize; }
// Needs an exact match, e.g. "--items=4m" picks the second entry. "--items=4M" matches nothing,
// returns false and leaves the selection as it was.
bool SelectSize(const char* arg) {
    for (const DataSize& s : kSizes)
        if (std::strcmp(arg, s.flag) == 0) {
            selectedSize = &s;
            return true;
        }
    return false;
}

bool IsFourMillion() { return selectedSize == &kSizes[1]; }

// A non-empty QUADRIX_BENCH_DB wins whatever the size. Otherwise the result is the directory of
// the built-in QUADRIX_LARGE_DB path plus the size's file, e.g. <dir>/large4m.sqlite.
QString LargeDatabasePath() {
    const QString overridden = qEnvironmentVariable("QUADRIX_BENCH_DB");
    if (!overridden.isEmpty()) return overridden;
    return QFileInfo(QStringLiteral(QUADRIX_LARGE_DB)).absolutePath() + "/" + QString::fromLatin1(Size().file);
}

bool PrepareDatabase() {
    const QString path = LargeDatabasePath();
    // The database is generated only when no file exists; an existing file is used as it stands.
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "Writing the large database %s (takes a while) ...\n", qPrintable(path));
        // QProcess::execute blocks until the generator exits and returns its exit code, or a
        // negative value if it could not start or crashed.
        const int rc = QProcess::execute(QStringLiteral(QUADRIX_SAMPLEDB_EXE),
                                         {path, "--parts", "1000", "--orders", QString::number(Size().orders), "--items",
                                          QString::number(Size().items)});
        // A zero exit code is not enough on its own: the file must also exist afterwards.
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
    // Truncate makes every call rewrite the file whole rather than append to an older
    // configuration.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ini));
        return false;
    }
    // The absolute path keeps the alias independent of the working directory.
    f.write(("[Aliases]\nDBDEMOS=" + QFileInfo(path).absoluteFilePath() + "\n").toUtf8());
    f.close();
    // Must be set before the demo opens its queries, so the engine reads this configuration.
    qputenv("QUADRIX_ENGINE_CONFIG", ini.toUtf8());
    return true;
}

DemoScene& DemoScene::Get() {
    if (!sceneInstance()) sceneInstance().reset(new DemoScene(true));
    return *sceneInstance();
}

DemoScene& DemoScene::GetUnopened() {
    if (!sceneInstance()) sceneInstance().reset(new DemoScene(false));
    return *sceneInstance();
}

void DemoScene::Release() { sceneInstance().reset(); }

DemoScene::DemoScene(bool open) {
    // The "open" button asks first; every other dialog would be an error report.
    SetDialogResponder([](const DialogRequest& r) {
        if (r.icon == DialogIcon::Stop) {
            ++errorReports();
            std::fprintf(stderr, "error: %s\n", qPrintable(r.text));
        }
        return mrOk;
    });
    // Sets the globals the demo code reads as well as the members. The destructor clears both.
    FMain = form_ = new TFMain;
    AppData = data_ = new TAppData;
    form_->BindDataModule(*data_);
    form_->setWindowState(Qt::WindowNoState);
    // The window is 32 wider and 64 taller than the grid, so a 1920 x 1080 grid placed at (16, 48)
    // fits inside it.
    form_->resize(1920 + 32, 1080 + 64);
    form_->Quadrix1->setGeometry(16, 48, 1920, 1080);
    form_->show();
    // Lets show and layout finish before the button is clicked or the scene is used.
    QApplication::processEvents();
    if (!open) return;
    form_->Button1->click();
    QApplication::processEvents();
    // Exits the process, because no benchmark can run without the data open.
    if (errorReports() > 0 || !form_->Quadrix1->Active()) {
        std::fprintf(stderr, "the demo grid did not open over %s\n", qPrintable(LargeDatabasePath()));
        std::exit(1);
    }
    Home();
}

void DemoScene::CloseData() {
    // Calls the click handler directly with a null sender instead of going through the button.
    form_->Button2Click(nullptr);
    QApplication::processEvents();
}

// Also calls the handler directly; Invalidate and Repaint force the first paint at once, so a
// caller timing this includes it.
void DemoScene::OpenToFirstPicture() {
    form_->Button1Click(nullptr);
    Grid().Invalidate();
    Grid().Repaint();
    if (errorReports() > 0 || !Grid().Active()) {
        std::fprintf(stderr, "the demo grid did not open over %s\n", qPrintable(LargeDatabasePath()));
        std::exit(1);
    }
}

// The data module is deleted before the window, each global is cleared, and the dialog responder
// is removed.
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
TQuery& DemoScene::Parts() const { return *data_->PartQuery; }

void DemoScene::Home() {
    TQuadrix& grid = Grid();
    // Switches the item query to indexed Locate, which VerifyView and the timed runs then see.
    Items().SetIndexedLocate(true);
    grid.SetLeftCol(grid.FixedCols());
    grid.SetTopRow(grid.FixedRows());
    // A positive SelectedCol means a column is highlighted; clicking its header again switches the
    // highlight off.
    if (grid.SelectedCol() > 0) ClickHeader(grid.SelectedCol());  // a second click takes it off
    grid.Invalidate();
    grid.Repaint();
    QApplication::processEvents();
}

void DemoScene::ClickHeader(int ACol) {
    // Row 0 is the header row. A column scrolled out of view gives an empty rectangle.
    const TRect r = Grid().CellRect(ACol, 0);
    if (r.IsEmpty()) {
        std::fprintf(stderr, "header of column %d is not in view\n", ACol);
        std::exit(1);
    }
    // Clicks the centre of the cell, e.g. Left 100 and Right 180 give x = 140.
    SendClick(Grid().viewport(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// sendEvent delivers each event synchronously, bypassing the queue. The release reports NoButton
// as the buttons still held.
void SendClick(QWidget* viewport, int x, int y) {
    const QPointF local(x, y);
    const QPointF global = viewport->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

// Matches the exact name or any name that begins with name + "/", e.g. "ExportCsv" finds
// "ExportCsv/Repaint". The first match in the map's key order wins.
std::optional<Measured> Find(const std::string& name) {
    for (const auto& [full, all] : results()) {
        if (all.empty() || (full != name && full.rfind(name + "/", 0) != 0)) continue;
        std::vector<Measured> sorted = all;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Measured& a, const Measured& b) { return a.cpuSeconds < b.cpuSeconds; });
        // Index (size-1)/2 of the list sorted by CPU time: the middle one of 3, the lower middle
        // (index 1) of 4.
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
        // Only successful iteration runs are recorded; aggregates such as mean or stddev never
        // reach results().
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        Measured m;
        const double unit = secondsPerUnit(run.time_unit);
        // Adjusted times are per iteration in the run's unit, and are converted to seconds here.
        m.cpuSeconds = run.GetAdjustedCPUTime() * unit;
        m.realSeconds = run.GetAdjustedRealTime() * unit;
        m.iterations = run.iterations;
        for (const auto& [name, counter] : run.counters) m.counters[name] = counter.value;
        results()[run.run_name.str()].push_back(m);
    }
}


// ---- the truth, straight from the file ----------------------------------------

QStringList DemoSql() {
    // A temporary data module is built only to read its three SQL texts; it is destroyed on
    // return.
    TAppData data;
    return {data.PartQuery->SQL().Text(), data.OrderQuery->SQL().Text(), data.ItemQuery->SQL().Text()};
}

sqlite3* OpenLikeQtDriver(const QByteArray& path) {
    // Qt 6's QSQLITE driver with QSQLITE_OPEN_READONLY: read-only, a private
    // cache, and no mutex of SQLite's around each call.
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed before returning
        // null.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

namespace {

// Steps sql on db and hands each row to row; false with a message if the statement fails.
bool eachRow(sqlite3* db, const QString& sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* stmt = nullptr;
    // A length of -1 makes SQLite read the UTF-8 text up to its terminating NUL.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "truth: %s\n", sqlite3_errmsg(db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    sqlite3_finalize(stmt);
    // True only if stepping ended in SQLITE_DONE. An error partway returns false after earlier
    // rows were already handed to row.
    return rc == SQLITE_DONE;
}

QString textOf(sqlite3_stmt* stmt, int col) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)), sqlite3_column_bytes(stmt, col));
}

std::int64_t itemKey(long long partNo, long long orderNo) {
    // Packs part into the high 32 bits and order into the low 32, e.g. part 3 and order 5 give
    // 0x0000000300000005. Sorting by key then orders by part, then by order.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(partNo) << 32) ^ static_cast<std::uint32_t>(orderNo));
}

}  // namespace

const Truth& Truth::Get() {
    // Built on the first call only; every later call returns the same object.
    static const Truth truth;
    return truth;
}

Truth::Truth() {
    const QStringList sql = DemoSql();
    sqlite3* db = OpenLikeQtDriver(LargeDatabasePath().toUtf8());
    // Each step runs only if the ones before it succeeded; the handle is closed either way.
    bool ok = db != nullptr;
    // Columns as the demo's SQL texts list them.
    ok = ok && eachRow(db, sql[0], [&](sqlite3_stmt* s) { parts_.push_back({sqlite3_column_int64(s, 0), textOf(s, 2)}); });
    ok = ok && eachRow(db, sql[1], [&](sqlite3_stmt* s) {
        // Columns 0, 1 and 22 of the order query: its number, CustNo and Company.
        orders_.push_back({sqlite3_column_int64(s, 0), textOf(s, 1), textOf(s, 22)});
    });
    // The first item of a part and an order in the file's order, which is the one Locate finds.
    std::vector<std::pair<std::int64_t, int>> items;
    ok = ok && eachRow(db, sql[2], [&](sqlite3_stmt* s) {
        // Columns 2, 0 and 3 of the item query: part, order and quantity.
        items.emplace_back(itemKey(sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 0)), sqlite3_column_int(s, 3));
    });
    sqlite3_close(db);
    if (!ok) {
        std::fprintf(stderr, "truth: cannot read %s\n", qPrintable(LargeDatabasePath()));
        std::exit(1);
    }
    // Counted before duplicates are removed, so this is every item row.
    itemRows_ = static_cast<long long>(items.size());
    // stable_sort keeps the file order among equal keys, so unique keeps the first one. E.g.
    // quantities 7 then 2 for the same part and order keep 7.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    items.erase(std::unique(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                items.end());
    quantities_ = std::move(items);
}

QString Truth::PartDescription(int partRecNo) const {
    return partRecNo >= 1 && partRecNo <= static_cast<int>(parts_.size()) ? parts_[partRecNo - 1].description : QString();
}

long long Truth::PartNo(int partRecNo) const {
    return partRecNo >= 1 && partRecNo <= static_cast<int>(parts_.size()) ? parts_[partRecNo - 1].no : -1;
}

long long Truth::OrderNo(int orderRecNo) const {
    return orderRecNo >= 1 && orderRecNo <= static_cast<int>(orders_.size()) ? orders_[orderRecNo - 1].no : -1;
}

QString Truth::OrderField(int orderRecNo, int field) const {
    if (orderRecNo < 1 || orderRecNo > static_cast<int>(orders_.size())) return QString();
    const Order& o = orders_[orderRecNo - 1];
    // Field 0 is CustNo, and any other value gives Company.
    return field == 0 ? o.custNo : o.company;
}

std::optional<QString> Truth::Quantity(long long partNo, long long orderNo) const {
    const std::int64_t key = itemKey(partNo, orderNo);
    // Binary search over the sorted keys. A key not present gives nullopt, meaning the cell must
    // be handed nothing.
    const auto it = std::lower_bound(quantities_.begin(), quantities_.end(), key,
                                     [](const auto& e, std::int64_t k) { return e.first < k; });
    if (it == quantities_.end() || it->first != key) return std::nullopt;
    return QString::number(it->second);
}

// ---- checking what the grid was handed ----------------------------------------

namespace {

// What the demo's handlers were handed during one paint or click, by cell.
struct Handed {
    // z holds data cells, x part headers and y the order columns. A later hand-off for the same
    // cell replaces an earlier one.
    std::map<std::pair<int, int>, QString> z, x, y;  // (col, row) -> text
};

// Runs act with recording handlers in front of the grid's own.
Handed recordHanded(TQuadrix& grid, const std::function<void()>& act) {
    Handed h;
    const TFieldZDrawEvent z = grid.OnFieldZDraw;
    const TFieldXDrawEvent x = grid.OnFieldXDraw;
    const TFieldYDrawEvent y = grid.OnFieldYDraw;
    // Records v before forwarding it, so the map holds what the grid handed, not what the demo's
    // handler may have changed.
    grid.OnFieldZDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
        h.z[{c, row}] = v;
        z(s, v, r, c, row, st);
    };
    grid.OnFieldXDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
        h.x[{c, row}] = v;
        x(s, v, r, c, row, st);
    };
    grid.OnFieldYDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
        h.y[{c, row}] = v;
        y(s, v, r, c, row, st);
    };
    act();
    // Restores the grid's own handlers once act has returned.
    grid.OnFieldZDraw = z;
    grid.OnFieldXDraw = x;
    grid.OnFieldYDraw = y;
    return h;
}

std::string quantityMismatch(const Handed& h, const Truth& truth, TQuadrix& grid, int c, int row) {
    // Maps grid coordinates to record numbers, e.g. with FixedCols 2 column 2 is part 1. Rows go
    // through RecNoOfRow after the same shift.
    const long long part = truth.PartNo(c - grid.FixedCols() + 1);
    const long long order = truth.OrderNo(grid.RecNoOfRow(row - grid.FixedRows() + 1));
    const std::optional<QString> want = truth.Quantity(part, order);
    const auto got = h.z.find({c, row});
    const QString gotText = got == h.z.end() ? QString("(nothing)") : got->second;
    // A cell agrees if the expected quantity was handed exactly, or if no item exists and nothing
    // was handed.
    if (want ? (got != h.z.end() && got->second == *want) : got == h.z.end()) return {};
    return QString("cell %1,%2 (part %3, order %4) was handed %5, SQLite says %6")
        .arg(c).arg(row).arg(part).arg(order).arg(gotText, want ? *want : QString("(no item)"))
        .toStdString();
}

}  // namespace

std::string VerifyView(DemoScene& scene) {
    TQuadrix& grid = scene.Grid();
    const Truth& truth = Truth::Get();
    const Handed h = recordHanded(grid, [&] {
        grid.Invalidate();
        grid.Repaint();
    });
    // Clamps the last visible column and row to the grid's bounds.
    const int lastCol = std::min(grid.ColCount() - 1, grid.LeftCol() + grid.VisibleColCount() - 1);
    const int lastRow = std::min(grid.RowCount() - 1, grid.TopRow() + grid.VisibleRowCount() - 1);
    int checked = 0;
    for (int c = grid.LeftCol(); c <= lastCol; ++c) {
        const QString want = truth.PartDescription(c - grid.FixedCols() + 1);
        const auto got = h.x.find({c, 0});
        if (got == h.x.end() || got->second != want)
            return QString("header %1 was handed %2, SQLite says %3")
                .arg(c).arg(got == h.x.end() ? QString("(nothing)") : got->second, want).toStdString();
        ++checked;
    }
    for (int row = grid.TopRow(); row <= lastRow; ++row) {
        const int recNo = grid.RecNoOfRow(row - grid.FixedRows() + 1);
        for (int field = 0; field < 2; ++field) {
            const QString want = truth.OrderField(recNo, field);
            // The order fields are looked up in columns 0 and 1 of each visible row.
            const auto got = h.y.find({field, row});
            if (got == h.y.end() || got->second != want)
                return QString("row %1 column %2 was handed %3, SQLite says %4")
                    .arg(row).arg(field).arg(got == h.y.end() ? QString("(nothing)") : got->second, want).toStdString();
            ++checked;
        }
        for (int c = grid.LeftCol(); c <= lastCol; ++c) {
            const std::string bad = quantityMismatch(h, truth, grid, c, row);
            if (!bad.empty()) return bad;
            ++checked;
        }
    }
    // At least 100 checks and at least one data cell are required, or an empty view would pass.
    if (h.z.empty() || checked < 100) return "too few cells in view to prove anything";
    return {};
}

std::string VerifyColumnClick(DemoScene& scene, int ACol) {
    TQuadrix& grid = scene.Grid();
    // Records only during the first click, the one that switches the highlight on.
    const Handed h = recordHanded(grid, [&] { scene.ClickHeader(ACol); });
    if (grid.SelectedCol() != ACol) return "the header click did not highlight its column";
    scene.ClickHeader(ACol);
    if (grid.SelectedCol() > 0) return "a second header click did not take the highlight off";
    // Checks every data row, not only the ones in view. A row that was handed nothing passes only
    // where SQLite has no item.
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
        const std::string bad = quantityMismatch(h, Truth::Get(), grid, ACol, row);
        if (!bad.empty()) return bad;
    }
    if (h.z.empty()) return "the header click handed no quantities";
    return {};
}

bool Proven(benchmark::State& state, const std::string& error, const char* what) {
    if (error.empty()) return true;
    std::fprintf(stderr, "%s: wrong picture: %s\n", what, error.c_str());
    // Marks the benchmark with what as its error, so the run reports no figure.
    state.SkipWithError(what);
    return false;
}

// ---- interleaved timing ---------------------------------------------------------

namespace {

// Process CPU time, summed over all threads of the process.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double realNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // Averages the two middle values for an even count, e.g. {1, 2, 3, 4} gives 2.5; an empty list
    // gives 0.
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

}  // namespace

Pair Interleave(const Side& a, const Side& b, int rounds, double minTurnSeconds) {
    // One run of each, untimed, tells how many runs make a turn; with no
    // least turn time a turn is one run and nothing runs untimed.
    auto once = [](const Side& side) {
        side.setup();
        const double t0 = realNow();
        side.run();
        return realNow() - t0;
    };
    int na = 1, nb = 1;
    if (minTurnSeconds > 0) {
        const double ta = once(a), tb = once(b);
        // E.g. minTurnSeconds 0.05 and a 4 ms run give 12 runs per turn. A 10 s run still gives 1,
        // and the 1e-6 floor avoids dividing by zero.
        na = std::max(1, static_cast<int>(minTurnSeconds / std::max(ta, 1e-6)));
        nb = std::max(1, static_cast<int>(minTurnSeconds / std::max(tb, 1e-6)));
    }
    std::vector<double> aCpu, bCpu, aReal, bReal;
    auto turn = [](const Side& side, int n, std::vector<double>& cpu, std::vector<double>& real) {
        // Setup runs before every turn, outside the timed span.
        side.setup();
        const double c0 = cpuNow(), r0 = realNow();
        for (int i = 0; i < n; ++i) side.run();
        // Per-run averages, so the turn lengths of the two sides need not match.
        cpu.push_back((cpuNow() - c0) / n);
        real.push_back((realNow() - r0) / n);
    };
    for (int i = 0; i < rounds; ++i) {
        // Even rounds run A then B and odd rounds B then A, so neither side always goes first.
        if (i % 2 == 0) {
            turn(a, na, aCpu, aReal);
            turn(b, nb, bCpu, bReal);
        } else {
            turn(b, nb, bCpu, bReal);
            turn(a, na, aCpu, aReal);
        }
    }
    return {median(aCpu), median(bCpu), median(aReal), median(bReal), rounds};
}

void Report(benchmark::State& state, const Pair& p) {
    // Stored in milliseconds, where Find and the summary read them from the run's counters.
    state.counters["a_ms"] = p.aCpu * 1e3;
    state.counters["b_ms"] = p.bCpu * 1e3;
    state.counters["a_real_ms"] = p.aReal * 1e3;
    state.counters["b_real_ms"] = p.bReal * 1e3;
    state.counters["rounds"] = p.rounds;
}

}  // namespace bench
