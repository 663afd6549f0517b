// The grid as assistive technology sees it through Qt's accessibility API:
// an accessible table whose cells are named by what they show, found without
// disturbing the grid, and the events that tell a screen reader where the
// current cell went and that data changed.
#include "QuadrixFixture.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

struct SeenEvent {
    QAccessible::Event type;
    QAccessibleInterface* target;  // what the event names, as Qt resolves it
    QString name;                  // target's name at the moment of the event
    int modelChange = -1;          // for TableModelChanged: its kind
};

std::vector<SeenEvent>* g_seen = nullptr;  // where the handler writes

void Record(QAccessibleEvent* event) {
    if (!g_seen) return;
    QAccessibleInterface* target = event->accessibleInterface();
    SeenEvent seen{event->type(), target, target ? target->text(QAccessible::Name) : QString()};
    if (event->type() == QAccessible::TableModelChanged)
        seen.modelChange = static_cast<QAccessibleTableModelChangeEvent*>(event)->modelChangeType();
    g_seen->push_back(seen);
}

class AccessibleGrid : public GridFixture {
protected:
    std::vector<SeenEvent> seen;
    QAccessible::UpdateHandler previous = nullptr;
    int fieldSelects = 0, drawEvents = 0;

    void SetUp() override {
        // Accessibility on, as when a screen reader listens (the offscreen platform has no bridge
        // that would switch it on); events come to Record instead of a bridge.
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform, nullptr);
        platform->setActive(true);
        ASSERT_TRUE(QAccessible::isActive());
        previous = QAccessible::installUpdateHandler(Record);
        g_seen = &seen;
        GridFixture::SetUp();
        grid->setAccessibleName("Ordered quantities");
        grid->OnFieldSelect = [this](TObject*, const QString&, const Variant&) { ++fieldSelects; };
        auto draw = [this](TObject*, QString& v, TRect r, int c, int row, TGridDrawState s) {
            ++drawEvents;
            grid->WriteCellText(v, r, c, row, s);
        };
        grid->OnFieldXDraw = draw;
        grid->OnFieldYDraw = draw;
        grid->OnFieldZDraw = draw;
        grid->OnFieldDraw = [this](TObject*, QString&, TFieldType, TRect, int, int, TGridDrawState) { ++drawEvents; };
    }
    void TearDown() override {
        GridFixture::TearDown();
        g_seen = nullptr;
        QAccessible::installUpdateHandler(previous);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }

    QAccessibleInterface* Table() const { return QAccessible::queryAccessibleInterface(grid.get()); }
    QAccessibleTableInterface* Cells() const { return Table()->tableInterface(); }
    QAccessibleInterface* Cell(int row, int col) const { return Cells()->cellAt(row, col); }
    QString Name(int row, int col) const { return Cell(row, col)->text(QAccessible::Name); }
    void Focus() {
        grid->activateWindow();
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
        QApplication::processEvents();
    }
    std::vector<SeenEvent> Seen(QAccessible::Event type) const {
        std::vector<SeenEvent> out;
        for (const SeenEvent& e : seen)
            if (e.type == type) out.push_back(e);
        return out;
    }
};

TEST_F(AccessibleGrid, IsATableOfTheGridsCells) {
    OpenAndActivate();
    QAccessibleInterface* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), "Ordered quantities");
    ASSERT_NE(Cells(), nullptr);
    // Three parts after three fixed columns, three orders under the header row.
    EXPECT_EQ(Cells()->columnCount(), 6);
    EXPECT_EQ(Cells()->rowCount(), 4);
    EXPECT_EQ(table->childCount(), 24);
    EXPECT_EQ(Cells()->cellAt(4, 0), nullptr);
    EXPECT_EQ(Cells()->cellAt(0, 6), nullptr);

    // Shrinks with the grid.
    grid->SetActive(false);
    EXPECT_EQ(Cells()->columnCount(), 4);
    EXPECT_EQ(Cells()->rowCount(), 2);
}

