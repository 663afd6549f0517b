// Bad input end to end, in-process: the demo window over databases and grid
// settings that are each wrong in one way. Each gives its documented error,
// reported once, or the grid's documented shape; the demo carries on, and the
// user can still press "Close" and close the window.
#include "DemoFixture.h"
#include "demo/StoredSettings.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <set>

namespace {

using Item = DemoDatabase::Item;

QString NotInteger(const QString& text) { return QString("'%1' is not a valid integer value.").arg(text); }

QStringList ErrorTexts(const std::vector<DialogRequest>& requests) {
    QStringList texts;
    for (const DialogRequest& r : requests)
        if (r.icon == DialogIcon::Stop) texts << r.text;
    return texts;
}

// Answers every dialog OK and, like a real box over the grid, exposes the grid
// while the box is open and again just after it closes. It stops exposing
// after kCap error boxes, so a loop of boxes ends and shows as a count above
// the expected one.
class ExposingBoxes {
public:
    using Expose = std::function<void(TQuadrix&)>;
    static constexpr qsizetype kCap = 12;

    ExposingBoxes(TQuadrix& grid, Expose expose) : grid_(grid), expose_(std::move(expose)) {
        SetDialogResponder([this](const DialogRequest& r) {
            requests.push_back(r);
            if (ErrorTexts(requests).size() <= kCap) {
                expose_(grid_);
                QTimer::singleShot(0, &context_, [this] { expose_(grid_); });
            }
            return mrOk;
        });
    }
    ~ExposingBoxes() { SetDialogResponder(nullptr); }
    ExposingBoxes(const ExposingBoxes&) = delete;
    ExposingBoxes& operator=(const ExposingBoxes&) = delete;

    QStringList Errors() const { return ErrorTexts(requests); }

    std::vector<DialogRequest> requests;  // every dialog, in order

private:
    TQuadrix& grid_;   // the grid the boxes cover
    Expose expose_;    // what a box does to it
    QObject context_;  // drops the exposes still queued when the boxes go
};

// Lets queued paints, reports and exposes run, a bounded number of rounds.
void Settle() {
    for (int i = 0; i < 40; ++i) QApplication::processEvents();
}

// Ways a box exposes the grid.
void ExposeAll(TQuadrix& g) {
    g.Invalidate();
    g.viewport()->repaint();
}
void ExposeAllThroughRepaint(TQuadrix& g) {
    g.Invalidate();
    g.Repaint();
}
// The focus coming back repaints the current cell on its own first, then the rest is repainted.
void ExposeCurrentCellThenAll(TQuadrix& g) {
    g.InvalidateCell(g.Col(), g.Row());
    g.viewport()->repaint();
    ExposeAll(g);
}
// Each cell in a paint of its own.
ExposingBoxes::Expose ExposeCells(std::vector<std::pair<int, int>> cells) {
    return [cells](TQuadrix& g) {
        for (const auto& [c, r] : cells) {
            g.InvalidateCell(c, r);
            g.viewport()->repaint();
        }
    };
}

void Click(TQuadrix& g, int col, int row) {
    const TRect r = g.CellRect(col, row);
    ASSERT_FALSE(r.IsEmpty()) << col << "," << row << " is not in view";
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
}

class BadInput : public DemoWindow {
protected:
    // What a full repaint shows: each data cell's text as handed to the demo's
    // drawing handler, under "order/part" of the records its column and row
    // stand for (data column i is part record i, data row i order record i).
    // Also the Company shown in each row.
    struct Shown {
        std::map<QString, QString> cells;   // "order/part" -> text
        std::map<int, QString> companies;   // row -> Company
    };
    Shown Repainted() {
        TQuadrix& g = Grid();
        std::map<std::pair<int, int>, QString> byCell;
        Shown shown;
        const TFieldZDrawEvent zDraw = g.OnFieldZDraw;
        const TFieldYDrawEvent yDraw = g.OnFieldYDraw;
        g.OnFieldZDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
            byCell[{c, row}] = v;
            zDraw(s, v, r, c, row, st);
        };
        g.OnFieldYDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) {
            if (c == 1) shown.companies[row] = v;
            yDraw(s, v, r, c, row, st);
        };
        g.Invalidate();
        g.Repaint();
        g.OnFieldZDraw = zDraw;
        g.OnFieldYDraw = yDraw;
        for (const auto& [cell, text] : byCell) {
            AppData->PartQuery->SetRecNo(cell.first - g.FixedCols() + 1);
            AppData->OrderQuery->SetRecNo(cell.second - g.FixedRows() + 1);
            shown.cells[AppData->OrderQuery->FieldByName("OrderNo")->AsString() + "/" +
                        AppData->PartQuery->FieldByName("PartNo")->AsString()] = text;
        }
        return shown;
    }
    void ExpectAllClosed() {
        EXPECT_FALSE(Grid().Active());
        EXPECT_FALSE(AppData->PartQuery->Active());
        EXPECT_FALSE(AppData->OrderQuery->Active());
        EXPECT_FALSE(AppData->ItemQuery->Active());
    }
};

