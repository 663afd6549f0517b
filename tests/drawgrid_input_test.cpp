// Keyboard, mouse and the in-place editor, driven through QTest.
#include <Quadrix/ui/DrawGrid.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

// A TDrawGrid that logs every SelectCell, Click and DrawCell call, lets a test refuse chosen
// cells, and can run test code inside SelectCell before the answer is given, so the tests can
// watch and disturb the grid's own move and paint paths.
class InputGrid : public TDrawGrid {
public:
    std::vector<std::pair<int, int>> asked;  // SelectCell calls
    std::set<std::pair<int, int>> refused;   // cells SelectCell says no to
    int clicks = 0;                          // Click calls
    std::vector<std::pair<int, int>> drawn;  // DrawCell calls
    std::function<void(int, int)> during;    // what SelectCell does before it answers, as a host's handler might

protected:
    // The request is logged before during runs, so asked keeps the order in which cells were
    // requested even when during starts further moves; the base answer is always computed, and a
    // refused cell turns it into false.
    bool SelectCell(int ACol, int ARow) override {
        asked.emplace_back(ACol, ARow);
        if (during) during(ACol, ARow);
        return TDrawGrid::SelectCell(ACol, ARow) && !refused.count({ACol, ARow});
    }
    // Counts the event and still runs the base Click, so the grid's own click behaviour is
    // unchanged.
    void Click() override {
        ++clicks;
        TDrawGrid::Click();
    }
    // Logs each cell painted and draws it through the base, so paint output is unchanged; tests
    // compare this log to learn which cells a repaint touched.
    void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) override {
        drawn.emplace_back(ACol, ARow);
        TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
    }
};

// A 10 by 10 grid with no frame and no scroll bars, so the viewport fills the widget; the tests
// below move by seven rows a page, which fits eight rows on screen with the fixed row 0 among
// them.
struct InputFixture : testing::Test {
    InputGrid grid;

    void SetUp() override {
        grid.setFrameShape(QFrame::NoFrame);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.SetColCount(10);
        grid.SetRowCount(10);
        grid.resize(390, 200);  // 6 columns and 8 rows shown in full
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        // Key events go to the focus widget, so a window that never becomes active would make
        // every key test meaningless; the assertion stops the test there.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        // Showing and focusing the grid already painted cells, so the logs start empty for each
        // test.
        Reset();
    }
    // Clears only the logs; refused cells and the during hook stay as the test set them.
    void Reset() {
        grid.asked.clear();
        grid.clicks = 0;
        grid.drawn.clear();
    }
    // SetCol and SetRow go through the grid's move path and fill the logs, so they are cleared
    // afterwards and a test sees only the calls its own action causes.
    void Place(int c, int r) {
        grid.SetCol(c);
        grid.SetRow(r);
        grid.SetSelection({c, r, c, r});
        Reset();
    }
    // The midpoint of the cell's rectangle in viewport coordinates, rounded down by integer
    // division.
    QPoint Center(int c, int r) const {
        const TRect rc = grid.CellRect(c, r);
        return QPoint((rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2);
    }
    // Once the in-place editor has focus, keys go to it rather than to the grid, as a user's keys
    // would.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
        QTest::keyClick(target, key, mods);
    }
    // The first QLineEdit among the viewport's children, or null while none has been made.
    QLineEdit* Editor() const { return grid.viewport()->findChild<QLineEdit*>(); }
    // Adds goEditing to the options already set, keeping the others.
    void EnableEditing() { grid.SetOptions(grid.Options() + TGridOptions{goEditing}); }
};

struct MoveCase {
    const char* name;
    int col, row;  // start
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int toCol, toRow;
};
// Lets gtest print the case by its name in failure output.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class KeyMoves : public InputFixture, public testing::WithParamInterface<MoveCase> {};

