// Cells that fold every Z record with their keys, and the totals, judged
// against folds computed straight from the rows (a std::map), never through
// the grid or the data layer's Locate.
#include "QuadrixFixture.h"

#include <Quadrix/QuadrixExport.h>
#include <Quadrix/QuadrixModel.h>
#include <Quadrix/data/ModelDataSet.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <cmath>
#include <map>
#include <optional>

namespace {

// A key as the rows hold it, its kind included: text "100" is no number 100.
QString KeyOf(const Variant& v) {
    // A Null key yields an empty string, which Oracle treats as no key at all, so a row with a
    // Null PartNo or OrderNo lands in no cell.
    if (VarIsNull(v)) return {};
    // Integer and Float share the "n:" tag, so only the kind of value, number or text, splits
    // keys: 100 gives "n:100" and "100" gives "t:100", two different cells.
    const bool number = v.VarType() == TVarType::Integer || v.VarType() == TVarType::Float;
    return (number ? QStringLiteral("n:") : QStringLiteral("t:")) + v.AsString();
}

using Rows = std::vector<std::vector<Variant>>;  // X key, Y key, value

// What a fold of some values shows, computed the plain way (128-bit sums).
std::optional<QString> Expected(TAggregate kind, const std::vector<Variant>& values, bool anyRecord) {
    // nullopt (no record under the cells) is kept apart from an empty QString (records whose
    // values are all Null); callers later treat both as no content.
    if (!anyRecord) return std::nullopt;  // no record: nothing at all
    // Null values are dropped before any fold, so they count for nothing, not even in agCount.
    std::vector<Variant> numbers;
    for (const Variant& v : values)
        if (!VarIsNull(v)) numbers.push_back(v);
    // The count is of non-Null values only: a cell holding a single Null counts "0".
    if (kind == agCount) return QString::number(numbers.size());
    // Every kind but agCount has nothing to show over Null values alone, so it gives an empty
    // text.
    if (numbers.empty()) return QString();
    bool anyFloat = false;
    // Two sums run side by side: an exact 128-bit integer sum that cannot overflow here, and a
    // long double sum that is used once any Float appears.
    __int128 isum = 0;
    long double fsum = 0;
    for (const Variant& v : numbers) {
        anyFloat = anyFloat || v.VarType() == TVarType::Float;
        // Only Integer values feed isum; once a Float is present the result comes from fsum and
        // isum is not read.
        if (v.VarType() == TVarType::Integer) isum += v.AsInteger();
        fsum += v.AsFloat();
    }
    // Compares as floating point, and for two Integers also by exact value, so two large int64
    // values that round to the same double are still ordered.
    auto less = [](const Variant& a, const Variant& b) {
        return static_cast<long double>(a.AsFloat()) < b.AsFloat() ||
               (a.VarType() == TVarType::Integer && b.VarType() == TVarType::Integer && a.AsInteger() < b.AsInteger());
    };
    switch (kind) {
    case agSum:
        // With any Float the sum is formatted through Variant, the same formatting the grid's own
        // float cells get: 300/1003 holds 2.5 and 4 and shows "6.5".
        if (anyFloat) return Variant(static_cast<double>(fsum)).AsString();
        // Outside int64 the expected text is "overflow", the same word Shown gives when the grid
        // throws EIntOverflow; INT64_MAX and 1 in one cell give this.
        if (isum > INT64_MAX || isum < INT64_MIN) return QStringLiteral("overflow");
        return QString::number(static_cast<qint64>(isum));
    // The average is always taken as floating point, even over Integers only: 7 and 99 give 53.
    case agAverage: return Variant(static_cast<double>(fsum / numbers.size())).AsString();
    // min_element and max_element return the first of equal values, so its kind (Integer or Float)
    // decides the text.
    case agMin: return std::min_element(numbers.begin(), numbers.end(), less)->AsString();
    case agMax: return std::max_element(numbers.begin(), numbers.end(), less)->AsString();
    // agFirst has no plain fold in this oracle, and agCount already returned above; both end in
    // nullopt.
    case agFirst:
    case agCount: break;
    }
    return std::nullopt;
}

// Every cell and total of a grid of X keys x Y keys over Z rows.
struct Oracle {
    // Duplicates matter: a Y key listed twice is a row shown twice, and its cells enter every
    // total twice.
    std::vector<Variant> xKeys, yKeys;  // in grid order, duplicates kept
    // One vector of values per (X key, Y key) pair, in row order; the keys are KeyOf strings, so
    // kind is part of the match.
    std::map<std::pair<QString, QString>, std::vector<Variant>> cells;

