// Shape, current-cell and geometry rules of the grid base.
#include <Quadrix/ui/DrawGrid.h>
#include <Quadrix/core/Exceptions.h>

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Records what the base asks of a subclass; refuses cells when told to.
class ProbeGrid : public TDrawGrid {
public:
    // Tests clear it after their setup, because the setup's own SetCol or SetRow calls already ask
    // SelectCell once per changed index.
    std::vector<std::pair<int, int>> asked;    // SelectCell calls, in order
    int clicks = 0;                            // Click calls
    std::function<bool(int, int)> accept;      // answer to SelectCell; all accepted when unset

protected:
    // Records the candidate, runs the base (which raises OnSelectCell, as the event test shows),
    // then answers with accept and drops the base's own answer; an accept that throws does so
    // after both steps.
    bool SelectCell(int ACol, int ARow) override {
        asked.emplace_back(ACol, ARow);
        TDrawGrid::SelectCell(ACol, ARow);
        return accept ? accept(ACol, ARow) : true;
    }
    // Counts first, then forwards to the base, so the base's own click handling still runs.
    void Click() override {
        ++clicks;
        TDrawGrid::Click();
    }
};

// A shown grid whose viewport is exactly its size.
struct ShownGrid {
    ProbeGrid grid;
    // With no frame and no scroll bars the viewport is exactly w by h, so the pixel values in the
    // geometry tests are exact. Waiting for exposure makes sure the widget is laid out and takes
    // key clicks before a test goes on.
    explicit ShownGrid(int w = 400, int h = 200) {
        grid.setFrameShape(QFrame::NoFrame);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(w, h);
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
};

// Lets one table drive the column and row setters and getters through the helpers below.
enum class Axis { Cols, Rows };

int Count(const TDrawGrid& g, Axis a) { return a == Axis::Cols ? g.ColCount() : g.RowCount(); }
int Fixed(const TDrawGrid& g, Axis a) { return a == Axis::Cols ? g.FixedCols() : g.FixedRows(); }
int Current(const TDrawGrid& g, Axis a) { return a == Axis::Cols ? g.Col() : g.Row(); }
void SetCount(TDrawGrid& g, Axis a, int v) { a == Axis::Cols ? g.SetColCount(v) : g.SetRowCount(v); }
void SetFixed(TDrawGrid& g, Axis a, int v) { a == Axis::Cols ? g.SetFixedCols(v) : g.SetFixedRows(v); }
void SetCurrent(TDrawGrid& g, Axis a, int v) { a == Axis::Cols ? g.SetCol(v) : g.SetRow(v); }

// A bare grid, never shown, so these values come from construction alone and not from any layout.
TEST(DrawGridShape, StartsWithTheDocumentedDefaults) {
    TDrawGrid g;
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.FixedCols(), 1);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.DefaultColWidth(), 64);
    EXPECT_EQ(g.DefaultRowHeight(), 24);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g.ColWidths(i), 64);
        EXPECT_EQ(g.RowHeights(i), 24);
    }
    // The whole option set is compared, so a default option that is added or dropped fails here.
    EXPECT_TRUE(g.Options() == (TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect}));
    // The current cell starts on the first cell after the fixed column and row, not on the fixed
    // header cell at (0, 0).
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Color(), clWindow);
    EXPECT_EQ(g.FixedColor(), clBtnFace);
    EXPECT_TRUE(g.DefaultDrawing());
    EXPECT_FALSE(g.EditorMode());
}