// ---- an error raised by every repaint ---------------------------------------

struct PaintCase {
    const char* id;
    std::vector<Item> items;                   // over DemoDatabase::Small
    std::function<void(TQuadrix&)> configure;  // before "open", if set
    ExposingBoxes::Expose expose;
    QStringList expected;  // the error boxes of one "open", in order
};
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.id; }


class PaintErrors : public BadInput, public ::testing::WithParamInterface<PaintCase> {};

// After "open" the current cell is column 3, row 1: part 1 of order 102.
const std::vector<PaintCase> kPaintCases = {
    {"TextQtyInTheCurrentCell", {{102, 1, "lots"}, {103, 2, 8}}, nullptr, ExposeAll, {NotInteger("lots")}},
    {"TextQtyInTheCurrentCellThroughRepaint", {{102, 1, "lots"}, {103, 2, 8}}, nullptr, ExposeAllThroughRepaint,
     {NotInteger("lots")}},
    // The clean paint of the current cell alone does not count: only a paint of the whole grid does.
    {"TextQtyElsewhereWithCleanPaintsOfTheCurrentCell", {{101, 4, "lots"}, {102, 1, 7}}, nullptr,
     ExposeCurrentCellThenAll, {NotInteger("lots")}},
    // Order 101 is row 5, part 4 column 6.
    {"TwoTextsEachInAPaintOfItsOwn", {{102, 1, "lots"}, {101, 4, "many"}}, nullptr, ExposeCells({{3, 1}, {6, 5}}),
     {NotInteger("lots"), NotInteger("many")}},
    {"UnknownKeyFieldInEveryCell", {{102, 1, 7}}, [](TQuadrix& g) { g.SetKeyFields_X({"PartNumber"}); }, ExposeAll,
     {"PartQuery: Field 'PartNumber' not found."}},
};

TEST_P(PaintErrors, ReportedOnceEachAndAgainAfterCloseAndOpen) {
    const PaintCase& c = GetParam();
    UseDatabase(DemoDatabase::Small(c.items), "paint.sqlite");
    if (c.configure) c.configure(Grid());
    ExposingBoxes boxes(Grid(), c.expose);

    Open();
    Settle();
    EXPECT_EQ(boxes.Errors(), c.expected);
    EXPECT_TRUE(Grid().Active());

    // "Close" deactivates; the empty grid's clean paint ends the silence.
    Close();
    Settle();
    ExpectAllClosed();
    EXPECT_EQ(boxes.Errors(), c.expected);

    Open();
    Settle();
    EXPECT_EQ(boxes.Errors(), c.expected + c.expected);
    Close();
    Settle();
    EXPECT_EQ(boxes.Errors().size(), 2 * c.expected.size());
    EXPECT_TRUE(FMain->close());
}

