// The grid base's options beyond the classic six, driven as a user would
// (QTest's mouse and keys on a shown grid), and the layout blob.
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/ui/DrawGrid.h>

#include <QApplication>
#include <QDataStream>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Each cell in a colour of the column and row it was made as, so that a
// moved column shows as its colour in its new place.
class OptionGrid : public TDrawGrid {
public:
    // Left empty, ShownText answers an empty QString for every cell; the double-click test clears
    // it to get a column with no text at all.
    std::function<QString(int, int)> texts;  // what ShownText answers

    // A fixed base plus one step per column and a smaller one per row, e.g. Colour(2, 4) =
    // 0x101010 + 2 * 0x1800 + 4 * 9 = 0x104034, so a probed pixel tells which logical cell was
    // painted there.
    static TColor Colour(int logicalCol, int logicalRow) {
        return static_cast<TColor>(0x101010 + logicalCol * 0x1800 + logicalRow * 0x0009);
    }
    QString ShownText(int ACol, int ARow) override { return texts ? texts(ACol, ARow) : QString(); }

protected:
    // ACol and ARow are visual places; mapping them through LogicalCol and LogicalRow before
    // picking the fill makes the colour travel with a moved column or row. The base's DrawCell
    // runs after the fill, so its own drawing lands on top of it.
    void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) override {
        if (paintCells) {
            Canvas().Brush().SetColor(Colour(LogicalCol(ACol), LogicalRow(ARow)));
            Canvas().FillRect(ARect);
        }
        TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
    }

public:
    bool paintCells = true;  // off: the base's own fills and selection colours show
};

// A 400 by 200 grid of 10 columns and 12 rows with no frame and no scroll bars, so points worked
// out from CellRect can be sent straight to the viewport. Below it sits a focusable widget for Tab
// to reach when the grid lets the focus go.
struct OptionsFixture : testing::Test {
    QWidget window;
    // SetUp parents it to window, whose destruction then deletes it; the reference itself owns
    // nothing.
    OptionGrid& grid = *new OptionGrid;      // owned by window
    QWidget& other = *new QWidget(&window);  // the next control in the focus chain

    void SetUp() override {
        grid.setParent(&window);
        grid.setFrameShape(QFrame::NoFrame);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setGeometry(0, 0, 400, 200);
        grid.SetColCount(10);
        grid.SetRowCount(12);
        other.setFocusPolicy(Qt::StrongFocus);
        other.setGeometry(0, 200, 10, 10);
        window.resize(400, 210);
        window.show();
        window.activateWindow();
        grid.setFocus();
        // Stops the test early if the window never becomes active, since the focus and key checks
        // depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Merges the given options into the current set, so options that a test added earlier stay on.
    void Add(std::initializer_list<TGridOption> more) { grid.SetOptions(grid.Options() + TGridOptions(more)); }
    QWidget* View() { return grid.viewport(); }
    // The pixel of a column's (row's) line: the last of its cell with the line.
    int ColLine(int c) { return grid.CellRect(c, 0).Right; }
    int RowLine(int r) { return grid.CellRect(0, r).Bottom; }
    // Presses at from, moves through the midpoint to to, then releases. The moves are built by
    // hand so that each carries LeftButton among the held buttons, and the grid sees a drag in
    // progress; midway runs after the last move and before the release, while the drag is still
    // live.
    void Drag(QPoint from, QPoint to, const std::function<void()>& midway = {}) {
        QTest::mousePress(View(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, (from + to) / 2, View()->mapToGlobal((from + to) / 2), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &move);
        QMouseEvent last(QEvent::MouseMove, to, View()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &last);
        if (midway) midway();
        QTest::mouseRelease(View(), Qt::LeftButton, {}, to);
    }
    // A move with no button held, so that only the position changes, as the cursor-shape checks
    // need.
    void Hover(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, View()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &move);
    }
    // Repaint first draws whatever is pending, so the pixel read reflects the latest sizes and
    // moves rather than an older picture.
    QRgb Pixel(int x, int y) {
        grid.Repaint();
        return grid.Surface().pixel(x, y);
    }
    // Surface pixels come back as QRgb, so expected TColors go through the same conversion before
    // they are compared.
    static QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }
};

