// The grid follows changing data: three item models behind TModelDataSets,
// changed while the grid is active.
#include "QuadrixFixture.h"
#include <Quadrix/QuadrixModel.h>
#include <Quadrix/data/ModelDataSet.h>

#include <QSignalSpy>
#include <QStandardItemModel>

#include <map>

namespace {

// Each value goes into a new item under Qt::EditRole, so numbers stay numbers rather than text.
// The list is handed to appendRow or insertRow, which take ownership of the items.
QList<QStandardItem*> Items(const QVariantList& values) {
    QList<QStandardItem*> row;
    for (const QVariant& v : values) {
        auto* item = new QStandardItem;
        item->setData(v, Qt::EditRole);
        row.append(item);
    }
    return row;
}

// The header labels name the columns that the TModelDataSets read as fields. Rows are appended, so
// filling a model that is not empty adds to it rather than replacing it; Again clears the models
// first for this reason. The model is returned so that a call can be chained.
QStandardItemModel& Fill(QStandardItemModel& model, const QStringList& header, const QList<QVariantList>& rows) {
    model.setHorizontalHeaderLabels(header);
    for (const QVariantList& r : rows) model.appendRow(Items(r));
    return model;
}

// The fixture's parts x orders data (QuadrixFixture.h), held in item models.
struct LiveGrid : ::testing::Test {
    // Members are destroyed in reverse order, so the data sets, which hold pointers to these
    // models, go before the models do.
    QStandardItemModel partModel, orderModel, itemModel;
    TModelDataSet parts{"Parts"}, orders{"Orders"}, items{"Items"};
    TDataSource partSource{&parts}, orderSource{&orders}, itemSource{&items};
    std::unique_ptr<TestQuadrix> grid;
    std::unique_ptr<TQuadrixModel> matrix;
    std::unique_ptr<DialogRecorder> dialogs;
    // Keyed by (column, row). It is cleared before each paint, so a cell that was not painted
    // reads back as an empty text through operator[].
    std::map<std::pair<int, int>, QString> drawn;  // texts the last paints handed to the drawing events