// One row per count rule: the fixed count and then the current index are set through the public
// setters, then the count is written and all three values, plus the SelectCell calls, are checked.
struct CountCase {
    const char* name;
    Axis axis;
    int fixedBefore;   // fixed count set up first
    int currentBefore; // current index set up next (through the setter, on the axis)
    int value;         // count written
    int count, fixed, current;         // afterwards
    std::vector<int> asked;            // indices SelectCell was asked for on this axis
    bool refuse;                       // SelectCell answers False
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountRules : public testing::TestWithParam<CountCase> {};

TEST_P(CountRules, Apply) {
    const CountCase& c = GetParam();
    ProbeGrid g;
    SetFixed(g, c.axis, c.fixedBefore);
    SetCurrent(g, c.axis, c.currentBefore);
    // Cleared after setup, because setup's SetCurrent already asked SelectCell for the index it
    // moved to.
    g.asked.clear();
    g.clicks = 0;
    // Refusal is switched on only now, or setup's SetCurrent would be refused and leave the
    // current index where the test did not put it.
    if (c.refuse) g.accept = [](int, int) { return false; };

    SetCount(g, c.axis, c.value);

    EXPECT_EQ(Count(g, c.axis), c.count);
    EXPECT_EQ(Fixed(g, c.axis), c.fixed);
    EXPECT_EQ(Current(g, c.axis), c.current);
    std::vector<int> asked;
    // Keeps only the coordinate on the axis under test, so a row case compares row indices.
    for (auto [col, row] : g.asked) asked.push_back(c.axis == Axis::Cols ? col : row);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(g.clicks, 0) << "a count change is no click";
    // Every rule must keep the current cell inside the grid on both axes, not just on the axis
    // that changed.
    EXPECT_LT(g.Col(), g.ColCount());
    EXPECT_LT(g.Row(), g.RowCount());
}

// Worked rows: with fixed 3 and current 4, a count of 3 lowers fixed to 2 and current to 2 without
// asking SelectCell. With current 4, a count of 3 asks SelectCell for 2, the new last index. A
// count of 0 or below becomes 1, with fixed 0 and current 0, and nothing is asked. A refused
// repair still moves the index inside.
INSTANTIATE_TEST_SUITE_P(
    Table, CountRules,
    testing::Values(
        CountCase{"ZeroBecomesOne", Axis::Cols, 1, 1, 0, 1, 0, 0, {}, false},
        CountCase{"NegativeBecomesOne", Axis::Rows, 1, 1, -7, 1, 0, 0, {}, false},
        CountCase{"NotAboveFixedLowersFixed", Axis::Cols, 3, 4, 3, 3, 2, 2, {}, false},
        CountCase{"EqualToFixedLowersFixed", Axis::Rows, 2, 3, 2, 2, 1, 1, {}, false},
        CountCase{"ShrinkMovesCurrentInsideThroughSelectCell", Axis::Cols, 1, 4, 3, 3, 1, 2, {2}, false},
        CountCase{"ShrinkMovesInsideEvenWhenRefused", Axis::Rows, 1, 4, 2, 2, 1, 1, {1}, true},
        CountCase{"ShrinkLeavingCurrentInsideAsksNothing", Axis::Cols, 1, 2, 4, 4, 1, 2, {}, false},
        CountCase{"GrowAsksNothing", Axis::Rows, 1, 3, 12, 12, 1, 3, {}, false},
        CountCase{"SameCountChangesNothing", Axis::Cols, 1, 4, 5, 5, 1, 4, {}, false}),
    [](const auto& p) { return std::string(p.param.name); });

struct FixedCase {
    const char* name;
    Axis axis;
    int value;
    const char* error;  // nullptr: accepted
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class FixedRules : public testing::TestWithParam<FixedCase> {};

// Starts from a 6 by 6 grid with current cell (3, 4), so a reset to the first data cell is visible
// on both axes.
TEST_P(FixedRules, Apply) {
    const FixedCase& c = GetParam();
    ProbeGrid g;
    g.SetColCount(6);
    g.SetRowCount(6);
    g.SetCol(3);
    g.SetRow(4);
    g.asked.clear();
    g.clicks = 0;
    // A fixed count equal to or above the count throws the exact message and leaves both fixed
    // counts and the current cell as they were.
    if (c.error) {
        try {
            SetFixed(g, c.axis, c.value);
            FAIL() << "no exception";
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(g.FixedCols(), 1);
        EXPECT_EQ(g.FixedRows(), 1);
        EXPECT_EQ(g.Col(), 3);
        EXPECT_EQ(g.Row(), 4);
    } else {
        SetFixed(g, c.axis, c.value);
        EXPECT_EQ(Fixed(g, c.axis), c.value);
        // Both coordinates go to the first data cell, without SelectCell or click.
        EXPECT_EQ(g.Col(), g.FixedCols());
        EXPECT_EQ(g.Row(), g.FixedRows());
        // The scroll position also goes back to the first data cell, so the current cell is in
        // view.
        EXPECT_EQ(g.LeftCol(), g.FixedCols());
        EXPECT_EQ(g.TopRow(), g.FixedRows());
        EXPECT_TRUE(g.Selection() == (TGridRect{g.Col(), g.Row(), g.Col(), g.Row()}));
        EXPECT_TRUE(g.asked.empty());
        EXPECT_EQ(g.clicks, 0);
    }
}

// Valid values run from 0 to count minus 1: with 6 columns, 5 fixed columns leave column 5 as the
// only data column, and the current column becomes 5.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedRules,
    testing::Values(FixedCase{"ColsEqualToCount", Axis::Cols, 6, "Fixed column count must be less than column count"},
                    FixedCase{"ColsAboveCount", Axis::Cols, 9, "Fixed column count must be less than column count"},
                    FixedCase{"RowsEqualToCount", Axis::Rows, 6, "Fixed row count must be less than row count"},
                    FixedCase{"ColsLastAllowed", Axis::Cols, 5, nullptr},
                    FixedCase{"ColsNone", Axis::Cols, 0, nullptr},
                    FixedCase{"RowsMore", Axis::Rows, 3, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

struct CurrentCase {
    const char* name;
    Axis axis;
    int value;
    bool refuse;
    bool throws;       // "Grid index out of range"
    int expected;      // current index afterwards
    int asked;         // SelectCell calls
    int clicks;        // Click calls
};
void PrintTo(const CurrentCase& c, std::ostream* os) { *os << c.name; }

class CurrentRules : public testing::TestWithParam<CurrentCase> {};

// Default 5 by 5 grid with current cell (1, 1), so each case starts from index 1 on both axes.
TEST_P(CurrentRules, Apply) {
    const CurrentCase& c = GetParam();
    ProbeGrid g;
    if (c.refuse) g.accept = [](int, int) { return false; };
    if (c.throws) {
        try {
            SetCurrent(g, c.axis, c.value);
            FAIL() << "no exception";
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Grid index out of range"));
        }
    } else {
        SetCurrent(g, c.axis, c.value);
    }
    // After a throw the index is unchanged, and the table expects no SelectCell and no Click.
    EXPECT_EQ(Current(g, c.axis), c.expected);
    EXPECT_EQ(static_cast<int>(g.asked.size()), c.asked);
    // A single call must name the new index on this axis and keep the other coordinate at its
    // start value 1.
    if (c.asked == 1) {
        const auto [col, row] = g.asked.front();
        EXPECT_EQ(c.axis == Axis::Cols ? col : row, c.value) << "asked for the new cell";
        EXPECT_EQ(c.axis == Axis::Cols ? row : col, 1) << "the other coordinate stays";
    }
    EXPECT_EQ(g.clicks, c.clicks);
}

// A refused move still raises Click, and the index stays at 1. Writing the current value asks
// nothing and clicks nothing. Index 0 is a fixed cell, but the base accepts it. Indices 5 and -1
// throw before SelectCell is asked.
INSTANTIATE_TEST_SUITE_P(
    Table, CurrentRules,
    testing::Values(CurrentCase{"ColAccepted", Axis::Cols, 3, false, false, 3, 1, 1},
                    CurrentCase{"ColRefusedStillClicks", Axis::Cols, 3, true, false, 1, 1, 1},
                    CurrentCase{"ColSameDoesNothing", Axis::Cols, 1, false, false, 1, 0, 0},
                    CurrentCase{"ColFixedIndexNotRefusedByBase", Axis::Cols, 0, false, false, 0, 1, 1},
                    CurrentCase{"ColLastIndex", Axis::Cols, 4, false, false, 4, 1, 1},
                    CurrentCase{"ColPastEnd", Axis::Cols, 5, false, true, 1, 0, 0},
                    CurrentCase{"ColNegative", Axis::Cols, -1, false, true, 1, 0, 0},
                    CurrentCase{"RowAccepted", Axis::Rows, 2, false, false, 2, 1, 1},
                    CurrentCase{"RowHeaderAccepted", Axis::Rows, 0, false, false, 0, 1, 1},
                    CurrentCase{"RowRefused", Axis::Rows, 4, true, false, 1, 1, 1},
                    CurrentCase{"RowPastEnd", Axis::Rows, 5, false, true, 1, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// SetCol(2) is refused by the handler and SetCol(3) is accepted; both moves click, and both
// candidates keep row 1.
TEST(DrawGridShape, SelectCellEventSeesTheCandidateAndCanRefuse) {
    TDrawGrid g;
    std::vector<std::pair<int, int>> seen;
    g.OnSelectCell = [&](TObject* sender, int c, int r, bool& can) {
        EXPECT_EQ(sender, &g);
        seen.emplace_back(c, r);
        can = c != 2;
    };
    int clicks = 0;
    g.OnClick = [&](TObject*) { ++clicks; };
    g.SetCol(2);
    g.SetCol(3);
    EXPECT_EQ(g.Col(), 3);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));
    EXPECT_EQ(clicks, 2);
}

TEST(DrawGridShape, ShrinkBringsCurrentCellAndAnchorInside) {
    {
        SCOPED_TRACE("current cell cut off");
        ProbeGrid g;
        g.SetColCount(8);
        g.SetRowCount(8);
        // Setting the selection puts the current cell at its bottom-right corner (6, 6) and the
        // anchor at its top-left corner (2, 2).
        g.SetSelection({2, 2, 6, 6});  // anchor (2, 2), current (6, 6)
        g.asked.clear();
        // Cutting to 5 columns pulls column 6 back to 4, the new last index: the current cell
        // becomes (4, 6), the selection's right edge becomes 4, and SelectCell is asked once for
        // (4, 6).
        g.SetColCount(5);
        EXPECT_EQ(g.Col(), 4);
        EXPECT_TRUE(g.Selection() == (TGridRect{2, 2, 4, 6}));
        EXPECT_EQ(g.asked, (std::vector<std::pair<int, int>>{{4, 6}}));
    }
    // Anchor far, current cell near (built with Shift+arrows): only the anchor is cut off,
    // and SelectCell hears of its repair only while editing is on.
    struct Case {
        bool editing, refuse;
        size_t asked;
        TGridRect selection;
    };
    // Without editing, the anchor's repair asks nothing. With editing, it asks for (4, 6). A
    // refusal then collapses the selection onto the current cell (2, 2).
    for (const Case& c : {Case{false, false, 0, {2, 2, 4, 6}}, Case{true, false, 1, {2, 2, 4, 6}},
                          Case{true, true, 1, {2, 2, 2, 2}}}) {
        SCOPED_TRACE(testing::Message() << "editing " << c.editing << " refuse " << c.refuse);
        ShownGrid s;
        ProbeGrid& g = s.grid;
        g.SetColCount(8);
        g.SetRowCount(8);
        if (c.editing) g.SetOptions(g.Options() + TGridOptions{goEditing});
        g.SetCol(6);
        g.SetRow(6);
        // Starting at (6, 6), four Shift+Left and four Shift+Up presses move the current cell to
        // (2, 2) while the anchor stays at (6, 6); the normalized selection is {2, 2, 6, 6}.
        for (int i = 0; i < 4; ++i) QTest::keyClick(&g, Qt::Key_Left, Qt::ShiftModifier);
        for (int i = 0; i < 4; ++i) QTest::keyClick(&g, Qt::Key_Up, Qt::ShiftModifier);
        ASSERT_TRUE(g.Selection() == (TGridRect{2, 2, 6, 6}));
        ASSERT_EQ(g.Col(), 2);
        g.asked.clear();
        if (c.refuse) g.accept = [](int, int) { return false; };
        // Only the anchor's column 6 lies past the new last index 4; the current column 2 stays.
        g.SetColCount(5);
        EXPECT_EQ(g.Col(), 2);
        EXPECT_EQ(g.asked.size(), c.asked);
        if (c.asked == 1) {
            EXPECT_EQ(g.asked.front(), std::make_pair(4, 6));
        }
        EXPECT_TRUE(g.Selection() == c.selection);
    }
}

// A SelectCell that raises while a shrink brings the current cell back must
// not leave it outside: the shrink completes, then the error reaches the caller.
TEST(DrawGridShape, ShrinkBringsTheCellInsideEvenWhenSelectCellRaises) {
    for (Axis a : {Axis::Cols, Axis::Rows}) {
        SCOPED_TRACE(a == Axis::Cols ? "columns" : "rows");
        ShownGrid s;
        ProbeGrid& g = s.grid;
        g.SetOptions(g.Options() + TGridOptions{goEditing});
        g.SetColCount(8);
        g.SetRowCount(8);
        g.SetSelection({2, 2, 6, 6});
        // Thrown from inside SelectCell after the base has run, while the shrink is still moving
        // the current cell.
        g.accept = [](int, int) -> bool { throw Exception("Refused by the host"); };
        try {
            // The count of 4 makes 3 the last index, so current index 6 must end at 3 even though
            // the error escapes.
            SetCount(g, a, 4);
            ADD_FAILURE() << "the error did not reach the caller";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Refused by the host");
        }
        EXPECT_EQ(Count(g, a), 4);
        EXPECT_EQ(Current(g, a), 3);
        const TGridRect sel = g.Selection();
        EXPECT_TRUE(sel.Right < g.ColCount() && sel.Bottom < g.RowCount());
        // A non-empty rectangle means the repaired current cell is also scrolled into view, not
        // just inside the count.
        EXPECT_FALSE(g.CellRect(g.Col(), g.Row()).IsEmpty());
    }
}

TEST(DrawGridShape, SizesRejectIndicesOutsideTheGrid) {
    TDrawGrid g;
    // Each call uses an index past either end of the 5 by 5 grid or, in the last call, a selection
    // whose left edge lies right of its right edge.
    const std::vector<std::function<void()>> calls = {
        [&] { g.ColWidths(-1); },        [&] { g.ColWidths(5); },     [&] { g.RowHeights(5); },
        [&] { g.SetColWidths(5, 10); },  [&] { g.SetRowHeights(-1, 10); },
        [&] { g.SetSelection({0, 0, 5, 0}); }, [&] { g.SetSelection({3, 0, 2, 0}); }};
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(calls[i](), EInvalidGridOperation);
    }
    g.SetColWidths(2, 10);
    EXPECT_EQ(g.ColWidths(2), 10);
    // Changing the default overwrites widths set earlier, not only the widths still at the old
    // default.
    g.SetDefaultColWidth(30);
    EXPECT_EQ(g.ColWidths(2), 30) << "the default resets every column";
    g.SetColCount(7);
    EXPECT_EQ(g.ColWidths(6), 30) << "new columns take the default";
}

// Each cell is followed by a 1-pixel line, and the right and bottom values lie one past the cell.
// Column 2 at width 100 spans 130 to 230, and its line at 230 moves column 3 to 231. Row 1 at
// height 30 spans 25 to 55.
TEST(DrawGridGeometry, CellRectFollowsWidthsLinesAndScrolling) {
    ShownGrid s;
    TDrawGrid& g = s.grid;
    g.SetColCount(20);
    g.SetRowCount(20);
    g.SetColWidths(2, 100);
    g.SetRowHeights(1, 30);
    struct Case {
        int col, row;
        TRect expected;
    };
    // Column 5 starts at 361, inside the 400-pixel view, so its whole rectangle up to 425 is
    // returned. Column 6 would start at 426 and gives an empty rectangle, as do indices outside
    // the grid.
    const std::vector<Case> cases = {
        {0, 0, Rect(0, 0, 64, 24)},      {1, 0, Rect(65, 0, 129, 24)},    {2, 0, Rect(130, 0, 230, 24)},
        {3, 0, Rect(231, 0, 295, 24)},   {1, 1, Rect(65, 25, 129, 55)},   {1, 2, Rect(65, 56, 129, 80)},
        {5, 1, Rect(361, 25, 425, 55)},  // partly shown: the whole cell
        {6, 1, TRect{}},                  // past the right edge
        {20, 1, TRect{}},                 {-1, 1, TRect{}}, {1, 20, TRect{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        EXPECT_TRUE(g.CellRect(c.col, c.row) == c.expected);
    }
    // Column 3 now follows the fixed column at 65, and row 2 follows the header row at 25, with
    // its 24-pixel height ending at 49.
    g.SetLeftCol(3);
    g.SetTopRow(2);
    EXPECT_TRUE(g.CellRect(0, 0) == Rect(0, 0, 64, 24)) << "fixed cells stay";
    EXPECT_TRUE(g.CellRect(1, 1) == TRect{}) << "scrolled out";
    EXPECT_TRUE(g.CellRect(3, 2) == Rect(65, 25, 129, 49));
    EXPECT_TRUE(g.CellRect(3, 0) == Rect(65, 0, 129, 24)) << "header row scrolls sideways only";
    EXPECT_TRUE(g.CellRect(0, 2) == Rect(0, 25, 64, 49)) << "fixed column scrolls up and down only";
}

// A cell owns its pixels and the line after it. Column 0 holds x 0 to 64, so 65 starts column 1.
// Column 4 ends with its line at 324, and 325 hits no cell. When either coordinate misses, both
// outputs are -1.
TEST(DrawGridGeometry, MouseToCellGivesTheLineAfterACellToIt) {
    ShownGrid s(400, 200);
    TDrawGrid& g = s.grid;  // 5 x 5 cells of 64 x 24 end at x = 325, y = 125
    struct Case {
        int x, y, col, row;
    };
    const std::vector<Case> cases = {{0, 0, 0, 0},     {63, 23, 0, 0},  {64, 24, 0, 0},  {65, 25, 1, 1},
                                     {129, 30, 1, 1},  {130, 30, 2, 1}, {299, 124, 4, 4}, {100, 125, -1, -1},
                                     {-1, 10, -1, -1}, {10, -1, -1, -1}, {324, 10, 4, 0}, {325, 10, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Starting at 99 shows that MouseToCell writes both outputs even when it finds no cell.
        int col = 99, row = 99;
        g.MouseToCell(c.x, c.y, col, row);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(row, c.row);
    }
}

TEST(DrawGridGeometry, ScrollingStaysWithinTheCellsThatFill) {
    // 390 / 65 = 6 columns and 200 / 25 = 8 rows; the visible counts below leave out the fixed
    // column and row.
    ShownGrid s(390, 200);  // exactly 6 columns and 8 rows of 65 x 25 (lines included)
    TDrawGrid& g = s.grid;
    g.SetColCount(10);
    g.SetRowCount(10);
    EXPECT_EQ(g.VisibleColCount(), 5);
    EXPECT_EQ(g.VisibleRowCount(), 7);
    // Out-of-range scroll positions are clamped rather than rejected: 10 columns minus 5 visible
    // gives 5, rows clamp between the first data row 1 and 10 minus 7 = 3.
    g.SetLeftCol(99);
    EXPECT_EQ(g.LeftCol(), 5) << "columns 5..9 fill the scrolling part";
    g.SetTopRow(-3);
    EXPECT_EQ(g.TopRow(), 1);
    g.SetTopRow(99);
    EXPECT_EQ(g.TopRow(), 3);
}

}  // namespace

namespace {

// The layout must follow resize alone. The fixed column plus columns 1 and 2 end at 195, so 2
// columns are fully shown and column 3 is cut at the right edge.
TEST(DrawGridGeometry, HiddenGridLaysOutForItsSize) {
    TDrawGrid g;  // never shown: Qt would hold the resize back until it is
    g.setFrameShape(QFrame::NoFrame);
    g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.resize(200, 100);
    EXPECT_EQ(g.VisibleColCount(), 2);
    EXPECT_EQ(g.VisibleRowCount(), 3);  // rows 1..3 end at y = 99
    EXPECT_TRUE(g.CellRect(3, 1) == Rect(195, 25, 259, 49)) << "partly shown";
    EXPECT_TRUE(g.CellRect(4, 1) == TRect{}) << "past the right edge";
    EXPECT_EQ(g.Surface().size(), QSize(200, 100));
}

}  // namespace