INSTANTIATE_TEST_SUITE_P(BadInput, PaintErrors, ::testing::ValuesIn(kPaintCases),
                         [](const auto& p) { return std::string(p.param.id); });

// ---- errors outside a paint are reported each time ------------------------

struct ActionCase {
    const char* id;
    DemoDatabase db;
    std::function<void(TQuadrix&)> configure;  // before "open", if set
    std::function<void()> act;
    QString expected;    // the whole text, or for a database error a part of it
    size_t perAction;    // boxes each action brings
};
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.id; }


class ActionErrors : public BadInput, public ::testing::WithParamInterface<ActionCase> {};

DemoDatabase WithoutItems() {
    DemoDatabase db = DemoDatabase::Small();
    db.leftOut = {"items.db"};
    return db;
}

const std::vector<ActionCase> kActionCases = {
    // The move is abandoned, so the cell stays "another one" for every click.
    {"DataCellClickWithAnUnknownKeyField", DemoDatabase::Small({{102, 1, 7}}),
     [](TQuadrix& g) { g.SetKeyFields_X({"PartNumber"}); }, [] { Click(*FMain->Quadrix1, 4, 2); },
     "PartQuery: Field 'PartNumber' not found.", 1},
    // Order 103 is row 3. The click on the header of column 4 highlights it, the one on column 3
    // clears it; each redraws column 4. (An error leaves the highlight half done: a second click
    // on column 4 would find nothing to redraw.)
    {"HeaderClicksOnAColumnWithATextQty", DemoDatabase::Small({{103, 2, "lots"}}), nullptr,
     [] {
         Click(*FMain->Quadrix1, 4, 0);
         Click(*FMain->Quadrix1, 3, 0);
     },
     NotInteger("lots"), 2},
    {"OpenWithoutTheItemsTable", WithoutItems(), nullptr, [] { FMain->Button1->click(); }, "items.db", 1},
};

TEST_P(ActionErrors, ReportedAtEveryAction) {
    const ActionCase& c = GetParam();
    UseDatabase(c.db, "action.sqlite");
    if (c.configure) c.configure(Grid());
    Open();
    Settle();
    const size_t before = Errors().size();
    for (size_t i = 1; i <= 3; ++i) {
        c.act();
        Settle();
        ASSERT_EQ(Errors().size(), before + i * c.perAction) << "action " << i;
    }
    const std::vector<DialogRequest> errors = Errors();
    for (size_t i = before; i < errors.size(); ++i) {
        const DialogRequest& r = errors[i];
        if (c.expected.endsWith('.'))
            EXPECT_EQ(r.text, c.expected);
        else
            EXPECT_TRUE(r.text.contains(c.expected)) << r.text.toStdString();
        EXPECT_EQ(r.caption, Application->Title());
    }
    Close();
    ExpectAllClosed();
    EXPECT_TRUE(FMain->close());
}

INSTANTIATE_TEST_SUITE_P(BadInput, ActionErrors, ::testing::ValuesIn(kActionCases),
                         [](const auto& p) { return std::string(p.param.id); });

// ---- an unknown field name in each setting ---------------------------------

struct FieldCase {
    const char* id;
    std::function<void(TQuadrix&)> configure;
    QString expected;  // the one error box
    bool active;       // the grid after "open"
    bool partsOpen, ordersOpen, itemsOpen;
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.id; }


class UnknownFields : public BadInput, public ::testing::WithParamInterface<FieldCase> {};

