// The demo grid over the large database: a full repaint against the drawing
// floor and against the linear Locate, scrolling by one row, and a header
// click against the linear Locate.
#include "bench/BenchSupport.h"

#include <Quadrix/TQuadrix.h>
#include <Quadrix/ui/DrawGrid.h>
#include <Quadrix/sql/Query.h>
#include <Quadrix/core/StringList.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace bench {

namespace {

constexpr int kHeaderCol = 5;  // a part column in view at the home position

// What one cell of the demo grid shows, taken from a paint of the real grid.
struct CellText {
    enum class Kind : std::uint8_t { None, Quantity, PartHeader, OrderField, Caption };
    Kind kind = Kind::None;  // which handler drew it
    QString text;            // the text it was given
    TColor fill = clWhite;   // the demo's colour for a quantity
};

// The drawing floor: a plain grid of the demo grid's shape that draws the
// same texts, precomputed, with the same fonts, alignment and fills, and
// touches no data at all.
class FloorGrid : public TDrawGrid {
public:
    FloorGrid(TQuadrix& model, std::vector<CellText> cells, int cols, int rows)
        : cells_(std::move(cells)), cols_(cols), rows_(rows), cursorColor_(model.CursorColor()) {
        SetColCount(model.ColCount());
        SetRowCount(model.RowCount());
        SetFixedCols(model.FixedCols());
        SetFixedRows(model.FixedRows());
        SetDefaultColWidth(model.DefaultColWidth());
        SetOptions(model.Options());
        for (int c = 0; c < model.FixedCols(); ++c) SetColWidths(c, model.ColWidths(c));
        for (int r = 0; r < rows; ++r) SetRowHeights(r, model.RowHeights(r));
    }

protected:
    void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) override {
        drawText(ACol, ARow, ARect);
        // The focused data cell gets the grid's cursor frame, value or not.
        if (ACol >= FixedCols() && ARow >= FixedRows() && AState.Contains(gdFocused)) {
            TCanvas& canvas = Canvas();
            canvas.Brush().SetColor(cursorColor_);
            canvas.FrameRect(ARect);
            canvas.FrameRect(Rect(ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1));
        }
    }

private:
    void drawText(int ACol, int ARow, TRect ARect) {
        if (ACol >= cols_ || ARow >= rows_) return;
        const CellText& cell = cells_[static_cast<std::size_t>(ARow * cols_ + ACol)];
        if (cell.kind == CellText::Kind::None || cell.text.isEmpty()) return;
        TCanvas& canvas = Canvas();
        switch (cell.kind) {
        case CellText::Kind::Quantity:
            canvas.Brush().SetColor(cell.fill);
            canvas.Font().SetStyle({fsBold});
            canvas.FillRect(ARect);
            break;
        case CellText::Kind::PartHeader: canvas.Font().SetStyle({fsBold}); break;
        case CellText::Kind::OrderField:
            canvas.Font().SetStyle(ACol == 0 ? TFontStyles{fsBold} : TFontStyles{});
            break;
        case CellText::Kind::None:
        case CellText::Kind::Caption: break;
        }
        writeText(cell.text, ARect, ACol, ARow);
    }

    // TQuadrix::WriteCellText without a highlighted column.
    void writeText(const QString& text, TRect r, int c, int row) {
        TCanvas& canvas = Canvas();
        const int width = r.Right - r.Left;
        int d;
        if (c <= 2)
            d = 3;
        else if (row != 0)
            d = width - canvas.TextWidth(text) - 5;
        else
            d = (width - canvas.TextWidth(text)) / 2;
        canvas.FillRect(r);
        const int y = r.Top + ((r.Bottom - r.Top) - canvas.TextHeight(text)) / 2;
        canvas.TextRect(r, r.Left + d, y, text);
    }

    std::vector<CellText> cells_;  // row-major, cols_ per row, for the cells in view at home
    int cols_;                     // columns covered by cells_
    int rows_;                     // rows covered by cells_
    TColor cursorColor_;           // the demo grid's CursorColor
};

// The demo's colour rule for a quantity.
TColor quantityFill(const QString& text) {
    const int n = StrToInt(text);
    return n > 30 ? clRed : (n >= 6 ? clGreen : clWhite);
}

