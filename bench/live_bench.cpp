// The grid following a live item model: one Z value changed through a
// QStandardItemModel until the screen shows it, against the repaint of that
// one cell, at 100k and at 1M items; and a feed of 10,000 value changes a
// second with a repaint per frame at 60 frames a second. The models hold
// invented data: 1,000 parts, 50 items an order, each part at most once in an order.
#include "bench/BenchSupport.h"

#include <Quadrix/TQuadrix.h>
#include <Quadrix/data/ModelDataSet.h>

#include <QStandardItemModel>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace bench {

namespace {

constexpr int kParts = 1000;
constexpr int kItemsPerOrder = 50;
constexpr int kChangesPerFrame = 10000 / 60 + 1;  // 10,000 a second at 60 frames a second

// Item i: order i / 50 + 1, and the orders' 50 parts spread over all of them.
int partOf(int item) { return (item / kItemsPerOrder * 13 + item % kItemsPerOrder * 20) % kParts + 1; }
int orderOf(int item) { return item / kItemsPerOrder + 1; }

QStandardItem* valueItem(int v) {
    auto* item = new QStandardItem;
    item->setData(v, Qt::EditRole);
    return item;
}

// Three item models behind model data sets, and the grid over them at 1920 x 1080.
class LiveScene {
public:
    explicit LiveScene(int items) : items_(items) {
        parts_.setHorizontalHeaderLabels({"PartNo", "Description"});
        for (int p = 1; p <= kParts; ++p) parts_.appendRow({valueItem(p), new QStandardItem(QString("Part %1").arg(p))});
        orders_.setHorizontalHeaderLabels({"OrderNo", "CustNo"});
        for (int o = 1; o <= items / kItemsPerOrder; ++o) orders_.appendRow({valueItem(o), valueItem(1000 + o % 97)});
        lines_.setRowCount(items);
        lines_.setColumnCount(3);
        lines_.setHorizontalHeaderLabels({"PartNo", "OrderNo", "Qty"});
        for (int i = 0; i < items; ++i) {
            lines_.setItem(i, 0, valueItem(partOf(i)));
            lines_.setItem(i, 1, valueItem(orderOf(i)));
            lines_.setItem(i, 2, valueItem(i % 40 + 1));
        }
        partSet_.SetModel(&parts_);
        orderSet_.SetModel(&orders_);
        itemSet_.SetModel(&lines_);
        grid_.resize(1920, 1080);
        grid_.SetDefaultColWidth(64);
        grid_.SetKeyFields_X({"PartNo"});
        grid_.SetKeyFields_Y({"OrderNo"});
        grid_.SetKeyFields_Z({"PartNo", "OrderNo"});
        grid_.SetSource_X(&partSource_);
        grid_.SetSource_Y(&orderSource_);
        grid_.SetSource_Z(&itemSource_);
        grid_.SetVisibleField_X("Description");
        grid_.SetVisibleField_Y({"CustNo"});
        grid_.SetVisibleField_Z("Qty");
        grid_.SetColumnCaptions({"CustNo"});
        grid_.OnFieldZDraw = [this](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) {
            ++drawnData_;
            lastText_ = v;
            lastCell_ = {c, row};
            grid_.WriteCellText(v, r, c, row, st);
        };
        grid_.show();
        partSet_.Open();
        orderSet_.Open();
        itemSet_.Open();
        grid_.SetActive(true);
        grid_.Invalidate();
        grid_.Repaint();
    }

