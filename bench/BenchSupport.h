#pragma once
// What the benchmarks share: the large database and the engine alias that
// points at it, the demo window opened over it, and the times and counters
// each run leaves for the summary that compares them.

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TFMain;
class TAppData;
class TQuadrix;
class TQuery;
class QWidget;
struct sqlite3;

namespace bench {

// Command-line flag that turns the executable into the memory probe: a fresh
// process that only opens the demo's queries and prints its peak memory.
inline constexpr const char* kOpenOnlyFlag = "--open-queries-only";

// The sizes the bench runs at, all with 1,000 parts: 20,000 orders and
// 1,000,000 items (the default) or 80,000 orders and 4,000,000 items
// (--items=4m), both judged against the budgets; and 2,000 orders with
// 100,000 items (--items=100k), shown for the growth table only. The flag is
// taken off the command line before Google Benchmark sees it.
struct DataSize {
    const char* name;     // as printed: "1M" or "4M"
    int orders;           // rows of the order query
    long long items;      // rows of the item query
    const char* file;     // the file name under build/data
    const char* flag;     // the command-line flag that selects it
    bool judged;          // the budgets apply
};
const DataSize& Size();
// Selects the size whose flag arg is; false if it is none.
bool SelectSize(const char* arg);
bool IsFourMillion();

// The large database of the selected size; written with quadrix-sampledb
// when missing. $QUADRIX_BENCH_DB overrides the path.
QString LargeDatabasePath();
// Makes sure the file exists and points the DBDEMOS alias at it through an
// engine configuration of our own; false with a message on stderr if not.
bool PrepareDatabase();

// The demo's own window, data module and handlers, with the grid resized to
// 1920 x 1080 and the data opened through the "open" button.
class DemoScene {
public:
    static DemoScene& Get();  // built on first use; exits if the data cannot be opened
    static void Release();    // before the application object goes
    ~DemoScene();

    TQuadrix& Grid() const;
    TQuery& Items() const;
    TQuery& Orders() const;
    TQuery& Parts() const;
    // Closes the data as the "Close" button does (nothing shows afterwards).
    void CloseData();
    // Opens it as the "open" button does and paints the whole grid once: the
    // time a user waits from the click to the first picture.
    void OpenToFirstPicture();
    // Scrolled home, no column highlight, indexed Locate, every cell painted.
    void Home();
    // A left click on the header cell of ACol, delivered as the window system would.
    void ClickHeader(int ACol);

    // The demo window without its data opened (for the memory probe).
    static DemoScene& GetUnopened();

private:
    explicit DemoScene(bool open);
    TFMain* form_ = nullptr;      // the demo window (the global FMain)
    TAppData* data_ = nullptr;    // its data module (the global AppData)
};

// A press and release at a viewport point, sent straight to the widget so
// that two quick clicks never turn into a double click.
void SendClick(QWidget* viewport, int x, int y);

// The demo's three SQL texts: parts, orders, items.
QStringList DemoSql();
// A read-only connection opened with the flags Qt's SQLite driver uses; null if it fails.
sqlite3* OpenLikeQtDriver(const QByteArray& path);

// ---- proof that a benchmark drew the right picture -------------------------

// The three queries read straight from the file with the SQLite C API and
// kept: the parts and orders in query order, and the quantity of the first
// item (by rowid) per part and order. Read once per process.
class Truth {
public:
    static const Truth& Get();
    // By record number (1-based) in query order; empty or -1 past the end.
    QString PartDescription(int partRecNo) const;
    long long PartNo(int partRecNo) const;
    long long OrderNo(int orderRecNo) const;
    QString OrderField(int orderRecNo, int field) const;  // 0 CustNo, 1 Company
    // The quantity the grid must show for a part and an order; nullopt for no item.
    std::optional<QString> Quantity(long long partNo, long long orderNo) const;
    long long ItemRows() const { return itemRows_; }

private:
    Truth();
    struct Part { long long no; QString description; };
    struct Order { long long no; QString custNo, company; };
    std::vector<Part> parts_;
    std::vector<Order> orders_;
    std::vector<std::pair<std::int64_t, int>> quantities_;  // (part, order) key -> first Qty, sorted by key
    long long itemRows_ = 0;
};

// Repaints the grid with recording handlers in front of the demo's and
// compares what each cell in view was handed with the Truth: every part
// header, the CustNo and Company of every order row, and the quantity (or
// its absence) of every data cell. "" when all agree, else the first
// disagreement.
std::string VerifyView(DemoScene& scene);
// Clicks the header of ACol (switching its highlight on) with recording
// handlers and compares the quantities handed for every row of that column
// with the Truth, then clicks again to switch it off.
std::string VerifyColumnClick(DemoScene& scene, int ACol);
// Reports a wrong picture as the benchmark's error, so it has no figure.
bool Proven(benchmark::State& state, const std::string& error, const char* what);

// ---- the two sides of a ratio, interleaved ---------------------------------

// Median CPU and wall-clock seconds per run of each side.
struct Pair {
    double aCpu = 0, bCpu = 0, aReal = 0, bReal = 0;
    int rounds = 0;
};
// One side of a ratio: what is timed, and what must happen untimed before
// each turn of it (switching the Locate, closing the data).
struct Side {
    std::function<void()> run;
    std::function<void()> setup = [] {};
};
// Runs a and b in alternation (A B, then B A, ...) for rounds rounds, each
// turn as many runs as make about minTurnSeconds (at least one; one run
// per turn and no untimed warm-up when it is 0), and takes
// the median per-run time of each side; a load change during the run moves
// both sides alike.
Pair Interleave(const Side& a, const Side& b, int rounds, double minTurnSeconds = 0.05);
// Puts a Pair into the benchmark's counters, where the summary finds it.
void Report(benchmark::State& state, const Pair& p);

// One benchmark's result per iteration, in seconds; of a repeated one, the
// repetition with the median CPU time.
struct Measured {
    double cpuSeconds = 0;                    // process CPU time
    double realSeconds = 0;                   // wall-clock time
    long long iterations = 0;                 // iterations the figure is the mean of
    std::map<std::string, double> counters;   // user counters as reported
};

// The result of the benchmark registered as name; none if it did not run.
std::optional<Measured> Find(const std::string& name);

// The console output, plus a copy of every result for Find.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
};

// Prints the comparisons and a PASS or MISS per budget; returns the number of misses.
int PrintSummary();

// Registration, in the order the comparisons are printed.
void RegisterGridBenchmarks();
void ReleaseGridBenchmarks();  // the floor grid, before the application object goes
void RegisterOpenBenchmarks();
void RegisterExportBenchmarks();
void RegisterLiveBenchmarks();  // item models of invented data at 100k and 1M items, whatever the size
void ReleaseLiveBenchmarks();   // their grids and models, before the application object goes

// The memory probe's main.
int RunOpenOnlyProbe(int argc, char** argv);

}  // namespace bench