    // X is keyed by PartNo, Y by OrderNo, and Z by both, so each item lands on the cell of its
    // part's column and its order's row. The data sets are opened before SetActive, the item model
    // is built only over an active grid, and a first Paint fills drawn.
    void SetUp() override {
        Fill(partModel, {"PartNo", "Description"}, {{100, "Bolt"}, {200, "Nut"}, {300, "Gear"}});
        Fill(orderModel, {"OrderNo", "CustNo", "Company", "ShipDate"},
             {{1001, 11, "Acme", "2026-01-05"}, {1002, 12, "Beta", "2026-02-06"}, {1003, 13, "Core", "2026-03-07"}});
        Fill(itemModel, {"PartNo", "OrderNo", "Qty"},
             {{100, 1001, 7}, {200, 1001, 31}, {300, 1002, 5}, {100, 1003, 12}, {100, 1001, 99}});
        parts.SetModel(&partModel);
        orders.SetModel(&orderModel);
        items.SetModel(&itemModel);
        dialogs = std::make_unique<DialogRecorder>();
        grid = std::make_unique<TestQuadrix>();
        grid->resize(900, 400);
        grid->Font().SetName("DejaVu Sans");
        grid->SetDefaultColWidth(80);
        grid->SetKeyFields_X({"PartNo"});
        grid->SetKeyFields_Y({"OrderNo"});
        grid->SetKeyFields_Z({"PartNo", "OrderNo"});
        grid->SetSource_X(&partSource);
        grid->SetSource_Y(&orderSource);
        grid->SetSource_Z(&itemSource);
        grid->SetVisibleField_X("Description");
        grid->SetVisibleField_Y({"CustNo", "Company", "ShipDate"});
        grid->SetVisibleField_Z("Qty");
        grid->SetColumnCaptions({"CustNo", "Customer", "ShipDate"});
        // The text is recorded and then drawn as usual, so that recording does not change what the
        // grid paints.
        auto record = [this](QString& text, TRect r, int c, int row, TGridDrawState st) {
            drawn[{c, row}] = text;
            grid->WriteCellText(text, r, c, row, st);
        };
        grid->OnFieldXDraw = [record](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) { record(v, r, c, row, st); };
        grid->OnFieldYDraw = [record](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) { record(v, r, c, row, st); };
        grid->OnFieldZDraw = [record](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) { record(v, r, c, row, st); };
        grid->show();
        parts.Open();
        orders.Open();
        items.Open();
        grid->SetActive(true);
        ASSERT_TRUE(grid->Active());
        matrix = std::make_unique<TQuadrixModel>(grid.get());
        Paint();
    }
    // The item model is built over the grid, so it is released before the grid.
    void TearDown() override {
        matrix.reset();
        grid.reset();
        dialogs.reset();
    }
    // The fixture afresh, for a table of cases that each change the data.
    void Again() {
        // The data sets are closed and the models cleared before SetUp runs again, because Fill
        // appends. Without the clear, each model would hold its rows twice.
        TearDown();
        for (TDataSet* d : std::initializer_list<TDataSet*>{&parts, &orders, &items}) d->Close();
        for (QStandardItemModel* m : {&partModel, &orderModel, &itemModel}) m->clear();
        SetUp();
    }
    void Paint() {
        drawn.clear();
        // repaint paints at once, and processEvents then runs any work the grid has queued.
        grid->viewport()->repaint();
        QApplication::processEvents();
    }
    // The current cell's part and order, read from the models through the grid's mapping.
    std::pair<int, int> CurrentKeys() const {
        // The three CustNo/Company/ShipDate columns are fixed. For example, column 4 gives x = 4 -
        // 3 + 1 = 2, the second part record (200). The row goes through RecNoOfRow because the
        // grid's row order can differ from the records' order.
        const int x = grid->Col() - grid->FixedCols() + 1;
        const int y = grid->RecNoOfRow(grid->Row() - grid->FixedRows() + 1);
        return {parts.FieldByName("PartNo")->ValueAt(x).AsInteger(), orders.FieldByName("OrderNo")->ValueAt(y).AsInteger()};
    }
    // The matrix as it must be, worked out from the models alone.
    std::vector<QStringList> Expected() const {
        // The header is built from the three captions and then each part's Description, which is
        // model column 1.
        std::vector<QStringList> rows;
        QStringList header{"CustNo", "Customer", "ShipDate"};
        for (int p = 0; p < partModel.rowCount(); ++p) header << partModel.item(p, 1)->text();
        rows.push_back(header);
        for (int o = 0; o < orderModel.rowCount(); ++o) {
            QStringList row{orderModel.item(o, 1)->text(), orderModel.item(o, 2)->text(), orderModel.item(o, 3)->text()};
            for (int p = 0; p < partModel.rowCount(); ++p) {
                QString qty;
                // The loop stops at the first matching item, because qty is no longer null once it
                // is set. A later duplicate such as (100, 1001, 99) therefore never shows, and a
                // cell with no item gives "".
                for (int i = 0; i < itemModel.rowCount() && qty.isNull(); ++i)
                    if (itemModel.item(i, 0)->text() == partModel.item(p, 0)->text() &&
                        itemModel.item(i, 1)->text() == orderModel.item(o, 0)->text())
                        qty = itemModel.item(i, 2)->text();
                row << (qty.isNull() ? QString("") : qty);
            }
            rows.push_back(row);
        }
        return rows;
    }
    // What the item model over the grid gives, header first.
    std::vector<QStringList> Shown() const {
        std::vector<QStringList> rows;
        QStringList header;
        // The header row comes from headerData and the data rows from rowCount. This gives Shown
        // the same shape as Expected, whose first row is also the header.
        for (int c = 0; c < matrix->columnCount(); ++c) header << matrix->headerData(c, Qt::Horizontal).toString();
        rows.push_back(header);
        for (int r = 0; r < matrix->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < matrix->columnCount(); ++c) row << matrix->index(r, c).data().toString();
            rows.push_back(row);
        }
        return rows;
    }
    int Row(const QStandardItemModel& m, int key) const {
        // The key is compared in the first column as an integer. If no row has the key, the result
        // is -1.
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.item(r, 0)->text().toInt() == key) return r;
        return -1;
    }
};