// Columns by the line between two header cells, rows by the line between two fixed-column cells.
TEST_F(OptionsFixture, DraggingALineInTheFixedCellsSizesItsColumnOrRow) {
    struct Case {
        const char* name;
        TGridOption option;
        bool column;
    };
    // Both cases run on the same fixture grid, so the options and default sizes are set again
    // first; the lambdas below swap the axes so that one body drives both a column line and a row
    // line.
    for (const Case& c : {Case{"column", goColSizing, true}, Case{"row", goRowSizing, false}}) {
        SCOPED_TRACE(c.name);
        grid.SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect});
        grid.SetDefaultColWidth(64);
        grid.SetDefaultRowHeight(24);
        std::vector<std::tuple<int, int>> told;
        // Both handlers feed one list; only columnResized is spied on as a Qt signal, which is why
        // the row case expects a signal count of 0.
        grid.OnColumnResized = [&](TObject*, int i, int size) { told.emplace_back(i, size); };
        grid.OnRowResized = [&](TObject*, int i, int size) { told.emplace_back(i, size); };
        QSignalSpy signal(&grid, &TDrawGrid::columnResized);
        auto size = [&](int i) { return c.column ? grid.ColWidths(i) : grid.RowHeights(i); };
        // The pixel of column 2's right line or of row 3's bottom line; index names the column or
        // row whose size the drag changes.
        const int line = c.column ? ColLine(2) : RowLine(3);
        const int index = c.column ? 2 : 3;
        // along runs across the line being dragged and across stays at one place on it; for rows
        // the two swap, so at(line, 5) is five pixels into the fixed column on row 3's line.
        auto at = [&](int along, int across) { return c.column ? QPoint(along, across) : QPoint(across, along); };

        // Without the option the line is no handle.
        Drag(at(line, 5), at(line + 30, 5));
        // The options set above hold neither sizing option, so the size stays at the default.
        EXPECT_EQ(size(index), c.column ? 64 : 24);
        EXPECT_TRUE(told.empty());

        Add({c.option});
        // Five pixels in lies inside the header row (or the fixed column), the only place where
        // the line acts as a handle.
        Hover(at(line, 5));
        EXPECT_EQ(View()->cursor().shape(), c.column ? Qt::SplitHCursor : Qt::SplitVCursor);
        Hover(at(line, 100));  // the same line among the data cells
        EXPECT_EQ(View()->cursor().shape(), Qt::ArrowCursor);

        const int start = size(index);
        // A 30-pixel drag right or down; inside the callback the button is still held.
        Drag(at(line, 5), at(line + 30, 5), [&] {
            EXPECT_EQ(size(index), start + 30) << "the size follows the drag";
            // The picture follows too: the cell's own colour reaches where its line was.
            const QPoint inside = c.column ? QPoint(line + 10, grid.CellRect(4, 4).Top + 2)
                                           : QPoint(grid.CellRect(4, 4).Left + 2, line + 10);
            EXPECT_EQ(Pixel(inside.x(), inside.y()), Rgb(OptionGrid::Colour(c.column ? 2 : 4, c.column ? 4 : 3)));
            EXPECT_TRUE(told.empty()) << "told once the drag ends";
        });
        // The handler is told once, on release, with the final size.
        EXPECT_EQ(told, (std::vector<std::tuple<int, int>>{{index, start + 30}}));
        EXPECT_EQ(signal.count(), c.column ? 1 : 0);

        // Dragging the line back to 0 would give a negative size; it is held at the minimum
        // instead.
        Drag(at(line + 30, 5), at(0, 5));
        EXPECT_EQ(size(index), TDrawGrid::MinCellSize()) << "no narrower than the minimum";
        // An empty string from CheckInvariants is what every test here takes as a consistent grid.
        EXPECT_EQ(grid.CheckInvariants(), "");
    }
}

