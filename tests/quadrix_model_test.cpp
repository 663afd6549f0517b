// The grid's matrix as an item model: the same cells the grid draws, read
// without disturbing the grid, and kept current as the grid changes.
#include "QuadrixFixture.h"
#include "TestSupport.h"
#include <Quadrix/QuadrixModel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <map>

namespace {

using Cell = std::pair<int, int>;  // ACol, ARow

// Every text a paint hands to the drawing events, by cell; captions, which
// no event sees, are taken from the settings.
struct DrawnTexts : GridFixture {
    std::map<Cell, QString> drawn;

    void SetUp() override {
        GridFixture::SetUp();
        grid->resize(900, 400);  // every cell in view
        auto record = [this](QString& text, TRect r, int c, int row, TGridDrawState st) {
            drawn[{c, row}] = text;
            grid->WriteCellText(text, r, c, row, st);
        };
        grid->OnFieldXDraw = [record](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) { record(v, r, c, row, st); };
        grid->OnFieldYDraw = [record](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) { record(v, r, c, row, st); };
        grid->OnFieldZDraw = [record](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) { record(v, r, c, row, st); };
    }
    // What the grid shows at (c, r) by its last full paint: "" for a cell no event saw.
    QString Drawn(int c, int r) const {
        if (r == 0 && c < grid->FixedCols()) return grid->ColumnCaptions()[c];
        const auto it = drawn.find({c, r});
        return it == drawn.end() ? QString() : it->second;
    }
    void PaintAll() {
        drawn.clear();
        grid->Invalidate();
        Paint();
    }
};

using QuadrixModelTest = DrawnTexts;

TEST_F(QuadrixModelTest, AViewOverTheModelEqualsTheGridCellForCell) {
    OpenAndActivate();
    PaintAll();
    ASSERT_FALSE(drawn.empty());
    TQuadrixModel model(grid.get());
    QTableView view;
    view.setModel(&model);
    view.show();
    QApplication::processEvents();
    QAbstractItemModel& m = *view.model();
    ASSERT_EQ(m.columnCount(), grid->ColCount());
    ASSERT_EQ(m.rowCount(), grid->RowCount() - grid->FixedRows());
    EXPECT_EQ(m.columnCount(), 6);
    EXPECT_EQ(m.rowCount(), 3);
    for (int c = 0; c < m.columnCount(); ++c) {
        EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), Drawn(c, 0)) << "header " << c;
        for (int r = 0; r < m.rowCount(); ++r)
            EXPECT_EQ(m.index(r, c).data().toString(), Drawn(c, r + 1)) << c << "," << r + 1;
    }
    // A few by hand, so the comparison above cannot pass by both sides being empty.
    EXPECT_EQ(m.headerData(3, Qt::Horizontal).toString(), "Bolt");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Customer");
    EXPECT_EQ(m.index(0, 1).data().toString(), "Acme");
    EXPECT_EQ(m.index(0, 3).data().toString(), "7");  // not the later 99 of the same keys
    EXPECT_EQ(m.index(0, 5).data().toString(), "");
    // EditRole gives the typed value.
    EXPECT_EQ(m.index(0, 3).data(Qt::EditRole).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(m.index(0, 3).data(Qt::EditRole).toInt(), 7);
    EXPECT_FALSE(m.index(0, 5).data(Qt::EditRole).isValid());  // no Z record: Null
    EXPECT_EQ(m.index(2, 0).data(Qt::EditRole).toInt(), 13);
    EXPECT_FALSE(m.flags(m.index(0, 3)).testFlag(Qt::ItemIsEditable));
}