TEST_F(LiveGrid, AChangedValueRepaintsWhereItShows) {
    struct Case {
        const char* what;
        std::function<void(LiveGrid&)> change;
        int col, row;  // the cell that shows it
        QString text;
    };
    // The cases run one after another on the same data, and each builds on those before it. "Z
    // value" sets item (100, 1001) to 42, which shows at column 3 (Bolt) and row 1 (order 1001).
    // In the last case Gear's PartNo becomes 100, so column 5 resolves to part 100, and its first
    // item for order 1001 shows "42".
    const std::vector<Case> cases = {
        {"Z value", [](LiveGrid& f) { f.itemModel.item(0, 2)->setData(42, Qt::EditRole); }, 3, 1, "42"},
        {"Z value of a later duplicate: the first still shows", [](LiveGrid& f) { f.itemModel.item(4, 2)->setData(1, Qt::EditRole); }, 3, 1, "42"},
        {"Z key: the item moves to another cell", [](LiveGrid& f) { f.itemModel.item(2, 1)->setData(1003, Qt::EditRole); }, 5, 3, "5"},
        {"X shown value", [](LiveGrid& f) { f.partModel.item(1, 1)->setText("Hex nut"); }, 4, 0, "Hex nut"},
        {"Y shown value", [](LiveGrid& f) { f.orderModel.item(1, 2)->setText("Beta AG"); }, 1, 2, "Beta AG"},
        {"X key: its cells resolve anew", [](LiveGrid& f) { f.partModel.item(2, 0)->setData(100, Qt::EditRole); }, 5, 1, "42"},
    };
    // Every case must raise at least one more dataChanged or modelReset on the item model over the
    // grid. The spy counts only dataChanged.
    QSignalSpy changed(matrix.get(), &QAbstractItemModel::dataChanged);
    for (const Case& c : cases) {
        const int before = changed.count();
        c.change(*this);
        Paint();
        EXPECT_EQ(drawn[std::make_pair(c.col, c.row)], c.text) << c.what;
        EXPECT_EQ(Shown(), Expected()) << c.what;
        EXPECT_GT(changed.count(), before) << c.what;
    }
    EXPECT_TRUE(grid->Active());
    EXPECT_TRUE(dialogs->requests.empty());
}

TEST_F(LiveGrid, AddedAndRemovedRecordsReshapeAndKeepTheCurrentCell) {
    struct Case {
        const char* what;
        std::function<void(LiveGrid&)> change;
        std::pair<int, int> current;  // part and order of the current cell afterwards
    };
    // These cases are cumulative too. After "orders sorted" the orders run 1003, 1002, 1001, 1000.
    // Removing 1002 then leaves 1001 in its row, and removing every row but the first leaves 1003.
    const std::vector<Case> cases = {
        {"a part before", [](LiveGrid& f) { f.partModel.insertRow(0, Items({50, "Washer"})); }, {200, 1002}},
        {"an order before", [](LiveGrid& f) { f.orderModel.insertRow(0, Items({1000, 10, "Aaron", "2025-12-01"})); }, {200, 1002}},
        {"items", [](LiveGrid& f) { f.itemModel.appendRow(Items({200, 1002, 64})); }, {200, 1002}},
        {"orders sorted", [](LiveGrid& f) { f.orderModel.sort(0, Qt::DescendingOrder); }, {200, 1002}},
        {"parts after", [](LiveGrid& f) { f.partModel.appendRow(Items({400, "Cog"})); }, {200, 1002}},
        {"a part before removed", [](LiveGrid& f) { f.partModel.removeRow(f.Row(f.partModel, 50)); }, {200, 1002}},
        {"the current part removed: the next takes its place", [](LiveGrid& f) { f.partModel.removeRow(f.Row(f.partModel, 200)); }, {300, 1002}},
        {"the current order removed", [](LiveGrid& f) { f.orderModel.removeRow(f.Row(f.orderModel, 1002)); }, {300, 1001}},
        {"all orders but one", [](LiveGrid& f) { f.orderModel.removeRows(1, f.orderModel.rowCount() - 1); }, {300, 1003}},
    };
    // The current cell starts on Nut (column 4) and order 1002 (row 2), as the assertion below
    // checks.
    grid->SetCol(4);
    grid->SetRow(2);
    ASSERT_EQ(CurrentKeys(), std::make_pair(200, 1002));
    QSignalSpy resets(matrix.get(), &QAbstractItemModel::modelReset);
    int selects = 0;
    grid->OnSelectCell = [&](TObject*, int, int, bool&) { ++selects; };
    for (const Case& c : cases) {
        c.change(*this);
        Paint();
        EXPECT_EQ(CurrentKeys(), c.current) << c.what;
        // There is one column per part plus the three fixed columns, and one row per order plus
        // the header row.
        EXPECT_EQ(grid->ColCount(), partModel.rowCount() + 3) << c.what;
        EXPECT_EQ(grid->RowCount(), orderModel.rowCount() + 1) << c.what;
        EXPECT_EQ(grid->RowMapCount(), orderModel.rowCount()) << c.what;
        EXPECT_EQ(Shown(), Expected()) << c.what;
        // After each change, the selection covers only the current cell.
        EXPECT_EQ(grid->Selection(), (TGridRect{grid->Col(), grid->Row(), grid->Col(), grid->Row()})) << c.what;
    }
    // OnSelectCell never fired, so the grid moved its current cell without selecting one.
    EXPECT_EQ(selects, 0);  // the cell stayed with its records: no selection happened
    // At least six of the nine cases must reset the item model rather than report changed cells.
    EXPECT_GE(resets.count(), 6);
    EXPECT_TRUE(grid->Active());
    EXPECT_TRUE(dialogs->requests.empty());

    // Outside moves are followed again afterwards.
    parts.SetRecNo(1);
    // Part record 1 lies in column 3, the first column after the fixed ones.
    EXPECT_EQ(grid->Col(), 3);

    // Emptied and filled again.
    orderModel.removeRows(0, orderModel.rowCount());
    Paint();
    // With no orders, the grid still has one data row, and that row maps to record number 0.
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->RecNoOfRow(1), 0);
    orderModel.appendRow(Items({1001, 11, "Acme", "2026-01-05"}));
    Paint();
    EXPECT_EQ(Shown(), Expected());
    EXPECT_TRUE(dialogs->requests.empty());
}

