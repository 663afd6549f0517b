// Running a seed's steps with the checks after each, and shrinking a failing
// list to the shortest one that still fails the same way.
#include "Soak.h"

#include "Checks.h"
#include "Steps.h"
#include "World.h"

#include <algorithm>
#include <cstdio>

namespace soak {

namespace {

// Runs one step and every check that follows it. The log and dialogs are cleared first, so the
// checks see only what this step raised. The function returns the first failure the Check
// recorded, or nothing.
std::optional<Failure> RunStep(World& w, const Step& step) {
    std::optional<Failure> failure;
    Check check{failure};
    w.log.clear();
    w.dialogs.clear();
    ++totals.steps;
    SoakGrid& g = *w.grid;
    // The fixed-column count and the current cell are taken before Perform runs, so the step's own
    // checks can compare the grid after the step with the grid before it.
    StepRun run{w, g, check, g.FixedCols(), g.Col(), g.Row()};
    Perform(run, step);
    // Settle runs before any check, so a grid that takes changes up once idle has already done so
    // when the checks look at it.
    w.Settle();
    CheckAfter(w, check);
    // The repaint and fold checks run only while nothing has failed yet, so the reported failure
    // is always the first one found.
    if (!failure) CheckRepaint(w, check);
    // Every fourth step: the same data folded, with totals.
    if (!failure && ++w.stepsRun % 4 == 0) CheckFolds(w, check, static_cast<std::uint64_t>(w.stepsRun / 4));
    // With SOAK_TRACE set, each step prints one line to stderr: its wording, the grid's shape and
    // cursor, the counts, and the first raised text unless the first log entry is a clean paint.
    if (qEnvironmentVariableIsSet("SOAK_TRACE"))
        std::fprintf(stderr, "%-60s active %d  %dx%d  fixed %d  cur (%d, %d)  cells %zu  raised %zu %s\n",
                     qPrintable(Describe(step)), g.Active(), g.ColCount(), g.RowCount(), g.FixedCols(), g.Col(), g.Row(),
                     w.seenZ.size(), w.log.size(),
                     w.log.empty() || w.log[0].kind == LogEntry::CleanPaint ? "" : qPrintable(w.log[0].raise.text));
    return failure;
}

}  // namespace

// Each call builds a fresh World from the seed, so the same seed and steps replay the same way.
// Shrink relies on this when it reruns candidates. The failing index is written into the Failure.
std::optional<Failure> Run(std::uint64_t seed, const std::vector<Step>& steps, const Options& options) {
    World world(seed, options);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (auto f = RunStep(world, steps[i])) {
            f->step = static_cast<int>(i);
            return f;
        }
    }
    return std::nullopt;
}

// Removal is greedy: chunks of half the list first, then half of that, down to single steps. Each
// chunk size repeats its passes until a whole pass removes nothing. For example, 9 steps are tried
// in chunks of 4, 2 and 1.
std::vector<Step> Shrink(std::uint64_t seed, std::vector<Step> steps, const Failure& failure, const Options& options) {
    // Nothing after the failing step matters.
    if (failure.step >= 0 && failure.step + 1 < static_cast<int>(steps.size())) steps.resize(static_cast<size_t>(failure.step) + 1);
    auto stillFails = [&](const std::vector<Step>& candidate) {
        const auto f = Run(seed, candidate, options);
        // Only a failure of the same check counts, so shrinking cannot drift onto a different
        // broken invariant.
        return f && f->check == failure.check;
    };
    // Chunks from half the list down to single steps; a chunk that can go, goes.
    for (size_t chunk = std::max<size_t>(1, steps.size() / 2); chunk >= 1; chunk /= 2) {
        bool removed = true;
        while (removed) {
            removed = false;
            for (size_t start = 0; start < steps.size();) {
                std::vector<Step> candidate = steps;
                const size_t end = std::min(steps.size(), start + chunk);
                candidate.erase(candidate.begin() + static_cast<long>(start), candidate.begin() + static_cast<long>(end));
                // An empty candidate is never tried, so at least one step always stays.
                if (!candidate.empty() && stillFails(candidate)) {
                    steps = std::move(candidate);
                    removed = true;
                } else {
                    // start moves on only when the chunk has to stay. After a removal, the same
                    // start now points at the steps that followed it.
                    start += chunk;
                }
            }
        }
        // This ends the loop after the single-step pass. Halving the unsigned chunk from 1 would
        // reach 0.
        if (chunk == 1) break;
    }
    return steps;
}

QString Report(std::uint64_t seed, const std::vector<Step>& steps, const Failure& failure) {
    // Steps are numbered from 1, and failure.step + 1 names the failing step in that numbering.
    QString out = QString("soak seed %1 fails \"%2\" after step %3 of %4:\n  %5\nsteps:\n")
                      .arg(seed).arg(failure.check).arg(failure.step + 1).arg(steps.size()).arg(failure.detail);
    for (size_t i = 0; i < steps.size(); ++i) out += QString("  %1. %2\n").arg(i + 1).arg(Describe(steps[i]));
    return out;
}

}  // namespace soak