TEST_F(QuadrixModelTest, ReadingItDisturbsNothing) {
    OpenAndActivate();
    grid->SetCol(4);
    grid->SetRow(2);
    Paint();
    // Other followers of the three data sets.
    int notifications = 0;
    std::vector<std::unique_ptr<TFieldDataLink>> followers;
    for (TDataSource* s : {&data.partSource, &data.orderSource, &data.itemSource}) {
        auto link = std::make_unique<TFieldDataLink>();
        link->SetDataSource(s);
        link->OnDataChange = [&](TObject*) { ++notifications; };
        link->OnActiveChange = [&](TObject*) { ++notifications; };
        link->OnEditingChange = [&](TObject*) { ++notifications; };
        link->OnUpdateData = [&](TObject*) { ++notifications; };
        followers.push_back(std::move(link));
    }
    int selects = 0;
    grid->OnFieldSelect = [&](TObject*, const QString&, const Variant&) { ++selects; };
    data.items.SetRecNo(3);
    data.items.Edit();  // a pending edit must stay pending
    notifications = 0;
    const int x = data.parts.RecNo(), y = data.orders.RecNo(), z = data.items.RecNo();
    const int paints = grid->paints, selectCells = grid->selectCells;

    TQuadrixModel model(grid.get());
    int cells = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            cells += !model.index(r, c).data().toString().isEmpty();
            model.index(r, c).data(Qt::EditRole);
        }
    for (int c = 0; c < model.columnCount(); ++c) model.headerData(c, Qt::Horizontal);
    EXPECT_EQ(cells, 13);  // captions are headers: 9 fixed texts and 4 quantities
    EXPECT_EQ(data.parts.RecNo(), x);
    EXPECT_EQ(data.orders.RecNo(), y);
    EXPECT_EQ(data.items.RecNo(), z);
    EXPECT_EQ(data.items.State(), dsEdit);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(grid->paints, paints);
    EXPECT_EQ(grid->selectCells, selectCells);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 2);
    data.items.Cancel();
}

TEST_F(QuadrixModelTest, ResetsWithTheGridAndEmptiesWhenTheGridGoes) {
    TQuadrixModel model(grid.get());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    EXPECT_EQ(model.columnCount(), 4);  // inactive: the fixed columns and one more, nothing shown
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 1).data().toString(), "");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "");

    OpenAndActivate();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 6);

    grid->SetActive(true);  // no change, no reset
    EXPECT_EQ(resets.count(), 1);

    // A closed data set detaches the grid.
    data.items.Close();
    EXPECT_FALSE(grid->Active());
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.index(0, 3).data().toString(), "");
    data.items.Open();
    grid->SetActive(true);
    grid->SetActive(false);
    EXPECT_EQ(resets.count(), 4);
    EXPECT_EQ(model.rowCount(), 1);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    grid->SetVisibleField_Z("PartNo");
    EXPECT_EQ(changed.count(), 1);

    grid.reset();
    EXPECT_EQ(resets.count(), 5);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
}

// What Qt logs while a test runs, and what ran before it, restored afterwards.
struct LogCapture {
    static inline QStringList* lines = nullptr;
    QStringList captured;
    QtMessageHandler previous;
    LogCapture() {
        lines = &captured;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (lines) lines->append(QString("%1: %2").arg(context.category ? context.category : "", text));
        });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
};

// Qt's model tester asks the root index for data and flags on every check;
// the answer is nothing, without a line in the log each time.
TEST_F(QuadrixModelTest, QtsModelTesterFindsNothingAndLogsNothing) {
    TQuadrixModel model(grid.get());
    LogCapture log;
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::EditRole).isValid());
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    {
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        OpenAndActivate();
        grid->SetVisibleField_Z("PartNo");
        data.items.Close();
        data.items.Open();
        grid->SetActive(true);
        grid->SetActive(false);
    }
    EXPECT_EQ(log.captured, QStringList()) << log.captured.join('\n').toStdString();
    // An index of another model is still a fault worth a line.
    QStandardItemModel other(2, 2);
    EXPECT_EQ(model.flags(other.index(1, 1)), Qt::NoItemFlags);
    EXPECT_FALSE(log.captured.isEmpty());
}

TEST_F(QuadrixModelTest, ResolvingAnUnknownFieldReadsAsInvalid) {
    OpenAndActivate();
    grid->VisibleField_Y() = TStringList{"CustNo", "Price", "ShipDate"};
    TQuadrixModel model(grid.get());
    EXPECT_FALSE(model.index(0, 1).data().isValid());
    EXPECT_EQ(model.index(0, 2).data().toString(), "2026-01-05");
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { grid->ResolveCell(1, 1); }), "Orders: Field 'Price' not found");
}

}  // namespace