// A move that lands must ask SelectCell exactly once, for the target, and fire one Click; a key at
// an edge that moves nothing must ask nothing and fire no Click. Either way the selection shrinks
// to the current cell.
TEST_P(KeyMoves, MoveTheCurrentCellThroughSelectCell) {
    const MoveCase& c = GetParam();
    Place(c.col, c.row);
    Key(c.key, c.mods);
    EXPECT_EQ(grid.Col(), c.toCol);
    EXPECT_EQ(grid.Row(), c.toRow);
    const bool moved = c.toCol != c.col || c.toRow != c.row;
    using Cells = std::vector<std::pair<int, int>>;
    const Cells expected = moved ? Cells{{c.toCol, c.toRow}} : Cells{};
    EXPECT_EQ(grid.asked, expected);
    EXPECT_EQ(grid.clicks, moved ? 1 : 0);
    EXPECT_TRUE(grid.Selection() == (TGridRect{c.toCol, c.toRow, c.toCol, c.toRow}));
    // Wherever it went, the current cell is in full view.
    const TRect r = grid.CellRect(grid.Col(), grid.Row());
    // Only six columns and eight rows fit, so targets such as 9,9 from Ctrl+End pass these checks
    // only if the grid scrolled the cell fully into view.
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_LE(r.Right, grid.viewport()->width());
    EXPECT_LE(r.Bottom, grid.viewport()->height());
}

// Row 0 and column 0 are fixed, so Left, Up, Home and the page keys stop at 1; a page moves seven
// rows, from 1 to 8 and from 9 to 2, and is cut off at the last or first data row otherwise.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyMoves,
    testing::Values(MoveCase{"Right", 1, 1, Qt::Key_Right, Qt::NoModifier, 2, 1},
                    MoveCase{"Down", 1, 1, Qt::Key_Down, Qt::NoModifier, 1, 2},
                    MoveCase{"LeftStopsAtFirstDataColumn", 1, 3, Qt::Key_Left, Qt::NoModifier, 1, 3},
                    MoveCase{"UpStopsAtFirstDataRow", 4, 1, Qt::Key_Up, Qt::NoModifier, 4, 1},
                    MoveCase{"RightStopsAtLastColumn", 9, 2, Qt::Key_Right, Qt::NoModifier, 9, 2},
                    MoveCase{"HomeGoesToFirstDataColumn", 5, 3, Qt::Key_Home, Qt::NoModifier, 1, 3},
                    MoveCase{"EndGoesToLastColumn", 2, 3, Qt::Key_End, Qt::NoModifier, 9, 3},
                    MoveCase{"CtrlHome", 5, 6, Qt::Key_Home, Qt::ControlModifier, 1, 1},
                    MoveCase{"CtrlEnd", 2, 2, Qt::Key_End, Qt::ControlModifier, 9, 9},
                    MoveCase{"PageDownByTheRowsShown", 1, 1, Qt::Key_PageDown, Qt::NoModifier, 1, 8},
                    MoveCase{"PageDownStopsAtLastRow", 1, 5, Qt::Key_PageDown, Qt::NoModifier, 1, 9},
                    MoveCase{"PageUpStopsAtFirstDataRow", 3, 5, Qt::Key_PageUp, Qt::NoModifier, 3, 1},
                    MoveCase{"PageUpByTheRowsShown", 3, 9, Qt::Key_PageUp, Qt::NoModifier, 3, 2},
                    MoveCase{"ShiftAtTheEdgeStays", 9, 1, Qt::Key_Right, Qt::ShiftModifier, 9, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// Shift moves stretch the selection between the anchor 3,3 and the current cell: after Right,
// Right, Down it is 3,3 to 5,4, and the third Left carries the current cell past the anchor, so
// Left becomes 2 and Right stays 3.
TEST_F(InputFixture, ShiftArrowsExtendFromTheAnchor) {
    Place(3, 3);
    struct Step {
        Qt::Key key;
        TGridRect selection;
        int col, row;
    };
    const std::vector<Step> steps = {
        {Qt::Key_Right, {3, 3, 4, 3}, 4, 3}, {Qt::Key_Right, {3, 3, 5, 3}, 5, 3}, {Qt::Key_Down, {3, 3, 5, 4}, 5, 4},
        {Qt::Key_Left, {3, 3, 4, 4}, 4, 4},  {Qt::Key_Left, {3, 3, 3, 4}, 3, 4},  {Qt::Key_Left, {2, 3, 3, 4}, 2, 4},
        {Qt::Key_Up, {2, 3, 3, 3}, 2, 3},    {Qt::Key_Up, {2, 2, 3, 3}, 2, 2},
    };
    for (const Step& s : steps) {
        Key(s.key, Qt::ShiftModifier);
        EXPECT_TRUE(grid.Selection() == s.selection) << "after moving to " << grid.Col() << "," << grid.Row();
        EXPECT_EQ(grid.Col(), s.col);
        EXPECT_EQ(grid.Row(), s.row);
    }
    // From 2,2 a plain Right goes to 3,2 and collapses the range there, which becomes the new
    // anchor for Shift+End.
    Key(Qt::Key_Right);
    EXPECT_TRUE(grid.Selection() == (TGridRect{3, 2, 3, 2})) << "a plain move collapses the range";
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_TRUE(grid.Selection() == (TGridRect{3, 2, 9, 2}));
}

// Without goRangeSelect, Shift moves act as plain moves: 3,3 goes to 4,3 and then 4,4, and the
// selection is that one cell.
TEST_F(InputFixture, ShiftWithoutRangeSelectDoesNotExtend) {
    grid.SetOptions(grid.Options() - TGridOptions{goRangeSelect});
    Place(3, 3);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(grid.Selection() == (TGridRect{4, 4, 4, 4}));
}

// A refused target still counts as a move attempt: SelectCell is asked once and Click fires,
// unlike a key at an edge, which asks nothing.
TEST_F(InputFixture, RefusedKeyMoveStaysButStillClicks) {
    Place(2, 2);
    grid.refused.insert({3, 2});
    Key(Qt::Key_Right);
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.asked.size(), 1u);
    EXPECT_EQ(grid.clicks, 1);
}

// OnKeyDown sees each key before the grid acts; setting it to 0 swallows Down, so the row stays 2
// while Right still moves the column to 3.
TEST_F(InputFixture, KeyDownHandlerCanSwallowTheKey) {
    Place(2, 2);
    std::vector<int> keys;
    grid.OnKeyDown = [&](TObject*, int& key, TShiftState) {
        keys.push_back(key);
        if (key == Qt::Key_Down) key = 0;
    };
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Right}));
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Row(), 2);
}

