// The canvas and the grid at device pixel ratios 1, 1.25, 1.5 and 2, the
// screen's ratio changed under a shown grid as when its window moves to
// another screen: the surface has the device resolution, each logical edge
// lands on device pixel qRound(e * ratio), every coordinate the grid's users
// see stays logical, and a scroll gives exactly what a full repaint gives.
#include <Quadrix/ui/DrawGrid.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const qreal kRatios[] = {1.0, 1.25, 1.5, 2.0};

// The device pixels of an image that differ from `background`, as a box.
QRect ChangedBox(const QImage& image, QRgb background) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

int ChangedCount(const QImage& image, QRgb background) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
    return n;
}

int Area(const QRect& r) { return r.width() * r.height(); }

TEST(HiDpiCanvas, EachOperationCoversTheDevicePixelsOfItsLogicalEdges) {
    // Odd logical edges, so that at 1.25 and 1.5 they fall between device pixels.
    const TRect r = Rect(3, 3, 17, 11);
    const QRgb background = qRgb(1, 2, 3);
    struct Case {
        const char* what;
        std::function<void(TCanvas&)> draw;
        QRect box;  // logical: what the operation may and does change
        bool ring;   // only the box's outer logical pixel ring changes
        bool solid;  // every device pixel of it (the box, or the ring) changes
    };
    const std::vector<Case> cases = {
        {"FillRect", [&](TCanvas& c) { c.FillRect(r); }, r.ToQRect(), false, true},
        {"FrameRect", [&](TCanvas& c) { c.FrameRect(r); }, r.ToQRect(), true, true},
        {"LineTo", [&](TCanvas& c) { c.MoveTo(3, 5); c.LineTo(17, 5); }, QRect(3, 5, 14, 1), false, true},
        {"DrawFocusRect", [&](TCanvas& c) { c.DrawFocusRect(r); }, r.ToQRect(), true, false},
        // Full blocks from left of R to past its right and bottom, in the
        // background colour's fill: only the text shows, cut by the clip.
        {"TextRect's text clipped", [&](TCanvas& c) {
             c.Brush().SetColor(QColorToColor(QColor(background)));
             c.TextRect(r, 0, 1, QString(8, QChar(0x2588)));
         }, r.ToQRect(), false, false},
    };
    for (qreal ratio : kRatios)
        for (bool cycle : {false, true})  // an operation's own painter, and the paint cycle's
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << " at " << ratio << (cycle ? " in a cycle" : ""));
                QImage image(qRound(24 * ratio), qRound(16 * ratio), QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(background);
                TCanvas canvas;
                QRect reported;
                canvas.SetSurface(&image, [&](const QRect& changed) { reported |= changed; });
                canvas.Brush().SetColor(clRed);
                canvas.Pen().SetColor(clRed);
                canvas.Font().SetHeight(-14);
                if (cycle) canvas.BeginPaint();
                c.draw(canvas);
                canvas.EndPaint();
                EXPECT_EQ(ChangedBox(image, background), DeviceRect(c.box, ratio));
                EXPECT_TRUE(QRegion(reported).contains(c.box)) << "the owner hears of it in logical pixels";
                const QRect inner = DeviceRect(c.box.adjusted(1, 1, -1, -1), ratio);
                if (c.box.height() > 2) {
                    EXPECT_EQ(ChangedBox(image.copy(inner), background).isEmpty(), c.ring)
                        << "a ring is one logical pixel wide, a fill or a text covers the inside";
                }
                if (c.solid) {
                    EXPECT_EQ(ChangedCount(image, background),
                              Area(DeviceRect(c.box, ratio)) - (c.ring ? Area(inner) : 0));
                }
            }
}

// Fills each cell with a colour of its own and writes its coordinates in it.
class TextGrid : public TDrawGrid {
public:
    std::vector<std::pair<int, int>> drawn;  // cells drawn, in order
    std::vector<TRect> rects;                // the rectangles they were given