TEST_F(OptionsFixture, DoubleClickOnALineSizesTheColumnToItsWidestTextInView) {
    Add({goColSizing});
    // The header's text is the widest in view; row 11, out of view, has a wider one still.
    grid.texts = [](int c, int r) {
        if (c != 3) return QString("x");
        if (r == 0) return QString("A rather long header");
        return r == 11 ? QString(60, 'W') : QString("short");
    };
    QFont font = grid.Font().ToQFont();
    // The width the header text needs in the grid's own font, the bound the sized column is
    // checked against.
    const int header = QFontMetrics(font).horizontalAdvance("A rather long header");
    const int line = ColLine(3);
    // A double click on column 3's right line inside the header row.
    QTest::mouseDClick(View(), Qt::LeftButton, {}, QPoint(line, 5));
    // Wider than the header text by less than 16 pixels, which also shows that row 11's sixty W's,
    // out of view, were not measured.
    EXPECT_GT(grid.ColWidths(3), header);
    EXPECT_LT(grid.ColWidths(3), header + 16);
    // A column without any text keeps its width.
    grid.texts = {};
    QTest::mouseDClick(View(), Qt::LeftButton, {}, QPoint(ColLine(2), 5));
    EXPECT_EQ(grid.ColWidths(2), 64);
}

