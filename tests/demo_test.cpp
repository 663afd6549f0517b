// The demo window in-process: its stored settings, "open" and "Close", the
// quantity colours, and the failures a user can meet.
#include "QuadrixFixture.h"
#include "demo/uAppData.h"
#include "demo/uMain.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// A small database of our own with the demo's four tables; Qty is written
// as given, so a test can store text that is no integer.
struct FixtureItem {
    int orderNo;
    int partNo;
    QVariant qty;
};

void WriteDatabase(const QString& path, const std::vector<FixtureItem>& items, bool withItemsTable = true) {
    const QString name = "fixture-" + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        auto exec = [&](const QString& sql) { ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString(); };
        exec(R"(CREATE TABLE "parts.db" (PartNo INTEGER, VendorNo INTEGER, Description TEXT, OnHand INTEGER,
                OnOrder INTEGER, Cost REAL, ListPrice REAL))");
        exec(R"(CREATE TABLE "customer.db" (CustNo INTEGER, Company TEXT))");
        exec(R"(CREATE TABLE "orders.db" (OrderNo INTEGER, CustNo INTEGER, SaleDate DATETIME, ShipDate DATETIME,
                EmpNo INTEGER, ShipToContact TEXT, ShipToAddr1 TEXT, ShipToAddr2 TEXT, ShipToCity TEXT,
                ShipToState TEXT, ShipToZip TEXT, ShipToCountry TEXT, ShipToPhone TEXT, ShipVIA TEXT, PO TEXT,
                Terms TEXT, PaymentMethod TEXT, ItemsTotal REAL, TaxRate REAL, Freight REAL, AmountPaid REAL))");
        if (withItemsTable)
            exec(R"(CREATE TABLE "items.db" (OrderNo INTEGER, ItemNo INTEGER, PartNo INTEGER, Qty INTEGER,
                    Discount REAL))");
        for (int p = 1; p <= 5; ++p)
            exec(QString(R"(INSERT INTO "parts.db" VALUES (%1, 1, 'Part %1', 0, 0, 1.5, 2.5))").arg(p));
        // Company order differs from order-number order.
        exec(R"(INSERT INTO "customer.db" VALUES (1, 'Zephyr Rigging'), (2, 'Anchor & Co'), (3, 'Mariner Supply'))");
        const int custOf[] = {0, 1, 2, 3, 1, 2};
        for (int o = 1; o <= 5; ++o)
            exec(QString(R"(INSERT INTO "orders.db" (OrderNo, CustNo, ShipDate) VALUES (%1, %2, '2026-05-0%1'))")
                     .arg(100 + o)
                     .arg(custOf[o]));
        if (withItemsTable) {
            int itemNo = 0;
            for (const FixtureItem& it : items) {
                q.prepare(R"(INSERT INTO "items.db" VALUES (?, ?, ?, ?, 0))");
                q.addBindValue(it.orderNo);
                q.addBindValue(++itemNo);
                q.addBindValue(it.partNo);
                q.addBindValue(it.qty);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

class Demo : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DialogRecorder dialogs{mrOk};
    QByteArray savedConfig = qgetenv("QUADRIX_ENGINE_CONFIG");

    // Points the alias at path (which need not exist).
    void UseDatabase(const QString& path) {
        const QString ini = dir.filePath("engine.ini");
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Aliases]\nDBDEMOS=" + path + "\n").toUtf8());
        f.close();
        qputenv("QUADRIX_ENGINE_CONFIG", ini.toUtf8());
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        FMain = new TFMain;
        AppData = new TAppData;
        FMain->BindDataModule(*AppData);
        FMain->setWindowState(Qt::WindowNoState);  // a known size instead of the screen's
        FMain->resize(1040, 720);
        FMain->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete AppData;
        AppData = nullptr;
        delete FMain;
        FMain = nullptr;
        if (savedConfig.isEmpty())
            qunsetenv("QUADRIX_ENGINE_CONFIG");
        else
            qputenv("QUADRIX_ENGINE_CONFIG", savedConfig);
    }

    TQuadrix& Grid() { return *FMain->Quadrix1; }
    void Open() {
        FMain->Button1->click();
        Grid().viewport()->repaint();
        QApplication::processEvents();
    }
    void Close() {
        FMain->Button2->click();
        Grid().viewport()->repaint();
        QApplication::processEvents();
    }
    std::vector<DialogRequest> Errors() const {
        std::vector<DialogRequest> errors;
        for (const DialogRequest& r : dialogs.requests)
            if (r.icon == DialogIcon::Stop) errors.push_back(r);
        return errors;
    }
    // The grid cell showing order orderNo and part partNo.
    std::pair<int, int> CellOf(int orderNo, int partNo) {
        TQuery& parts = *AppData->PartQuery;
        TQuery& orders = *AppData->OrderQuery;
        int col = -1, row = -1;
        for (int r = 1; r <= parts.RecordCount(); ++r) {
            parts.SetRecNo(r);
            if (parts.FieldByName("PartNo")->AsInteger() == partNo) col = r + Grid().FixedCols() - 1;
        }
        for (int r = 1; r <= orders.RecordCount(); ++r) {
            orders.SetRecNo(r);
            if (orders.FieldByName("OrderNo")->AsInteger() == orderNo) row = Grid().RowOfRecNo(r);
        }
        return {col, row};
    }
    QRgb Background(int col, int row) {
        const TRect r = Grid().CellRect(col, row);
        return Grid().Surface().pixel(r.Left + 3, r.Top + 3);
    }
};