// Paints the demo grid once with recording handlers in front of its own and
// keeps what each cell was given.
std::vector<CellText> recordTexts(TQuadrix& grid, int cols, int rows) {
    std::vector<CellText> cells(static_cast<std::size_t>(cols * rows));
    auto put = [&](int c, int r, CellText::Kind kind, const QString& text) {
        if (c < 0 || r < 0 || c >= cols || r >= rows) return;
        CellText& cell = cells[static_cast<std::size_t>(r * cols + c)];
        cell.kind = kind;
        cell.text = text;
        if (kind == CellText::Kind::Quantity && !text.isEmpty()) cell.fill = quantityFill(text);
    };
    const TFieldZDrawEvent z = grid.OnFieldZDraw;
    const TFieldXDrawEvent x = grid.OnFieldXDraw;
    const TFieldYDrawEvent y = grid.OnFieldYDraw;
    grid.OnFieldZDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
        put(c, row, CellText::Kind::Quantity, v);
        z(s, v, r, c, row, st);
    };
    grid.OnFieldXDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
        put(c, row, CellText::Kind::PartHeader, v);
        x(s, v, r, c, row, st);
    };
    grid.OnFieldYDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
        put(c, row, CellText::Kind::OrderField, v);
        y(s, v, r, c, row, st);
    };
    grid.Invalidate();
    grid.Repaint();
    grid.OnFieldZDraw = z;
    grid.OnFieldXDraw = x;
    grid.OnFieldYDraw = y;
    for (int c = 0; c < grid.FixedCols() && c < grid.ColumnCaptions().Count(); ++c)
        put(c, 0, CellText::Kind::Caption, grid.ColumnCaptions()[c]);
    return cells;
}

// Pixels that differ, and the rectangle around them; -1 for different sizes.
long long differingPixels(const QImage& a, const QImage& b, QRect& where) {
    where = QRect();
    if (a.size() != b.size()) return -1;
    long long n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((pa[x] & 0xFFFFFF) != (pb[x] & 0xFFFFFF)) {
                ++n;
                where |= QRect(x, y, 1, 1);
            }
    }
    return n;
}

// The floor grid, built once from the demo grid at its home position, and
// checked to paint the very same picture.
std::unique_ptr<FloorGrid>& floorInstance() {
    static std::unique_ptr<FloorGrid> floor;
    return floor;
}

FloorGrid& Floor() {
    std::unique_ptr<FloorGrid>& floor = floorInstance();
    if (!floor) floor = [] {
        DemoScene& scene = DemoScene::Get();
        scene.Home();
        TQuadrix& grid = scene.Grid();
        const int cols = std::min(grid.ColCount(), grid.FixedCols() + grid.VisibleColCount() + 2);
        const int rows = std::min(grid.RowCount(), grid.FixedRows() + grid.VisibleRowCount() + 2);
        auto f = std::make_unique<FloorGrid>(grid, recordTexts(grid, cols, rows), cols, rows);
        f->resize(grid.size());
        f->show();
        if (grid.IsActiveControl()) f->setFocus();
        QApplication::processEvents();
        f->Invalidate();
        f->Repaint();
        grid.Invalidate();
        grid.Repaint();
        QRect where;
        const long long diff = differingPixels(grid.Surface(), f->Surface(), where);
        std::fprintf(stderr, "floor check: viewport %dx%d, %d x %d cells in view, %lld pixels differ from the demo grid",
                     grid.viewport()->width(), grid.viewport()->height(), cols, rows, diff);
        if (diff != 0)
            std::fprintf(stderr, " (within x %d..%d, y %d..%d)", where.left(), where.right(), where.top(), where.bottom());
        std::fputc('\n', stderr);
        return f;
    }();
    return *floor;
}