TEST_F(AccessibleGrid, EachCellIsNamedByWhatItShows) {
    OpenAndActivate();
    struct Case {
        int row, col;
        const char* name;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {0, 0, "CustNo", QAccessible::ColumnHeader},  // captions of the fixed columns
        {0, 2, "ShipDate", QAccessible::ColumnHeader},
        {0, 3, "Bolt", QAccessible::ColumnHeader},    // X records
        {0, 5, "Gear", QAccessible::ColumnHeader},
        {1, 0, "11", QAccessible::RowHeader},         // Y records
        {2, 1, "Beta", QAccessible::RowHeader},
        {3, 2, "2026-03-07", QAccessible::RowHeader},
        {1, 3, "7", QAccessible::Cell},               // the first item of 100/1001, not the 99 after it
        {1, 4, "31", QAccessible::Cell},
        {2, 5, "5", QAccessible::Cell},
        {3, 3, "12", QAccessible::Cell},
        {1, 5, "", QAccessible::Cell},                // no item
        {3, 4, "", QAccessible::Cell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        QAccessibleInterface* cell = Cell(c.row, c.col);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), c.name);
        EXPECT_EQ(cell->role(), c.role);
        ASSERT_NE(cell->tableCellInterface(), nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), c.row);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c.col);
        EXPECT_EQ(cell->parent(), Table());
    }
    // An inactive grid shows nothing, so it names nothing.
    grid->SetActive(false);
    EXPECT_EQ(Name(0, 0), "");
    EXPECT_EQ(Name(1, 3), "");
}

TEST_F(AccessibleGrid, HeadersAreTheFixedCellsOfTheColumnAndRow) {
    OpenAndActivate();
    QAccessibleTableCellInterface* cell = Cell(1, 4)->tableCellInterface();
    const QList<QAccessibleInterface*> column = cell->columnHeaderCells();
    ASSERT_EQ(column.size(), 1);
    EXPECT_EQ(column[0], Cell(0, 4));
    EXPECT_EQ(column[0]->text(QAccessible::Name), "Nut");
    QStringList row;
    for (QAccessibleInterface* header : cell->rowHeaderCells()) row << header->text(QAccessible::Name);
    EXPECT_EQ(row, QStringList({"11", "Acme", "2026-01-05"}));
    // How Qt's AT-SPI bridge asks for a column's header: through cellAt(0, column).
    EXPECT_EQ(Cell(0, 4)->tableCellInterface()->columnHeaderCells().value(0), Cell(0, 4));
    EXPECT_EQ(Cells()->columnDescription(4), "Nut");
    EXPECT_EQ(Cells()->rowDescription(2), "12 Beta 2026-02-06");
}

TEST_F(AccessibleGrid, CellsKeepTheirIdentityUntilTheShapeChanges) {
    OpenAndActivate();
    QAccessibleInterface* cell = Cell(2, 4);
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    EXPECT_EQ(Cell(2, 4), cell);
    EXPECT_EQ(Table()->child(2 * 6 + 4), cell);
    EXPECT_EQ(Table()->indexOfChild(cell), 2 * 6 + 4);
    EXPECT_EQ(QAccessible::accessibleInterface(id), cell);
    EXPECT_EQ(cell->tableCellInterface()->table(), Table());
    // A cell the grid's mouse mapping finds is the same object.
    const TRect r = grid->CellRect(4, 2);
    const QPoint global = grid->viewport()->mapToGlobal(QPoint(r.Left + 2, r.Top + 2));
    EXPECT_EQ(Table()->childAt(global.x(), global.y()), cell);
    EXPECT_EQ(cell->rect().topLeft(), grid->viewport()->mapToGlobal(QPoint(r.Left, r.Top)));

    // Repaints and moves do not make new cells; a new shape does.
    grid->SetCol(3);
    Paint();
    EXPECT_EQ(Cell(2, 4), cell);
    grid->SetActive(false);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_TRUE(Cell(0, 1)->isValid());
}