TEST_F(Demo, StoredSettingsGiveTheInactiveShapeAndBindings) {
    TQuadrix& g = Grid();
    EXPECT_EQ(FMain->windowTitle(), "TQuadrix Demo");
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.FixedCols(), 3);
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_FALSE(g.Active());
    EXPECT_EQ(g.DefaultColWidth(), 160);
    EXPECT_EQ(g.RowHeights(0), 24);
    EXPECT_EQ(g.RowHeights(1), 25);
    EXPECT_EQ(g.CursorColor(), clBlue);
    EXPECT_EQ(g.SelectedCol(), 0);
    EXPECT_EQ(g.Options(), TGridOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                                         goEditing}));
    EXPECT_EQ(g.KeyFields_Z(), TStringList({"PartNo", "OrderNo"}));
    EXPECT_EQ(g.LocateFields(), "PartNo;OrderNo;");
    EXPECT_EQ(g.VisibleField_X(), "Description");
    EXPECT_EQ(g.VisibleField_Y(), TStringList({"CustNo", "Company", "ShipDate"}));
    EXPECT_EQ(g.VisibleField_Z(), "Qty");
    EXPECT_EQ(g.ColumnCaptions(), TStringList({"CustNo", "Customer", "ShipDate"}));
    EXPECT_EQ(g.Source_X(), AppData->PartSource);
    EXPECT_EQ(g.Source_Y(), AppData->OrderSource);
    EXPECT_EQ(g.Source_Z(), AppData->ItemSource);
    EXPECT_TRUE(g.OnFieldXDraw && g.OnFieldYDraw && g.OnFieldZDraw);
    EXPECT_FALSE(g.OnFieldSelect || g.OnFieldDraw);
    EXPECT_EQ(g.geometry(), QRect(16, 48, 1001, 657));
    EXPECT_EQ(FMain->Button1->text(), "open");
    EXPECT_EQ(FMain->Button1->geometry(), QRect(16, 8, 75, 25));
    EXPECT_EQ(FMain->Button2->text(), "Close");
    EXPECT_EQ(FMain->Button2->geometry(), QRect(96, 8, 75, 25));
    EXPECT_EQ(FMain->Label1->geometry(), QRect(240, 16, 176, 16));
    EXPECT_TRUE(FMain->Label1->text().endsWith("@example.org"));
    EXPECT_TRUE(FMain->Label1->font().bold());
    // Tab order: grid, "open", "Close".
    std::vector<QWidget*> chain;
    QWidget* w = g.nextInFocusChain();
    chain.push_back(&g);
    while (w != &g && chain.size() < 3) {
        if (w == FMain->Button1 || w == FMain->Button2) chain.push_back(w);
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(chain, (std::vector<QWidget*>{&g, FMain->Button1, FMain->Button2}));
}

TEST_F(Demo, OpenAsksFirstAndCancelChangesNothing) {
    DialogRecorder cancel(mrCancel);
    FMain->Button1->click();
    ASSERT_EQ(cancel.requests.size(), 1u);
    const DialogRequest& r = cancel.requests[0];
    EXPECT_EQ(r.text, "You need to have the Borland Example database \"DBDemos\" installed \r\nto run this demo.");
    EXPECT_EQ(r.caption, "Information");
    EXPECT_EQ(r.icon, DialogIcon::Information);
    EXPECT_EQ(r.buttons, QStringList({"OK", "Cancel"}));
    EXPECT_FALSE(AppData->PartQuery->Active());
    EXPECT_FALSE(Grid().Active());
}

TEST_F(Demo, OpenShowsOrdersInCompanyOrderAndPartsAsColumns) {
    Open();
    ASSERT_TRUE(Errors().empty()) << Errors()[0].text.toStdString();
    TQuadrix& g = Grid();
    ASSERT_TRUE(g.Active());
    TQuery& orders = *AppData->OrderQuery;
    EXPECT_EQ(g.ColCount(), AppData->PartQuery->RecordCount() + 3);
    EXPECT_EQ(g.RowCount(), orders.RecordCount() + 1);
    QString previous;
    for (int row = 1; row < g.RowCount(); ++row) {
        orders.SetRecNo(g.RecNoOfRow(row));
        const QString company = orders.FieldByName("Company")->AsString();
        EXPECT_LE(QString::compare(previous, company), 0) << row;
        previous = company;
    }
    EXPECT_EQ(g.ColWidths(0), 40);
    EXPECT_EQ(g.ColWidths(1), 140);
    EXPECT_EQ(g.ColWidths(2), 80);
    EXPECT_EQ(g.ColWidths(3), 160);
}

