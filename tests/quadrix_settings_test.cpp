// Settings, key lists, construction and restoring of TQuadrix.
#include "QuadrixFixture.h"

namespace {

struct KeyListCase {
    const char* name;
    TStringList given;
    TStringList kept;
    QString locateFields;
};
void PrintTo(const KeyListCase& c, std::ostream* os) { *os << c.name; }

class KeyFieldsZ : public ::testing::TestWithParam<KeyListCase> {};

TEST_P(KeyFieldsZ, SetterCleansAndJoins) {
    const KeyListCase& c = GetParam();
    TQuadrix grid;
    grid.SetKeyFields_Z(c.given);
    EXPECT_EQ(grid.KeyFields_Z(), c.kept);
    EXPECT_EQ(grid.LocateFields(), c.locateFields);
    // The key array follows the list, so a grid built in code can look up at once.
    ASSERT_TRUE(VarIsArray(grid.KeyValues()));
    EXPECT_EQ(grid.KeyValues().ArrayHighBound(), c.kept.Count() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFieldsZ,
    ::testing::Values(
        KeyListCase{"BlanksDropped", {"PartNo", "", "  ", "OrderNo"}, {"PartNo", "OrderNo"}, "PartNo;OrderNo;"},
        KeyListCase{"SurroundingBlanksKeptInList", {" PartNo "}, {" PartNo "}, "PartNo;"},
        KeyListCase{"AllBlank", {"", " ", "\t"}, {}, ""},
        KeyListCase{"Empty", {}, {}, ""},
        KeyListCase{"TrailingBlanks", {"A", "B", "", ""}, {"A", "B"}, "A;B;"},
        KeyListCase{"ControlCharsCountAsBlank", {QString("\x01\x1f"), "C"}, {"C"}, "C;"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyLists, XAndYSettersCleanButDoNotJoin) {
    TQuadrix grid;
    grid.SetKeyFields_X({"", "PartNo", " "});
    grid.SetKeyFields_Y({" OrderNo", ""});
    EXPECT_EQ(grid.KeyFields_X(), TStringList({"PartNo"}));
    EXPECT_EQ(grid.KeyFields_Y(), TStringList({" OrderNo"}));
    EXPECT_EQ(grid.LocateFields(), "");
}

TEST(KeyLists, JoinKeyListTrimsEachEntry) {
    EXPECT_EQ(TQuadrix::JoinKeyList({" A ", "", "B"}), "A;B;");
    EXPECT_EQ(TQuadrix::JoinKeyList({}), "");
}

TEST(Create, DefaultsAreTheBaseShapeAndAnInactiveGrid) {
    TQuadrix grid;
    EXPECT_FALSE(grid.Active());
    EXPECT_EQ(grid.CursorColor(), clRed);
    EXPECT_EQ(grid.SelectedCol(), 0);
    EXPECT_EQ(grid.HighlightedCol(), 0);
    EXPECT_EQ(grid.SyncMode(), TSyncMode::Detached);
    EXPECT_EQ(grid.RowMapCount(), 0);
    EXPECT_TRUE(grid.KeyValues().IsUnassigned());
    EXPECT_EQ(grid.Source_X(), nullptr);
    EXPECT_EQ(grid.Source_Y(), nullptr);
    EXPECT_EQ(grid.Source_Z(), nullptr);
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.DefaultColWidth(), 64);
    EXPECT_EQ(grid.DefaultRowHeight(), 24);
}

struct ShapeCase {
    const char* name;
    TStringList visibleY;
    int colCount;
    int fixedCols;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class VisibleFieldY : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(VisibleFieldY, ReshapesColumns) {
    const ShapeCase& c = GetParam();
    TQuadrix grid;
    grid.SetVisibleField_Y(c.visibleY);
    EXPECT_EQ(grid.VisibleField_Y(), c.visibleY);
    EXPECT_EQ(grid.ColCount(), c.colCount);
    EXPECT_EQ(grid.FixedCols(), c.fixedCols);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisibleFieldY,
                         ::testing::Values(ShapeCase{"Three", {"CustNo", "Company", "ShipDate"}, 4, 3},
                                           ShapeCase{"One", {"Company"}, 2, 1},
                                           ShapeCase{"Empty", {}, 1, 0},
                                           // Not cleaned: the given count decides.
                                           ShapeCase{"BlankEntriesCount", {"A", ""}, 3, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(VisibleFieldY, AssigningItsOwnListKeepsIt) {
    TQuadrix grid;
    grid.SetVisibleField_Y({"A", "B"});
    grid.SetVisibleField_Y(grid.VisibleField_Y());
    EXPECT_EQ(grid.VisibleField_Y(), TStringList({"A", "B"}));
    EXPECT_EQ(grid.ColCount(), 3);
}

TEST(VisibleFieldX, AnyValueResetsToTwoRowsOneFixed) {
    for (const QString& value : {QString("Description"), QString()}) {
        TQuadrix grid;
        grid.SetRowCount(10);
        grid.SetFixedRows(3);
        grid.SetVisibleField_X(value);
        EXPECT_EQ(grid.VisibleField_X(), value);
        EXPECT_EQ(grid.RowCount(), 2);
        EXPECT_EQ(grid.FixedRows(), 1);
    }
}

TEST(VisibleFieldX, UnknownNameOnOpenDataSetRaises) {
    PartsOrders data;
    data.parts.Open();
    TQuadrix grid;
    grid.SetSource_X(&data.partSource);
    try {
        grid.SetVisibleField_X("Colour");
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parts: Field 'Colour' not found");
    }
}

TEST(Sources, ReadBackWhatWasBound) {
    PartsOrders data;
    TQuadrix grid;
    grid.SetSource_X(&data.partSource);
    grid.SetSource_Z(&data.itemSource);
    EXPECT_EQ(grid.Source_X(), &data.partSource);
    EXPECT_EQ(grid.Source_Y(), nullptr);
    EXPECT_EQ(grid.Source_Z(), &data.itemSource);
    grid.SetSource_X(nullptr);
    EXPECT_EQ(grid.Source_X(), nullptr);
}

TEST(Sources, DestroyingASourceLeavesTheGridUnbound) {
    TQuadrix grid;
    {
        PartsOrders data;
        ConfigureGrid(grid, data);
        data.OpenAll();
        grid.SetActive(true);
        ASSERT_TRUE(grid.Active());
    }
    // The sources went with the data; the grid must neither dangle nor stay active.
    EXPECT_EQ(grid.Source_X(), nullptr);
    EXPECT_EQ(grid.Source_Y(), nullptr);
    EXPECT_EQ(grid.Source_Z(), nullptr);
    EXPECT_FALSE(grid.Active());
}

// Restoring fills the lists directly and runs the other setters, then Loaded.
TEST(Loaded, RestoredGridMatchesOneConfiguredInCode) {
    PartsOrders data;
    TestQuadrix restored;
    restored.SetColCount(4);
    restored.SetFixedCols(3);
    restored.KeyFields_X().Add("PartNo");
    restored.KeyFields_Y().Add("OrderNo");
    restored.KeyFields_Z() = TStringList({"PartNo", " ", "OrderNo"});
    restored.SetVisibleField_X("Description");
    restored.VisibleField_Y() = TStringList({"CustNo", "Company", "ShipDate"});
    restored.SetVisibleField_Z("Qty");
    restored.Loaded();
    restored.SetSource_X(&data.partSource);
    restored.SetSource_Y(&data.orderSource);
    restored.SetSource_Z(&data.itemSource);

    TestQuadrix coded;
    ConfigureGrid(coded, data);

    EXPECT_EQ(restored.KeyFields_Z(), coded.KeyFields_Z());
    EXPECT_EQ(restored.LocateFields(), coded.LocateFields());
    EXPECT_EQ(restored.KeyValues().ArrayHighBound(), coded.KeyValues().ArrayHighBound());
    EXPECT_EQ(restored.ColCount(), coded.ColCount());
    EXPECT_EQ(restored.FixedCols(), coded.FixedCols());

    data.OpenAll();
    for (TestQuadrix* grid : {&restored, &coded}) {
        DialogRecorder dialogs;
        grid->SetActive(true);
        ASSERT_TRUE(grid->Active());
        EXPECT_TRUE(dialogs.requests.empty());
        grid->PositionOnCell(3, 1);  // part 100, order 1001
        ASSERT_TRUE(grid->LocateCell());
        EXPECT_EQ(data.items.FieldByName("Qty")->AsString(), "7");
    }
}

TEST(Loaded, DoesNotCleanXOrYNorReshape) {
    TQuadrix grid;
    grid.SetColCount(6);
    grid.SetFixedCols(2);
    grid.KeyFields_X() = TStringList({"", "PartNo"});
    grid.VisibleField_Y() = TStringList({"A", "B", "C"});
    grid.Loaded();
    EXPECT_EQ(grid.KeyFields_X().Count(), 2);
    EXPECT_EQ(grid.ColCount(), 6);
    EXPECT_EQ(grid.FixedCols(), 2);
    EXPECT_EQ(grid.KeyValues().ArrayHighBound(), -1);
}

}  // namespace