struct ClickCase {
    const char* name;
    Qt::MouseButton button;
    int col, row;      // clicked cell
    bool dbl;          // a double click
    int toCol, toRow;  // current cell afterwards (starting at 2, 2)
    int asked, clicks;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class MouseClicks : public InputFixture, public testing::WithParamInterface<ClickCase> {};

// Besides the table's results, OnMouseDown must fire for every press, whether the grid moves or
// not, and the grid keeps focus with no editor, since goEditing is off here.
TEST_P(MouseClicks, MoveOnlyOnALeftClickOnAnotherDataCell) {
    const ClickCase& c = GetParam();
    Place(2, 2);
    std::vector<TMouseButton> downs;
    grid.OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) { downs.push_back(b); };
    if (c.dbl) QTest::mouseDClick(grid.viewport(), c.button, Qt::NoModifier, Center(c.col, c.row));
    else QTest::mouseClick(grid.viewport(), c.button, Qt::NoModifier, Center(c.col, c.row));
    EXPECT_EQ(grid.Col(), c.toCol);
    EXPECT_EQ(grid.Row(), c.toRow);
    EXPECT_EQ(static_cast<int>(grid.asked.size()), c.asked);
    EXPECT_EQ(grid.clicks, c.clicks);
    ASSERT_FALSE(downs.empty()) << "the mouse-down event fires for every click";
    // Only left and right buttons occur in the table, so any other button maps to the right-button
    // value.
    EXPECT_EQ(downs.back(), c.button == Qt::LeftButton ? mbLeft : mbRight);
    EXPECT_TRUE(grid.hasFocus());
    EXPECT_FALSE(grid.EditorMode());
}

// Clicks on the fixed column 0, on the header row 0, on the current cell, with the right button or
// as a double click neither ask SelectCell nor fire Click.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseClicks,
    testing::Values(ClickCase{"LeftOnOtherDataCell", Qt::LeftButton, 4, 3, false, 4, 3, 1, 1},
                    ClickCase{"LeftOnCurrentCell", Qt::LeftButton, 2, 2, false, 2, 2, 0, 0},
                    ClickCase{"LeftOnFixedColumn", Qt::LeftButton, 0, 3, false, 2, 2, 0, 0},
                    ClickCase{"LeftOnHeader", Qt::LeftButton, 3, 0, false, 2, 2, 0, 0},
                    ClickCase{"RightOnDataCell", Qt::RightButton, 4, 3, false, 2, 2, 0, 0},
                    ClickCase{"DoubleOnOtherDataCell", Qt::LeftButton, 4, 3, true, 2, 2, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A refused click target asks SelectCell once and leaves the current cell at 2,2.
TEST_F(InputFixture, RefusedClickLeavesTheCurrentCell) {
    Place(2, 2);
    grid.refused.insert({4, 3});
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(4, 3));
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.asked.size(), 1u);
}

