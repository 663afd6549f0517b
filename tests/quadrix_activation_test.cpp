// Activation, deactivation, the row map, following and the active checks.
#include "QuadrixFixture.h"

namespace {

const QString kSourceMissing =
    "You tried to set the grid to active, but a least one of the datasource properties is not connected to a "
    "datasource. So set check the datasource properties and then try again.";
const QString kNotOpen =
    "You tried to set the grid to active, but a least one of the datasources in not active. So set the "
    "datasources to active  and then try again.";
const QString kKeyCount = "The number of KeyFields_X and the number of KeyFields_Y must be equal than KeyFields_Z.";

enum class Setup { UnboundSource, SourceWithoutDataSet, ClosedDataSet, KeyCountMismatch, Ready };

struct ActivationCase {
    const char* name;
    Setup setup;
    QString message;  // empty: no dialog
    bool active;
    bool repaints;
    int colCount, rowCount;  // shape afterwards
};
void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class Activation : public GridFixture, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, ChecksInOrder) {
    const ActivationCase& c = GetParam();
    TDataSource empty;  // a source without a data set
    data.OpenAll();
    switch (c.setup) {
        case Setup::UnboundSource: grid->SetSource_Y(nullptr); break;
        case Setup::SourceWithoutDataSet: grid->SetSource_Z(&empty); break;
        case Setup::ClosedDataSet: data.items.Close(); break;
        case Setup::KeyCountMismatch: grid->SetKeyFields_Z({"PartNo"}); break;
        case Setup::Ready: break;
    }
    Paint();
    const int paintsBefore = grid->paints;
    DialogRecorder dialogs(IDCANCEL);  // the answer must not matter

    grid->SetActive(true);
    Paint();

    if (c.message.isEmpty()) {
        EXPECT_TRUE(dialogs.requests.empty());
    } else {
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].text, c.message);
        EXPECT_EQ(dialogs.requests[0].caption, "Data Error");
        EXPECT_EQ(dialogs.requests[0].buttons, QStringList({"OK", "Cancel"}));
        EXPECT_EQ(dialogs.requests[0].icon, DialogIcon::None);
    }
    EXPECT_EQ(grid->Active(), c.active);
    EXPECT_EQ(grid->paints > paintsBefore, c.repaints);
    EXPECT_EQ(grid->ColCount(), c.colCount);
    EXPECT_EQ(grid->RowCount(), c.rowCount);
    EXPECT_EQ(grid->SyncMode(), c.active ? TSyncMode::Following : TSyncMode::Detached);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Activation,
    ::testing::Values(ActivationCase{"UnboundSource", Setup::UnboundSource, kSourceMissing, false, false, 4, 2},
                      ActivationCase{"SourceWithoutDataSet", Setup::SourceWithoutDataSet, "", false, false, 4, 2},
                      ActivationCase{"ClosedDataSet", Setup::ClosedDataSet, kNotOpen, false, true, 4, 2},
                      ActivationCase{"KeyCountMismatch", Setup::KeyCountMismatch, kKeyCount, false, true, 4, 2},
                      // 3 fixed + 3 parts, 1 fixed + 3 orders
                      ActivationCase{"Ready", Setup::Ready, "", true, true, 6, 4}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GridFixture, SameValueDoesNothingAndDoesNotRepaint) {
    DialogRecorder dialogs;
    grid->SetSource_X(nullptr);  // would complain if the value were looked at
    Paint();
    int before = grid->paints;
    grid->SetActive(false);
    Paint();
    EXPECT_EQ(grid->paints, before);
    EXPECT_TRUE(dialogs.requests.empty());

    grid->SetSource_X(&data.partSource);
    OpenAndActivate();
    before = grid->paints;
    grid->SetActive(true);
    Paint();
    EXPECT_EQ(grid->paints, before);
}

TEST_F(GridFixture, DeactivationShrinksAndAlsoChecksSources) {
    grid->SetVisibleField_Z("");  // so that unbinding Z does not detach the grid by itself
    OpenAndActivate();
    {
        DialogRecorder dialogs;
        grid->SetSource_Z(nullptr);
        grid->SetActive(false);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].text, kSourceMissing);
        EXPECT_TRUE(grid->Active());
        EXPECT_EQ(grid->ColCount(), 6);
    }
    grid->SetSource_Z(&data.itemSource);
    const int before = grid->paints;
    grid->SetActive(false);
    Paint();
    EXPECT_FALSE(grid->Active());
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Detached);
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_GT(grid->paints, before);
    // The row map stays until the next activation.
    EXPECT_EQ(grid->RowMapCount(), 3);
}