const std::vector<FieldCase> kFieldCases = {
    // Names used by the cell lookup fail at the first paint; the grid is active.
    {"KeyFields_X", [](TQuadrix& g) { g.SetKeyFields_X({"PartNumber"}); }, "PartQuery: Field 'PartNumber' not found.",
     true, true, true, true},
    {"KeyFields_Y", [](TQuadrix& g) { g.SetKeyFields_Y({"OrderNumber"}); },
     "OrderQuery: Field 'OrderNumber' not found.", true, true, true, true},
    {"KeyFields_Z", [](TQuadrix& g) { g.SetKeyFields_Z({"PartNo", "OrderNumber"}); },
     "ItemQuery: Field 'OrderNumber' not found.", true, true, true, true},
    {"VisibleField_Y", [](TQuadrix& g) { g.SetVisibleField_Y({"CustNo", "Firm", "ShipDate"}); },
     "OrderQuery: Field 'Firm' not found.", true, true, true, true},
    // The links look their names up when the data set opens: "open" stops there, the data set stays open.
    {"VisibleField_X", [](TQuadrix& g) { g.SetVisibleField_X("Title"); }, "PartQuery: Field 'Title' not found.",
     false, true, false, false},
    {"VisibleField_Z", [](TQuadrix& g) { g.SetVisibleField_Z("Quantity"); }, "ItemQuery: Field 'Quantity' not found.",
     false, true, true, true},
};

TEST_P(UnknownFields, OneBoxThenCloseWorks) {
    const FieldCase& c = GetParam();
    UseDatabase(DemoDatabase::Small({{102, 1, 7}, {103, 2, 31}}), "fields.sqlite");
    c.configure(Grid());
    ExposingBoxes boxes(Grid(), ExposeAll);
    Open();
    Settle();
    EXPECT_EQ(boxes.Errors(), QStringList{c.expected});
    EXPECT_EQ(Grid().Active(), c.active);
    EXPECT_EQ(AppData->PartQuery->Active(), c.partsOpen);
    EXPECT_EQ(AppData->OrderQuery->Active(), c.ordersOpen);
    EXPECT_EQ(AppData->ItemQuery->Active(), c.itemsOpen);

    Close();
    Settle();
    EXPECT_EQ(boxes.Errors().size(), 1);
    ExpectAllClosed();
    EXPECT_TRUE(FMain->close());
}

INSTANTIATE_TEST_SUITE_P(BadInput, UnknownFields, ::testing::ValuesIn(kFieldCases),
                         [](const auto& p) { return std::string(p.param.id); });

// ---- Null keys --------------------------------------------------------------

struct NullCase {
    const char* id;
    std::function<void(DemoDatabase&)> change;
    int cols, rows;  // the grid's shape after "open"
};
void PrintTo(const NullCase& c, std::ostream* os) { *os << c.id; }


class NullKeys : public BadInput, public ::testing::WithParamInterface<NullCase> {};

// Each adds an item with Qty 9 whose keys would meet a Null; it never shows.
const std::vector<NullCase> kNullCases = {
    {"PartNoInItems", [](DemoDatabase& db) { db.items.push_back({102, QVariant(), 9}); }, 8, 6},
    {"OrderNoInItems", [](DemoDatabase& db) { db.items.push_back({QVariant(), 1, 9}); }, 8, 6},
    {"OrderNoInOrders",
     [](DemoDatabase& db) {
         db.orders.push_back({QVariant(), 3, "2026-05-09"});
         db.items.push_back({QVariant(), 1, 9});
     },
     8, 7},
    {"PartNoInParts",
     [](DemoDatabase& db) {
         db.parts.push_back({QVariant(), "Part without a number"});
         db.items.push_back({102, QVariant(), 9});
     },
     9, 6},
};