TEST_F(LiveGrid, TheHighlightedColumnStaysWithItsPart) {
    // Column 5 is Gear. Inserting a part before it moves the highlight to column 6. When Gear is
    // removed, the highlight stays at column 6's place, which is now column 5, the last column.
    grid->ToggleColumnHighlight(5);  // Gear
    ASSERT_EQ(grid->SelectedCol(), 5);
    partModel.insertRow(0, Items({50, "Washer"}));
    EXPECT_EQ(grid->SelectedCol(), 6);
    EXPECT_EQ(grid->HighlightedCol(), 6);
    // Its part gone, the highlight stays at its place, now the last column.
    partModel.removeRow(Row(partModel, 300));
    EXPECT_EQ(grid->SelectedCol(), 5);
    EXPECT_EQ(grid->HighlightedCol(), 5);
}

// As the current cell does, a highlight whose part goes stays at its place
// within the grid, and a click on its header takes it off again.
TEST_F(LiveGrid, AHighlightWhosePartGoesStaysAtItsPlace) {
    struct Case {
        const char* what;
        int highlighted;                         // the header clicked first
        std::function<void(LiveGrid&)> change;
        int selectedCol;                         // where the highlight is then
    };
    const std::vector<Case> cases = {
        {"a middle part removed: the next one takes its place", 4, [](LiveGrid& f) { f.partModel.removeRow(1); }, 4},
        {"the last part removed: the new last column", 5, [](LiveGrid& f) { f.partModel.removeRow(2); }, 4},
        {"every part removed: the one column left", 4, [](LiveGrid& f) { f.partModel.removeRows(0, f.partModel.rowCount()); }, 3},
        {"a part before removed: it goes with its own part", 5, [](LiveGrid& f) { f.partModel.removeRow(0); }, 4},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh data, because each one removes parts.
        Again();
        grid->ToggleColumnHighlight(c.highlighted);
        ASSERT_EQ(grid->SelectedCol(), c.highlighted) << c.what;
        c.change(*this);
        EXPECT_EQ(grid->SelectedCol(), c.selectedCol) << c.what;
        EXPECT_EQ(grid->HighlightedCol(), c.selectedCol) << c.what;
        Paint();
        // A data cell of the highlighted column with an item has the highlight's grey.
        const QImage& img = grid->Surface();
        for (int row = 1; row < grid->RowCount(); ++row) {
            const TRect r = grid->CellRect(c.selectedCol, row);
            const bool withItem = !drawn[std::make_pair(c.selectedCol, row)].isEmpty();
            // The pixel is read 2 pixels inside the cell, so that it falls on the cell's fill
            // rather than on its border. A drawn, non-empty text marks a cell that has an item.
            EXPECT_EQ(img.pixel(r.Left + 2, r.Top + 2), withItem ? qRgb(0xA0, 0xA0, 0xA0) : qRgb(0xD0, 0xD0, 0xD0))
                << c.what << ", row " << row;
        }
        // A click 3 pixels inside the highlighted column's header cell turns the highlight off.
        // After that, SelectedCol is 0 or less.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, [&] {
            const TRect r = grid->CellRect(c.selectedCol, 0);
            return QPoint(r.Left + 3, r.Top + 3);
        }());
        EXPECT_LE(grid->SelectedCol(), 0) << c.what << ": a click on its header takes it off";
    }
}