TEST_F(AccessibleGrid, AskingLeavesTheGridAndItsDataAsTheyWere) {
    OpenAndActivate();
    grid->SetCol(4);
    grid->SetRow(3);
    Paint();
    // The cursors stand on the current cell's records after the paint.
    const int partRec = data.parts.RecNo(), orderRec = data.orders.RecNo(), itemRec = data.items.RecNo();
    const Variant keys = grid->KeyValues();
    const int paints = grid->paints;
    fieldSelects = drawEvents = 0;

    QStringList names;
    for (int r = 0; r < Cells()->rowCount(); ++r)
        for (int c = 0; c < Cells()->columnCount(); ++c) names << Name(r, c);
    EXPECT_EQ(names.join(','), "CustNo,Customer,ShipDate,Bolt,Nut,Gear,"
                               "11,Acme,2026-01-05,7,31,,"
                               "12,Beta,2026-02-06,,,5,"
                               "13,Core,2026-03-07,12,,");
    EXPECT_EQ(data.parts.RecNo(), partRec);
    EXPECT_EQ(data.orders.RecNo(), orderRec);
    EXPECT_EQ(data.items.RecNo(), itemRec);
    EXPECT_EQ(grid->KeyValues(), keys);
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(fieldSelects, 0);
    EXPECT_EQ(drawEvents, 0);
    QApplication::processEvents();
    EXPECT_EQ(grid->paints, paints);
    // Still following moves made elsewhere.
    data.parts.SetRecNo(1);
    EXPECT_EQ(grid->Col(), 3);
}

TEST_F(AccessibleGrid, CellsOutOfViewAreNamedToo) {
    OpenAndActivate();
    grid->resize(300, 60);  // the fixed columns fill the view
    QApplication::processEvents();
    ASSERT_TRUE(grid->CellRect(5, 3).IsEmpty());
    EXPECT_EQ(Name(3, 3), "12");
    EXPECT_TRUE(Cell(3, 3)->state().offscreen);
    EXPECT_TRUE(Cell(3, 3)->rect().isEmpty());
    EXPECT_FALSE(Cell(0, 0)->state().offscreen);
}

TEST_F(AccessibleGrid, WhileEditingOnlyTheCurrentCellIsNamed) {
    OpenAndActivate();
    grid->SetCol(4);
    grid->SetRow(1);
    Paint();  // the Z cursor stands on 200/1001
    data.items.Edit();
    data.items.FieldByName("Qty")->SetAsString("32");
    EXPECT_EQ(Name(1, 4), "32");
    EXPECT_EQ(Name(1, 3), "");  // a move would post the edit
    EXPECT_EQ(data.items.State(), dsEdit);
    data.items.Cancel();
    EXPECT_EQ(Name(1, 4), "31");
}

TEST_F(AccessibleGrid, TheSelectionIsTheGridsBlock) {
    OpenAndActivate();
    grid->SetSelection({3, 1, 5, 2});
    EXPECT_EQ(Cells()->selectedCellCount(), 6);
    const QList<QAccessibleInterface*> cells = Cells()->selectedCells();
    EXPECT_TRUE(cells.contains(Cell(1, 3)));
    EXPECT_TRUE(cells.contains(Cell(2, 5)));
    EXPECT_FALSE(cells.contains(Cell(3, 3)));
    EXPECT_TRUE(Cell(2, 4)->state().selected);
    EXPECT_TRUE(Cell(2, 4)->tableCellInterface()->isSelected());
    EXPECT_FALSE(Cell(3, 4)->state().selected);
    // Every data column of rows 1 and 2, so those rows count as selected; no column does.
    EXPECT_EQ(Cells()->selectedRows(), QList<int>({1, 2}));
    EXPECT_TRUE(Cells()->selectedColumns().isEmpty());
    EXPECT_FALSE(Cells()->isRowSelected(3));
    // The current cell is the focus child; fixed columns cannot take it.
    EXPECT_EQ(Table()->focusChild(), Cell(2, 5));
    EXPECT_FALSE(Cell(2, 1)->state().focusable);
    EXPECT_TRUE(Cell(2, 4)->state().focusable);
}

// Each way of moving the current cell while the grid has the focus: one focus
// event, for the new current cell, which a lookup then returns.
TEST_F(AccessibleGrid, MovingTheCurrentCellMovesTheFocus) {
    OpenAndActivate();
    ASSERT_NO_FATAL_FAILURE(Focus());
    grid->SetCol(3);
    grid->SetRow(1);
    struct Move {
        const char* how;
        std::function<void()> move;
        int row, col;
        const char* name;
    };
    const Move moves[] = {
        {"key Right", [&] { QTest::keyClick(grid.get(), Qt::Key_Right); }, 1, 4, "31"},
        {"key Down", [&] { QTest::keyClick(grid.get(), Qt::Key_Down); }, 2, 4, ""},
        {"click", [&] {
             const TRect r = grid->CellRect(5, 2);
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
         }, 2, 5, "5"},
        {"cursor moved elsewhere", [&] { data.orders.SetRecNo(3); }, 3, 5, ""},
        {"Col written", [&] { grid->SetCol(3); }, 3, 3, "12"},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.how);
        seen.clear();
        m.move();
        ASSERT_EQ(grid->Col(), m.col);
        ASSERT_EQ(grid->Row(), m.row);
        const std::vector<SeenEvent> focus = Seen(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(focus[0].target, Cell(m.row, m.col));
        EXPECT_EQ(focus[0].target, Table()->focusChild());
        EXPECT_EQ(focus[0].name, m.name);  // already resolvable when the event comes
        EXPECT_TRUE(focus[0].target->state().focused);
    }
    // A move that goes nowhere says nothing.
    seen.clear();
    QTest::keyClick(grid.get(), Qt::Key_Left);  // column 3 is the first data column
    EXPECT_TRUE(Seen(QAccessible::Focus).empty());
}