    explicit Oracle(std::vector<Variant> x, std::vector<Variant> y, const Rows& z) : xKeys(std::move(x)), yKeys(std::move(y)) {
        // Rows with a Null key are skipped; rows whose key matches no grid key (part 999) are kept
        // but never looked up.
        for (const auto& r : z)
            if (!KeyOf(r[0]).isEmpty() && !KeyOf(r[1]).isEmpty()) cells[{KeyOf(r[0]), KeyOf(r[1])}].push_back(r[2]);
    }
    const std::vector<Variant>* Cell(const Variant& x, const Variant& y) const {
        // Lookup goes through KeyOf too, so a number key never finds a cell filed under a text
        // key.
        const auto it = cells.find({KeyOf(x), KeyOf(y)});
        return it == cells.end() ? nullptr : &it->second;
    }
    // The values under a set of cells, each shown cell once per place.
    std::optional<QString> Fold(TAggregate kind, const std::vector<Variant>& xs, const std::vector<Variant>& ys) const {
        std::vector<Variant> all;
        bool any = false;
        // Every pair of listed keys is visited, so a duplicated key adds its cells once per place:
        // order 1001 listed twice brings 7, 99 and 31 in twice.
        for (const Variant& x : xs)
            for (const Variant& y : ys)
                if (const auto* c = Cell(x, y)) {
                    // any is set by a cell that exists even when all its values are Null, so such
                    // a total shows an empty text rather than nothing.
                    any = true;
                    all.insert(all.end(), c->begin(), c->end());
                }
        return Expected(kind, all, any);
    }
};

// Readable in a failure: "<none>" for no content.
std::string Str(const std::optional<QString>& v) { return v ? v->toStdString() : std::string("<none>"); }

// What ResolveCell gives, "overflow" for EIntOverflow, nullopt for no content.
std::optional<QString> Shown(const TQuadrix& grid, int col, int row) {
    try {
        const TCellContent c = grid.ResolveCell(col, row);
        // A Null value with an empty text is no content; an empty text over a non-Null value still
        // counts as content.
        if (VarIsNull(c.Value) && c.Text.isEmpty()) return std::nullopt;
        return c.Text;
    } catch (const EIntOverflow&) {
        // Turning the exception into text lets an overflowing cell be compared like any other.
        return QStringLiteral("overflow");
    }
}

// Compares every data cell and every total of the grid with the oracle.
void ExpectMatrix(const TQuadrix& grid, const Oracle& o, TAggregate kind, const char* what) {
    // Data cells start after the fixed columns and rows; every index below is offset by these.
    const int fc = grid.FixedCols(), fr = grid.FixedRows();
    const int nX = static_cast<int>(o.xKeys.size()), nY = static_cast<int>(o.yKeys.size());
    // With FoldData and a totals column: the fixed columns, 3 parts and 1 total.
    ASSERT_EQ(grid.ColCount(), fc + nX + (grid.TotalsColumn() ? 1 : 0)) << what;
    ASSERT_EQ(grid.RowCount(), fr + nY + (grid.TotalsRow() ? 1 : 0)) << what;
    auto cellOf = [&](int c, int r) {
        // c and r index the key lists, not the grid; the caller adds fc and fr.
        const auto* values = o.Cell(o.xKeys[static_cast<size_t>(c)], o.yKeys[static_cast<size_t>(r)]);
        // An all-Null cell has a record: it shows an empty text (agCount 0), a cell without one nothing.
        std::optional<QString> e = values ? Expected(kind, *values, true) : std::nullopt;
        // An empty expected text is normalised to nothing, so a cell whose fold shows nothing
        // compares equal whether the grid gives nothing or an empty text.
        if (e && e->isEmpty()) e.reset();
        return e;
    };
    // The same normalisation for totals, which come from Fold instead of a single cell.
    auto normal = [](std::optional<QString> e) {
        if (e && e->isEmpty()) e.reset();
        return e;
    };
    for (int r = 0; r < nY; ++r)
        for (int c = 0; c < nX; ++c)
            EXPECT_EQ(Str(Shown(grid, fc + c, fr + r)), Str(cellOf(c, r))) << what << " cell " << c << "," << r;
    if (grid.TotalsColumn()) {
        // The caption sits in row 0 of the totals column, not in a data row.
        EXPECT_EQ(grid.ResolveCell(fc + nX, 0).Text, grid.TotalsCaption()) << what;
        for (int r = 0; r < nY; ++r)
            EXPECT_EQ(Str(Shown(grid, fc + nX, fr + r)), Str(normal(o.Fold(kind, o.xKeys, {o.yKeys[static_cast<size_t>(r)]}))))
                << what << " row total " << r;
    }
    if (grid.TotalsRow()) {
        // The caption sits in column 0 of the totals row.
        EXPECT_EQ(grid.ResolveCell(0, fr + nY).Text, grid.TotalsCaption()) << what;
        for (int c = 0; c < nX; ++c)
            EXPECT_EQ(Str(Shown(grid, fc + c, fr + nY)), Str(normal(o.Fold(kind, {o.xKeys[static_cast<size_t>(c)]}, o.yKeys))))
                << what << " column total " << c;
    }
    if (grid.TotalsColumn() && grid.TotalsRow()) {
        // The grand total folds every cell once per place; with FoldData the repeated order 1001
        // is counted twice.
        EXPECT_EQ(Str(Shown(grid, fc + nX, fr + nY)), Str(normal(o.Fold(kind, o.xKeys, o.yKeys)))) << what << " grand total";
    }
}

// Parts x orders with what a fold must get right: a duplicate key, an
// all-Null cell, a float among integers, a record no column shows, a Null
// key, a text key that looks like a number, and an order shown twice.
struct FoldData {
    TMemDataSet parts{"Parts"}, orders{"Orders"}, items{"Items"};
    TDataSource partSource{&parts}, orderSource{&orders}, itemSource{&items};
    // Order 1001 is listed twice, so the grid shows it on two rows.
    std::vector<Variant> xKeys{100, 200, 300}, yKeys{1001, 1002, 1003, 1001};
    // Cell 100/1001 holds 7 and 99 (sum 106), cell 200/1003 holds only Null, and cell 300/1003
    // mixes 2.5 with 4.
    Rows z{{100, 1001, 7},   {200, 1001, 31},           {300, 1002, 5},     {100, 1003, 12},
           {100, 1001, 99},  {200, 1003, Variant::Null()}, {300, 1003, 2.5}, {300, 1003, 4},
           {999, 1001, 50},  {100, Variant::Null(), 8},    {"100", 1002, 3}, {200, 1002, -40}};