// The first Repaint paints everything before the log is cleared, so the second shows only what the
// click invalidated: the old current cell 2,2 and the new one 4,3. The set drops repeats from
// several paint passes.
TEST_F(InputFixture, ClickRepaintsTheOldAndNewCellsOnly) {
    Place(2, 2);
    grid.Repaint();
    grid.drawn.clear();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(4, 3));
    grid.Repaint();
    std::set<std::pair<int, int>> drawn(grid.drawn.begin(), grid.drawn.end());
    EXPECT_EQ(drawn, (std::set<std::pair<int, int>>{{2, 2}, {4, 3}}));
}

// goEditing stays on for the second round. Press at 2,2, a move with the left button held, release
// at 4,3: without editing the range becomes 2,2 to 4,3, with goEditing the selection stays on the
// pressed cell.
TEST_F(InputFixture, DraggingSelectsARangeUnlessEditing) {
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "not editing");
        if (editing) EnableEditing();
        Place(1, 1);
        QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(2, 2));
        // For a move event the button argument is NoButton and the held buttons go into the
        // buttons argument.
        QMouseEvent move(QEvent::MouseMove, Center(4, 3), grid.viewport()->mapToGlobal(Center(4, 3)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &move);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(4, 3));
        if (editing) {
            EXPECT_TRUE(grid.Selection() == (TGridRect{2, 2, 2, 2}));
        } else {
            EXPECT_TRUE(grid.Selection() == (TGridRect{2, 2, 4, 3}));
        }
        // Moving on without the button selects nothing more.
        QMouseEvent hover(QEvent::MouseMove, Center(5, 5), grid.viewport()->mapToGlobal(Center(5, 5)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &hover);
        // The move after release carries no buttons, so the range must keep the right edge it had
        // at release.
        EXPECT_EQ(grid.Selection().Right, editing ? 2 : 4);
    }
}

// The grid as a whole is sound: the current cell and the selection lie inside it.
void ExpectInside(const TDrawGrid& g) {
    // Only the upper bounds are checked for the current cell; the selection is checked on all four
    // sides.
    EXPECT_LT(g.Col(), g.ColCount());
    EXPECT_LT(g.Row(), g.RowCount());
    const TGridRect s = g.Selection();
    EXPECT_TRUE(s.Left >= 0 && s.Top >= 0 && s.Right < g.ColCount() && s.Bottom < g.RowCount())
        << s.Left << "," << s.Top << " - " << s.Right << "," << s.Bottom;
}

// How a move of the current cell starts.
enum class Start { Click, ShiftClick, KeyRight, CtrlEnd, ColWrite };

// KeyRight and CtrlEnd ignore col and row, their target follows from the current cell; ColWrite
// writes only the column and leaves the row as it is.
void StartMove(InputFixture& f, Start how, int col, int row) {
    switch (how) {
    case Start::Click: QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier, f.Center(col, row)); break;
    case Start::ShiftClick:
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.Center(col, row));
        break;
    case Start::KeyRight: f.Key(Qt::Key_Right); break;
    case Start::CtrlEnd: f.Key(Qt::Key_End, Qt::ControlModifier); break;
    case Start::ColWrite: f.grid.SetCol(col); break;
    }
}