TEST_F(OptionsFixture, DraggingAHeaderCellMovesItsColumnOrRowWhereItIsDropped) {
    struct Case {
        const char* name;
        TGridOption option;
        bool column;
    };
    for (const Case& c : {Case{"column", goColMoving, true}, Case{"row", goRowMoving, false}}) {
        SCOPED_TRACE(c.name);
        // A separate grid for each pass, because a move leaves the order changed; it is deleted at
        // the end of the pass.
        OptionGrid& g = *new OptionGrid;
        g.setParent(&window);
        g.setFrameShape(QFrame::NoFrame);
        g.setGeometry(0, 0, 400, 200);
        g.SetColCount(10);
        g.SetRowCount(12);
        g.show();
        QWidget* view = g.viewport();
        std::vector<std::pair<int, int>> moved;
        g.OnColumnMoved = [&](TObject*, int from, int to) { moved.emplace_back(from, to); };
        g.OnRowMoved = [&](TObject*, int from, int to) { moved.emplace_back(from, to); };
        // As in the sizing test, along is the index being moved and across is fixed at 0, giving
        // header cells for columns and fixed-column cells for rows.
        auto cell = [&](int along, int across) { return c.column ? g.CellRect(along, across) : g.CellRect(across, along); };
        auto centre = [&](int along, int across) {
            const TRect r = cell(along, across);
            return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        };
        // The fixture's Drag, but on this grid's viewport instead of the fixture grid's.
        auto drag = [&](QPoint from, QPoint to, const std::function<void()>& midway = {}) {
            QTest::mousePress(view, Qt::LeftButton, {}, from);
            for (QPoint p : {(from + to) / 2, to}) {
                QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(view, &move);
            }
            if (midway) midway();
            QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        };
        // A distinct size and the current cell at index 2 let the checks below see both travel
        // with the move.
        if (c.column) g.SetColWidths(2, 90); else g.SetRowHeights(2, 30);
        g.SetCol(2);
        g.SetRow(2);

        // From the centre of header cell 2 to that of header cell 4.
        drag(centre(2, 0), centre(4, 0));
        EXPECT_TRUE(moved.empty()) << "without the option nothing moves";

        g.SetOptions(g.Options() + TGridOptions{c.option});
        drag(centre(2, 0), centre(4, 0), [&] {
            // While dragging, a mark on the far edge of the drop place, over the picture.
            const QImage shown = view->grab().toImage();
            const TRect target = cell(4, 0);
            // The far edge of cell 4: its right line for a column, its bottom line for a row, 40
            // pixels across.
            const QPoint mark = c.column ? QPoint(target.Right, 40) : QPoint(40, target.Bottom);
            EXPECT_EQ(shown.pixel(mark), Rgb(clHighlight));
            EXPECT_NE(g.Surface().pixel(mark), Rgb(clHighlight)) << "the grid's own picture is unmarked";
        });
        EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{2, 4}}));
        auto logical = [&](int i) { return c.column ? g.LogicalCol(i) : g.LogicalRow(i); };
        // Taking index 2 out and dropping it at 4 closes 3 and 4 up one place, so visual 1 to 5
        // read logical 1, 3, 4, 2, 5.
        EXPECT_EQ((std::vector<int>{logical(1), logical(2), logical(3), logical(4), logical(5)}),
                  (std::vector<int>{1, 3, 4, 2, 5}));
        // The inverse mapping: logical 2 now sits at visual 4.
        EXPECT_EQ(c.column ? g.VisualCol(2) : g.VisualRow(2), 4);
        EXPECT_EQ(c.column ? g.ColWidths(4) : g.RowHeights(4), c.column ? 90 : 30) << "its size went with it";
        EXPECT_EQ(c.column ? g.Col() : g.Row(), 4) << "so did the current cell";
        // The picture: the moved one's colours in its new place, the others closed up.
        g.Repaint();
        const TRect at4 = cell(4, 5), at2 = cell(2, 5);
        // Colour takes the column first, so for rows the logical row goes second; visual 4 shows
        // logical 2, visual 2 shows logical 3.
        const QRgb moved4 = Rgb(c.column ? OptionGrid::Colour(2, 5) : OptionGrid::Colour(5, 2));
        const QRgb moved2 = Rgb(c.column ? OptionGrid::Colour(3, 5) : OptionGrid::Colour(5, 3));
        EXPECT_EQ(g.Surface().pixel(at4.Left + 3, at4.Top + 3), moved4);
        EXPECT_EQ(g.Surface().pixel(at2.Left + 3, at2.Top + 3), moved2);

        moved.clear();
        // A drag that starts in the fixed corner cell (0, 0) moves nothing, as the single entry
        // checked below shows.
        drag(centre(0, 0), centre(4, 0));  // the fixed corner
        // Dropped on fixed index 0, the move lands at 1; the one at visual 4 is logical 2, so
        // logical(1) becomes 2.
        drag(centre(4, 0), centre(0, 0));  // onto the fixed cells: the first scrolled place
        EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{4, 1}}));
        EXPECT_EQ(logical(1), 2);
        EXPECT_EQ(logical(0), 0) << "fixed cells never move";
        // A fixed index cannot be moved by a call either, not only by a drag.
        EXPECT_THROW(c.column ? g.MoveColumn(0, 3) : g.MoveRow(0, 3), EInvalidGridOperation);
        EXPECT_EQ(g.CheckInvariants(), "");
        delete &g;
    }
}