TEST_F(GridFixture, DeactivationLowersSeveralFixedRows) {
    OpenAndActivate();
    grid->SetFixedRows(2);
    grid->SetActive(false);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->FixedRows(), 1);
}

// Fills the X and Y data sets with n records each.
void Fill(TMemDataSet& ds, const char* key, int n) {
    ds.ClearRecords();
    for (int i = 0; i < n; ++i) {
        std::vector<Variant> values;
        for (int f = 0; f < ds.FieldCount(); ++f)
            values.push_back(ds.Fields(f)->FieldName() == key ? Variant(5000 + i) : Variant("x"));
        ds.AppendRecord(values);
    }
}

class RecordCounts : public GridFixture, public ::testing::WithParamInterface<int> {};

TEST_P(RecordCounts, SizeTheGridAndMapEveryRow) {
    const int n = GetParam();
    Fill(data.parts, "PartNo", n);
    Fill(data.orders, "OrderNo", n);
    data.OpenAll();
    grid->SetActive(true);
    ASSERT_TRUE(grid->Active());
    EXPECT_EQ(grid->ColCount(), grid->FixedCols() + std::max(n, 1));
    EXPECT_EQ(grid->RowCount(), grid->FixedRows() + std::max(n, 1));
    EXPECT_EQ(grid->RowMapCount(), std::max(n, 1));
    if (n == 0) {
        EXPECT_EQ(grid->RecNoOfRow(1), 0);
    } else {
        // Every data row has its own record, however many there are.
        for (int row = 1; row <= n; ++row) ASSERT_EQ(grid->RecNoOfRow(row), row) << row;
        EXPECT_EQ(grid->RowOfRecNo(n), n);
    }
    EXPECT_EQ(grid->RecNoOfRow(0), 0);
    EXPECT_EQ(grid->RecNoOfRow(std::max(n, 1) + 1), 0);
    EXPECT_EQ(grid->RowOfRecNo(n + 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, RecordCounts, ::testing::Values(0, 25, 2000));

TEST_F(GridFixture, RowPast1500ShowsItsOwnOrder) {
    Fill(data.orders, "OrderNo", 1600);
    data.OpenAll();
    grid->SetActive(true);
    ASSERT_TRUE(grid->Active());
    grid->PositionOnCell(3, 1600);
    EXPECT_EQ(data.orders.RecNo(), 1600);
    EXPECT_EQ(data.orders.FieldByName("OrderNo")->AsString(), "6599");
}

TEST_F(GridFixture, OutsideMovesAreFollowed) {
    OpenAndActivate();
    data.parts.SetRecNo(2);
    EXPECT_EQ(grid->Col(), 4);
    data.orders.SetRecNo(3);
    EXPECT_EQ(grid->Row(), 3);
    data.parts.First();
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_TRUE(data.orders.Locate("OrderNo", 1002));
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridFixture, OwnMovesAreNotFollowed) {
    data.OpenAll();
    grid->SetActive(true);
    // Building the row map walked Y to its last record; the grid did not follow.
    EXPECT_EQ(data.orders.RecNo(), 3);
    EXPECT_EQ(grid->Row(), 1);
    Paint();
    grid->SetCol(5);
    grid->SetRow(3);
    grid->selectCells = 0;
    // A paint moves both cursors across every cell; the current cell stays.
    grid->Invalidate();
    Paint();
    EXPECT_EQ(grid->Col(), 5);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->selectCells, 0);
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
}

TEST_F(GridFixture, ClosingABoundDataSetDetachesWithoutRepaint) {
    OpenAndActivate();
    const int before = grid->paints;
    const int cols = grid->ColCount();
    data.orders.Close();
    QApplication::processEvents();
    EXPECT_FALSE(grid->Active());
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Detached);
    EXPECT_EQ(grid->paints, before);
    EXPECT_EQ(grid->ColCount(), cols);  // shape kept

    // The next paint shows empty cells: no header text, no values.
    grid->Invalidate();
    Paint();
    const QImage image = grid->Surface();
    const TRect header = grid->CellRect(3, 0);
    const QRgb fixed = image.pixel(header.Left + 1, header.Top + 1);
    for (int x = header.Left + 2; x < header.Right - 2; ++x)
        for (int y = header.Top + 2; y < header.Bottom - 2; ++y)
            ASSERT_EQ(image.pixel(x, y), fixed) << x << "," << y;
}

// Replacing a bound source of an active grid: the grid leaves the data set it
// showed exactly as if that data set had closed, whatever takes its place.
enum class Rebind {
    OtherOpenDataSet,       // Source_ := a source over another open data set
    SecondSource,           // Source_ := a second source over the same data set
    Nil,                    // Source_ := nil
    SourceGetsOtherDataSet  // the bound source itself is pointed at another open data set
};