// The plain-Qt floor: the demo grid's picture at home drawn by one QPainter
// for the whole paint, with its two fonts made once and every text, colour
// and position worked out beforehand. What is left is Qt's own cost of
// filling, shaping and drawing those cells.
class QtFloor {
public:
    QtFloor(TQuadrix& grid, const std::vector<CellText>& cells, int cols, int rows) {
        image_ = QImage(grid.Surface().size(), QImage::Format_RGB32);
        TFont plain = grid.Font(), bold = grid.Font();
        bold.SetStyle({fsBold});
        fonts_[0] = plain.ToQFont();
        fonts_[1] = bold.ToQFont();
        const QFontMetrics metrics[2] = {QFontMetrics(fonts_[0]), QFontMetrics(fonts_[1])};
        background_ = ColorToQColor(grid.Color());
        const QColor fixedFill = ColorToQColor(grid.FixedColor());
        // The grid lines are system colours (the palette's Midlight and Shadow), as the grid base draws them.
        const QColor dataLine = ColorToQColor(cl3DLight), fixedLine = ColorToQColor(cl3DDkShadow);
        light_ = ColorToQColor(clBtnHighlight);
        dark_ = ColorToQColor(clBtnShadow);
        const bool active = grid.IsActiveControl();
        const QColor text = ColorToQColor(grid.Font().Color());
        QRect used;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const TRect cr = grid.CellRect(c, r);
                if (cr.IsEmpty()) continue;
                const QRect area(cr.Left, cr.Top, cr.Width() + 1, cr.Height() + 1);
                used |= area;
                const bool fixed = c < grid.FixedCols() || r < grid.FixedRows();
                lines_.push_back({QRect(area.right(), area.top(), 1, area.height()), fixed ? fixedLine : dataLine});
                lines_.push_back({QRect(area.left(), area.bottom(), area.width() - 1, 1), fixed ? fixedLine : dataLine});
                const CellText& t = cells[static_cast<std::size_t>(r * cols + c)];
                const bool current = c == grid.Col() && r == grid.Row();
                Cell cell;
                cell.rect = cr.ToQRect();
                cell.fixed = fixed;
                cell.fill = fixed ? fixedFill : background_;
                cell.color = text;
                if (current && !active) {  // selected, not focused
                    cell.fill = ColorToQColor(clHighlight);
                    cell.color = ColorToQColor(clHighlightText);
                }
                if (!t.text.isEmpty() && t.kind != CellText::Kind::None) {
                    if (t.kind == CellText::Kind::Quantity) cell.fill = ColorToQColor(t.fill);
                    cell.font = (t.kind == CellText::Kind::Quantity || t.kind == CellText::Kind::PartHeader ||
                                 (t.kind == CellText::Kind::OrderField && c == 0))
                                    ? 1
                                    : 0;
                    const QFontMetrics& fm = metrics[cell.font];
                    const int width = cr.Right - cr.Left;
                    const int d = c <= 2 ? 3 : (r != 0 ? width - fm.horizontalAdvance(t.text) - 5
                                                       : (width - fm.horizontalAdvance(t.text)) / 2);
                    const int y = cr.Top + ((cr.Bottom - cr.Top) - fm.height()) / 2;
                    cell.at = QPoint(cr.Left + d, y + fm.ascent());
                    cell.text = t.text;
                }
                if (current && !fixed) {
                    const QColor cursor = ColorToQColor(grid.CursorColor());
                    for (const QRect& f : {cell.rect, cell.rect.adjusted(1, 1, -1, -1)}) {
                        frames_.push_back({QRect(f.left(), f.top(), f.width(), 1), cursor});
                        frames_.push_back({QRect(f.left(), f.bottom(), f.width(), 1), cursor});
                        frames_.push_back({QRect(f.left(), f.top(), 1, f.height()), cursor});
                        frames_.push_back({QRect(f.right(), f.top(), 1, f.height()), cursor});
                    }
                    if (active) focus_ = cell.rect;
                }
                cells_.push_back(std::move(cell));
            }
        // What lies past the last cell keeps the grid's colour.
        outside_ = QRegion(image_.rect()) - QRegion(QRect(0, 0, used.right() + 1, used.bottom() + 1));
    }

    void Paint() {
        QPainter p(&image_);
        for (const QRect& r : outside_) p.fillRect(r, background_);
        for (const auto& [r, c] : lines_) p.fillRect(r, c);
        int font = -1;
        for (const Cell& cell : cells_) {
            p.fillRect(cell.rect, cell.fill);
            if (!cell.text.isEmpty()) {
                if (cell.font != font) p.setFont(fonts_[font = cell.font]);
                p.setPen(cell.color);
                p.setClipRect(cell.rect);
                p.drawText(cell.at, cell.text);
                p.setClipping(false);
            }
            if (cell.fixed) {
                const QRect& r = cell.rect;
                p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dark_);
                p.fillRect(QRect(r.right(), r.top(), 1, r.height()), dark_);
                p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), light_);
                p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), light_);
            }
        }
        for (const auto& [r, c] : frames_) p.fillRect(r, c);
        p.end();
        if (!focus_.isEmpty()) invertDotted(focus_);
    }

    const QImage& Image() const { return image_; }