    // Field order must match the order of values in each AppendRecord below.
    FoldData() {
        parts.AddField("PartNo", ftInteger);
        parts.AddField("Description", ftString);
        for (const Variant& k : xKeys) parts.AppendRecord({k, "P" + k.AsString()});
        orders.AddField("OrderNo", ftInteger);
        orders.AddField("Company", ftString);
        for (const Variant& k : yKeys) orders.AppendRecord({k, "C" + k.AsString()});
        items.AddField("PartNo", ftInteger);
        items.AddField("OrderNo", ftInteger);
        items.AddField("Qty", ftInteger);
        items.AddField("Note", ftString);
        // Every item gets the text "n" in Note, which the text-field test sums or counts.
        for (const auto& r : z) items.AppendRecord({r[0], r[1], r[2], "n"});
        // The data sets are opened only after all records are appended.
        parts.Open();
        orders.Open();
        items.Open();
    }
};

void Bind(TQuadrix& grid, TDataSource& x, TDataSource& y, TDataSource& z) {
    // Fixed widths keep column positions independent of text, which the header-click test relies
    // on.
    grid.SetDefaultColWidth(60);
    grid.SetKeyFields_X({"PartNo"});
    grid.SetKeyFields_Y({"OrderNo"});
    // The Z key lists the X field first, then the Y field, matching the two axis keys.
    grid.SetKeyFields_Z({"PartNo", "OrderNo"});
    grid.SetSource_X(&x);
    grid.SetSource_Y(&y);
    grid.SetSource_Z(&z);
    grid.SetVisibleField_X("Description");
    grid.SetVisibleField_Y({"Company"});
    grid.SetVisibleField_Z("Qty");
    // One caption for the one visible Y field, so one fixed column; the first data cell is at (1,
    // 1).
    grid.SetColumnCaptions({"Company"});
}

struct Folds : ::testing::Test {
    FoldData data;
    TestQuadrix grid;
    void SetUp() override {
        // A fixed size gives every run the same visible columns and rows.
        grid.resize(600, 300);
        Bind(grid, data.partSource, data.orderSource, data.itemSource);
    }
};

TEST_F(Folds, EveryKindOfEveryCellAndTotalMatchesTheRows) {
    const Oracle oracle(data.xKeys, data.yKeys, data.z);
    const struct {
        TAggregate kind;
        bool column, row;
    } cases[] = {{agSum, true, true},   {agCount, true, true}, {agMin, true, true}, {agMax, true, true},
                 {agAverage, true, true}, {agSum, true, false}, {agMax, false, true}, {agCount, false, false}};
    for (const auto& c : cases) {
        // Each case changes its settings while inactive and is checked after activation; the next
        // test makes the same changes while active.
        grid.SetActive(false);
        grid.SetAggregate_Z(c.kind);
        grid.SetTotalsColumn(c.column);
        grid.SetTotalsRow(c.row);
        grid.SetActive(true);
        ASSERT_TRUE(grid.Active());
        // The qPrintable buffer lives until the end of this full expression, which covers the
        // whole ExpectMatrix call.
        ExpectMatrix(grid, oracle, c.kind, qPrintable(QString("kind %1 totals %2%3").arg(c.kind).arg(c.column).arg(c.row)));
    }
}

TEST_F(Folds, SettingsChangedWhileActiveTakeEffectAtOnce) {
    const Oracle oracle(data.xKeys, data.yKeys, data.z);
    grid.SetActive(true);
    for (TAggregate kind : {agSum, agMin, agAverage, agCount}) {
        grid.SetAggregate_Z(kind);
        // Turning the totals column off for agMin and back on for agAverage checks that toggling
        // while active rebuilds the column count.
        grid.SetTotalsColumn(kind != agMin);
        grid.SetTotalsRow(true);
        ExpectMatrix(grid, oracle, kind, "while active");
    }
}

TEST_F(Folds, ThePaintGivesTheEventsTheFoldsAndMarksTotals) {
    grid.SetAggregate_Z(agSum);
    grid.SetTotalsColumn(true);
    grid.SetTotalsRow(true);
    grid.show();
    grid.SetActive(true);
    std::map<std::pair<int, int>, std::pair<QString, bool>> drawn;  // text, gdTotal
    // The handler records the text and whether the cell was drawn as a total, then draws the text
    // itself so the cell still appears.
    grid.OnFieldZDraw = [&](TObject*, QString& v, TRect r, int c, int row, TGridDrawState s) {
        drawn[{c, row}] = {v, s.Contains(gdTotal)};
        grid.WriteCellText(v, r, c, row, s);
    };
    // Repainting the viewport and processing events makes the paint, and so the handler calls,
    // happen before the checks.
    grid.viewport()->repaint();
    QApplication::processEvents();
    ASSERT_FALSE(drawn.empty());
    int totals = 0;
    for (const auto& [cell, seen] : drawn) {
        EXPECT_EQ(seen.first, grid.ResolveCell(cell.first, cell.second).Text) << cell.first << "," << cell.second;
        // Totals are the last column and the last row, as both are switched on here.
        const bool isTotal = cell.first == grid.ColCount() - 1 || cell.second == grid.RowCount() - 1;
        EXPECT_EQ(seen.second, isTotal) << cell.first << "," << cell.second;
        totals += isTotal;
    }
    // 4 row totals (one per shown order), 3 column totals (one per part) and the grand total.
    EXPECT_EQ(totals, 3 + 4 + 1) << "every total drawn through the event";
    // 100/1001 holds 7 and 99: the cursor stands on the first of them.
    grid.PositionOnCell(1, 1);
    ASSERT_TRUE(grid.LocateCell());
    // RecNo counts from 1: the 7 is the first item appended.
    EXPECT_EQ(data.items.RecNo(), 1);
}

TEST_F(Folds, ATotalMovesNoCursorAndReportsItsAxisKeys) {
    grid.SetAggregate_Z(agSum);
    grid.SetTotalsColumn(true);
    grid.SetTotalsRow(true);
    grid.SetActive(true);
    // Cursors set away from the totals' keys, to show that selecting a total moves none of them.
    data.parts.SetRecNo(2);
    data.orders.SetRecNo(3);
    std::vector<std::pair<QString, Variant>> selected;
    grid.OnFieldSelect = [&](TObject*, const QString& v, const Variant& k) { selected.emplace_back(v, k); };
    const int totalCol = grid.ColCount() - 1, totalRow = grid.RowCount() - 1;
    grid.NotifyFieldSelect(totalCol, 1);  // the row total of order 1001: 7 + 99 + 31
    grid.NotifyFieldSelect(2, totalRow);  // the column total of part 200: 31 + 31 - 40
    grid.NotifyFieldSelect(totalCol, totalRow);
    EXPECT_EQ(data.parts.RecNo(), 2);
    EXPECT_EQ(data.orders.RecNo(), 3);
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected[0].first, "137");
    // A total reports a Null for the axis it folds over: a row total has no part key.
    EXPECT_TRUE(VarIsNull(selected[0].second.Get(0)));
    EXPECT_EQ(selected[0].second.Get(1), Variant(1001));
    EXPECT_EQ(selected[1].first, "22");
    EXPECT_EQ(selected[1].second.Get(0), Variant(200));
    EXPECT_TRUE(VarIsNull(selected[1].second.Get(1)));
    // The grand total folds over both axes and reports no key at all.
    EXPECT_TRUE(VarIsNull(selected[2].second.Get(0)) && VarIsNull(selected[2].second.Get(1)));
    // A data cell still reports its fold with its keys (its own cursor moves
    // make the following grid report the cells it passes first).
    grid.NotifyFieldSelect(1, 1);
    ASSERT_GT(selected.size(), 3u);
    // Cell 100/1001 folds 7 and 99 into 106; only the last report is checked because the cell's
    // own cursor moves may report cells first.
    EXPECT_EQ(selected.back().first, "106");
    EXPECT_EQ(selected.back().second.Get(0), Variant(100));
}