// A host that reacts to the grid's news by changing a source model (a slot
// on the item model's reset) has its change taken up by record, as when idle.
TEST_F(LiveGrid, AChangeMadeWhileTheGridTellsItsListenersKeepsTheCurrentCell) {
    struct Case {
        const char* what;
        std::function<void(LiveGrid&)> trigger;  // a change the grid tells its listeners about
        bool reshapes;                           // the item model resets, rather than reports changed cells
        std::function<void(LiveGrid&)> reaction; // what the host does when it hears
    };
    const std::vector<Case> cases = {
        {"an order inserted before, on the reset after a new part",
         [](LiveGrid& f) { f.partModel.appendRow(Items({400, "Cog"})); }, true,
         [](LiveGrid& f) { f.orderModel.insertRow(0, Items({1000, 10, "Aaron", "2025-12-01"})); }},
        {"a part inserted before, on the reset after a new part",
         [](LiveGrid& f) { f.partModel.appendRow(Items({400, "Cog"})); }, true,
         [](LiveGrid& f) { f.partModel.insertRow(0, Items({50, "Washer"})); }},
        {"orders sorted and a part inserted, on the reset after a new order",
         [](LiveGrid& f) { f.orderModel.appendRow(Items({1004, 14, "Dune", "2026-04-08"})); }, true,
         [](LiveGrid& f) {
             f.orderModel.sort(0, Qt::DescendingOrder);
             f.partModel.insertRow(0, Items({50, "Washer"}));
         }},
        {"an order inserted before, on the changed cells after a renamed part",
         [](LiveGrid& f) { f.partModel.item(0, 1)->setText("Hex bolt"); }, false,
         [](LiveGrid& f) { f.orderModel.insertRow(0, Items({1000, 10, "Aaron", "2025-12-01"})); }},
    };
    for (const Case& c : cases) {
        Again();
        grid->SetCol(4);
        grid->SetRow(2);
        ASSERT_EQ(CurrentKeys(), std::make_pair(200, 1002));
        grid->ToggleColumnHighlight(5);  // Gear
        bool once = true;
        // std::exchange clears once on the first signal, so the host reacts to the first signal
        // only, even if its own change raises more signals.
        auto react = [&] {
            if (std::exchange(once, false)) c.reaction(*this);
        };
        // A reshaping trigger is expected to reset the item model. A rename is expected to report
        // changed cells, so the host listens for the signal that case raises.
        const QMetaObject::Connection connection =
            c.reshapes ? QObject::connect(matrix.get(), &QAbstractItemModel::modelReset, react)
                       : QObject::connect(matrix.get(), &QAbstractItemModel::dataChanged, react);
        // A listener connected after the host hears each reset whole before the next begins.
        QString heard;
        const QMetaObject::Connection about =
            QObject::connect(matrix.get(), &QAbstractItemModel::modelAboutToBeReset, [&] { heard += 'a'; });
        const QMetaObject::Connection reset = QObject::connect(matrix.get(), &QAbstractItemModel::modelReset, [&] { heard += 'r'; });
        c.trigger(*this);
        // The listeners are disconnected before the checks, so that Paint and SetRecNo below
        // cannot call them.
        for (const auto& k : {connection, about, reset}) QObject::disconnect(k);
        ASSERT_FALSE(once) << c.what << ": the host never heard";
        EXPECT_FALSE(heard.isEmpty()) << c.what;
        // heard must read "arar…", with each reset ending before the next one begins. A nested
        // reset such as "aarr" fails this check, and so does an odd length.
        EXPECT_EQ(heard.toStdString(), QString("ar").repeated(heard.size() / 2).toStdString()) << c.what;
        Paint();
        EXPECT_EQ(CurrentKeys(), std::make_pair(200, 1002)) << c.what;
        // The highlight must still be on part 300. For example, after Washer is inserted at index
        // 0, Gear is model row 3, so SelectedCol is 6.
        EXPECT_EQ(partModel.item(grid->SelectedCol() - grid->FixedCols(), 0)->text(), "300") << c.what;
        EXPECT_EQ(grid->ColCount(), partModel.rowCount() + 3) << c.what;
        EXPECT_EQ(grid->RowCount(), orderModel.rowCount() + 1) << c.what;
        EXPECT_EQ(Shown(), Expected()) << c.what;
        // Following outside moves as before.
        orders.SetRecNo(1);
        EXPECT_EQ(grid->Row(), 1) << c.what;
        EXPECT_TRUE(grid->Active()) << c.what;
        EXPECT_TRUE(dialogs->requests.empty()) << c.what;
    }
}

