#pragma once
// A randomized, seeded soak of the grid over generated in-memory data sets.
//
// A seed fixes everything: the data, the grid's first settings and the list of
// steps. Steps carry raw random numbers that are read against the state the
// grid is in when they run, so any sub-list of a seed's steps is still a valid
// run; the shrinker relies on that.
//
// The rooms: Scenario (a seed's keys and data as plain rows), World (the grid
// over data sets holding them, and the log of a step), Oracle (what a paint
// should show, searched in the plain rows), Checks (the invariants), Steps
// (the step kinds and their table), Runner (running and shrinking).

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace soak {

// Each kind has its functions and its row in the step table (Steps.cpp).
enum class StepKind : std::uint8_t {
    Activate,
    Deactivate,
    OpenData,       // a: axis
    CloseData,      // a: axis
    MoveCursor,     // a: axis, b: how, c: target
    ClickHeader,    // a: which column kind, b: index
    ClickCell,      // a, b: cell, c: button and shift
    Key,            // a: key, b: modifiers
    Scroll,         // a: how, b: amount
    Resize,         // a: width, b: height
    SetKeys,        // a: axis, b: variant
    SetVisibleX,    // a: variant
    SetVisibleY,    // a: variant
    SetVisibleZ,    // a: variant
    SetSource,      // a: axis, b: variant
    SetSelectedCol, // a: value
    WriteColRow,    // a: col or row, b: value
    EditZ,          // a: record, b: field, c: value
    AppendRecord,   // a: axis, b: record seed
    SetEnabled,     // a: on or off
    SetCellSize,    // a: column or row, b: index, c: size
    // Model worlds only (ModelWorld): an application changes its item models.
    InsertRow,      // a: axis, b: record seed, c: where
    RemoveRow,      // a: axis, b: which
    SortModel,      // a: axis, b: column, c: order
    SetModelValue,  // a: axis, b: row, c: column and value seed
};

struct Step {
    StepKind kind;
    std::uint32_t a = 0, b = 0, c = 0;  // raw parameters, see StepKind
};

// What the runner needs from a run.
struct Failure {
    int step = -1;     // index into the step list of the step after which an invariant broke
    QString check;     // which invariant, short; the shrinker keeps failures of the same check
    QString detail;    // what was seen against what was expected
};

// Ways to break the soak's own knowledge on purpose, to show that its checks bite.
struct Options {
    bool forgetFirstZRecord = false;  // the plain rows miss the first Z record the data set has
};

std::vector<Step> GenerateSteps(std::uint64_t seed, int count);
QString Describe(const Step& step);

// Builds the world of the seed, runs the steps and checks after each; the
// first broken invariant ends the run.
std::optional<Failure> Run(std::uint64_t seed, const std::vector<Step>& steps, const Options& options = {});

// The shortest sub-list it finds whose run still fails with the same check.
std::vector<Step> Shrink(std::uint64_t seed, std::vector<Step> steps, const Failure& failure,
                         const Options& options = {});

// Seed, check, detail and the numbered step list, ready to print.
QString Report(std::uint64_t seed, const std::vector<Step>& steps, const Failure& failure);

// Counts over a run, for the summary of long runs.
struct Totals {
    long steps = 0;          // steps run
    long repaints = 0;       // check repaints compared against the search of Z
    long activeRepaints = 0; // of those, on an active grid
    long cleanActiveRepaints = 0;  // of those, without an error, so every shown cell was compared
    long cellsCompared = 0;  // data cells whose text was compared
    long errorsSeen = 0;     // documented errors raised or reported
    long dataErrors = 0;     // "Data Error" boxes
    long modelChanges = 0;   // changes an item model announced (model worlds)
    long reshapes = 0;       // records changes of X or Y that reshaped an active grid
    long keptOnRecords = 0;  // of those, where the current cell's records were checked to keep it
};
const Totals& RunTotals();

}  // namespace soak