TEST_F(Folds, WithTheFirstRecordTotalsShowNothingAndCellsAreAsEver) {
    grid.SetTotalsColumn(true);
    grid.SetTotalsRow(true);
    grid.SetActive(true);
    // With no aggregate set, the default (agFirst, as the one-record test below confirms) shows
    // the first record, 7, not 106.
    EXPECT_EQ(grid.ResolveCell(1, 1).Text, "7") << "the first item, not 7 + 99";
    EXPECT_EQ(grid.ResolveCell(grid.ColCount() - 1, 0).Text, "Total");
    // Below the caption, every totals-column cell is empty under agFirst.
    for (int r = 1; r < grid.RowCount(); ++r) EXPECT_TRUE(grid.ResolveCell(grid.ColCount() - 1, r).Text.isEmpty()) << r;
    // Every totals-row cell, the caption's column 0 aside, is empty under agFirst.
    for (int c = 1; c < grid.ColCount(); ++c) EXPECT_TRUE(grid.ResolveCell(c, grid.RowCount() - 1).Text.isEmpty()) << c;
}

TEST_F(Folds, ATextFieldIsRefusedByNameExceptForCounting) {
    // Note is a string field, which a sum cannot read.
    grid.SetVisibleField_Z("Note");
    grid.SetAggregate_Z(agSum);
    try {
        grid.SetActive(true);
        FAIL() << "a sum of text activated";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("'Note'")) << e.Message().toStdString();
    }
    // A refused activation leaves the grid inactive.
    EXPECT_FALSE(grid.Active());
    grid.SetAggregate_Z(agCount);
    grid.SetActive(true);
    ASSERT_TRUE(grid.Active());
    // Counting needs no numbers: cell 100/1001 holds two items whatever their Note.
    EXPECT_EQ(grid.ResolveCell(1, 1).Text, "2");
    // While active, a change to a kind that needs numbers is refused at once.
    EXPECT_THROW(grid.SetAggregate_Z(agMax), EConvertError);
    EXPECT_EQ(grid.Aggregate_Z(), agCount) << "a refused setting keeps the one before";
}