TEST_F(LiveGrid, ADestroyedModelDetachesTheGrid) {
    QSignalSpy resets(matrix.get(), &QAbstractItemModel::modelReset);
    // With its model gone, the data set closes. The grid must then go inactive and reset its item
    // model exactly once, without a dialog.
    parts.SetModel(nullptr);  // the data set goes closed first, as a destroyed model makes it
    EXPECT_FALSE(grid->Active());
    Paint();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(dialogs->requests.empty());

    auto model = std::make_unique<QStandardItemModel>();
    Fill(*model, {"PartNo", "Description"}, {{100, "Bolt"}});
    parts.SetModel(model.get());
    parts.Open();
    grid->SetActive(true);
    ASSERT_TRUE(grid->Active());
    // Destroying the attached model must close the data set and deactivate the grid, in the same
    // way that SetModel(nullptr) does.
    model.reset();
    EXPECT_FALSE(parts.Active());
    EXPECT_FALSE(grid->Active());
    // An inactive grid must paint without asking for any dialog.
    Paint();
    EXPECT_TRUE(dialogs->requests.empty());
}

TEST_F(LiveGrid, AChangeFromInsideAPaintIsTakenUpAfterIt) {
    bool once = true;
    // The first X header draw appends a part while the paint is still in progress. The grid must
    // take this up after the paint ends, not during it.
    grid->OnFieldXDraw = [&](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) {
        if (once) {
            once = false;
            partModel.appendRow(Items({400, "Cog"}));
        }
        grid->WriteCellText(v, r, c, row, st);
    };
    grid->Invalidate();
    Paint();
    // processEvents lets the grid's deferred work run, and the second Paint then shows the
    // reshaped grid.
    QApplication::processEvents();
    Paint();
    // The grid has 7 columns: four parts, now including Cog, plus the three fixed columns.
    EXPECT_EQ(grid->ColCount(), 7);
    EXPECT_EQ(Shown(), Expected());
    EXPECT_TRUE(dialogs->requests.empty());
}

TEST_F(LiveGrid, ChildRowsAndAModelRebuiltWithTheSameFieldsKeepTheGridActive) {
    struct Case {
        const char* what;
        std::function<void(LiveGrid&)> change;
    };
    // The cases are cumulative. A child row is not a record, and a model cleared and refilled with
    // the same field names must keep the grid active.
    const std::vector<Case> cases = {
        {"a child row under a part", [](LiveGrid& f) { f.partModel.item(0, 0)->appendRow(new QStandardItem("sub")); }},
        {"the parts cleared and refilled", [](LiveGrid& f) {
             f.partModel.clear();
             Fill(f.partModel, {"PartNo", "Description"}, {{100, "Bolt"}, {300, "Gear"}, {400, "Cog"}});
         }},
        {"the items cleared and refilled, the header last", [](LiveGrid& f) {
             f.itemModel.clear();
             for (const QVariantList& r : QList<QVariantList>{{100, 1001, 8}, {300, 1003, 6}}) f.itemModel.appendRow(Items(r));
             // The header labels come last, so until then the rebuilt model's columns have no
             // labels.
             f.itemModel.setHorizontalHeaderLabels({"PartNo", "OrderNo", "Qty"});
         }},
    };
    for (const Case& c : cases) {
        c.change(*this);
        QApplication::processEvents();
        Paint();
        EXPECT_TRUE(grid->Active()) << c.what;
        EXPECT_EQ(Shown(), Expected()) << c.what;
        // And it follows on.
        itemModel.item(0, 2)->setData(77, Qt::EditRole);
        Paint();
        EXPECT_EQ(Shown(), Expected()) << c.what;
    }
    EXPECT_TRUE(dialogs->requests.empty());
}

}  // namespace
