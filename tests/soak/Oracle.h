#pragma once
// The oracle: what a paint of the grid should offer and raise, found by
// replaying its cursor moves and key lookups over the scenario's plain rows
// rather than through the data sets the grid reads.

#include "World.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace soak {

struct Expected {
    std::optional<QString> error;                 // the first error the paint meets
    std::map<CellKey, QString> z, x, y;           // texts offered per cell
    std::set<CellKey> located;                    // data cells with a Z record
    std::optional<std::pair<QString, Variant>> select;  // what OnFieldSelect reports at the end
};

// fullPaint: every shown cell in the base's paint order, then the current
// cell's report; otherwise the report alone.
Expected Simulate(const World& world, bool fullPaint);

}  // namespace soak
