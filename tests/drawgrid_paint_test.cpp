// What the paint cycle and the canvas put on the grid's surface, pixel by pixel.
#include <Quadrix/ui/Application.h>
#include <Quadrix/ui/Dialogs.h>
#include <Quadrix/ui/DrawGrid.h>
#include <Quadrix/core/Exceptions.h>

#include <QApplication>
#include <QFontDatabase>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One DrawCell call as seen on entry; brush and fontColor are read before the override fills, so
// they show what the base set up for that cell's state.
struct Call {
    int col, row;
    TRect rect;
    TGridDrawState state;
    TColor brush, fontColor;  // how the base prepared the canvas
};

// Records every DrawCell; optionally fills each cell with a colour made from its indices.
class RecordingGrid : public TDrawGrid {
public:
    // Cleared by FullRepaint and by tests before a cycle, so it holds the cells of one cycle.
    std::vector<Call> calls;  // in paint order
    bool codeCells = false;   // fill each cell with CellCode(col, row)

    // A fixed base plus steps per column and row, e.g. CellCode(2, 3) = 0x100000 + 0x200 + 0x0C +
    // 0x30 = 0x10023C, which probed pixels are compared with.
    static TColor CellCode(int c, int r) { return static_cast<TColor>(0x100000 + c * 0x0100 + r * 0x0004 + 0x30); }

protected:
    // Records first, then fills with the cell code if asked, and lets the base draw on top.
    void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) override {
        calls.push_back({ACol, ARow, ARect, AState, Canvas().Brush().Color(), Canvas().Font().Color()});
        if (codeCells) {
            Canvas().Brush().SetColor(CellCode(ACol, ARow));
            Canvas().FillRect(ARect);
        }
        TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
    }
};

// The grid sits in a window next to another control that holds the focus unless a test moves it.
struct PaintFixture : testing::Test {
    QWidget window;
    RecordingGrid& grid = *new RecordingGrid;  // owned by window
    QWidget& other = *new QWidget(&window);     // takes the focus away from the grid

    // Builds the window at the given size with the focus on other, so each test starts with the
    // grid inactive; the surface must match the grid's size before any probe.
    void Show(int w, int h) {
        grid.setParent(&window);
        grid.setFrameShape(QFrame::NoFrame);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setGeometry(0, 0, w, h);
        other.setFocusPolicy(Qt::StrongFocus);
        other.setGeometry(0, h, 10, 10);
        window.resize(w, h + 10);
        // The focus is placed before showing, so the grid is not the active control when its first
        // paint runs.
        other.setFocus();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        ASSERT_EQ(grid.Surface().size(), QSize(w, h));
        ASSERT_FALSE(grid.IsActiveControl());
    }
    // Activates the window and focuses the grid; the focused-state checks depend on
    // IsActiveControl holding afterwards.
    void Focus() {
        window.activateWindow();
        grid.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(grid.IsActiveControl());
    }
    void Unfocus() {
        other.setFocus();
        ASSERT_FALSE(grid.IsActiveControl());
    }
    // Invalidate marks every cell, the record is cleared, and Repaint draws them, so calls then
    // holds exactly one full cycle.
    void FullRepaint() {
        grid.Invalidate();
        grid.calls.clear();
        grid.Repaint();
    }
    QRgb At(int x, int y) const { return grid.Surface().pixel(x, y); }
    static QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }
    // The first recorded call for the cell, or nullptr if it was not drawn.
    const Call* Find(int c, int r) const {
        for (const Call& call : grid.calls)
            if (call.col == c && call.row == r) return &call;
        return nullptr;
    }
};

constexpr TColor kData = 0x203040;   // distinct from every palette colour
// The fixed cells' background, distinct from kData so a probe tells the two areas apart.
constexpr TColor kFixed = 0x405060;