// SelectCell's handler changes the shape under the move it was asked about.
struct ShapeCase {
    const char* name;
    int col, row;                 // current cell before
    Start how;
    int toCol, toRow;             // the planned target (clicked or written)
    void (*change)(TDrawGrid&);   // what the handler does, once
    int cols, rows;               // shape afterwards
    int endCol, endRow;           // current cell afterwards; the selection is that cell alone
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// Each helper uses the comma operator, so the column count changes before the row count.
void Shrink4x2(TDrawGrid& g) { g.SetColCount(4), g.SetRowCount(2); }
void Shrink4x4(TDrawGrid& g) { g.SetColCount(4), g.SetRowCount(4); }
void Shrink4Cols(TDrawGrid& g) { g.SetColCount(4); }
void Shrink6x6(TDrawGrid& g) { g.SetColCount(6), g.SetRowCount(6); }
void FourFixedCols(TDrawGrid& g) { g.SetFixedCols(4); }

class ShapeChangedInSelectCell : public InputFixture, public testing::WithParamInterface<ShapeCase> {};

// std::exchange returns the old false once and stores true, so the shape changes only in the first
// SelectCell; requests caused by the change itself, such as pulling the current cell back inside,
// leave it alone. Only the first request must be the planned target.
TEST_P(ShapeChangedInSelectCell, TheMoveLandsOnlyInsideTheNewShape) {
    const ShapeCase& c = GetParam();
    Place(c.col, c.row);
    bool changed = false;
    grid.during = [&](int, int) {
        if (!std::exchange(changed, true)) c.change(grid);
    };
    StartMove(*this, c.how, c.toCol, c.toRow);
    ASSERT_TRUE(changed) << "SelectCell was asked";
    EXPECT_EQ(grid.asked.front(), std::make_pair(c.toCol, c.toRow));
    EXPECT_EQ(grid.ColCount(), c.cols);
    EXPECT_EQ(grid.RowCount(), c.rows);
    EXPECT_EQ(grid.Col(), c.endCol);
    EXPECT_EQ(grid.Row(), c.endRow);
    EXPECT_TRUE(grid.Selection() == (TGridRect{c.endCol, c.endRow, c.endCol, c.endRow}));
    ExpectInside(grid);
    EXPECT_EQ(grid.clicks, 1) << "the click event fires whether the move lands or not";
    grid.during = nullptr;
    grid.Repaint();  // and it paints without complaint
}

// ClickTargetCutOff: a click on 4,2 from 1,1 asks for 4,2, the shrink to 4 by 2 leaves columns 0
// to 3 only, so the move is dropped and 1,1 stays. ClickTargetStillInside: 3,2 still lies in 6 by
// 6, so the move lands.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapeChangedInSelectCell,
    testing::Values(
        ShapeCase{"ClickTargetCutOff", 1, 1, Start::Click, 4, 2, Shrink4x2, 4, 2, 1, 1},
        // The shrink first brings the current cell back inside, then the target is dropped.
        ShapeCase{"ClickTargetAndCurrentCellCutOff", 5, 5, Start::Click, 5, 6, Shrink4x4, 4, 4, 3, 3},
        ShapeCase{"ClickTargetStillInside", 1, 1, Start::Click, 3, 2, Shrink6x6, 6, 6, 3, 2},
        ShapeCase{"ShiftClickTargetCutOff", 2, 2, Start::ShiftClick, 5, 3, Shrink4x4, 4, 4, 2, 2},
        ShapeCase{"KeyTargetCutOff", 3, 1, Start::KeyRight, 4, 1, Shrink4Cols, 4, 10, 3, 1},
        ShapeCase{"CtrlEndTargetCutOff", 2, 2, Start::CtrlEnd, 9, 9, Shrink6x6, 6, 6, 2, 2},
        ShapeCase{"ColWriteTargetCutOff", 1, 1, Start::ColWrite, 8, 1, Shrink4Cols, 4, 10, 1, 1},
        // Raising the fixed count resets the current cell; the clicked cell is fixed now.
        ShapeCase{"ClickTargetTurnedFixed", 1, 1, Start::Click, 3, 2, FourFixedCols, 10, 10, 4, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// A write of the current cell from inside SelectCell is refused, however the move started.
struct NestedWrite {
    const char* name;
    void (*write)(TDrawGrid&);
};
void PrintTo(const NestedWrite& w, std::ostream* os) { *os << w.name; }

class WriteInSelectCell : public InputFixture, public testing::WithParamInterface<NestedWrite> {};

// Each move kind starts at 2,2, and during tries to write 6,6 up to three times. writes being 1
// shows SelectCell was asked just once, so the nested write started no second move, and the move
// lands on its own target; a Shift click keeps the anchor 2,2.
TEST_P(WriteInSelectCell, IsRefusedAndTheMoveUnderWayDecides) {
    struct Move {
        const char* name;
        Start how;
        int toCol, toRow;
    };
    for (const Move& m : {Move{"click", Start::Click, 4, 3}, Move{"shift click", Start::ShiftClick, 4, 3},
                          Move{"key", Start::KeyRight, 3, 2}, Move{"Col write", Start::ColWrite, 5, 2}}) {
        SCOPED_TRACE(m.name);
        Place(2, 2);
        int writes = 0;
        // Bounded, so that a nested move shows as a failure rather than as a stack overflow.
        grid.during = [&](int, int) {
            if (++writes <= 3) GetParam().write(grid);
        };
        StartMove(*this, m.how, m.toCol, m.toRow);
        EXPECT_EQ(grid.asked, (std::vector<std::pair<int, int>>{{m.toCol, m.toRow}})) << "nothing asked in between";
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(grid.Col(), m.toCol);
        EXPECT_EQ(grid.Row(), m.toRow);
        const TGridRect expected = m.how == Start::ShiftClick ? TGridRect{2, 2, m.toCol, m.toRow}
                                                              : TGridRect{m.toCol, m.toRow, m.toCol, m.toRow};
        EXPECT_TRUE(grid.Selection() == expected);
        EXPECT_EQ(grid.clicks, 1) << "only the move's own click event";
        grid.during = nullptr;
    }
    // Once the move is over, the same write works again.
    GetParam().write(grid);
    // With during cleared, each write moves the current cell to 6,6; the Selection write does so
    // through SetSelection.
    EXPECT_EQ(grid.Col(), 6);
    EXPECT_EQ(grid.Row(), 6);
    ExpectInside(grid);
}

// The column and the row are written in either order, or both at once through the selection.
INSTANTIATE_TEST_SUITE_P(Table, WriteInSelectCell,
                         testing::Values(NestedWrite{"Col", [](TDrawGrid& g) { g.SetCol(6), g.SetRow(6); }},
                                         NestedWrite{"Row", [](TDrawGrid& g) { g.SetRow(6), g.SetCol(6); }},
                                         NestedWrite{"Selection", [](TDrawGrid& g) { g.SetSelection({6, 6, 6, 6}); }}),
                         [](const auto& p) { return std::string(p.param.name); });

// A shrink brings the current cell back inside through SelectCell; a write from there is refused
// too, and neither a further shrink from there nor an error leaves the cell outside or the grid refusing.
TEST_F(InputFixture, ShrinkInsideTheShrinksSelectCellStaysInside) {
    // SetColCount(8) leaves column 8 outside, so the grid asks for 7,8; inside that request
    // SetCol(2) is refused and SetColCount(5) asks again for 4,8, where the column-2 write is
    // refused once more. The throwing handler then shows that SetCol passes the error on, keeps
    // column 4, and that a later SetCol(2) still works.
    Place(8, 8);
    int writes = 0;
    grid.during = [&](int c, int r) {
        if (++writes <= 3) grid.SetCol(2);  // bounded: a nested move fails the test, not the stack
        if (c == 7 && r == 8) grid.SetColCount(5);  // the shrink's own SelectCell shrinks further
    };
    grid.SetColCount(8);
    EXPECT_EQ(grid.asked, (std::vector<std::pair<int, int>>{{7, 8}, {4, 8}}));
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.Col(), 4);
    EXPECT_EQ(grid.Row(), 8);
    ExpectInside(grid);
    grid.during = [](int, int) { throw std::runtime_error("host failure"); };
    EXPECT_THROW(grid.SetCol(2), std::runtime_error);
    EXPECT_EQ(grid.Col(), 4);
    grid.during = nullptr;
    grid.SetCol(2);
    EXPECT_EQ(grid.Col(), 2) << "an error inside SelectCell does not leave the grid refusing moves";
}

struct OpenCase {
    const char* name;
    // Codes 0 to 2 are keys sent straight to the grid; any other value is a left click on the
    // current cell.
    int trigger;           // 0 typed character, 1 F2, 2 Enter, 3 click on the current cell
    const char* textAfter; // what the editor holds right after opening
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class EditorOpens : public InputFixture, public testing::WithParamInterface<OpenCase> {
protected:
    // Keys go straight to the grid instead of through Key, since at this point no editor holds
    // focus.
    void Trigger(int trigger) {
        switch (trigger) {
        case 0: QTest::keyClick(&grid, Qt::Key_X, Qt::NoModifier); break;
        case 1: QTest::keyClick(&grid, Qt::Key_F2); break;
        case 2: QTest::keyClick(&grid, Qt::Key_Return); break;
        default: QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(grid.Col(), grid.Row()));
        }
    }
};

// First without goEditing, where no trigger opens anything; then with it, the editor covers cell
// 3,2 exactly and takes focus, holding the typed character or nothing.
TEST_P(EditorOpens, OverTheCurrentCellAndDropsItsText) {
    const OpenCase& c = GetParam();
    Place(3, 2);
    Trigger(c.trigger);
    EXPECT_FALSE(grid.EditorMode()) << "nothing without goEditing";

    EnableEditing();
    Place(3, 2);
    Trigger(c.trigger);
    ASSERT_TRUE(grid.EditorMode());
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry(), grid.CellRect(3, 2).ToQRect());
    EXPECT_EQ(editor->text(), QString::fromUtf8(c.textAfter));
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(grid.asked.empty()) << "opening moves nothing";

    QTest::keyClicks(editor, QStringLiteral("typed"));
    // The current cell is not drawn while the editor covers it.
    grid.Invalidate();
    grid.drawn.clear();
    grid.Repaint();
    // Six columns by eight rows make 48 visible cells; the covered current cell is skipped,
    // leaving 47 draw calls.
    EXPECT_EQ(grid.drawn.size(), 47u);
    EXPECT_EQ(std::count(grid.drawn.begin(), grid.drawn.end(), std::make_pair(3, 2)), 0);

    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(grid.hasFocus());
    grid.drawn.clear();
    grid.Repaint();
    // Escape invalidates only the current cell, so the next Repaint draws just 3,2.
    EXPECT_EQ(grid.drawn, (std::vector<std::pair<int, int>>{{3, 2}})) << "drawn again once the editor is gone";

    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(grid.EditorMode());
    EXPECT_EQ(Editor()->text(), QString()) << "what was typed before is gone";
}

INSTANTIATE_TEST_SUITE_P(Table, EditorOpens,
                         testing::Values(OpenCase{"TypedCharacter", 0, "x"}, OpenCase{"F2", 1, ""},
                                         OpenCase{"Enter", 2, ""}, OpenCase{"ClickOnCurrentCell", 3, ""}),
                         [](const auto& p) { return std::string(p.param.name); });

// Enter closes the editor and keeps row 2; Down closes it and moves to row 3, Up back to row 2;
// focus returns to the grid each time. A SetCol from code and a click on 2,4 close it as well.
TEST_F(InputFixture, EditorClosesOnEnterAndOnAMove) {
    EnableEditing();
    Place(3, 2);
    struct Case {
        const char* what;
        Qt::Key key;
        int toRow;
    };
    for (const Case& c : {Case{"Enter", Qt::Key_Return, 2}, Case{"Down", Qt::Key_Down, 3}, Case{"Up", Qt::Key_Up, 2}}) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(&grid, Qt::Key_F2);
        ASSERT_TRUE(grid.EditorMode());
        QTest::keyClicks(Editor(), QStringLiteral("abc"));
        QTest::keyClick(Editor(), c.key);
        EXPECT_FALSE(grid.EditorMode());
        EXPECT_EQ(grid.Row(), c.toRow);
        EXPECT_TRUE(grid.hasFocus());
    }
    QTest::keyClick(&grid, Qt::Key_F2);
    grid.SetCol(5);
    EXPECT_FALSE(grid.EditorMode()) << "a move from code closes it too";
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, Center(2, 4));
    EXPECT_FALSE(grid.EditorMode()) << "a click elsewhere closes it";
    EXPECT_EQ(grid.Col(), 2);
}