TEST(FoldEdges, OverflowRaisesAndAnEmptyZShowsNothing) {
    const struct {
        const char* what;
        Rows z;
        int col, row;  // the cell or total that overflows (grid coordinates), 0 for none
    } cases[] = {
        {"a cell", {{1, 10, INT64_MAX}, {1, 10, 1}}, 1, 1},
        {"a row total", {{1, 10, INT64_MAX / 2 + 1}, {2, 10, INT64_MAX / 2 + 1}}, 3, 1},
        {"a column total", {{1, 10, INT64_MIN}, {1, 20, -1}}, 1, 3},
        {"none: the negative half", {{1, 10, INT64_MIN + 1}, {1, 10, -1}}, 0, 0},
        {"an empty Z", {}, 0, 0},
    };
    for (const auto& c : cases) {
        // Declared before the grid, so the grid is destroyed first, before the sources and data
        // sets it points to.
        TMemDataSet parts, orders, items;
        parts.AddField("PartNo", ftInteger);
        parts.AddField("Description", ftString);
        parts.AppendRecord({1, "a"});
        parts.AppendRecord({2, "b"});
        orders.AddField("OrderNo", ftInteger);
        orders.AddField("Company", ftString);
        orders.AppendRecord({10, "x"});
        orders.AppendRecord({20, "y"});
        items.AddField("PartNo", ftInteger);
        items.AddField("OrderNo", ftInteger);
        items.AddField("Qty", ftInteger);
        for (const auto& r : c.z) items.AppendRecord(r);
        for (TDataSet* d : std::initializer_list<TDataSet*>{&parts, &orders, &items}) d->Open();
        TDataSource xs(&parts), ys(&orders), zs(&items);
        TestQuadrix grid;
        Bind(grid, xs, ys, zs);
        grid.SetAggregate_Z(agSum);
        grid.SetTotalsColumn(true);
        grid.SetTotalsRow(true);
        grid.SetActive(true);
        ASSERT_TRUE(grid.Active()) << c.what;
        // The same keys as the data sets above, in the same order.
        const Oracle oracle({1, 2}, {10, 20}, c.z);
        ExpectMatrix(grid, oracle, agSum, c.what);
        // A zero column marks a case with no overflow to look for.
        if (c.col) {
            EXPECT_EQ(Str(Shown(grid, c.col, c.row)), "overflow") << c.what;
        }
    }
}