TEST_F(PaintFixture, FillsLinesAndEdgesWhereTheCellsAre) {
    // With default sizes each column is 64 pixels plus a one-pixel line, 65 in all, and each row
    // 24 plus one, 25; the probe coordinates follow from that.
    Show(400, 200);
    grid.SetColor(kData);
    grid.SetFixedColor(kFixed);
    grid.SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine});
    grid.SetCol(2);  // keep the selection colours off the cells probed below
    grid.SetRow(3);
    FullRepaint();
    struct Probe {
        const char* what;
        int x, y;
        TColor expected;
    };
    // Data cell (1, 1) is 65..128 x 25..48; fixed cell (0, 1) is 0..63 x 25..48.
    const std::vector<Probe> probes = {
        {"data cell inside", 90, 36, kData},
        {"data cell first pixel", 65, 25, kData},
        {"data cell last pixel", 128, 48, kData},
        {"vertical line after a data cell", 129, 36, cl3DLight},
        {"horizontal line under a data cell", 90, 49, cl3DLight},
        {"fixed cell inside", 30, 36, kFixed},
        {"fixed cell light top edge", 30, 25, clBtnHighlight},
        {"fixed cell light left edge", 0, 36, clBtnHighlight},
        {"fixed cell dark bottom edge", 30, 48, clBtnShadow},
        {"fixed cell dark right edge", 63, 36, clBtnShadow},
        {"line after a fixed column", 64, 36, cl3DDkShadow},
        {"line under the header row", 90, 24, cl3DDkShadow},
        {"past the last column", 350, 36, kData},
        {"past the last row", 90, 150, kData},
    };
    // If the two edge colours were equal, the light and dark edge probes could not tell the edges
    // apart.
    ASSERT_NE(Rgb(clBtnHighlight), Rgb(clBtnShadow));
    for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), Rgb(p.expected)) << p.what;
}

// Each case turns one line option on alone, the last none; where a line is off its pixel shows the
// cell's background instead.
TEST_F(PaintFixture, LineOptionsSwitchEachKindOfLine) {
    Show(400, 200);
    grid.SetColor(kData);
    grid.SetFixedColor(kFixed);
    struct Case {
        TGridOptions options;
        TColor dataVert, dataHorz, fixedVert, fixedHorz;
    };
    const std::vector<Case> cases = {
        {{goVertLine}, cl3DLight, kData, kFixed, kFixed},
        {{goHorzLine}, kData, cl3DLight, kFixed, kFixed},
        {{goFixedVertLine}, kData, kData, cl3DDkShadow, kFixed},
        {{goFixedHorzLine}, kData, kData, kFixed, cl3DDkShadow},
        {{}, kData, kData, kFixed, kFixed},
    };
    for (const Case& c : cases) {
        grid.SetOptions(c.options);
        FullRepaint();
        // Column 1 ends at 128, so 129 is its line; row 2 covers 50 to 73, so 74 is its line.
        EXPECT_EQ(At(129, 60), Rgb(c.dataVert));   // after data cell (1, 2)
        EXPECT_EQ(At(90, 74), Rgb(c.dataHorz));    // under data cell (1, 2)
        EXPECT_EQ(At(64, 60), Rgb(c.fixedVert));   // after fixed cell (0, 2)
        EXPECT_EQ(At(30, 24), Rgb(c.fixedHorz));   // under fixed cell (0, 0)
    }
}

// Two fixed columns and rows in a 4 by 4 grid make four 2 by 2 blocks.
TEST_F(PaintFixture, CellsComeInBlockOrderWithTheirStates) {
    Show(400, 200);
    grid.SetFixedCols(2);
    grid.SetFixedRows(2);
    grid.SetColCount(4);
    grid.SetRowCount(4);
    FullRepaint();
    std::vector<std::pair<int, int>> order;
    for (const Call& c : grid.calls) order.emplace_back(c.col, c.row);
    // Blocks come fixed corner, header rows, fixed columns, data; inside each block, row by row.
    const std::vector<std::pair<int, int>> expected = {
        {0, 0}, {1, 0}, {0, 1}, {1, 1},  // fixed corner
        {2, 0}, {3, 0}, {2, 1}, {3, 1},  // header rows
        {0, 2}, {1, 2}, {0, 3}, {1, 3},  // fixed columns
        {2, 2}, {3, 2}, {2, 3}, {3, 3},  // data area
    };
    EXPECT_EQ(order, expected);
    for (const Call& c : grid.calls) {
        // gdSelected falls only on the current cell, which starts at the first non-fixed cell, (2,
        // 2).
        EXPECT_EQ(c.state.Contains(gdFixed), c.col < 2 || c.row < 2);
        EXPECT_EQ(c.state.Contains(gdSelected), c.col == 2 && c.row == 2);
        EXPECT_FALSE(c.state.Contains(gdFocused)) << "not the active control";
        EXPECT_TRUE(c.rect == grid.CellRect(c.col, c.row));
    }
    // Once focused, the current cell carries exactly both states.
    Focus();
    FullRepaint();
    const Call* current = Find(2, 2);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->state == (TGridDrawState{gdSelected, gdFocused}));
}

