// The soak under GoogleTest: a fixed set of seeds in every test run, and the
// long run of `make soak` (left out of CTest), set through the environment:
//   SOAK_SEEDS    how many seeds (from SOAK_FIRST_SEED, default 1)
//   SOAK_SECONDS  or: keep taking seeds until this much time has passed
//   SOAK_STEPS    steps per seed
#include "Soak.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace soak;

// Reports a failing seed with its shortest failing step list; true when it passed.
bool RunSeed(std::uint64_t seed, int count) {
    const std::vector<Step> steps = GenerateSteps(seed, count);
    const auto failure = soak::Run(seed, steps);
    if (!failure) return true;
    const std::vector<Step> shortest = Shrink(seed, steps, *failure);
    const auto again = soak::Run(seed, shortest);
    ADD_FAILURE() << Report(seed, shortest, again.value_or(*failure)).toStdString();
    return false;
}

int EnvInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

TEST(Soak, FixedSeeds) {
    constexpr int kSeeds = 40, kSteps = 300;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) RunSeed(seed, kSteps);
    const Totals& t = RunTotals();
    std::printf("soak: %d seeds, %ld steps, %ld repaints checked (%ld active, %ld of them clean), %ld data cells "
                "compared, %ld errors, %ld Data Error boxes; %ld model changes, %ld reshapes (%ld with the current "
                "cell's records kept)\n",
                kSeeds, t.steps, t.repaints, t.activeRepaints, t.cleanActiveRepaints, t.cellsCompared, t.errorsSeen,
                t.dataErrors, t.modelChanges, t.reshapes, t.keptOnRecords);
}

TEST(Soak, LongRun) {
    const int seeds = EnvInt("SOAK_SEEDS", 0), seconds = EnvInt("SOAK_SECONDS", 0);
    if (seeds <= 0 && seconds <= 0) GTEST_SKIP() << "set SOAK_SEEDS or SOAK_SECONDS (make soak)";
    const int count = EnvInt("SOAK_STEPS", 400);
    const std::uint64_t first = static_cast<std::uint64_t>(EnvInt("SOAK_FIRST_SEED", 1));
    QElapsedTimer clock;
    clock.start();
    int ran = 0, failed = 0;
    for (std::uint64_t seed = first;; ++seed) {
        if (seeds > 0 && ran >= seeds) break;
        if (seeds <= 0 && clock.elapsed() >= seconds * 1000LL) break;
        if (!RunSeed(seed, count)) ++failed;
        ++ran;
    }
    const Totals& t = RunTotals();
    std::printf("soak: seeds %llu..%llu, %d failed; %ld steps (shrinking included), %ld repaints checked (%ld active, "
                "%ld of them clean), %ld data cells compared, %ld errors, %ld Data Error boxes; %ld model changes, %ld "
                "reshapes (%ld with the current cell's records kept), %.0f s\n",
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + ran - 1), failed, t.steps,
                t.repaints, t.activeRepaints, t.cleanActiveRepaints, t.cellsCompared, t.errorsSeen, t.dataErrors,
                t.modelChanges, t.reshapes, t.keptOnRecords, clock.elapsed() / 1000.0);
}

// Cell (3, 3) of seed 900366 made 12 by 12 pixels in the highlighted column:
// its right-aligned number covers the cell's left margin, so only a check that
// reads the background where text cannot be sees the right grey. Spelled out
// rather than drawn from the seed, so that new step kinds leave it as it is.
TEST(Soak, ANarrowHighlightedCellShowsItsGrey) {
    const std::vector<Step> steps = {
        {StepKind::SetSource, 0, 3, 0},    // Source_X := nil
        {StepKind::SetCellSize, 0, 3, 1},  // ColWidths[3] := 12
        {StepKind::Activate, 2, 0, 0},     // the own sources again, switched off and on
        {StepKind::SetSelectedCol, 4, 0, 0},  // SelectedCol := 3
        {StepKind::SetCellSize, 1, 3, 1},  // RowHeights[3] := 12
    };
    const auto failure = soak::Run(900366, steps);
    EXPECT_FALSE(failure.has_value()) << Report(900366, steps, failure.value_or(Failure{})).toStdString();
}