// A Z that answers from a database: it holds one record at a time.
class KeyByKey : public TMemDataSet {
public:
    // The only change from TMemDataSet, and enough for the grid to refuse folds over it.
    bool TakesPrefetchHints() const override { return true; }
};

TEST(FoldEdges, AZOfOneRecordAtATimeIsRefused) {
    FoldData data;
    // The items stay empty; the refusal depends on the data set's kind, not its records.
    KeyByKey items;
    items.AddField("PartNo", ftInteger);
    items.AddField("OrderNo", ftInteger);
    items.AddField("Qty", ftInteger);
    items.Open();
    TDataSource zs(&items);
    TestQuadrix grid;
    Bind(grid, data.partSource, data.orderSource, zs);
    grid.SetTotalsRow(true);
    // Even under agFirst, a totals row needs folding, so activation is refused.
    EXPECT_THROW(grid.SetActive(true), EDatabaseError);
    EXPECT_FALSE(grid.Active());
    grid.SetTotalsRow(false);
    grid.SetActive(true);
    ASSERT_TRUE(grid.Active()) << "the first record needs no folding";
    // Choosing a fold while active is refused and leaves agFirst in place.
    EXPECT_THROW(grid.SetAggregate_Z(agSum), EDatabaseError);
    EXPECT_EQ(grid.Aggregate_Z(), agFirst);
}