TEST_F(PaintFixture, ZeroWidthCellsAreNotDrawn) {
    Show(400, 200);
    // Column 2 and row 3 made zero-sized in the default 5 by 5 grid; 4 by 4 = 16 cells remain
    // drawn.
    grid.SetColWidths(2, 0);
    grid.SetRowHeights(3, 0);
    FullRepaint();
    EXPECT_EQ(grid.calls.size(), 16u);
    EXPECT_EQ(Find(2, 1), nullptr);
    EXPECT_EQ(Find(1, 3), nullptr);
    // Column 3 starts at 131: 65 for column 0, 65 for column 1, then zero-wide column 2 still
    // takes its one-pixel line at 130; Right 195 is column 3's line.
    EXPECT_TRUE(grid.CellRect(3, 1) == Rect(131, 25, 195, 49)) << "the hidden column keeps its line";
}

TEST_F(PaintFixture, SelectionColoursForSelectedCellsOtherThanTheFocusedOne) {
    Show(400, 200);
    grid.SetColor(kData);
    // Selection from (1, 1) to (2, 2); the current cell is its corner, (2, 2).
    grid.SetSelection({1, 1, 2, 2});  // current cell (2, 2)
    Focus();
    FullRepaint();
    struct Case {
        int col, row;
        bool highlighted;
    };
    // Three selected cells besides the current one are highlighted; the focused current cell (2,
    // 2) and two cells outside the selection are not.
    for (const Case& c : {Case{1, 1, true}, Case{2, 1, true}, Case{1, 2, true}, Case{2, 2, false}, Case{3, 3, false},
                          Case{3, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        const Call* call = Find(c.col, c.row);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->brush, c.highlighted ? clHighlight : kData);
        EXPECT_EQ(call->fontColor, c.highlighted ? clHighlightText : grid.Font().Color());
        const TRect r = grid.CellRect(c.col, c.row);
        EXPECT_EQ(At(r.Left + 10, r.Top + 10), Rgb(c.highlighted ? clHighlight : kData));
    }
    // Without the focus the current cell is one more selected cell.
    Unfocus();
    FullRepaint();
    const Call* current = Find(2, 2);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->brush, clHighlight);
}

