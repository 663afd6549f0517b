// The demo grid over the large database: a full repaint against the drawing
// floor and against the linear Locate, scrolling by one row, and a header
// click against the linear Locate.
#include "bench/BenchSupport.h"

#include <Quadrix/TQuadrix.h>
#include <Quadrix/ui/DrawGrid.h>
#include <Quadrix/sql/Query.h>
#include <Quadrix/core/StringList.h>

#include <QApplication>
#include <QImage>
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
        default: break;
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

// A benchmark whose picture is wrong measures the wrong work: it reports an error instead of a time.
void expectSamePicture(benchmark::State& state, const QImage& measured, const QImage& reference, const char* what) {
    QRect where;
    const long long diff = differingPixels(measured, reference, where);
    if (diff == 0) return;
    std::fprintf(stderr, "%s: %lld pixels differ (within x %d..%d, y %d..%d)\n", what, diff, where.left(),
                 where.right(), where.top(), where.bottom());
    state.SkipWithError(what);
}

void FullRepaint(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    for (auto _ : state) {
        grid.Invalidate();
        grid.Repaint();
    }
}

void FloorRepaint(benchmark::State& state) {
    FloorGrid& floor = Floor();
    for (auto _ : state) {
        floor.Invalidate();
        floor.Repaint();
    }
    expectSamePicture(state, floor.Surface(), DemoScene::Get().Grid().Surface(),
                      "the floor does not draw the demo grid's picture");
}

void LinearRepaint(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    const QImage indexed = grid.Surface().copy();
    scene.Items().SetIndexedLocate(false);
    for (auto _ : state) {
        grid.Invalidate();
        grid.Repaint();
    }
    expectSamePicture(state, grid.Surface(), indexed, "the linear Locate paints another picture");
    scene.Home();
}

void ScrollOneRow(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    const int last = grid.RowCount() - grid.VisibleRowCount() - 1;
    for (auto _ : state) {
        grid.SetTopRow(grid.TopRow() + 1);
        grid.Repaint();
        if (grid.TopRow() >= last) {
            state.PauseTiming();
            scene.Home();
            state.ResumeTiming();
        }
    }
    // What scrolling left on screen must be what a full repaint there draws.
    const QImage scrolled = grid.Surface().copy();
    grid.Invalidate();
    grid.Repaint();
    expectSamePicture(state, scrolled, grid.Surface(), "scrolling leaves another picture than a full repaint");
    scene.Home();
}

// Every click toggles the highlight of the same column, so each one redraws
// that column over all the rows once.
void HeaderClick(benchmark::State& state, bool linear) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    if (!linear) {
        scene.ClickHeader(kHeaderCol);
        const bool on = grid.SelectedCol() == kHeaderCol;
        scene.ClickHeader(kHeaderCol);
        if (!on || grid.SelectedCol() > 0) state.SkipWithError("a header click does not toggle the column highlight");
    }
    scene.Items().SetIndexedLocate(!linear);
    for (auto _ : state) scene.ClickHeader(kHeaderCol);
    if (linear) {
        // The same click answered from the index must leave the same picture.
        const QImage answered = grid.Surface().copy();
        scene.Items().SetIndexedLocate(true);
        scene.ClickHeader(kHeaderCol);
        scene.ClickHeader(kHeaderCol);
        expectSamePicture(state, answered, grid.Surface(), "the linear Locate highlights another picture");
    }
    state.counters["rows"] = grid.RowCount() - grid.FixedRows();
    scene.Home();
}

}  // namespace

void ReleaseGridBenchmarks() { floorInstance().reset(); }

void RegisterGridBenchmarks() {
    using benchmark::kMillisecond;
    // Three repetitions of each quick one; the summary takes the median.
    benchmark::RegisterBenchmark("FullRepaint", FullRepaint)->Unit(kMillisecond)->MinTime(1.0)->Repetitions(3);
    benchmark::RegisterBenchmark("FloorRepaint", FloorRepaint)->Unit(kMillisecond)->MinTime(1.0)->Repetitions(3);
    benchmark::RegisterBenchmark("LinearRepaint", LinearRepaint)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("ScrollOneRow", ScrollOneRow)->Unit(kMillisecond)->MinTime(1.0)->Repetitions(3);
    benchmark::RegisterBenchmark("HeaderClick", HeaderClick, false)->Unit(kMillisecond)->MinTime(1.0)->Repetitions(3);
    // Tens of seconds to minutes per click: one is enough.
    benchmark::RegisterBenchmark("LinearHeaderClick", HeaderClick, true)->Unit(kMillisecond)->Iterations(1);
}

}  // namespace bench