struct RebindCase {
    std::string name;
    char axis;  // 'X', 'Y' or 'Z'
    Rebind how;
};
void PrintTo(const RebindCase& c, std::ostream* os) { *os << c.name; }

class Rebinding : public GridFixture, public ::testing::WithParamInterface<RebindCase> {
protected:
    PartsOrders other;  // the same shape of data, held separately

    TMemDataSet& Own(char axis) { return axis == 'X' ? data.parts : axis == 'Y' ? data.orders : data.items; }
    TMemDataSet& Other(char axis) { return axis == 'X' ? other.parts : axis == 'Y' ? other.orders : other.items; }
    TDataSource& OwnSource(char axis) {
        return axis == 'X' ? data.partSource : axis == 'Y' ? data.orderSource : data.itemSource;
    }
    TDataSource& OtherSource(char axis) {
        return axis == 'X' ? other.partSource : axis == 'Y' ? other.orderSource : other.itemSource;
    }
    void SetSource(char axis, TDataSource* s) {
        if (axis == 'X') grid->SetSource_X(s);
        else if (axis == 'Y') grid->SetSource_Y(s);
        else grid->SetSource_Z(s);
    }
};

TEST_P(Rebinding, DetachesAsAClosingDataSetDoes) {
    const RebindCase& c = GetParam();
    other.OpenAll();
    OpenAndActivate();
    TDataSource second(&Own(c.axis));
    const int paintsBefore = grid->paints;
    const int cols = grid->ColCount(), rows = grid->RowCount();
    DialogRecorder dialogs;

    switch (c.how) {
        case Rebind::OtherOpenDataSet: SetSource(c.axis, &OtherSource(c.axis)); break;
        case Rebind::SecondSource: SetSource(c.axis, &second); break;
        case Rebind::Nil: SetSource(c.axis, nullptr); break;
        case Rebind::SourceGetsOtherDataSet: OwnSource(c.axis).SetDataSet(&Other(c.axis)); break;
    }
    QApplication::processEvents();

    EXPECT_FALSE(grid->Active());
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Detached);
    EXPECT_EQ(grid->ColCount(), cols);  // shape kept
    EXPECT_EQ(grid->RowCount(), rows);
    EXPECT_EQ(grid->paints, paintsBefore);  // no repaint asked for
    EXPECT_TRUE(dialogs.requests.empty());

    // Moves on whatever X and Y are bound to now are no longer followed.
    const int col = grid->Col(), row = grid->Row();
    for (TDataSource* s : {grid->Source_X(), grid->Source_Y()}) {
        if (!s || !s->DataSet()) continue;
        s->DataSet()->First();
        s->DataSet()->SetRecNo(3);
    }
    EXPECT_EQ(grid->Col(), col);
    EXPECT_EQ(grid->Row(), row);
}

std::vector<RebindCase> RebindCases() {
    const std::pair<Rebind, const char*> kinds[] = {{Rebind::OtherOpenDataSet, "OtherOpenDataSet"},
                                                    {Rebind::SecondSource, "SecondSourceSameDataSet"},
                                                    {Rebind::Nil, "Nil"},
                                                    {Rebind::SourceGetsOtherDataSet, "SourceGetsOtherDataSet"}};
    std::vector<RebindCase> cases;
    for (char axis : {'X', 'Y', 'Z'})
        for (const auto& [how, what] : kinds) cases.push_back({std::string(1, axis) + "_" + what, axis, how});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Rebinding, ::testing::ValuesIn(RebindCases()),
                         [](const auto& p) { return p.param.name; });

TEST_F(GridFixture, ClosingAnAxisWithoutShownFieldKeepsTheGridActive) {
    grid->SetVisibleField_Y({});
    grid->SetVisibleField_Y({"", "Company"});  // first entry empty: the Y check never fires
    OpenAndActivate();
    data.orders.Close();
    EXPECT_TRUE(grid->Active());
}

}  // namespace

namespace {

// With no shown Z field nothing detaches the grid when Z loses its data set;
// it must then paint and select without reading a data set that is gone.
TEST_F(GridFixture, AnActiveGridWhoseDataSetWentAwayReadsNothing) {
    grid->SetVisibleField_Z("");
    OpenAndActivate();
    TDataSource bare;  // no data set
    grid->SetSource_Z(&bare);
    ASSERT_TRUE(grid->Active());
    DialogRecorder dialogs;
    grid->Invalidate();
    Paint();
    grid->SetCol(4);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_TRUE(dialogs.requests.empty());
    grid->SetSource_Z(nullptr);
}

}  // namespace