TEST_F(PaintFixture, FocusRectangleInvertsEveryOtherPixelOfTheOuterRing) {
    Show(400, 200);
    grid.SetColor(kData);
    Focus();
    FullRepaint();
    const TRect r = grid.CellRect(1, 1);  // 65..128 x 25..48; (65 + 25) is even: inverted
    // Inverting flips all 24 colour bits, so an inverted pixel is kData XOR 0xFFFFFF.
    const QRgb plain = Rgb(kData), inverted = plain ^ 0x00FFFFFFu;
    struct Probe {
        int x, y;
        bool inverted;
    };
    // Ring pixels where (x + y) is even are inverted: (128, 25) sums odd and stays plain, (128,
    // 26) is even and inverted; (66, 26) lies inside the ring and is never touched.
    const std::vector<Probe> probes = {
        {r.Left, r.Top, true},          {r.Left + 1, r.Top, false},       {r.Left + 2, r.Top, true},
        {r.Right - 1, r.Top, false},    {r.Right - 1, r.Top + 1, true},   {r.Left, r.Bottom - 1, false},
        {r.Left + 1, r.Bottom - 1, true}, {r.Left + 1, r.Top + 1, false}, {r.Left + 20, r.Top + 10, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(At(p.x, p.y), p.inverted ? inverted : plain);
    }
    // The inverted ring is painted over by hand first, so a ring left from the earlier paint
    // cannot pass for a new one.
    grid.SetDefaultDrawing(false);
    grid.Canvas().Brush().SetColor(kData);
    grid.Canvas().FillRect(r);
    FullRepaint();
    EXPECT_EQ(At(r.Left, r.Top), plain) << "no focus rectangle without default drawing";
}

// TCanvas on a bare 40 by 30 image; the callback collects each rectangle it reports as changed.
TEST(Canvas, OperationsTouchOnlyTheirPixels) {
    QImage image(40, 30, QImage::Format_RGB32);
    const QRgb background = qRgb(1, 2, 3);
    std::vector<QRect> changes;
    TCanvas canvas;
    canvas.SetSurface(&image, [&](const QRect& r) { changes.push_back(r); });
    canvas.Brush().SetColor(clRed);
    // The bounding box of every pixel that no longer shows the background.
    auto painted = [&] {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
        return box;
    };
    struct Case {
        const char* what;
        std::function<void()> draw;
        QRect box;    // bounding box of what changed
        int count;    // changed pixels
    };
    // FillRect over 2..9 by 3..7 is 8 * 5 = 40; FrameRect's ring of that box is 2 * 8 + 2 * 5 - 4
    // = 22; LineTo from x 5 to 15 sets 5..14, 10 pixels; Left equal to Right draws nothing;
    // clipped to 6 by 6 leaves 2..5 by 3..5 = 12; 35..39 by 25..29 = 25 inside the image.
    const std::vector<Case> cases = {
        {"FillRect leaves Right and Bottom out", [&] { canvas.FillRect(Rect(2, 3, 10, 8)); }, QRect(2, 3, 8, 5), 40},
        {"FrameRect is one pixel inside", [&] { canvas.FrameRect(Rect(2, 3, 10, 8)); }, QRect(2, 3, 8, 5), 22},
        {"LineTo leaves the end point out", [&] { canvas.MoveTo(5, 5); canvas.LineTo(15, 5); }, QRect(5, 5, 10, 1), 10},
        {"empty rectangles draw nothing", [&] { canvas.FillRect(Rect(5, 5, 5, 9)); }, QRect(), 0},
        {"drawing is limited to the clip", [&] {
             canvas.SetClipRect(Rect(0, 0, 6, 6));
             canvas.FillRect(Rect(2, 3, 10, 8));
             canvas.SetClipRect({});
         }, QRect(2, 3, 4, 3), 12},
        {"drawing past the surface is cut", [&] { canvas.FillRect(Rect(35, 25, 60, 60)); }, QRect(35, 25, 5, 5), 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a plain image and an empty change list; the pen is set again
        // because the line case draws with it.
        image.fill(background);
        changes.clear();
        canvas.Pen().SetColor(clRed);
        c.draw();
        EXPECT_EQ(painted(), c.box);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == qRgb(255, 0, 0);
        EXPECT_EQ(count, c.count);
        QRegion reported;
        for (const QRect& r : changes) reported += r;
        // The reported rectangles may be larger than what changed but must cover all of it.
        EXPECT_TRUE(reported.contains(c.box) || c.box.isEmpty()) << "the owner hears of every changed pixel";
    }
}

TEST(Canvas, TextRectFillsWritesAndClips) {
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) << "make deps installs fonts-dejavu-core";
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    TCanvas canvas;
    canvas.SetSurface(&image, nullptr);
    canvas.Brush().SetColor(clWhite);
    canvas.Font().SetColor(clBlack);
    canvas.Font().SetHeight(-16);
    // A 60 by 30 rectangle starting at x 20, while the text starts ten pixels left of it at x 10.
    const TRect r = Rect(20, 5, 80, 35);
    const QString text = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
    // Wider than the whole 200-pixel image, so clipping on both sides is certain.
    ASSERT_GT(canvas.TextWidth(text), 200) << "wide enough to run out of the cell";
    EXPECT_GE(canvas.TextHeight(text), 16);
    // Starting left of the rectangle: the text is cut on both sides.
    canvas.TextRect(r, 10, 10, text);
    QRect ink;
    int outside = 0;
    // Pixels outside R must stay black; inside it, anything not white counts as ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const bool inside = r.ToQRect().contains(x, y);
            if (!inside) outside += p != qRgb(0, 0, 0);
            else if (p != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
        }
    EXPECT_EQ(outside, 0) << "nothing drawn outside R";
    EXPECT_EQ(image.pixel(r.Left, r.Top), qRgb(255, 255, 255)) << "R filled with the brush";
    EXPECT_EQ(image.pixel(r.Right - 1, r.Bottom - 1), qRgb(255, 255, 255));
    ASSERT_FALSE(ink.isEmpty()) << "text written";
    // Within a pixel or two of each edge, leaving room for glyph bearings.
    EXPECT_LE(ink.left(), r.Left + 1) << "text runs into the left edge";
    EXPECT_GE(ink.right(), r.Right - 2) << "and into the right edge";
    EXPECT_GE(ink.top(), 10) << "written from Y down";
    EXPECT_LT(ink.bottom(), 10 + canvas.TextHeight(text));
}

TEST_F(PaintFixture, DirectDrawShowsWithoutAPaintCycle) {
    Show(400, 200);
    // Lets the paint from showing finish, so the record after the clear can only come from the
    // direct draw.
    QApplication::processEvents();
    grid.calls.clear();
    const TRect r = grid.CellRect(2, 2);
    grid.Canvas().Brush().SetColor(clGreen);
    grid.Canvas().FillRect(r);
    EXPECT_EQ(At(r.Left + 5, r.Top + 5), Rgb(clGreen)) << "on the surface at once";
    QApplication::processEvents();
    // Grabbing the viewport after processing events shows that the direct draw reached the screen.
    const QImage shown = grid.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixel(r.Left + 5, r.Top + 5), Rgb(clGreen)) << "and on the screen";
    EXPECT_TRUE(grid.calls.empty()) << "no cell was drawn again";
    EXPECT_EQ(At(r.Left + 5, r.Top + 5), Rgb(clGreen));
}

