#pragma once
// What the benchmarks share: the large database and the engine alias that
// points at it, the demo window opened over it, and the times and counters
// each run leaves for the summary that compares them.

#include <benchmark/benchmark.h>

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TFMain;
class TAppData;
class TQuadrix;
class TQuery;
class QWidget;

namespace bench {

// Command-line flag that turns the executable into the memory probe: a fresh
// process that only opens the demo's queries and prints its peak memory.
inline constexpr const char* kOpenOnlyFlag = "--open-queries-only";

// The large database (1,000 parts, 20,000 orders, 1,000,000 items); written
// with quadrix-sampledb when missing. $QUADRIX_BENCH_DB overrides the path.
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
    // Scrolled home, no column highlight, indexed Locate, every cell painted.
    void Home();
    // A left click on the header cell of ACol, delivered as the window system would.
    void ClickHeader(int ACol);

private:
    DemoScene();
    TFMain* form_ = nullptr;      // the demo window (the global FMain)
    TAppData* data_ = nullptr;    // its data module (the global AppData)
};

// A press and release at a viewport point, sent straight to the widget so
// that two quick clicks never turn into a double click.
void SendClick(QWidget* viewport, int x, int y);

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

// The memory probe's main.
int RunOpenOnlyProbe(int argc, char** argv);

}  // namespace bench