TEST_F(Folds, ModelCsvAndCopyIncludeTheTotals) {
    grid.SetAggregate_Z(agSum);
    grid.SetTotalsColumn(true);
    grid.SetTotalsRow(true);
    grid.SetActive(true);
    TQuadrixModel model(&grid);
    ASSERT_EQ(model.columnCount(), grid.ColCount());
    // One row fewer than the grid, consistent with the fixed header row becoming the model's
    // header data.
    ASSERT_EQ(model.rowCount(), grid.RowCount() - 1);
    EXPECT_EQ(model.headerData(grid.ColCount() - 1, Qt::Horizontal).toString(), "Total");
    EXPECT_EQ(model.data(model.index(model.rowCount() - 1, 0)).toString(), "Total");
    // The grand total of 7 99 31 5 -40 12 2.5 4 and the repeated order 1001 (7 99 31).
    EXPECT_EQ(model.data(model.index(model.rowCount() - 1, grid.ColCount() - 1)).toString(), "257.5");
    // In EditRole the row total of order 1001 keeps its integer type, 137 as qint64, not text.
    EXPECT_EQ(model.data(model.index(0, grid.ColCount() - 1), Qt::EditRole), QVariant(qint64(137)));
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    ASSERT_TRUE(ExportCsv(grid, csv));
    const QList<QByteArray> lines = csv.data().split('\n');
    // The fixed column's caption, then each part's Description, then the totals caption.
    EXPECT_EQ(lines.front().trimmed(), "Company,P100,P200,P300,Total");
    EXPECT_EQ(lines[5].trimmed(), "Total,224,22,11.5,257.5") << "the totals row last";
    // The text covers the P300 and totals columns for order 1003, the repeated order 1001 and the
    // totals row; cells with nothing stay empty between the tabs.
    EXPECT_EQ(RangeAsTabText(grid, {3, 3, 4, 5}), "6.5\t18.5\n\t137\n11.5\t257.5\n");
}

TEST_F(Folds, AHeaderClickHighlightsTheTotalsRowCellButNotTheTotalsColumn) {
    grid.SetAggregate_Z(agSum);
    grid.SetTotalsColumn(true);
    grid.SetTotalsRow(true);
    grid.show();
    grid.SetActive(true);
    grid.viewport()->repaint();
    const int totalCol = grid.ColCount() - 1, totalRow = grid.RowCount() - 1;
    auto click = [&](int col) {
        // Clicks 5 pixels inside the header cell of the column, away from its borders.
        const TRect r = grid.CellRect(col, 0);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
        grid.viewport()->repaint();
    };
    // Only columns past 3 take a header click: five parts make room for it.
    grid.SetDefaultColWidth(40);
    // Records appended while active reach the grid: two more parts make 1 fixed + 5 parts + 1
    // total = 7 columns.
    data.parts.AppendRecord({400, "P400"});
    data.parts.AppendRecord({500, "P500"});
    // An item for part 400 gives its column a record.
    data.items.AppendRecord({400, 1002, 1, "n"});
    const int col = 4;  // part 400
    ASSERT_EQ(grid.ColCount(), 7);
    click(col);
    EXPECT_EQ(grid.SelectedCol(), col);
    const TRect r = grid.CellRect(col, grid.RowCount() - 1);
    // The totals row's cell takes the highlight of the clicked column.
    EXPECT_EQ(grid.Surface().pixel(r.Left + 2, r.Top + 2), Rgb(0xA0A0A0)) << "the totals row's cell of the column";
    click(grid.ColCount() - 1);
    EXPECT_EQ(grid.SelectedCol(), col) << "the totals column's header does nothing";
    (void)totalCol;
    (void)totalRow;
}