TEST_F(PaintFixture, OnlyInvalidatedCellsAreDrawnAgain) {
    Show(400, 200);
    FullRepaint();
    // The default grid at 400 by 200 has 5 by 5 = 25 cells.
    EXPECT_EQ(grid.calls.size(), 25u);
    grid.calls.clear();
    // Only that cell is pending, so only it is drawn.
    grid.InvalidateCell(3, 2);
    grid.Repaint();
    ASSERT_EQ(grid.calls.size(), 1u);
    EXPECT_EQ(grid.calls[0].col, 3);
    EXPECT_EQ(grid.calls[0].row, 2);
    grid.calls.clear();
    grid.Repaint();
    EXPECT_TRUE(grid.calls.empty()) << "nothing pending, nothing drawn";
    // Moving the current cell from column 1 to 3 on row 1 invalidates both cells, so both are
    // redrawn.
    grid.SetCol(3);  // old and new current cells
    grid.Repaint();
    std::vector<std::pair<int, int>> drawn;
    for (const Call& c : grid.calls) drawn.emplace_back(c.col, c.row);
    EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}}));
}

// After any scroll, the surface must be exactly what a full repaint at that position gives,
// although only the uncovered strip was drawn again.
TEST_F(PaintFixture, ScrolledSurfaceMatchesAFullRepaint) {
    Show(403, 213);  // cells cut at both edges
    // Each cell gets its code, so a wrongly moved pixel shows as a wrong colour.
    grid.codeCells = true;
    grid.SetColCount(30);
    grid.SetRowCount(40);
    grid.SetFixedCols(2);
    // Column 5 and row 7 differ in size from the rest, so scrolls cross cells of uneven size.
    grid.SetColWidths(5, 90);
    grid.SetRowHeights(7, 40);
    FullRepaint();
    struct Step {
        int left, top;
    };
    // One column, one row, both, a jump, back one, far ahead, back one row and column, then home.
    for (const Step& s : {Step{3, 2}, Step{4, 2}, Step{4, 3}, Step{6, 6}, Step{5, 5}, Step{2, 5}, Step{25, 30},
                          Step{24, 29}, Step{2, 1}}) {
        SCOPED_TRACE(testing::Message() << "LeftCol " << s.left << " TopRow " << s.top);
        grid.SetLeftCol(s.left);
        grid.SetTopRow(s.top);
        grid.Repaint();
        // The scrolled picture is kept before the forced full repaint it is compared with.
        const QImage scrolled = grid.Surface().copy();
        FullRepaint();
        EXPECT_TRUE(scrolled == grid.Surface());
        // Fixed rows and columns stay; the rest shows the cells scrolled to.
        EXPECT_EQ(At(10, 10), Rgb(RecordingGrid::CellCode(0, 0)));
        EXPECT_EQ(At(75, 10), Rgb(RecordingGrid::CellCode(1, 0)));
        const TRect first = grid.CellRect(grid.LeftCol(), grid.TopRow());
        // Two fixed columns of 65 pixels put the first scrolled column at 130; the single fixed
        // row puts the top row at 25.
        EXPECT_EQ(first.Left, 130);
        EXPECT_EQ(first.Top, 25);
        EXPECT_EQ(At(first.Left + 3, first.Top + 3), Rgb(RecordingGrid::CellCode(grid.LeftCol(), grid.TopRow())));
        EXPECT_EQ(At(first.Left + 3, 10), Rgb(RecordingGrid::CellCode(grid.LeftCol(), 0)));
        EXPECT_EQ(At(10, first.Top + 3), Rgb(RecordingGrid::CellCode(0, grid.TopRow())));
    }
}