TEST_F(AccessibleGrid, WithoutTheFocusAMoveIsNoFocusEvent) {
    OpenAndActivate();
    QLineEdit other;  // another window has the focus
    other.show();
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(grid->hasFocus());
    seen.clear();
    data.parts.SetRecNo(2);
    ASSERT_EQ(grid->Col(), 4);
    EXPECT_TRUE(Seen(QAccessible::Focus).empty());
    const std::vector<SeenEvent> active = Seen(QAccessible::ActiveDescendantChanged);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].target, Cell(grid->Row(), 4));
}

TEST_F(AccessibleGrid, GainingTheFocusFocusesTheCurrentCell) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    grid->setParent(&window);
    struct GiveBack {
        QWidget* grid;  // the fixture owns it, not the window
        ~GiveBack() { grid->setParent(nullptr); }
    } giveBack{grid.get()};
    layout->addWidget(grid.get());
    window.resize(800, 400);
    window.show();
    OpenAndActivate();
    grid->SetCol(4);
    window.activateWindow();
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    seen.clear();
    grid->setFocus();
    QApplication::processEvents();
    const std::vector<SeenEvent> focus = Seen(QAccessible::Focus);
    ASSERT_FALSE(focus.empty());
    // Qt announces the grid; the cell comes last, so that is where the screen reader stands.
    EXPECT_EQ(focus.back().target, Cell(1, 4));
    EXPECT_EQ(focus.back().name, "31");
}

TEST_F(AccessibleGrid, ChangedDataIsAnnounced) {
    seen.clear();
    data.OpenAll();
    grid->SetActive(true);
    std::vector<int> changes;
    for (const SeenEvent& e : Seen(QAccessible::TableModelChanged)) changes.push_back(e.modelChange);
    // A new shape, then the data it shows.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), QAccessibleTableModelChangeEvent::ModelReset);
    EXPECT_EQ(changes.back(), QAccessibleTableModelChangeEvent::DataChanged);
    const std::vector<SeenEvent> renamed = Seen(QAccessible::NameChanged);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].target, Cell(1, 3));
    EXPECT_EQ(renamed[0].name, "7");

    // An edit of the current cell's item started elsewhere.
    Paint();
    seen.clear();
    data.items.Edit();
    ASSERT_EQ(Seen(QAccessible::NameChanged).size(), 1u);
    EXPECT_EQ(Seen(QAccessible::NameChanged)[0].target, Cell(1, 3));
    data.items.Cancel();

    // Closing a shown data set switches the grid off: nothing to name any more.
    seen.clear();
    data.parts.Close();
    ASSERT_FALSE(grid->Active());
    ASSERT_FALSE(Seen(QAccessible::TableModelChanged).empty());
    EXPECT_EQ(Seen(QAccessible::TableModelChanged).back().modelChange, QAccessibleTableModelChangeEvent::DataChanged);
    EXPECT_EQ(Name(0, 3), "");
}