// Live changes through an item model: every change of each kind keeps every
// cell and total right.
TEST(FoldLive, ValueInsertAndRemoveKeepCellsAndTotals) {
    QStandardItemModel partModel(0, 2), orderModel(0, 2), itemModel(0, 4);
    partModel.setHorizontalHeaderLabels({"PartNo", "Description"});
    orderModel.setHorizontalHeaderLabels({"OrderNo", "Company"});
    itemModel.setHorizontalHeaderLabels({"PartNo", "OrderNo", "Qty", "Note"});
    // Each value is stored in EditRole; appendRow hands the items to the model, which owns them.
    auto row = [](std::initializer_list<QVariant> vs) {
        QList<QStandardItem*> items;
        for (const QVariant& v : vs) {
            auto* i = new QStandardItem;
            i->setData(v, Qt::EditRole);
            items << i;
        }
        return items;
    };
    for (int p : {1, 2, 3}) partModel.appendRow(row({p, QString("P%1").arg(p)}));
    for (int o : {10, 20}) orderModel.appendRow(row({o, QString("O%1").arg(o)}));
    Rows z{{1, 10, 5}, {2, 10, 6}, {1, 10, 7}, {3, 20, 8}};
    // Stored as qint64 so the data set reads integers, the kind the oracle folds.
    for (const auto& r : z)
        itemModel.appendRow(row({QVariant(qint64(r[0].AsInteger())), QVariant(qint64(r[1].AsInteger())),
                                 QVariant(qint64(r[2].AsInteger())), QString("n")}));
    TModelDataSet parts, orders, items;
    parts.SetModel(&partModel);
    orders.SetModel(&orderModel);
    items.SetModel(&itemModel);
    parts.Open();
    orders.Open();
    items.Open();
    TDataSource xs(&parts), ys(&orders), zs(&items);
    TestQuadrix grid;
    Bind(grid, xs, ys, zs);
    grid.SetAggregate_Z(agSum);
    grid.SetTotalsColumn(true);
    grid.SetTotalsRow(true);
    grid.SetActive(true);
    ASSERT_TRUE(grid.Active());
    // Reads a model cell back as an integer Variant, the same kind the rows started with.
    auto at = [](const QStandardItemModel& m, int r, int c) {
        return Variant(static_cast<std::int64_t>(m.item(r, c)->data(Qt::EditRole).toLongLong()));
    };
    // The oracle is rebuilt from the models' current contents on every check, so each change is
    // judged against the rows as they now stand.
    auto check = [&](const char* what) {
        Rows now;
        for (int r = 0; r < itemModel.rowCount(); ++r) now.push_back({at(itemModel, r, 0), at(itemModel, r, 1), at(itemModel, r, 2)});
        std::vector<Variant> xk, yk;
        for (int r = 0; r < partModel.rowCount(); ++r) xk.push_back(at(partModel, r, 0));
        for (int r = 0; r < orderModel.rowCount(); ++r) yk.push_back(at(orderModel, r, 0));
        ExpectMatrix(grid, Oracle(xk, yk, now), agSum, what);
    };
    check("at first");
    // A changed value moves its cell and two totals: the grid must not announce
    // (and repaint) the one cell alone, as it may without folds.
    QSignalSpy whole(&grid, &TQuadrix::CellsChanged), some(&grid, &TQuadrix::CellsChangedIn);
    // The first item goes from 5 to 50, changing cell 1/10, the row total of order 10, the column
    // total of part 1 and the grand total.
    itemModel.item(0, 2)->setData(qint64(50), Qt::EditRole);
    // One announcement of all cells, and none of a part of the grid.
    EXPECT_EQ(whole.count(), 1);
    EXPECT_EQ(some.count(), 0);
    check("a value changed");
    // The item {3, 20, 8} moves to order 10: it leaves one cell and its totals and enters another.
    itemModel.item(3, 1)->setData(qint64(10), Qt::EditRole);
    check("a key changed");
    itemModel.item(0, 3)->setData(QString("changed"), Qt::EditRole);
    check("a field no fold reads changed");
    // A second value change checks that the earlier key change left the grid's state consistent.
    itemModel.item(0, 2)->setData(qint64(51), Qt::EditRole);
    check("a value changed after it");
    itemModel.appendRow(row({qint64(3), qint64(20), qint64(100), QString("n")}));
    check("a record inserted");
    // Removes the item {2, 10, 6}, emptying cell 2/10.
    itemModel.removeRow(1);
    check("a record removed");
    // A new order adds a row before its item arrives, so the item has a row to fold into.
    orderModel.appendRow(row({qint64(30), QString("O30")}));
    itemModel.appendRow(row({qint64(2), qint64(30), qint64(9), QString("n")}));
    check("an order and its item added");
    // Removing part 1 removes its column; its items stay in Z but no longer count in any total.
    partModel.removeRow(0);
    check("a part removed");
}

}  // namespace