TEST_F(Demo, QuantityColoursAtTheirBounds) {
    const std::vector<FixtureItem> items = {
        {101, 1, 0}, {101, 2, 5}, {102, 1, 6}, {102, 2, 30}, {103, 1, 31}, {103, 2, 400},
    };
    const QString db = dir.filePath("colours.sqlite");
    WriteDatabase(db, items);
    UseDatabase(db);
    Open();
    ASSERT_TRUE(Grid().Active());
    struct Expect {
        int order, part;
        TColor colour;
    };
    const std::vector<Expect> expected = {{101, 1, clWhite}, {101, 2, clWhite}, {102, 1, clGreen},
                                          {102, 2, clGreen}, {103, 1, clRed},   {103, 2, clRed},
                                          {104, 1, Grid().Color()}};  // no item: the base's colour
    std::vector<std::pair<int, int>> cells;
    for (const Expect& e : expected) cells.push_back(CellOf(e.order, e.part));
    // Finding the cells moved the cursors, and the grid followed them: back to the top left.
    Grid().SetCol(3);
    Grid().SetRow(1);
    Grid().viewport()->repaint();
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto [col, row] = cells[i];
        ASSERT_GE(col, 3);
        ASSERT_GE(row, 1);
        EXPECT_EQ(Background(col, row), Rgb(expected[i].colour)) << expected[i].order << "/" << expected[i].part;
    }
}

TEST_F(Demo, HighlightSurvivesCloseAndOpen) {
    Open();
    const TRect header = Grid().CellRect(4, 0);
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, QPoint(header.Left + 5, header.Top + 5));
    ASSERT_EQ(Grid().SelectedCol(), 4);
    Close();
    EXPECT_FALSE(Grid().Active());
    EXPECT_FALSE(AppData->ItemQuery->Active());
    EXPECT_EQ(Grid().ColCount(), 4);
    Open();
    ASSERT_TRUE(Grid().Active());
    EXPECT_EQ(Grid().SelectedCol(), 4);
    bool grey = false;
    for (int row = 1; row < Grid().RowCount() && !Grid().CellRect(4, row).IsEmpty(); ++row) {
        const QRgb c = Background(4, row);
        grey = grey || c == qRgb(0xA0, 0xA0, 0xA0) || c == qRgb(0xD0, 0xD0, 0xD0);
    }
    EXPECT_TRUE(grey);
}

TEST_F(Demo, OpenTwiceAndCloseTwice) {
    Open();
    const int rows = Grid().RowCount();
    Open();  // asks again, reopens nothing
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_TRUE(Grid().Active());
    EXPECT_EQ(Grid().RowCount(), rows);
    Close();
    Close();
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Grid().Active());
    Open();
    EXPECT_TRUE(Grid().Active());
    EXPECT_EQ(Grid().RowCount(), rows);
}

TEST_F(Demo, AMissingDatabaseIsReportedAndALaterOpenWorks) {
    UseDatabase(dir.filePath("nowhere.sqlite"));
    Open();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].text.contains("nowhere.sqlite")) << Errors()[0].text.toStdString();
    EXPECT_FALSE(Grid().Active());
    EXPECT_FALSE(AppData->PartQuery->Active());

    const QString db = dir.filePath("fixed.sqlite");
    WriteDatabase(db, {{101, 1, 7}});
    UseDatabase(db);
    Open();
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Grid().Active());
}

TEST_F(Demo, AMissingTableLeavesEarlierQueriesOpen) {
    const QString db = dir.filePath("noitems.sqlite");
    WriteDatabase(db, {}, /*withItemsTable=*/false);
    UseDatabase(db);
    Open();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].text.contains("items.db")) << Errors()[0].text.toStdString();
    EXPECT_TRUE(AppData->PartQuery->Active());
    EXPECT_TRUE(AppData->OrderQuery->Active());
    EXPECT_FALSE(AppData->ItemQuery->Active());
    EXPECT_FALSE(Grid().Active());
}

TEST_F(Demo, ANonIntegerQuantityIsReportedAndTheProgramCarriesOn) {
    const QString db = dir.filePath("text.sqlite");
    WriteDatabase(db, {{101, 1, QString("lots")}, {102, 2, 8}});
    UseDatabase(db);
    Open();
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0].text, "'lots' is not a valid integer value.");
    EXPECT_TRUE(Grid().Active());
    Close();
    EXPECT_FALSE(Grid().Active());
}

TEST_F(Demo, DestroyingTheDataModuleFirstReleasesAnActiveGrid) {
    Open();
    ASSERT_TRUE(Grid().Active());
    delete AppData;
    AppData = nullptr;
    EXPECT_FALSE(Grid().Active());
    EXPECT_EQ(Grid().Source_X(), nullptr);
    Grid().Invalidate();
    Grid().Repaint();  // must not touch the freed data sets
}

}  // namespace