// Opening and closing the editor passes focus between the grid and its child editor without firing
// OnEnter or OnExit; only focus leaving for other and coming back to the grid fires them, once
// each.
TEST_F(InputFixture, EnterAndExitFireOnlyWhenFocusLeavesGridAndEditor) {
    EnableEditing();
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    int enters = 0, exits = 0;
    grid.OnEnter = [&](TObject*) { ++enters; };
    grid.OnExit = [&](TObject*) { ++exits; };
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_EQ(enters, 0);
    EXPECT_EQ(exits, 0);
    other.setParent(&grid);  // same window, so focus can move there
    other.show();
    other.setFocus();
    EXPECT_EQ(exits, 1);
    grid.setFocus();
    EXPECT_EQ(enters, 1);
}

// Angle delta -120 is one notch downwards. Nine data rows and seven places below the fixed row
// make 3 the last top row that keeps the view full, so the three-row step from 1 is cut to 3; the
// current cell stays and SelectCell is not asked.
TEST_F(InputFixture, WheelScrollsWithoutMovingTheCurrentCell) {
    Place(1, 1);
    QWheelEvent down(QPointF(50, 50), grid.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &down);
    EXPECT_EQ(grid.TopRow(), 3) << "three rows a notch, as far as the rows fill the view";
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_TRUE(grid.asked.empty());
}

}  // namespace