TEST_F(OptionsFixture, TabsMoveTheCurrentCellRowAfterRowInsteadOfTheFocus) {
    struct Case {
        const char* name;
        int col, row;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int toCol, toRow;
    };
    // The data cells span columns 1 to 9 and rows 1 to 11, so Tab wraps from column 9 to column 1
    // of the next row and from (9, 11) to (1, 1); Backtab wraps the other way.
    const std::vector<Case> cases = {
        {"to the right", 1, 1, Qt::Key_Tab, Qt::NoModifier, 2, 1},
        {"past the last column to the next row", 9, 1, Qt::Key_Tab, Qt::NoModifier, 1, 2},
        {"past the last cell to the first", 9, 11, Qt::Key_Tab, Qt::NoModifier, 1, 1},
        {"back", 3, 4, Qt::Key_Backtab, Qt::ShiftModifier, 2, 4},
        {"back before the first column to the row above", 1, 4, Qt::Key_Backtab, Qt::ShiftModifier, 9, 3},
        {"back before the first cell to the last", 1, 1, Qt::Key_Backtab, Qt::ShiftModifier, 9, 11},
    };
    // Without the option Tab leaves the grid.
    QTest::keyClick(&grid, Qt::Key_Tab);
    // Without goTabs the key goes along Qt's focus chain, whose only other focusable widget is
    // other.
    EXPECT_EQ(QApplication::focusWidget(), &other);
    Add({goTabs});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first Tab took the focus away, so each case starts with the grid focused again.
        grid.setFocus();
        grid.SetCol(c.col);
        grid.SetRow(c.row);
        QTest::keyClick(&grid, c.key, c.mods);
        EXPECT_EQ(QApplication::focusWidget(), &grid);
        EXPECT_EQ(grid.Col(), c.toCol);
        EXPECT_EQ(grid.Row(), c.toRow);
    }
    // From the open editor too: it closes and the next cell is current.
    Add({goEditing});
    grid.setFocus();
    grid.SetCol(2);
    grid.SetRow(2);
    // With goEditing on, F2 opens the cell editor, found below as a QLineEdit child of the
    // viewport.
    QTest::keyClick(&grid, Qt::Key_F2);
    QLineEdit* editor = View()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor && editor->isVisible());
    // Tab goes to the editor, not the grid: the editor closes, the current cell steps from column
    // 2 to 3, and the focus is back on the grid.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(QApplication::focusWidget(), &grid);
}

TEST_F(OptionsFixture, RowSelectSelectsAndDrawsTheWholeRow) {
    grid.paintCells = false;  // the base's own fills
    Add({goRowSelect, goEditing});
    // A click five pixels into cell (3, 2) selects the whole of row 2.
    QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(grid.CellRect(3, 2).Left + 5, grid.CellRect(3, 2).Top + 5));
    // From column 1 to 9 on row 2: every non-fixed column.
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 9, 2}));
    grid.Repaint();
    const QImage& s = grid.Surface();
    // Columns 1 to 5 are all in view of the 400-pixel grid.
    for (int c = 1; c < 6; ++c) {
        const TRect r = grid.CellRect(c, 2);
        EXPECT_EQ(s.pixel(r.Left + 4, r.Top + 4), Rgb(clHighlight)) << "column " << c << ", the current one too";
    }
    const TRect below = grid.CellRect(3, 3);
    // The row below keeps the base's window colour.
    EXPECT_EQ(s.pixel(below.Left + 4, below.Top + 4), Rgb(clWindow));
    // One ring around the row: its dots count on from the row's left across
    // the cells' borders, with no side edges between the cells.
    const TRect c3 = grid.CellRect(3, 2), c4 = grid.CellRect(4, 2);
    // The ring's dots are counted from where the row starts, column 1's left edge, not from each
    // cell; so a top-edge pixel differs from the highlight exactly when (x - ringLeft) is even.
    const int ringLeft = grid.CellRect(1, 2).Left;
    const QRgb plain = Rgb(clHighlight);
    for (int x : {c3.Left, c3.Right - 1, c4.Left, c4.Left + 1})
        EXPECT_EQ(s.pixel(x, c3.Top) != plain, ((x - ringLeft) & 1) == 0) << "top edge at " << x;
    // Inside the ring, the pixels at the border of cells 3 and 4 stay plain highlight.
    EXPECT_EQ(s.pixel(c3.Right - 1, c3.Top + 5), plain) << "no side edge at a cell border";
    EXPECT_EQ(s.pixel(c4.Left, c4.Top + 5), plain);
    // The editor does not open; Left and Right scroll; End goes to the last row.
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_FALSE(grid.EditorMode());
    // With whole rows selected, Right has no cell to move to and scrolls instead: LeftCol goes
    // from 1 to 2 while the row stays.
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.LeftCol(), 2);
    EXPECT_EQ(grid.Row(), 2);
    // Scrolled by moving pixels, the ring is as a full repaint draws it.
    grid.Repaint();
    const QImage scrolled = grid.Surface().copy();
    grid.Invalidate();
    grid.Repaint();
    EXPECT_TRUE(scrolled == grid.Surface());
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.Row(), 11);
    EXPECT_EQ(grid.CheckInvariants(), "");
}