// A screen reader on Qt 6.4's AT-SPI bridge asks the table for a row's header
// and gets the first row header of the row's first cell: that must name the
// row by all its fixed cells, not by the first alone.
TEST_F(AccessibleGrid, TheRowHeaderNamesTheWholeRow) {
    OpenAndActivate();
    const char* const rows[] = {"CustNo Customer ShipDate", "11 Acme 2026-01-05", "12 Beta 2026-02-06", "13 Core 2026-03-07"};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        QAccessibleInterface* header = Cell(r, 0)->tableCellInterface()->rowHeaderCells().value(0);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(QAccessible::Name), rows[r]);
        EXPECT_EQ(header->role(), QAccessible::RowHeader);
        EXPECT_EQ(header->parent(), Table());
        EXPECT_TRUE(header->isValid());
        EXPECT_FALSE(header->state().offscreen);
        EXPECT_EQ(header->rect(), Cell(r, 0)->rect().united(Cell(r, 2)->rect()));
        // One object for the row, whichever fixed cell is asked, and again later.
        EXPECT_EQ(Cell(r, 2)->tableCellInterface()->rowHeaderCells().value(0), header);
        EXPECT_EQ(Cell(r, 0)->tableCellInterface()->rowHeaderCells(), QList<QAccessibleInterface*>{header});
    }
    // It follows the data.
    data.orders.SetRecNo(2);
    data.orders.Edit();
    data.orders.FieldByName("Company")->SetAsString("Beta AG");
    data.orders.Post();
    EXPECT_EQ(Cell(2, 0)->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name), "12 Beta AG 2026-02-06");

    // With one fixed column that cell is the row's header, as before.
    grid->SetVisibleField_Y({"Company"});
    ASSERT_EQ(grid->FixedCols(), 1);
    EXPECT_EQ(Cell(2, 0)->tableCellInterface()->rowHeaderCells(), QList<QAccessibleInterface*>{Cell(2, 0)});
    EXPECT_EQ(Cell(2, 0)->text(QAccessible::Name), "Beta AG");
}

// A grid whose every cell is named by its place, in any shape.
class NamedGrid : public TDrawGrid {
public:
    QString ShownText(int ACol, int ARow) override { return QString("c%1r%2").arg(ACol).arg(ARow); }
};

struct AccessibleShapes : ::testing::Test {
    void SetUp() override {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        ASSERT_TRUE(QAccessible::isActive());
        grid.resize(400, 200);
        grid.show();
        QApplication::processEvents();
    }
    void TearDown() override { QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false); }
    QAccessibleInterface* Table() { return QAccessible::queryAccessibleInterface(&grid); }
    QAccessibleInterface* Cell(int row, int col) { return Table()->tableInterface()->cellAt(row, col); }
    NamedGrid grid;
};

TEST_F(AccessibleShapes, SeveralFixedRowsAndColumnsHeadAsOne) {
    grid.SetColCount(5);
    grid.SetRowCount(6);
    grid.SetFixedCols(2);
    grid.SetFixedRows(3);
    struct Case {
        Qt::Orientation orientation;
        int row, col;  // the fixed cell asked
        const char* name;
    };
    const Case cases[] = {
        {Qt::Horizontal, 0, 3, "c3r0 c3r1 c3r2"},  // a data column's header
        {Qt::Horizontal, 2, 4, "c4r0 c4r1 c4r2"},
        {Qt::Horizontal, 1, 0, "c0r0 c0r1 c0r2"},  // the corner's columns too
        {Qt::Vertical, 4, 0, "c0r4 c1r4"},         // a data row's header
        {Qt::Vertical, 5, 1, "c0r5 c1r5"},
        {Qt::Vertical, 0, 1, "c0r0 c1r0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.row << ", " << c.col);
        QAccessibleTableCellInterface* cell = Cell(c.row, c.col)->tableCellInterface();
        const QList<QAccessibleInterface*> headers =
            c.orientation == Qt::Horizontal ? cell->columnHeaderCells() : cell->rowHeaderCells();
        ASSERT_EQ(headers.size(), 1);
        EXPECT_EQ(headers[0]->text(QAccessible::Name), c.name);
        EXPECT_EQ(headers[0]->role(), c.orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader);
    }
    // A data cell's headers are the fixed cells themselves.
    QStringList names;
    for (QAccessibleInterface* h : Cell(4, 3)->tableCellInterface()->columnHeaderCells()) names << h->text(QAccessible::Name);
    for (QAccessibleInterface* h : Cell(4, 3)->tableCellInterface()->rowHeaderCells()) names << h->text(QAccessible::Name);
    EXPECT_EQ(names, QStringList({"c3r0", "c3r1", "c3r2", "c0r4", "c1r4"}));
}

// A client that kept a cell's id while accessibility was off and the grid
// shrank: the cell answers as gone, and asking it frees nothing in use.
TEST_F(AccessibleShapes, ACellKeptPastAShrinkAnswersAsGone) {
    grid.SetColCount(6);
    grid.SetRowCount(5);
    grid.SetFixedCols(2);
    grid.SetFixedRows(1);
    QAccessibleInterface* cell = Cell(1, 3);
    QAccessibleInterface* header = Cell(2, 0)->tableCellInterface()->rowHeaderCells().value(0);
    ASSERT_NE(header, nullptr);
    const QAccessible::Id cellId = QAccessible::uniqueId(cell), headerId = QAccessible::uniqueId(header);
    ASSERT_EQ(header->text(QAccessible::Name), "c0r2 c1r2");

    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    grid.SetColCount(5);  // both still lie inside the grid
    grid.SetRowCount(4);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);

    ASSERT_EQ(QAccessible::accessibleInterface(cellId), cell);  // nothing asked the table yet
    EXPECT_FALSE(cell->isValid());
    EXPECT_TRUE(cell->state().invalid);
    EXPECT_EQ(cell->text(QAccessible::Name), "");
    EXPECT_TRUE(cell->tableCellInterface()->columnHeaderCells().isEmpty());
    EXPECT_TRUE(cell->tableCellInterface()->rowHeaderCells().isEmpty());
    EXPECT_FALSE(cell->tableCellInterface()->isSelected());
    EXPECT_EQ(Table()->indexOfChild(cell), -1);
    EXPECT_FALSE(header->isValid());
    EXPECT_EQ(header->text(QAccessible::Name), "");
    // The next lookup makes cells of the new shape; the old ones are let go.
    QAccessibleInterface* now = Cell(1, 3);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isValid());
    EXPECT_EQ(now->text(QAccessible::Name), "c3r1");
    EXPECT_EQ(now->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name), "c3r0");
    EXPECT_EQ(QAccessible::accessibleInterface(cellId), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(headerId), nullptr);
}

