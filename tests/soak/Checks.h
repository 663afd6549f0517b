#pragma once
// The invariants: the grid's state after every step, and a whole repaint
// compared against the oracle, cell by cell and pixel by pixel.

#include "World.h"

#include <optional>

namespace soak {

// Counts over every run of this process, for the summaries.
extern Totals totals;

// Collects the first broken invariant of a step; later ones would only follow from it.
struct Check {
    std::optional<Failure>& out;  // where the first failure goes
    void operator()(bool ok, const QString& check, const QString& detail) {
        if (!ok && !out) out = Failure{-1, check, detail};
    }
};

// The errors a user or host code can cause here, as the platform words them.
bool Documented(const QString& text);
QString CellText(const CellKey& k);

// Shape, current cell, selection, open data sets, boxes, and that each raise of the step was reported once.
void CheckAfter(World& w, Check& check);
// Repaints the whole grid and compares the raise, the texts the drawing events
// got, the current cell's report and the picture with what the oracle expects.
void CheckRepaint(World& w, Check& check);
// With the aggregate and totals that turn picks, every shown data cell and
// total against the fold of the plain Z rows; the grid is set back after.
void CheckFolds(World& w, Check& check, std::uint64_t turn);

}  // namespace soak
