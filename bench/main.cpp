// quadrix-bench: the grid, the data layer and the query reader at scale,
// each measured next to what it is compared with, then the budgets.
#include "bench/BenchSupport.h"

#include <Quadrix/ui/Application.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace bench {

namespace {

struct Budget {
    const char* what;         // the comparison, as printed
    const char* measured;     // benchmark whose time is the numerator
    const char* against;      // benchmark whose time is the denominator
    bool atMost;              // the ratio must stay at or below limit (else at or above)
    double limit;             // the budget
};

// Ratios of CPU time per iteration: the machine is shared, and CPU time is
// what another process's load disturbs least.
const Budget kBudgets[] = {
    {"full repaint / drawing floor", "FullRepaint", "FloorRepaint", true, 1.5},
    {"linear-Locate repaint / full repaint", "LinearRepaint", "FullRepaint", false, 100},
    {"header click / full repaint", "HeaderClick", "FullRepaint", true, 10},
    {"linear-Locate header click / header click", "LinearHeaderClick", "HeaderClick", false, 100},
    {"scroll by one row / full repaint", "ScrollOneRow", "FullRepaint", true, 0.2},
    {"open the demo queries / raw SQLite stepping", "OpenQueries", "RawSqlite", true, 2.0},
};

void printLine(const char* what, double ratio, bool atMost, double limit, const char* detail) {
    const bool pass = atMost ? ratio <= limit : ratio >= limit;
    std::printf("  %-46s %10.3f   %s %-6g %s   %s\n", what, ratio, atMost ? "<=" : ">=", limit, pass ? "PASS" : "MISS",
                detail);
}

}  // namespace

int PrintSummary() {
    int misses = 0;
    std::printf("\nBudgets (CPU time per iteration, median of the repetitions; real time in brackets)\n");
    for (const Budget& b : kBudgets) {
        const std::optional<Measured> m = Find(b.measured);
        const std::optional<Measured> a = Find(b.against);
        if (!m || !a || a->cpuSeconds <= 0) {
            std::printf("  %-46s   not measured (%s or %s did not run)\n", b.what, b.measured, b.against);
            continue;
        }
        const double ratio = m->cpuSeconds / a->cpuSeconds;
        char detail[160];
        std::snprintf(detail, sizeof detail, "%.3f ms vs %.3f ms [%.3f ms vs %.3f ms]", m->cpuSeconds * 1e3,
                      a->cpuSeconds * 1e3, m->realSeconds * 1e3, a->realSeconds * 1e3);
        const bool pass = b.atMost ? ratio <= b.limit : ratio >= b.limit;
        misses += pass ? 0 : 1;
        printLine(b.what, ratio, b.atMost, b.limit, detail);
    }
    if (const std::optional<Measured> mem = Find("PeakMemory"); mem && mem->counters.count("peak_per_file")) {
        const double ratio = mem->counters.at("peak_per_file");
        char detail[160];
        std::snprintf(detail, sizeof detail, "VmHWM %.1f MiB (%.1f MiB before opening) vs file %.1f MiB",
                      mem->counters.at("peak_MiB"), mem->counters.at("before_open_MiB"), mem->counters.at("file_MiB"));
        misses += ratio <= 2.5 ? 0 : 1;
        printLine("peak memory after opening / database file", ratio, true, 2.5, detail);
    } else {
        std::printf("  %-46s   not measured (PeakMemory did not run)\n", "peak memory after opening / database file");
    }
    return misses;
}

}  // namespace bench

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], bench::kOpenOnlyFlag) == 0) return bench::RunOpenOnlyProbe(argc, argv);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    TApplication app(argc, argv);
    if (!bench::PrepareDatabase()) return 1;

    bench::RegisterGridBenchmarks();
    bench::RegisterOpenBenchmarks();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::PrintSummary();
    std::fflush(stdout);
    bench::ReleaseGridBenchmarks();
    bench::DemoScene::Release();
    benchmark::Shutdown();
    return 0;
}