// Scrolling moves the surface's window over a buffer half again its height,
// and past either end the window is moved back whole: row by row far down
// and back up, several rows at a time, and more rows than the buffer has
// spare (the pixels are moved then), each picture is what a full repaint
// there gives, and a copy of the surface that someone keeps (shared, not
// deep) does not change.
TEST_F(PaintFixture, LongScrollsMatchAFullRepaintAndKeptCopiesStay) {
    Show(403, 213);
    grid.codeCells = true;
    grid.SetColCount(12);
    grid.SetRowCount(120);
    grid.SetFixedCols(2);
    grid.SetRowHeights(7, 40);
    FullRepaint();
    // Down a row at a time to 60, back up to 1, down in steps of 3 to 100, then back in steps of
    // 6.
    std::vector<int> tops;
    for (int t = 2; t <= 60; ++t) tops.push_back(t);
    for (int t = 59; t >= 1; --t) tops.push_back(t);
    for (int t = 3; t <= 100; t += 3) tops.push_back(t);  // 75 pixels, within the 106 spare
    for (int t = 94; t >= 4; t -= 6) tops.push_back(t);   // 150 pixels: beyond
    const QImage kept = grid.Surface();  // shares the pixels
    const QImage keptDeep = grid.Surface().copy();
    for (const int top : tops) {
        SCOPED_TRACE(testing::Message() << "TopRow " << top);
        grid.SetTopRow(top);
        grid.Repaint();
        const QImage scrolled = grid.Surface().copy();
        FullRepaint();
        // ASSERT stops at the first top that differs, so one broken scroll does not repeat its
        // failure for every later step.
        ASSERT_TRUE(scrolled == grid.Surface());
        EXPECT_EQ(At(10, 10), Rgb(RecordingGrid::CellCode(0, 0))) << "the fixed row stays";
        const TRect first = grid.CellRect(grid.LeftCol(), grid.TopRow());
        EXPECT_EQ(At(first.Left + 3, first.Top + 3), Rgb(RecordingGrid::CellCode(grid.LeftCol(), grid.TopRow())));
    }
    EXPECT_TRUE(kept == keptDeep) << "a kept copy of the surface changed under its holder";
}