// Seed 20: the only data row has no height and the current cell stands in the
// header row, so no drawn cell moves Y after the outside move (its follow
// fails, the row map being longer than the grid); the repaint reports the
// cell with the Y record the outside put there, which has no Z record.
TEST(Soak, AHiddenRowLeavesTheOutsideYRecord) {
    const std::vector<Step> steps = {
        {StepKind::SetVisibleX, 3, 0, 0},  // VisibleField_X := "name": 2 rows, 8 Y records mapped
        {StepKind::SetCellSize, 1, 1, 0},  // RowHeights[1] := 0
        {StepKind::WriteColRow, 1, 0, 0},  // Row := 0
        {StepKind::MoveCursor, 1, 2, 2},   // Y.RecNo := 2 from outside
    };
    const auto failure = soak::Run(20, steps);
    EXPECT_FALSE(failure.has_value()) << Report(20, steps, failure.value_or(Failure{})).toStdString();
}

// Seed 289294789: an item that holds no value yet, given a null, stores the
// role and announces the change although it reads as before. The X data set
// hears a records change, and the grid, 2 rows since VisibleField_X was set,
// is shaped to its records as any records change of X shapes it.
TEST(Soak, AFirstNullOnAnEmptyItemIsARecordsChange) {
    const std::vector<Step> steps = {
        {StepKind::SetVisibleX, 1568177437, 3965833354, 1568097371},    // VisibleField_X := "Name"
        {StepKind::SetModelValue, 4099560279, 619449284, 4178296177},  // X model: row 4, a null into an empty item
    };
    const auto failure = soak::Run(289294789, steps);
    EXPECT_FALSE(failure.has_value()) << Report(289294789, steps, failure.value_or(Failure{})).toStdString();
}

// Seed 279295778: the step leaves a paint pending that raises an unknown key
// field; it runs as the check repaint settles, and its box shows then. The
// check repaint raises the same error again, which the grid rightly keeps
// quiet: it was shown, and no whole paint has completed since.
TEST(Soak, AnErrorShownAsTheCheckSettlesIsNotShownTwice) {
    const std::vector<Step> steps = {
        {StepKind::Resize, 3256872017, 906497387, 4188830215},          // resize to 167 x 127
        {StepKind::SetEnabled, 1730036274, 2536873433, 1218509856},     // Enabled := False
        {StepKind::SetVisibleY, 668208954, 3117757990, 1963547347},     // VisibleField_Y := ("Company", "", "Date")
        {StepKind::AppendRecord, 2731470448, 697457412, 628303941},     // append a record to Y
        {StepKind::Activate, 3565659398, 2881801372, 975147743},        // own sources, open, Active := True
        {StepKind::SetKeys, 448877979, 2405399177, 976155300},          // KeyFields_X := an unknown name added
        {StepKind::SetVisibleY, 3403152754, 296563758, 222029536},      // VisibleField_Y := ("Company", "", "Date")
    };
    const auto failure = soak::Run(279295778, steps);
    EXPECT_FALSE(failure.has_value()) << Report(279295778, steps, failure.value_or(Failure{})).toStdString();
}

// The checks bite: with the plain rows missing one Z record the comparison
// fails, and the shrinker brings the run down to a handful of steps that
// still fail the same way and pass with the true rows.
TEST(Soak, ABrokenSearchIsCaughtAndShrunk) {
    const Options broken{.forgetFirstZRecord = true};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const std::vector<Step> steps = GenerateSteps(seed, 60);
        const auto failure = soak::Run(seed, steps, broken);
        if (!failure) continue;
        EXPECT_EQ(failure->check.left(10), QString("data cells").left(10)) << failure->detail.toStdString();
        const std::vector<Step> shortest = Shrink(seed, steps, *failure, broken);
        EXPECT_LE(shortest.size(), 3u) << Report(seed, shortest, *failure).toStdString();
        const auto again = soak::Run(seed, shortest, broken);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->check, failure->check);
        EXPECT_FALSE(soak::Run(seed, shortest).has_value());
        return;
    }
    FAIL() << "no seed showed the broken search";
}

}  // namespace