    static TColor CellColor(int c, int r) { return static_cast<TColor>(0x200000 + c * 0x0300 + r * 0x0005); }

protected:
    void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState) override {
        drawn.emplace_back(ACol, ARow);
        rects.push_back(ARect);
        Canvas().Brush().SetColor(CellColor(ACol, ARow));
        Canvas().Font().SetColor(clBlack);
        Canvas().TextRect(ARect, ARect.Left + 3, ARect.Top + 4, QString("%1,%2 Wg").arg(ACol).arg(ARow));
    }
};

// The grid in a window whose other control holds the focus unless a test gives it to the grid.
class HiDpiGrid : public ::testing::Test {
protected:
    QWidget window;
    TextGrid& grid = *new TextGrid;             // owned by window
    QWidget& other = *new QWidget(&window);     // takes the focus away from the grid

    void SetUp() override {
        grid.setParent(&window);
        grid.setFrameShape(QFrame::NoFrame);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setGeometry(0, 0, 403, 213);  // cells cut at both edges
        other.setFocusPolicy(Qt::StrongFocus);
        other.setGeometry(0, 213, 10, 10);
        window.resize(403, 223);
        grid.SetColCount(30);
        grid.SetRowCount(40);
        grid.SetFixedCols(2);
        grid.Font().SetName("DejaVu Sans");
        other.setFocus();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_FALSE(grid.IsActiveControl());
    }
    void TearDown() override { SetRatio(1); }

    static void SetRatio(qreal ratio) {
        QHighDpiScaling::setScreenFactor(QGuiApplication::primaryScreen(), ratio);
        QApplication::processEvents();
    }
    void Focus() {
        window.activateWindow();
        grid.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(grid.IsActiveControl());
    }
    void FullRepaint() {
        grid.Invalidate();
        grid.drawn.clear();
        grid.rects.clear();
        grid.Repaint();
    }
};

TEST_F(HiDpiGrid, TheSurfaceHasTheDeviceResolutionAndCoordinatesStayLogical) {
    FullRepaint();
    const std::vector<TRect> rectsAtOne = grid.rects;
    const TRect cellAtOne = grid.CellRect(4, 3);
    const QRgb dataLine = ColorToQColor(cl3DLight).rgb();
    for (qreal ratio : kRatios) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        SetRatio(ratio);  // the same grid, shown: its screen changed
        ASSERT_EQ(grid.viewport()->devicePixelRatioF(), ratio);
        FullRepaint();
        const QImage& surface = grid.Surface();
        EXPECT_EQ(surface.devicePixelRatio(), ratio);
        EXPECT_EQ(surface.size(), QSize(qRound(403 * ratio), qRound(213 * ratio)));
        EXPECT_TRUE(grid.rects == rectsAtOne) << "the cells are drawn in the same logical rectangles";
        EXPECT_EQ(grid.CellRect(4, 3), cellAtOne);
        int col = -1, row = -1;
        grid.MouseToCell(cellAtOne.Left + 1, cellAtOne.Top + 1, col, row);
        EXPECT_EQ(col, 4);
        EXPECT_EQ(row, 3);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cellAtOne.Left + 2, cellAtOne.Bottom - 2));
        EXPECT_EQ(grid.Col(), 4) << "a click's position is logical";
        EXPECT_EQ(grid.Row(), 3);
        other.setFocus();
        grid.SetCol(2);
        grid.SetRow(1);
        FullRepaint();
        // Every data cell in full view: its fill reaches the device pixels of
        // its corners, and its grid lines begin just after them.
        int checked = 0;
        for (const TRect& cell : grid.rects) {
            if (cell.Left < 130 || cell.Top < 25 || cell.Right >= 403 || cell.Bottom >= 213) continue;
            int c = -1, r = -1;
            grid.MouseToCell(cell.Left, cell.Top, c, r);
            const QRgb fill = ColorToQColor(TextGrid::CellColor(c, r)).rgb();
            const QRect d = DeviceRect(cell.ToQRect(), ratio);
            SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
            EXPECT_EQ(surface.pixel(d.topLeft()), fill);
            EXPECT_EQ(surface.pixel(d.bottomRight()), fill);
            EXPECT_EQ(surface.pixel(d.right() + 1, d.top()), dataLine);
            EXPECT_EQ(surface.pixel(d.left(), d.bottom() + 1), dataLine);
            ++checked;
        }
        EXPECT_GT(checked, 10);
    }
}