// 50,000 x 50,000 cells are more than Qt's int counts: the count stops at
// its largest value, and every cell is still found, by place and by index.
TEST_F(AccessibleShapes, MoreCellsThanAnIntCountsStopAtItsLargest) {
    constexpr int kMax = std::numeric_limits<int>::max();
    grid.SetColCount(50000);
    grid.SetRowCount(50000);
    QAccessibleInterface* table = Table();
    QAccessibleTableInterface* cells = table->tableInterface();
    EXPECT_EQ(table->childCount(), kMax);
    EXPECT_EQ(cells->rowCount(), 50000);
    EXPECT_EQ(cells->columnCount(), 50000);
    struct Case {
        int row, col;
        int index;  // its child index, -1 past the count
    };
    const Case cases[] = {
        {1, 2, 50002},
        {40000, 1, 2000000001},
        {42949, 33646, kMax - 1},  // the last one an index reaches
        {42949, 33647, -1},
        {49999, 49999, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.row << ", " << c.col);
        QAccessibleInterface* cell = cells->cellAt(c.row, c.col);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), c.row);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c.col);
        EXPECT_EQ(cell->text(QAccessible::Name), QString("c%1r%2").arg(c.col).arg(c.row));
        EXPECT_EQ(table->indexOfChild(cell), c.index);
        if (c.index >= 0) {
            EXPECT_EQ(table->child(c.index), cell);
        }
    }
    EXPECT_EQ(table->child(kMax), nullptr);
    EXPECT_EQ(table->child(-1), nullptr);
    grid.SetSelection({1, 1, 49999, 49999});
    EXPECT_EQ(cells->selectedCellCount(), kMax);
    EXPECT_EQ(table->focusChild(), cells->cellAt(49999, 49999));

    // An event about a current cell past the count names that cell.
    std::vector<SeenEvent> events;
    g_seen = &events;
    QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(Record);
    grid.SetSelection({49998, 49997, 49998, 49997});
    QAccessible::installUpdateHandler(previous);
    g_seen = nullptr;
    const auto moved = std::find_if(events.begin(), events.end(),
                                    [](const SeenEvent& e) { return e.type == QAccessible::ActiveDescendantChanged; });
    ASSERT_NE(moved, events.end());
    EXPECT_EQ(moved->target, cells->cellAt(49997, 49998));
    EXPECT_EQ(moved->name, "c49998r49997");
}

}  // namespace
