// One direction of the grid on its own: where cells lie for a scroll
// position and a view, which cell a pixel hits, which shown cells a pixel
// range or a cell range covers. No widget involved.
#include <Quadrix/ui/GridAxis.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sizes 10, 20, 0, 30, 10, 10 (cells of 11, 21, 1, 31, 11, 11 pixels with their lines).
TGridAxis Sample(int fixed, int first, int extent) {
    // Sizes and the fixed count and first cell are all set before Layout, which places the cells
    // for the given pixel extent and may move First.
    TGridAxis axis(6, 10);
    axis.SetSize(1, 20);
    axis.SetSize(2, 0);
    axis.SetSize(3, 30);
    axis.SetFixed(fixed);
    axis.SetFirst(first);
    axis.Layout(extent);
    return axis;
}

TEST(GridAxis, LayoutPlacesTheFixedCellsThenTheScrolledOnesFromFirst) {
    struct Case {
        const char* name;
        int fixed, first, extent;
        std::vector<int> pos;  // start pixel per slot
        int firstAfter, fixedExtent, end, fullVisible, maxFirst;
    };
    // In "cut in a cell", cell 3 (31 pixels) starts at 33 and passes 50, so End is clipped to 50
    // and only cells 1 and 2 count as fully visible. MaxFirst is 4 because cells 4 and 5 take 22
    // of the 39 scrolled pixels and adding cell 3 would pass them. With no view there are no slots
    // and MaxFirst is the last cell.
    const std::vector<Case> cases = {
        {.name = "all shown", .fixed = 1, .first = 1, .extent = 200, .pos = {0, 11, 32, 33, 64, 75},
         .firstAfter = 1, .fixedExtent = 11, .end = 86, .fullVisible = 5, .maxFirst = 1},
        {.name = "cut in a cell", .fixed = 1, .first = 1, .extent = 50, .pos = {0, 11, 32, 33},
         .firstAfter = 1, .fixedExtent = 11, .end = 50, .fullVisible = 2, .maxFirst = 4},
        {.name = "scrolled", .fixed = 1, .first = 3, .extent = 50, .pos = {0, 11, 42},
         .firstAfter = 3, .fixedExtent = 11, .end = 50, .fullVisible = 1, .maxFirst = 4},
        {.name = "past the last full view comes back", .fixed = 1, .first = 5, .extent = 50, .pos = {0, 11, 22},
         .firstAfter = 4, .fixedExtent = 11, .end = 33, .fullVisible = 2, .maxFirst = 4},
        {.name = "two fixed", .fixed = 2, .first = 4, .extent = 60, .pos = {0, 11, 32, 43},
         .firstAfter = 4, .fixedExtent = 32, .end = 54, .fullVisible = 2, .maxFirst = 4},
        {.name = "no fixed", .fixed = 0, .first = 0, .extent = 40, .pos = {0, 11, 32, 33},
         .firstAfter = 0, .fixedExtent = 0, .end = 40, .fullVisible = 3, .maxFirst = 4},
        {.name = "the fixed cells fill the view", .fixed = 2, .first = 2, .extent = 20, .pos = {0, 11},
         .firstAfter = 2, .fixedExtent = 20, .end = 20, .fullVisible = 0, .maxFirst = 5},
        {.name = "no view", .fixed = 1, .first = 1, .extent = 0, .pos = {},
         .firstAfter = 1, .fixedExtent = 0, .end = 0, .fullVisible = 0, .maxFirst = 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TGridAxis a = Sample(c.fixed, c.first, c.extent);
        std::vector<int> pos;
        for (int s = 0; s < a.SlotCount(); ++s) pos.push_back(a.Pos(s));
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(a.First(), c.firstAfter);
        EXPECT_EQ(a.FixedExtent(), c.fixedExtent);
        EXPECT_EQ(a.End(), c.end);
        EXPECT_EQ(a.FullVisible(), c.fullVisible);
        EXPECT_EQ(a.MaxFirst(), c.maxFirst);
        // Slot and IndexOf are inverse for every laid-out slot.
        for (int s = 0; s < a.SlotCount(); ++s) EXPECT_EQ(a.Slot(a.IndexOf(s)), s) << "slot " << s;
    }
}

TEST(GridAxis, IndexAtGivesTheShownCellWhoseLineIncludedPixelsHoldThePixel) {
    const TGridAxis a = Sample(1, 3, 64);  // slots: 0 at 0, 3 at 11, 4 at 42, 5 at 53; ends at 64
    struct Case {
        int pixel, index;
    };
    // Pixel 10 is the fixed cell's trailing line and still belongs to cell 0; cell 3 spans 11 to
    // 41, its 30 pixels and its line.
    for (const Case& c : std::vector<Case>{{.pixel = -1, .index = -1},
                                           {.pixel = 0, .index = 0},
                                           {.pixel = 10, .index = 0},  // the fixed cell's line
                                           {.pixel = 11, .index = 3},
                                           {.pixel = 41, .index = 3},
                                           {.pixel = 42, .index = 4},
                                           {.pixel = 63, .index = 5},
                                           {.pixel = 64, .index = -1},  // past the last cell
                                           {.pixel = 500, .index = -1}}) {
        EXPECT_EQ(a.IndexAt(c.pixel), c.index) << "pixel " << c.pixel;
    }
    // A zero-size cell owns only its own line pixel, here 32.
    const TGridAxis zero = Sample(1, 1, 200);  // cell 2 has no width: its line alone, at 32
    EXPECT_EQ(zero.IndexAt(31), 1);
    EXPECT_EQ(zero.IndexAt(32), 2);
    EXPECT_EQ(zero.IndexAt(33), 3);
}

TEST(GridAxis, SlotsCoveringAndSlotsOfNameTheShownCellsOfARange) {
    const TGridAxis a = Sample(1, 3, 64);  // slots 0..3 are cells 0, 3, 4, 5
    struct Pixels {
        int from, to;
        TGridAxis::SlotRange slots;
    };
    // Pixel ranges are inclusive. Ranges wholly before the cells, past the end at 64, or reversed
    // give an empty range, and only the emptiness is compared for them.
    for (const Pixels& c : std::vector<Pixels>{{.from = 0, .to = 69, .slots = {0, 3}},
                                               {.from = 10, .to = 11, .slots = {0, 1}},
                                               {.from = 12, .to = 41, .slots = {1, 1}},
                                               {.from = 45, .to = 45, .slots = {2, 2}},
                                               {.from = -5, .to = -1, .slots = {0, -1}},
                                               {.from = 64, .to = 69, .slots = {4, 3}},
                                               {.from = 30, .to = 20, .slots = {0, -1}}}) {
        SCOPED_TRACE(testing::Message() << "pixels " << c.from << ".." << c.to);
        const TGridAxis::SlotRange r = a.SlotsCovering(c.from, c.to);
        EXPECT_EQ(r.Empty(), c.slots.Empty());
        if (!c.slots.Empty()) {
            EXPECT_EQ(r, c.slots);
        }
    }
    struct Cells {
        int from, to;
        TGridAxis::SlotRange fixed, scrolled;
    };
    // Cell ranges are split into the fixed part and the scrolled part; cells 1 and 2 are scrolled
    // out, so they give two empty ranges, and a range reaching past the count is cut at slot 3.
    for (const Cells& c : std::vector<Cells>{{.from = 0, .to = 5, .fixed = {0, 0}, .scrolled = {1, 3}},
                                             {.from = 1, .to = 2, .fixed = {1, 0}, .scrolled = {1, 0}},  // scrolled out
                                             {.from = 2, .to = 4, .fixed = {2, 0}, .scrolled = {1, 2}},
                                             {.from = 0, .to = 0, .fixed = {0, 0}, .scrolled = {1, 0}},
                                             {.from = 5, .to = 9, .fixed = {5, 0}, .scrolled = {3, 3}}}) {
        SCOPED_TRACE(testing::Message() << "cells " << c.from << ".." << c.to);
        const auto parts = a.SlotsOf(c.from, c.to);
        EXPECT_EQ(parts[0].Empty(), c.fixed.Empty());
        if (!c.fixed.Empty()) {
            EXPECT_EQ(parts[0], c.fixed);
        }
        EXPECT_EQ(parts[1].Empty(), c.scrolled.Empty());
        if (!c.scrolled.Empty()) {
            EXPECT_EQ(parts[1], c.scrolled);
        }
    }
}

TEST(GridAxis, ScrollDistancesAndTheFirstCellThatShowsATarget) {
    const TGridAxis a = Sample(1, 1, 50);  // 39 pixels for the scrolled cells
    // Distance adds each cell's pixels and line from the first index up to, not including, the
    // second: 21 + 1 + 31 = 53 for cells 1 to 3, with the sign flipped when the order is reversed.
    EXPECT_EQ(a.Distance(1, 4), 21 + 1 + 31);
    EXPECT_EQ(a.Distance(4, 1), -(21 + 1 + 31));
    EXPECT_EQ(a.Distance(3, 3), 0);
    struct Case {
        int target, first;
    };
    // FirstShowingLast walks back from the target while the scrolled cells still fit in 39 pixels.
    // Target 3 takes cell 3 (31) and cell 2 (1) for 32, and cell 1 would pass 39, so the answer is
    // 2. It never goes below the first data cell 1.
    for (const Case& c : std::vector<Case>{{.target = 1, .first = 1},
                                           {.target = 3, .first = 2},   // 1 + 31 fit, 21 more do not
                                           {.target = 5, .first = 4},   // 11 + 11 fit, 31 more do not
                                           {.target = 4, .first = 4}}) {  // 31 more do not fit beside 11
        EXPECT_EQ(a.FirstShowingLast(c.target), c.first) << "target " << c.target;
    }
    // Between a shrink of the count and the next layout, slots past the count are no cells.
    TGridAxis shrunk = Sample(1, 1, 200);
    // No Layout follows, so pixel 40, in the old place of cell 3, hits nothing, and a covering
    // range stops at slot 2.
    shrunk.SetCount(3, 10);
    EXPECT_EQ(shrunk.IndexAt(40), -1);
    EXPECT_EQ(shrunk.SlotsCovering(0, 199), (TGridAxis::SlotRange{0, 2}));
}

}  // namespace