TEST_F(OptionsFixture, AlwaysShowEditorKeepsTheEditorOpenOverTheCurrentCell) {
    Add({goEditing});
    grid.setFocus();
    QLineEdit* editor = nullptr;
    // Without goAlwaysShowEditor, F2 opens the editor and Escape closes it.
    QTest::keyClick(&grid, Qt::Key_F2);
    editor = View()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(grid.EditorMode()) << "without the option Escape closes it";

    Add({goAlwaysShowEditor});
    // Moving the focus away and back gives the grid a focus-in, when the always-shown editor
    // opens.
    other.setFocus();
    grid.setFocus();
    EXPECT_TRUE(grid.EditorMode()) << "open as the grid gets the focus";
    // The editor found earlier is typed into again, so the same QLineEdit serves again.
    QTest::keyClicks(editor, "12");
    // With the option, Escape only drops the typed text; the editor stays.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(editor->text(), "") << "Escape drops what was typed";
    // Down moves the current cell from row 1 to row 2, and the editor goes with it.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(editor->geometry(), grid.CellRect(1, 2).ToQRect()) << "over the new current cell";
    EXPECT_EQ(grid.CheckInvariants(), "");
}

TEST_F(OptionsFixture, ThumbTrackingMovesTheCellsWhileTheThumbIsDragged) {
    // On for this test only; processEvents lets the bar be laid out before it is driven.
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    // First without goThumbTracking, then with it; SetTopRow(1) puts each pass back at the start.
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(tracking ? "tracking" : "not tracking");
        if (tracking) Add({goThumbTracking});
        grid.SetTopRow(1);
        // Holding the slider down makes setSliderPosition act as a thumb drag that has not yet
        // been let go.
        bar->setSliderDown(true);
        bar->setSliderPosition(3);
        // Slider position 3 maps to TopRow 4, one past the single fixed row; without tracking the
        // top row waits at 1.
        EXPECT_EQ(grid.TopRow(), tracking ? 4 : 1);
        bar->setSliderDown(false);
        // Releasing applies the position in both passes.
        EXPECT_EQ(grid.TopRow(), 4) << "where the thumb was let go";
    }
}

// ---- the layout blob ----

TEST_F(OptionsFixture, ALayoutRestoresWidthsHeightsAndOrderOntoAnotherGrid) {
    grid.SetColWidths(3, 100);
    grid.SetRowHeights(5, 40);
    // The width of 100 goes with column 3 to visual 6.
    grid.MoveColumn(3, 6);
    grid.MoveRow(2, 7);
    const QByteArray blob = grid.saveState();
    // saveState and SaveLayout give the same bytes.
    EXPECT_EQ(blob, grid.SaveLayout());

    // A grid with the same counts takes every width, height and order.
    OptionGrid fresh;
    fresh.SetColCount(10);
    fresh.SetRowCount(12);
    ASSERT_TRUE(fresh.RestoreLayout(blob));
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(fresh.LogicalCol(c), grid.LogicalCol(c)) << "column " << c;
        EXPECT_EQ(fresh.ColWidths(c), grid.ColWidths(c)) << "column " << c;
    }
    for (int r = 0; r < 12; ++r) {
        EXPECT_EQ(fresh.LogicalRow(r), grid.LogicalRow(r)) << "row " << r;
        EXPECT_EQ(fresh.RowHeights(r), grid.RowHeights(r)) << "row " << r;
    }
    EXPECT_EQ(fresh.CheckInvariants(), "");

    // A grid of fewer columns takes the widths of the ones it has; an order of another count is not this grid's.
    OptionGrid narrow;
    // Five columns against a blob of ten: widths are taken for the columns it has, but the order
    // of another count is skipped, so LogicalCol(3) stays 3.
    narrow.SetColCount(5);
    ASSERT_TRUE(narrow.RestoreLayout(blob));
    EXPECT_EQ(narrow.ColWidths(4), 64);
    EXPECT_EQ(narrow.LogicalCol(3), 3);
    // At ten columns the order applies too, and the 100-pixel column is found at visual 6.
    narrow.SetColCount(10);
    ASSERT_TRUE(narrow.RestoreLayout(blob));
    EXPECT_EQ(narrow.ColWidths(6), 100) << "column 3, shown at 6";
}