    TQuadrix& Grid() { return grid_; }
    int Items() const { return items_; }
    // Sets item i's quantity through the model, as an application's editor would.
    void SetQuantity(int item, int qty) { lines_.item(item, 2)->setData(qty, Qt::EditRole); }
    int Quantity(int item) const { return lines_.item(item, 2)->data(Qt::EditRole).toInt(); }
    // The grid cell that shows item i (its part's column, its order's row).
    std::pair<int, int> CellOf(int item) const {
        return {partOf(item) - 1 + grid_.FixedCols(), orderOf(item) - 1 + grid_.FixedRows()};
    }
    bool InView(int item) const {
        const auto [c, r] = CellOf(item);
        return c < grid_.LeftCol() + grid_.VisibleColCount() && r < grid_.TopRow() + grid_.VisibleRowCount();
    }
    // Counts the data cells the next paints draw, and the last one's text.
    int drawnData_ = 0;
    QString lastText_;
    std::pair<int, int> lastCell_{-1, -1};

private:
    int items_;
    QStandardItemModel parts_, orders_, lines_;
    TModelDataSet partSet_{"Parts"}, orderSet_{"Orders"}, itemSet_{"Items"};
    TDataSource partSource_{&partSet_}, orderSource_{&orderSet_}, itemSource_{&itemSet_};
    TQuadrix grid_;
};

std::unique_ptr<LiveScene>& held(int items) {
    static std::unique_ptr<LiveScene> small, large;
    return items == 100000 ? small : large;
}
// Built on first use: a million items take seconds.
LiveScene& scene(int items) {
    std::unique_ptr<LiveScene>& s = held(items);
    if (!s) s = std::make_unique<LiveScene>(items);
    return *s;
}

// The first item of the first order: its cell is in view at home.
constexpr int kShownItem = 0;

// One change until it shows: the model's value, then the paint of what it invalidated.
void changeShown(LiveScene& s) {
    static int qty = 100;
    qty = qty == 999 ? 100 : qty + 1;
    s.SetQuantity(kShownItem, qty);
    s.Grid().Repaint();
}

// The change drew its one cell, with the model's value, and left the picture a full repaint draws.
std::string checkOneChange(LiveScene& s) {
    s.drawnData_ = 0;
    changeShown(s);
    const QString want = QString::number(s.Quantity(kShownItem));
    if (s.drawnData_ != 1 || s.lastCell_ != s.CellOf(kShownItem) || s.lastText_ != want)
        return "a change drew " + std::to_string(s.drawnData_) + " data cells, the last '" + s.lastText_.toStdString() +
               "', not its one cell with '" + want.toStdString() + "'";
    const QImage partial = s.Grid().Surface().copy();
    s.Grid().Invalidate();
    s.Grid().Repaint();
    if (partial != s.Grid().Surface()) return "the picture after the change is not a full repaint's";
    return "";
}

void oneCell(LiveScene& s) {
    const auto [c, r] = s.CellOf(kShownItem);
    s.Grid().InvalidateCell(c, r);
    s.Grid().Repaint();
}

void ChangeVsOneCell(benchmark::State& state) {
    LiveScene& s = scene(1000000);
    if (!Proven(state, checkOneChange(s), "a live change")) return;
    for (auto _ : state) Report(state, Interleave({[&] { changeShown(s); }}, {[&] { oneCell(s); }}, 15));
    Proven(state, checkOneChange(s), "a live change");
}

void ChangeAt1MVs100k(benchmark::State& state) {
    LiveScene& large = scene(1000000);
    LiveScene& small = scene(100000);
    if (!Proven(state, checkOneChange(small), "a live change at 100k")) return;
    for (auto _ : state) Report(state, Interleave({[&] { changeShown(large); }}, {[&] { changeShown(small); }}, 15));
}

// A frame of a feed: kChangesPerFrame values, half of them of items in view,
// the rest anywhere, then the one repaint of the frame.
void feedFrame(LiveScene& s) {
    static unsigned seed = 12345;
    static std::vector<int> shown;  // the items whose cells are in view at home
    if (shown.empty())
        for (int i = 0; i < std::min(s.Items(), 100 * kItemsPerOrder); ++i)
            if (s.InView(i)) shown.push_back(i);
    for (int i = 0; i < kChangesPerFrame; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned pick = seed >> 8;
        const int item = i % 2 == 0 ? shown[pick % shown.size()] : static_cast<int>(pick % static_cast<unsigned>(s.Items()));
        s.SetQuantity(item, static_cast<int>(seed % 90) + 1);
    }
    s.Grid().Repaint();
}

void FeedVsFramePeriod(benchmark::State& state) {
    LiveScene& s = scene(1000000);
    for (auto _ : state) {
        Pair p = Interleave({[&] { feedFrame(s); }}, {[&] {
                                s.Grid().Invalidate();
                                s.Grid().Repaint();
                            }},
                            15);
        state.counters["full_repaint_ms"] = p.bCpu * 1e3;
        // The budget is the frame period itself.
        p.bCpu = p.bReal = 1.0 / 60;
        Report(state, p);
    }
    // What the frames left on screen is what a full repaint draws: no changed cell missed.
    feedFrame(s);
    const QImage partial = s.Grid().Surface().copy();
    s.Grid().Invalidate();
    s.Grid().Repaint();
    if (partial != s.Grid().Surface()) state.SkipWithError("a frame of changes left another picture than a full repaint");
}

}  // namespace

void RegisterLiveBenchmarks() {
    auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    add("LiveChange/OneCell", ChangeVsOneCell);
    add("LiveChange1M/LiveChange100k", ChangeAt1MVs100k);
    add("LiveFeed/FramePeriod", FeedVsFramePeriod);
}

void ReleaseLiveBenchmarks() {
    held(100000).reset();
    held(1000000).reset();
}

}  // namespace bench