private:
    struct Cell {
        QRect rect;      // without its lines
        QColor fill;     // the colour it ends up filled with
        QColor color;    // text colour
        bool fixed = false;
        int font = 0;    // index into fonts_
        QPoint at;       // baseline origin of the text
        QString text;    // empty: a fill only
    };

    // The focus rectangle: every other pixel of the outer ring inverted.
    void invertDotted(const QRect& r) {
        auto invert = [&](int x, int y) {
            if (((x + y) & 1) != 0 || !image_.rect().contains(x, y)) return;
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            line[x] ^= 0x00FFFFFFu;
        };
        for (int x = r.left(); x <= r.right(); ++x) {
            invert(x, r.top());
            if (r.bottom() != r.top()) invert(x, r.bottom());
        }
        for (int y = r.top() + 1; y < r.bottom(); ++y) {
            invert(r.left(), y);
            if (r.right() != r.left()) invert(r.right(), y);
        }
    }

    QImage image_;
    QFont fonts_[2];                                 // the grid font, plain and bold
    QColor background_, light_, dark_;
    QRegion outside_;
    std::vector<std::pair<QRect, QColor>> lines_;    // grid lines, right and bottom of each cell
    std::vector<Cell> cells_;
    std::vector<std::pair<QRect, QColor>> frames_;   // the cursor frame
    QRect focus_;                                    // the focus rectangle; empty when not active
};

std::unique_ptr<QtFloor>& qtFloorInstance() {
    static std::unique_ptr<QtFloor> floor;
    return floor;
}

// A benchmark whose picture is wrong measures the wrong work: it reports an error instead of a figure.
bool samePicture(benchmark::State& state, const QImage& measured, const QImage& reference, const char* what) {
    QRect where;
    const long long diff = differingPixels(measured, reference, where);
    if (diff == 0) return true;
    std::fprintf(stderr, "%s: %lld pixels differ (within x %d..%d, y %d..%d)\n", what, diff, where.left(),
                 where.right(), where.top(), where.bottom());
    state.SkipWithError(what);
    return false;
}

QtFloor& QtFloorAtHome() {
    std::unique_ptr<QtFloor>& floor = qtFloorInstance();
    if (!floor) {
        DemoScene& scene = DemoScene::Get();
        scene.Home();
        TQuadrix& grid = scene.Grid();
        const int cols = std::min(grid.ColCount(), grid.FixedCols() + grid.VisibleColCount() + 2);
        const int rows = std::min(grid.RowCount(), grid.FixedRows() + grid.VisibleRowCount() + 2);
        floor = std::make_unique<QtFloor>(grid, recordTexts(grid, cols, rows), cols, rows);
    }
    return *floor;
}

void repaint(TDrawGrid& grid) {
    grid.Invalidate();
    grid.Repaint();
}

// The demo grid's full repaint against the same picture from plain Qt.
void RepaintVsQtFloor(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    if (!Proven(state, VerifyView(scene), "the demo grid")) return;
    QtFloor& floor = QtFloorAtHome();
    TQuadrix& grid = scene.Grid();
    for (auto _ : state) Report(state, Interleave({[&] { repaint(grid); }}, {[&] { floor.Paint(); }}, 15));
    repaint(grid);
    samePicture(state, floor.Image(), grid.Surface(), "the plain-Qt floor does not draw the demo grid's picture");
}