TEST_F(HiDpiGrid, TextIsDrawnAtTheDeviceResolution) {
    SetRatio(2);
    FullRepaint();
    const QImage& surface = grid.Surface();
    ASSERT_EQ(surface.devicePixelRatio(), 2);
    // Scaled up from 1x, every aligned 2 x 2 block would be one colour; the text's are not.
    const QRect text = DeviceRect(grid.CellRect(3, 1).ToQRect(), 2);
    int mixed = 0;
    for (int y = text.top(); y + 1 <= text.bottom(); y += 2)
        for (int x = text.left(); x + 1 <= text.right(); x += 2) {
            const QRgb p = surface.pixel(x, y);
            mixed += surface.pixel(x + 1, y) != p || surface.pixel(x, y + 1) != p || surface.pixel(x + 1, y + 1) != p;
        }
    EXPECT_GT(mixed, 20);
}

// Cells whose line-included steps are, or are not, a whole number of device
// pixels: moved pixels where they are, a repaint of the scrolled part where
// not; with the focus ring on a cell that is moved, or not.
struct ScrollCase {
    qreal ratio;
    int colWidth, rowHeight;
    bool focused;  // the grid has the focus: its current cell wears the dotted ring
    bool moves;    // a one-column or one-row scroll moves pixels rather than repainting
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << "ratio " << c.ratio << ", cells " << c.colWidth << " x " << c.rowHeight << (c.focused ? ", focused" : "");
}

class HiDpiScroll : public HiDpiGrid, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(HiDpiScroll, ScrolledSurfaceMatchesAFullRepaint) {
    const ScrollCase c = GetParam();
    SetRatio(c.ratio);
    grid.SetDefaultColWidth(c.colWidth);
    grid.SetDefaultRowHeight(c.rowHeight);
    grid.SetColWidths(5, 90);
    grid.SetRowHeights(7, 40);
    grid.SetCol(4);  // in view for the first steps, which move it
    grid.SetRow(3);
    if (c.focused) {
        ASSERT_NO_FATAL_FAILURE(Focus());
    }
    FullRepaint();
    const size_t visible = grid.drawn.size();
    struct Step {
        int left, top;
        bool single;  // by one default-sized column, or one row
    };
    for (const Step& s : {Step{3, 1, true}, Step{4, 2, false}, Step{4, 3, true}, Step{6, 6, false}, Step{5, 5, false},
                          Step{2, 5, false}, Step{25, 30, false}, Step{24, 29, false}, Step{2, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "LeftCol " << s.left << " TopRow " << s.top);
        grid.SetLeftCol(s.left);
        grid.SetTopRow(s.top);
        grid.drawn.clear();
        grid.Repaint();
        const size_t redrawn = grid.drawn.size();
        const QImage scrolled = grid.Surface().copy();
        FullRepaint();
        EXPECT_TRUE(scrolled == grid.Surface());
        if (!s.single) continue;
        if (c.moves) {
            EXPECT_LT(redrawn, visible / 2) << "only the uncovered cells are drawn";
        } else {
            EXPECT_GT(redrawn, visible / 2) << "the scrolled part is drawn again";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HiDpiScroll,
                         ::testing::Values(ScrollCase{1.0, 64, 24, false, true}, ScrollCase{1.0, 64, 24, true, true},
                                           ScrollCase{1.25, 63, 23, false, true}, ScrollCase{1.25, 63, 23, true, true},
                                           ScrollCase{1.25, 64, 24, false, false}, ScrollCase{1.5, 63, 23, false, true},
                                           ScrollCase{1.5, 64, 24, true, false}, ScrollCase{2.0, 64, 24, true, true}),
                         [](const auto& p) {
                             const ScrollCase& c = p.param;
                             return "Ratio" + std::to_string(qRound(c.ratio * 100)) + "Width" +
                                    std::to_string(c.colWidth) + (c.focused ? "Focused" : "");
                         });

}  // namespace