TEST_F(OptionsFixture, ABlobThatIsNoLayoutChangesNothing) {
    // The source differs from the target in width and order, so any partial restore would show in
    // the checks below.
    grid.SetColWidths(2, 77);
    grid.MoveColumn(2, 5);
    OptionGrid target;
    target.SetColCount(10);
    target.SetRowCount(12);
    // The target's own width for column 1, which a refused blob must leave alone.
    target.SetColWidths(1, 33);
    const QByteArray good = grid.SaveLayout();
    // "version 0" writes zeros into the two bytes after the four-byte tag; "a list longer than the
    // blob" keeps the first ten bytes and adds a list named colWidths whose count is far beyond
    // the bytes that follow.
    std::vector<std::pair<QString, QByteArray>> bad = {
        {"empty", QByteArray()},
        {"foreign", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"text", QByteArray("colWidths=64,64,64")},
        {"version 0", good.left(4) + QByteArray(2, '\0') + good.mid(6)},
        {"a list longer than the blob", good.left(10) + QByteArray("\0\0\0\x09" "colWidths\x7f\xff\xff\xff", 17)},
    };
    // Every third prefix of the good blob, from one byte up, each missing its tail.
    for (int cut = 1; cut < good.size(); cut += 3) bad.push_back({QString("cut at %1").arg(cut), good.left(cut)});
    for (const auto& [name, blob] : bad) {
        SCOPED_TRACE(name.toStdString());
        // Each blob is refused and leaves widths, order and invariants as they were.
        EXPECT_FALSE(target.RestoreLayout(blob));
        EXPECT_EQ(target.ColWidths(1), 33);
        EXPECT_EQ(target.ColWidths(5), 64);
        EXPECT_EQ(target.LogicalCol(5), 5);
        EXPECT_EQ(target.CheckInvariants(), "");
    }
}

// A later version may carry lists this one does not know: the known ones are still taken.
TEST_F(OptionsFixture, ALayoutOfALaterVersionRestoresWhatThisOneKnows) {
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    // The tag, version 7 and a count of 2 lists, then each list as a name, a count and that many
    // qint32 values.
    out.writeRawData("QXGL", 4);
    out << quint16(7) << quint32(2);
    // An unknown list whose three values are skipped by its count.
    out << QByteArray("sparkles") << quint32(3) << qint32(1) << qint32(2) << qint32(3);
    out << QByteArray("colWidths") << quint32(3) << qint32(10) << qint32(20) << qint32(30);
    // The known list is applied: its three widths set columns 0 to 2, and column 3 keeps the
    // default 64.
    ASSERT_TRUE(grid.RestoreLayout(blob));
    EXPECT_EQ(grid.ColWidths(0), 10);
    EXPECT_EQ(grid.ColWidths(2), 30);
    EXPECT_EQ(grid.ColWidths(3), 64);
}

}  // namespace