TEST_P(NullKeys, NeverMatch) {
    const NullCase& c = GetParam();
    DemoDatabase db = DemoDatabase::Small({{102, 1, 7}, {103, 2, 31}, {101, 5, 3}});
    c.change(db);
    UseDatabase(db, "nulls.sqlite");
    Grid().SetDefaultColWidth(100);  // every column in view
    std::multiset<QString> selected;
    Grid().OnFieldSelect = [&](TObject*, const QString& v, const Variant&) { selected.insert(v); };
    Open();
    ASSERT_TRUE(Grid().Active());
    EXPECT_EQ(Grid().ColCount(), c.cols);
    EXPECT_EQ(Grid().RowCount(), c.rows);

    const std::map<QString, QString> expected = {{"102/1", "7"}, {"103/2", "31"}, {"101/5", "3"}};
    EXPECT_EQ(Repainted().cells, expected);

    // Selecting every data cell reports only the three that have an item. The
    // first click must not hit the current cell, which would open the editor.
    Grid().SetCol(4);  // part 2 of order 102: no item
    selected.clear();
    for (int row = 1; row < Grid().RowCount(); ++row)
        for (int col = 3; col < Grid().ColCount(); ++col) ASSERT_NO_FATAL_FAILURE(Click(Grid(), col, row));
    EXPECT_EQ(selected, (std::multiset<QString>{"7", "31", "3"}));

    EXPECT_TRUE(Errors().empty()) << Errors()[0].text.toStdString();
    Close();
    ExpectAllClosed();
    EXPECT_TRUE(Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(BadInput, NullKeys, ::testing::ValuesIn(kNullCases),
                         [](const auto& p) { return std::string(p.param.id); });

// ---- empty results ----------------------------------------------------------

struct EmptyCase {
    const char* id;
    std::function<void(DemoDatabase&)> change;
    int cols, rows;  // one empty data column or row stands for an empty X or Y result
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.id; }


class EmptyResults : public BadInput, public ::testing::WithParamInterface<EmptyCase> {};

const std::vector<EmptyCase> kEmptyCases = {
    {"NoParts", [](DemoDatabase& db) { db.parts.clear(); }, 4, 6},
    {"NoOrders", [](DemoDatabase& db) { db.orders.clear(); }, 8, 2},
    {"NoPartsAndNoOrders",
     [](DemoDatabase& db) {
         db.parts.clear();
         db.orders.clear();
     },
     4, 2},
    {"NoItems", [](DemoDatabase& db) { db.items.clear(); }, 8, 6},
};

TEST_P(EmptyResults, GiveTheDocumentedShape) {
    const EmptyCase& c = GetParam();
    DemoDatabase db = DemoDatabase::Small({{102, 1, 7}, {103, 2, 31}});
    c.change(db);
    UseDatabase(db, "empty.sqlite");
    Open();
    ASSERT_TRUE(Grid().Active());
    EXPECT_EQ(Grid().ColCount(), c.cols);
    EXPECT_EQ(Grid().RowCount(), c.rows);
    EXPECT_EQ(Grid().RowMapCount(), AppData->OrderQuery->RecordCount() > 0 ? AppData->OrderQuery->RecordCount() : 1);

    const Shown shown = Repainted();
    const bool cellsShow = AppData->PartQuery->RecordCount() > 0 && AppData->OrderQuery->RecordCount() > 0 &&
                           AppData->ItemQuery->RecordCount() > 0;
    EXPECT_EQ(shown.cells.size(), cellsShow ? 2u : 0u);
    EXPECT_EQ(shown.companies.size(), static_cast<size_t>(AppData->OrderQuery->RecordCount()))
        << "an empty Y result shows no Y values";

    // The user's moves still work; with one empty data row or column they stay in it.
    Grid().setFocus();
    QTest::keyClick(&Grid(), Qt::Key_Down);
    QTest::keyClick(&Grid(), Qt::Key_Right);
    EXPECT_EQ(Grid().Row(), std::min(2, c.rows - 1));
    EXPECT_EQ(Grid().Col(), std::min(4, c.cols - 1));
    Click(Grid(), 3, 0);
    Click(Grid(), 3, 1);
    Grid().viewport()->repaint();

    EXPECT_TRUE(Errors().empty()) << Errors()[0].text.toStdString();
    Close();
    ExpectAllClosed();
    EXPECT_EQ(Grid().ColCount(), 4);
    EXPECT_EQ(Grid().RowCount(), 2);
    EXPECT_TRUE(Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(BadInput, EmptyResults, ::testing::ValuesIn(kEmptyCases),
                         [](const auto& p) { return std::string(p.param.id); });

// ---- missing tables and a missing database ----------------------------------

struct MissingCase {
    const char* id;
    QString leftOut;   // the table left out; empty: the database file itself is missing
    QString mentions;  // what the engine's message names
    bool partsOpen, ordersOpen;  // the queries opened before the failing one stay open
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.id; }


class MissingTables : public BadInput, public ::testing::WithParamInterface<MissingCase> {};

const std::vector<MissingCase> kMissingCases = {
    {"Parts", "parts.db", "parts.db", false, false},
    {"Orders", "orders.db", "orders.db", true, false},
    {"Customer", "customer.db", "customer.db", true, false},
    {"Items", "items.db", "items.db", true, true},
    {"DatabaseFile", "", "nowhere.sqlite", false, false},
};

TEST_P(MissingTables, ReportedOnceAndALaterOpenWorks) {
    const MissingCase& c = GetParam();
    if (c.leftOut.isEmpty()) {
        UseDatabase(dir.filePath("nowhere.sqlite"));
    } else {
        DemoDatabase db = DemoDatabase::Small({{102, 1, 7}});
        db.leftOut = {c.leftOut};
        UseDatabase(db, "missing.sqlite");
    }
    Open();
    Settle();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].text.contains(c.mentions)) << Errors()[0].text.toStdString();
    EXPECT_FALSE(Grid().Active());
    EXPECT_EQ(AppData->PartQuery->Active(), c.partsOpen);
    EXPECT_EQ(AppData->OrderQuery->Active(), c.ordersOpen);
    EXPECT_FALSE(AppData->ItemQuery->Active());

    Close();
    ExpectAllClosed();
    EXPECT_EQ(Errors().size(), 1u);

    // The alias fixed, the same window opens the data.
    UseDatabase(DemoDatabase::Small({{102, 1, 7}}), "fixed.sqlite");
    Open();
    EXPECT_TRUE(Grid().Active());
    EXPECT_EQ(Errors().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BadInput, MissingTables, ::testing::ValuesIn(kMissingCases),
                         [](const auto& p) { return std::string(p.param.id); });

// ---- a Y result of 100,000 rows ---------------------------------------------

// Orders 1 to 100,000, one customer each, whose companies sort in reverse:
// row 1 is order 100,000 and the last row order 1.
DemoDatabase HundredThousandOrders() {
    DemoDatabase db = DemoDatabase::Small({{100000, 1, 7}, {1, 1, 40}, {1, 3, 12}, {2, 2, 5}, {3, 4, 31}});
    db.customers.clear();
    db.orders.clear();
    const QString numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) ";
    db.moreSql = {
        R"(INSERT INTO "customer.db" )" + numbers + "SELECT i, printf('Company %06d', 100001 - i) FROM n",
        R"(INSERT INTO "orders.db" (OrderNo, CustNo, ShipDate) )" + numbers + "SELECT i, i, '2026-06-01' FROM n",
    };
    return db;
}

TEST_F(BadInput, HundredThousandOrders) {
    UseDatabase(HundredThousandOrders(), "large.sqlite");
    Grid().SetDefaultColWidth(100);  // every column in view
    QElapsedTimer clock;
    clock.start();

    Open();
    ASSERT_TRUE(Grid().Active());
    EXPECT_EQ(Grid().RowCount(), 100001);
    EXPECT_EQ(Grid().RowMapCount(), 100000);
    const Shown top = Repainted();
    EXPECT_EQ(top.cells, (std::map<QString, QString>{{"100000/1", "7"}}));
    EXPECT_EQ(top.companies.at(1), "Company 000001");

    // Ctrl+End: the last cell, scrolled into view.
    Grid().setFocus();
    Grid().SetCol(3);
    QTest::keyClick(&Grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Grid().Row(), 100000);
    EXPECT_FALSE(Grid().CellRect(3, 100000).IsEmpty());
    const Shown end = Repainted();
    EXPECT_EQ(end.cells, (std::map<QString, QString>{{"1/1", "40"}, {"1/3", "12"}, {"2/2", "5"}, {"3/4", "31"}}));
    EXPECT_EQ(end.companies.at(100000), "Company 100000");

    // A header click redraws its column over all 100,000 rows, the ones in view at the end included.
    Click(Grid(), 4, 0);
    EXPECT_EQ(Grid().SelectedCol(), 4);
    EXPECT_EQ(Background(4, 99999), qRgb(0xA0, 0xA0, 0xA0)) << "order 2, part 2: Qty 5";
    EXPECT_EQ(Background(4, 100000), qRgb(0xD0, 0xD0, 0xD0)) << "order 1 has no part 2";

    Close();
    ExpectAllClosed();
    EXPECT_EQ(Grid().RowCount(), 2);
    EXPECT_TRUE(Errors().empty()) << Errors()[0].text.toStdString();
    RecordProperty("milliseconds", static_cast<int>(clock.elapsed()));
}

// ---- the window's stored settings -----------------------------------------

// One entry of the window's table replaced (or added when the table has no
// such entry): the window raises an error naming it instead of applying it.
struct BadSettingCase {
    const char* id;
    StoredSetting entry;
    const char* message;
};
const BadSettingCase kBadSettings[] = {
    {"MisspeltDrawHandler", {"Quadrix1", "OnFieldZDraw", Handler{"Quadrix1FieldZDrwa"}},
     "Error reading Quadrix1.OnFieldZDraw: no handler Quadrix1FieldZDrwa"},
    {"MisspeltClickHandler", {"Button2", "OnClick", Handler{"Button2Clik"}},
     "Error reading Button2.OnClick: no handler Button2Clik"},
    {"ValueOfTheWrongKind", {"Quadrix1", "ColCount", QString("4")},
     "Error reading Quadrix1.ColCount: Invalid property value"},
    {"HandlerWhereAValueBelongs", {"Quadrix1", "CursorColor", Handler{"Button1Click"}},
     "Error reading Quadrix1.CursorColor: Invalid property value"},
    {"UnknownControl", {"Quadrix2", "ColCount", 4}, "Error reading Quadrix2.ColCount: no control Quadrix2"},
    {"UnknownGridSetting", {"Quadrix1", "ColCuont", 4}, "Error reading Quadrix1.ColCuont: no such setting"},
    {"UnknownEvent", {"Quadrix1", "OnFieldWDraw", Handler{"Quadrix1FieldZDraw"}},
     "Error reading Quadrix1.OnFieldWDraw: no such setting"},
    {"UnknownSource", {"Quadrix1", "Source_W", Reference{"AppData.PartSource"}},
     "Error reading Quadrix1.Source_W: no such setting"},
};

void PrintTo(const BadSettingCase& c, std::ostream* os) { *os << c.id; }

class BadStoredSettings : public ::testing::TestWithParam<BadSettingCase> {};

TEST_P(BadStoredSettings, RaiseNamingTheEntry) {
    const BadSettingCase& c = GetParam();
    std::vector<StoredSetting> settings = StoredSettings();
    auto same = [&](const StoredSetting& s) { return s.component == c.entry.component && s.setting == c.entry.setting; };
    const auto it = std::find_if(settings.begin(), settings.end(), same);
    if (it != settings.end()) *it = c.entry;
    else settings.push_back(c.entry);
    try {
        TFMain window(settings);
        ADD_FAILURE() << "the window applied every setting";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), c.message);
    }
}
INSTANTIATE_TEST_SUITE_P(BadInput, BadStoredSettings, ::testing::ValuesIn(kBadSettings),
                         [](const auto& p) { return std::string(p.param.id); });

}  // namespace
