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
    const char* pair;         // the benchmark that measured both sides
    bool atMost;              // the ratio must stay at or below limit (else at or above)
    double limit;             // the budget
    bool oneMillion;          // applies at 1M items
    bool fourMillion;         // applies at 4M items
};

// Ratios of the median CPU times of the two interleaved sides: the machine
// is shared, and CPU time is what another process's load disturbs least.
const Budget kBudgets[] = {
    {"full repaint / plain-Qt floor", "Repaint/QtFloor", true, 1.25, true, false},
    {"full repaint / canvas floor", "Repaint/CanvasFloor", true, 1.5, true, false},
    {"header click / full repaint", "HeaderClick/Repaint", true, 3, true, false},
    {"header click / full repaint", "HeaderClick/Repaint", true, 10, false, true},
    {"scroll by one row / full repaint", "ScrollOneRow/Repaint", true, 0.1, true, true},
    {"open to first picture / raw SQLite stepping", "OpenToFirstPicture/RawSqlite", true, 1.5, true, true},
    {"linear-Locate repaint / full repaint", "LinearRepaint/Repaint", false, 100, true, false},
    {"linear-Locate header click / header click", "LinearHeaderClick/HeaderClick", false, 100, true, false},
};

// A size without budgets shows every comparison once, judged by nothing.
bool applies(bool oneMillion, bool fourMillion) {
    if (!Size().judged) return oneMillion;
    return IsFourMillion() ? fourMillion : oneMillion;
}

// Prints one budget line; true when it passes (always at a size without budgets).
bool printLine(const char* what, double ratio, bool atMost, double limit, const char* detail) {
    if (!Size().judged) {
        std::printf("  %-46s %10.3f   (no budget at %s)   %s\n", what, ratio, Size().name, detail);
        return true;
    }
    const bool pass = atMost ? ratio <= limit : ratio >= limit;
    std::printf("  %-46s %10.3f   %s %-6g %s   %s\n", what, ratio, atMost ? "<=" : ">=", limit, pass ? "PASS" : "MISS",
                detail);
    return pass;
}

void notMeasured(const char* what, const char* bench) {
    std::printf("  %-46s   NOT MEASURED (%s did not run or failed)\n", what, bench);
}

}  // namespace

int PrintSummary() {
    int failures = 0;
    std::printf("\nBudgets at %s items (median CPU time of interleaved runs; real time in brackets)\n", Size().name);
    for (const Budget& b : kBudgets) {
        if (!applies(b.oneMillion, b.fourMillion)) continue;
        const std::optional<Measured> m = Find(b.pair);
        if (!m || !m->counters.count("a_ms") || m->counters.at("b_ms") <= 0) {
            notMeasured(b.what, b.pair);
            ++failures;
            continue;
        }
        const auto& c = m->counters;
        const double ratio = c.at("a_ms") / c.at("b_ms");
        char detail[200];
        std::snprintf(detail, sizeof detail, "%.3f ms vs %.3f ms [%.3f ms vs %.3f ms], %g rounds", c.at("a_ms"),
                      c.at("b_ms"), c.at("a_real_ms"), c.at("b_real_ms"), c.at("rounds"));
        failures += printLine(b.what, ratio, b.atMost, b.limit, detail) ? 0 : 1;
    }
    // The exports have no budget: their figures are shown, and a run without one fails like any other.
    const struct {
        const char* pair;
        const char* what;
    } exports[] = {
        {"ExportCsv/Repaint", "CSV export of the whole matrix, cells/s"},
        {"ExportXlsx/Repaint", "XLSX export of the whole matrix, cells/s"},
        {"ExportPdf/Repaint", "PDF of the first 100 rows, cells/s"},
    };
    for (const auto& x : exports) {
        const std::optional<Measured> e = Find(x.pair);
        if (e && e->counters.count("a_ms") && e->counters.at("a_ms") > 0 && e->counters.at("b_ms") > 0) {
            const auto& c = e->counters;
            std::printf("  %-46s %10.0f   (no budget)   %.0f cells in %.0f ms [%.0f ms]; export / full repaint %.0f\n",
                        x.what, c.at("cells") / (c.at("a_ms") / 1e3), c.at("cells"), c.at("a_ms"), c.at("a_real_ms"),
                        c.at("a_ms") / c.at("b_ms"));
        } else {
            notMeasured(x.what, x.pair);
            ++failures;
        }
    }
    const std::optional<Measured> mem = Find("PeakMemory");
    if (mem && mem->counters.count("bytes_per_item")) {
        const auto& c = mem->counters;
        char detail[200];
        std::snprintf(detail, sizeof detail, "RSS %.1f MiB before open, %.1f MiB after the first paint, %.0f items",
                      c.at("before_open_MiB"), c.at("after_paint_MiB"), c.at("items"));
        // Below 4M items the 8 MiB surface weighs in: shown, not judged.
        if (IsFourMillion())
            failures += printLine("memory growth per item (bytes)", c.at("bytes_per_item"), true, 16, detail) ? 0 : 1;
        else
            std::printf("  %-46s %10.3f   (no budget at %s)   %s\n", "memory growth per item (bytes)",
                        c.at("bytes_per_item"), Size().name, detail);
        // The window's own memory is in the figure before "open", so the peak is taken from there.
        std::snprintf(detail, sizeof detail, "VmHWM %.1f MiB - %.1f MiB before open vs file %.1f MiB", c.at("peak_MiB"),
                      c.at("before_open_MiB"), c.at("file_MiB"));
        failures += printLine("peak memory growth / database file", c.at("peak_growth_per_file"), true, 2.5, detail) ? 0 : 1;
    } else {
        notMeasured("memory growth per item", "PeakMemory");
        notMeasured("peak memory growth / database file", "PeakMemory");
        failures += 2;
    }
    return failures;
}
}  // namespace bench

int main(int argc, char** argv) {
    // Our own flag goes before Google Benchmark reads the rest.
    for (int i = 1; i < argc; ++i)
        if (bench::SelectSize(argv[i])) {
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], bench::kOpenOnlyFlag) == 0) return bench::RunOpenOnlyProbe(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    TApplication app(argc, argv);
    if (!bench::PrepareDatabase()) return 1;

    bench::RegisterGridBenchmarks();
    bench::RegisterOpenBenchmarks();
    bench::RegisterExportBenchmarks();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A miss, or a figure not measured (a filtered run leaves some out), fails the run.
    const int failures = bench::PrintSummary();
    std::fflush(stdout);
    bench::ReleaseGridBenchmarks();
    bench::DemoScene::Release();
    benchmark::Shutdown();
    return failures > 0 ? 1 : 0;
}