TEST_F(PaintFixture, ScrollingByOneRedrawsOnlyTheUncoveredCells) {
    // With 65-pixel columns and 25-pixel rows, 390 / 65 = 6 and 200 / 25 = 8, so the first full
    // repaint draws 48 cells.
    Show(390, 200);  // exactly 6 columns and 8 rows of cells
    grid.SetColCount(20);
    grid.SetRowCount(20);
    FullRepaint();
    ASSERT_EQ(grid.calls.size(), 48u);
    struct Case {
        const char* what;
        int dLeft, dTop;
        std::vector<std::pair<int, int>> cells;  // drawn, in paint order
    };
    // Starting at LeftCol 1, TopRow 1; fixed column 0 and row 0 take part where the strip crosses them.
    const std::vector<Case> cases = {
        {"down one row", 0, 1, {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}}},
        {"right one column", 1, 0, {{6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}, {6, 7}}},
        {"up one row", 0, -1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"left one column", -1, 0, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.SetLeftCol(1);
        grid.SetTopRow(1);
        // Backward cases start one further along, so the step lands back on 1.
        if (c.dTop < 0) grid.SetTopRow(2);
        if (c.dLeft < 0) grid.SetLeftCol(2);
        // Draws the start position and clears the record, so what follows comes only from the
        // scroll.
        grid.Repaint();
        grid.calls.clear();
        grid.SetLeftCol(grid.LeftCol() + c.dLeft);
        grid.SetTopRow(grid.TopRow() + c.dTop);
        grid.Repaint();
        std::vector<std::pair<int, int>> drawn;
        for (const Call& call : grid.calls) drawn.emplace_back(call.col, call.row);
        // Block order puts fixed cells first; compare as sets of cells.
        std::sort(drawn.begin(), drawn.end());
        std::vector<std::pair<int, int>> expected = c.cells;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(PaintFixture, ThrowingCellAbandonsThePaintButNotTheNextOne) {
    Show(400, 200);
    std::vector<DialogRequest> reports;
    // The responder takes the place of the error dialog: it records each request and answers IDOK
    // at once.
    SetDialogResponder([&](const DialogRequest& r) {
        reports.push_back(r);
        return IDOK;
    });
    int seen = 0;
    grid.OnDrawCell = [&](TObject*, int c, int r, TRect, TGridDrawState) {
        ++seen;
        // Only cell (2, 2) throws; with 25 cells in the grid, fewer than 25 calls mean the paint
        // stopped there.
        if (c == 2 && r == 2) throw EConvertError(QStringLiteral("'x' is not a valid integer value"));
    };
    grid.Invalidate();
    grid.Repaint();
    ASSERT_EQ(reports.size(), 1u) << "reported, not thrown at the caller";
    // The report adds a full stop after the exception's message.
    EXPECT_EQ(reports[0].text, QStringLiteral("'x' is not a valid integer value."));
    const int before = seen;
    EXPECT_LT(before, 25) << "the rest of that paint is abandoned";
    // Cells pending when the paint was abandoned are drawn neither by this Repaint nor by the
    // event loop.
    grid.Repaint();
    QApplication::processEvents();
    EXPECT_EQ(seen, before) << "what was pending is not retried";
    EXPECT_EQ(reports.size(), 1u);
    grid.OnDrawCell = nullptr;
    // With the handler gone, a freshly invalidated cell is drawn normally, once.
    grid.InvalidateCell(3, 3);
    grid.calls.clear();
    grid.Repaint();
    EXPECT_EQ(grid.calls.size(), 1u);
    // Puts the responder back for later tests.
    SetDialogResponder(nullptr);
}

// A handler that asks for a repaint from inside a paint: the paint under way is never nested; what
// it invalidated waits and is drawn by the next cycle, whether the cycle came from Repaint or from Qt.
TEST_F(PaintFixture, RepaintInsideAPaintWaitsForTheNextCycle) {
    Show(400, 200);
    for (bool fromQt : {false, true}) {
        SCOPED_TRACE(fromQt ? "Qt's paint event" : "Repaint");
        FullRepaint();
        // Lets any paint queued by the full repaint run before the handler is set.
        QTest::qWait(20);
        int depth = 0, deepest = 0, asked = 0;
        // depth counts handler calls active at once; any nested paint would push deepest past 1.
        grid.OnDrawCell = [&](TObject*, int c, int r, TRect, TGridDrawState) {
            ++depth;
            deepest = std::max(deepest, depth);
            // Three times, so that nesting shows as a failure rather than as a stack overflow.
            if (c == 2 && r == 2 && asked < 3) {
                ++asked;
                grid.Invalidate();
                grid.Repaint();
            }
            --depth;
        };
        // Only cell (2, 2) is pending, so the first paint has exactly one cell to draw.
        grid.InvalidateCell(2, 2);
        grid.calls.clear();
        if (fromQt)
            grid.viewport()->repaint();
        else
            grid.Repaint();
        EXPECT_EQ(deepest, 1) << "no paint ran inside another";
        ASSERT_EQ(grid.calls.size(), 1u) << "the paint under way drew what it had been asked for, once";
        EXPECT_EQ(grid.calls[0].col, 2);
        EXPECT_EQ(asked, 1);
        // The whole grid is pending now; the event loop runs one whole cycle for each request,
        // the first two asking again, the last one not.
        grid.calls.clear();
        QTest::qWait(50);
        EXPECT_EQ(deepest, 1);
        EXPECT_EQ(asked, 3);
        // Three more whole cycles of 25 cells: two that ask again, raising asked to 3, and a last
        // one that does not.
        EXPECT_EQ(grid.calls.size(), 75u);
        grid.calls.clear();
        grid.Repaint();
        EXPECT_TRUE(grid.calls.empty()) << "nothing left pending once the handler stops asking";
        grid.OnDrawCell = nullptr;
    }
}

}  // namespace
