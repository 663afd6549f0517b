#pragma once
// The step kinds: what each does to the world and what it checks on the spot;
// the checks after every step (Checks.h) come on top.

#include "Checks.h"
#include "World.h"

#include <optional>

namespace soak {

// What a step function works with.
struct StepRun {
    World& world;     // the run's world
    SoakGrid& grid;   // its grid
    Check& check;     // where the step's failures go
    const int fixedCols, col0, row0;  // the grid's fixed columns and current cell before the step

    // What a call made as host code got back: a raise must be a documented
    // error, and when `want` is given it must be exactly that.
    void ExpectHost(const std::optional<QString>& raised, const std::optional<QString>& want);
    // The current cell is where it was before the step.
    bool Unmoved() const { return grid.Col() == col0 && grid.Row() == row0; }
};

// Does the step, read against the world as it is now.
void Perform(StepRun& run, const Step& step);

}  // namespace soak