// The demo grid's full repaint against a plain grid of ours drawing the same texts.
void RepaintVsCanvasFloor(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    if (!Proven(state, VerifyView(scene), "the demo grid")) return;
    FloorGrid& floor = Floor();
    TQuadrix& grid = scene.Grid();
    for (auto _ : state) Report(state, Interleave({[&] { repaint(grid); }}, {[&] { repaint(floor); }}, 15));
    repaint(grid);
    samePicture(state, floor.Surface(), grid.Surface(), "the canvas floor does not draw the demo grid's picture");
}

void LinearVsIndexedRepaint(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    const QImage indexed = grid.Surface().copy();
    // Switching back builds the index again: once, untimed, before each indexed turn.
    const Side linear{[&] { repaint(grid); }, [&] { scene.Items().SetIndexedLocate(false); }};
    const Side hashed{[&] { repaint(grid); }, [&] {
                          scene.Items().SetIndexedLocate(true);
                          repaint(grid);
                      }};
    for (auto _ : state) Report(state, Interleave(linear, hashed, 3, 0));
    scene.Items().SetIndexedLocate(false);
    repaint(grid);
    if (samePicture(state, grid.Surface(), indexed, "the linear Locate paints another picture")) {
        const std::string error = VerifyView(scene);
        scene.Home();
        Proven(state, error, "the linear Locate");
    }
    scene.Home();
}

void ScrollVsRepaint(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    const int last = grid.RowCount() - grid.VisibleRowCount() - 1;
    auto scroll = [&] {
        if (grid.TopRow() >= last) scene.Home();
        grid.SetTopRow(grid.TopRow() + 1);
        grid.Repaint();
    };
    for (auto _ : state) Report(state, Interleave({scroll}, {[&] { repaint(grid); }}, 15));
    // What scrolling leaves on screen must be what a full repaint there draws, and right.
    scroll();
    const QImage scrolled = grid.Surface().copy();
    repaint(grid);
    if (samePicture(state, scrolled, grid.Surface(), "scrolling leaves another picture than a full repaint"))
        Proven(state, VerifyView(scene), "scrolling");
    scene.Home();
}

// Every click toggles the highlight of the same column, so each one redraws
// that column over all the rows once.
void HeaderClickVsRepaint(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    if (!Proven(state, VerifyColumnClick(scene, kHeaderCol), "the header click")) return;
    TQuadrix& grid = scene.Grid();
    for (auto _ : state)
        Report(state, Interleave({[&] { scene.ClickHeader(kHeaderCol); }}, {[&] { repaint(grid); }}, 15));
    state.counters["rows"] = grid.RowCount() - grid.FixedRows();
    scene.Home();
}

// One click with the linear Locate (minutes at 1M items) between two turns of indexed clicks.
void LinearVsIndexedClick(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    const Side linear{[&] { scene.ClickHeader(kHeaderCol); }, [&] { scene.Items().SetIndexedLocate(false); }};
    const Side hashed{[&] { scene.ClickHeader(kHeaderCol); }, [&] {
                          scene.Items().SetIndexedLocate(true);
                          repaint(grid);
                      }};
    for (auto _ : state) Report(state, Interleave(linear, hashed, 1, 0));
    // One click each way: the highlight went on and off again.
    scene.Items().SetIndexedLocate(true);
    scene.Home();
    Proven(state, VerifyColumnClick(scene, kHeaderCol), "the header click");
    scene.Home();
}

}  // namespace

void ReleaseGridBenchmarks() {
    floorInstance().reset();
    qtFloorInstance().reset();
}

void RegisterGridBenchmarks() {
    // One iteration each: the pair runs its own interleaved rounds and reports medians.
    auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    const bool fourMillion = IsFourMillion();
    add("Repaint/QtFloor", RepaintVsQtFloor);
    add("Repaint/CanvasFloor", RepaintVsCanvasFloor);
    add("HeaderClick/Repaint", HeaderClickVsRepaint);
    add("ScrollOneRow/Repaint", ScrollVsRepaint);
    // Tens of seconds per linear repaint, minutes per linear click at 1M items; not at 4M.
    if (!fourMillion) {
        add("LinearRepaint/Repaint", LinearVsIndexedRepaint);
        add("LinearHeaderClick/HeaderClick", LinearVsIndexedClick);
    }
}

}  // namespace bench
