// The demo window in-process: its stored settings, "open" and "Close" and the
// quantity colours. Bad databases and settings are in bad_input_test.cpp.
#include "DemoFixture.h"

#include <QLabel>

namespace {

// Gives the DemoWindow fixture the suite name Demo; it declares nothing of its own, so each test
// runs with the fixture's setup unchanged.
class Demo : public DemoWindow {};

// Checks the window as constructed, before "open": the grid keeps its stored four-by-two shape
// with three fixed columns and one fixed row, stays inactive, and is already bound to the three
// data sources of AppData.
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
    // LocateFields carries the same two key fields as KeyFields_Z, each followed by a semicolon.
    EXPECT_EQ(g.LocateFields(), "PartNo;OrderNo;");
    EXPECT_EQ(g.VisibleField_X(), "Description");
    EXPECT_EQ(g.VisibleField_Y(), TStringList({"CustNo", "Company", "ShipDate"}));
    EXPECT_EQ(g.VisibleField_Z(), "Qty");
    EXPECT_EQ(g.ColumnCaptions(), TStringList({"CustNo", "Customer", "ShipDate"}));
    EXPECT_EQ(g.Source_X(), AppData->PartSource);
    EXPECT_EQ(g.Source_Y(), AppData->OrderSource);
    EXPECT_EQ(g.Source_Z(), AppData->ItemSource);
    // Only the three per-axis draw handlers are bound; the select handler and the general draw
    // handler stay empty.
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
    // The walk starts at the grid's successor and skips every widget other than the two buttons;
    // it ends when it wraps back to the grid or once three entries are collected, so the
    // comparison checks that "open" follows the grid and "Close" follows "open".
    QWidget* w = g.nextInFocusChain();
    chain.push_back(&g);
    while (w != &g && chain.size() < 3) {
        if (w == FMain->Button1 || w == FMain->Button2) chain.push_back(w);
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(chain, (std::vector<QWidget*>{&g, FMain->Button1, FMain->Button2}));
}

TEST_F(Demo, OpenAsksFirstAndCancelChangesNothing) {
    // The recorder answers every dialog with mrCancel and keeps each request; the click must make
    // exactly one request, and cancelling must leave the part query and the grid closed.
    DialogRecorder cancel(mrCancel);
    FMain->Button1->click();
    ASSERT_EQ(cancel.requests.size(), 1u);
    const DialogRequest& r = cancel.requests[0];
    EXPECT_EQ(r.text, "You need to have the example database \"DBDemos\" installed \r\nto run this demo.");
    EXPECT_EQ(r.caption, "Information");
    EXPECT_EQ(r.icon, DialogIcon::Information);
    EXPECT_EQ(r.buttons, QStringList({"OK", "Cancel"}));
    EXPECT_FALSE(AppData->PartQuery->Active());
    EXPECT_FALSE(Grid().Active());
}

TEST_F(Demo, OpenShowsOrdersInCompanyOrderAndPartsAsColumns) {
    Open();
    // The streamed message is evaluated only when the assertion fails, so Errors()[0] is read only
    // when at least one error exists.
    ASSERT_TRUE(Errors().empty()) << Errors()[0].text.toStdString();
    TQuadrix& g = Grid();
    ASSERT_TRUE(g.Active());
    TQuery& orders = *AppData->OrderQuery;
    // One column per part record plus the three fixed columns, and one row per order plus the
    // header row.
    EXPECT_EQ(g.ColCount(), AppData->PartQuery->RecordCount() + 3);
    EXPECT_EQ(g.RowCount(), orders.RecordCount() + 1);
    QString previous;
    // Each data row maps through RecNoOfRow to an order record; company names must never decrease
    // under QString::compare, and the empty starting value compares at or below any name.
    for (int row = 1; row < g.RowCount(); ++row) {
        orders.SetRecNo(g.RecNoOfRow(row));
        const QString company = orders.FieldByName("Company")->AsString();
        EXPECT_LE(QString::compare(previous, company), 0) << row;
        previous = company;
    }
    // After opening, the three fixed columns have widths of their own, while the first part column
    // keeps the stored default of 160.
    EXPECT_EQ(g.ColWidths(0), 40);
    EXPECT_EQ(g.ColWidths(1), 140);
    EXPECT_EQ(g.ColWidths(2), 80);
    EXPECT_EQ(g.ColWidths(3), 160);
}

TEST_F(Demo, QuantityColoursAtTheirBounds) {
    // Each triple gives order, part and quantity, placed at both ends of each colour's range: 0
    // and 5 are white, 6 and 30 green, 31 and 400 red.
    UseDatabase(DemoDatabase::Small({
                    {101, 1, 0}, {101, 2, 5}, {102, 1, 6}, {102, 2, 30}, {103, 1, 31}, {103, 2, 400},
                }),
                "colours.sqlite");
    Open();
    ASSERT_TRUE(Grid().Active());
    struct Expect {
        int order, part;
        TColor colour;
    };
    // Order 104 with part 1 has no entry in the list above, so that cell is expected in the grid's
    // own Color().
    const std::vector<Expect> expected = {{101, 1, clWhite}, {101, 2, clWhite}, {102, 1, clGreen},
                                          {102, 2, clGreen}, {103, 1, clRed},   {103, 2, clRed},
                                          {104, 1, Grid().Color()}};  // no item: the base's colour
    std::vector<std::pair<int, int>> cells;
    for (const Expect& e : expected) cells.push_back(CellOf(e.order, e.part));
    // Finding the cells moved the cursors, and the grid followed them: back to the top left.
    Grid().SetCol(3);
    Grid().SetRow(1);
    // Repainting at once makes Background read the pixels drawn for the restored position.
    Grid().viewport()->repaint();
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto [col, row] = cells[i];
        // Each found cell must lie in the data area, past the three fixed columns and the header
        // row.
        ASSERT_GE(col, 3);
        ASSERT_GE(row, 1);
        EXPECT_EQ(Background(col, row), Rgb(expected[i].colour)) << expected[i].order << "/" << expected[i].part;
    }
}

// A click on the header of part column 4 selects that column; Close brings back the stored four
// columns, and after Open the same column must still be selected, with at least one of its visible
// cells in one of two grey shades.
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
    // The scan stops at the first row whose cell rectangle is empty, so only cells on screen are
    // sampled.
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
    // dialogs is the fixture's own recorder, and it has seen the request of each Open.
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

// The data module is destroyed while the grid is still active; the grid must then be inactive with
// its X source cleared, and invalidating and repainting must still go through.
TEST_F(Demo, DestroyingTheDataModuleFirstReleasesAnActiveGrid) {
    Open();
    ASSERT_TRUE(Grid().Active());
    // Nulling AppData after the delete leaves no dangling pointer in the global.
    delete AppData;
    AppData = nullptr;
    EXPECT_FALSE(Grid().Active());
    EXPECT_EQ(Grid().Source_X(), nullptr);
    Grid().Invalidate();
    Grid().Repaint();  // must not touch the freed data sets
}

}  // namespace
