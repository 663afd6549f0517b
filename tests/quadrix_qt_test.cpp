// The grid's Qt face: properties (setProperty, stylesheets, a QSettings loop
// over the meta-object) and signals (QSignalSpy), under the test
// application's TApplication, whose boxes stay as they always were.
#include "QuadrixFixture.h"

#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace {

// ---- properties -------------------------------------------------------------

struct PropertyCase {
    // The property's name in the grid's meta-object.
    const char* name;
    QVariant value;
    std::function<bool(TQuadrix&)> applied;  // the setting's own getter shows the value arrived
};

TEST(QuadrixProperties, EachSettingIsAWritablePropertyReachingItsSetter) {
    // The cases show how values convert. QColor(0x12, 0x34, 0x56) arrives as 0x563412, with red in
    // the low byte. Key field lists drop blank entries and trim the others, and LocateFields joins
    // them with ';' plus a trailing ';'. colWidths sets the first columns and leaves later ones at
    // the default 64. fixedCols also moves Col onto the first data column. aggregateZ accepts
    // either the enum value or its name as a string.
    const std::vector<PropertyCase> cases = {
        {"defaultColWidth", 90, [](TQuadrix& g) { return g.DefaultColWidth() == 90 && g.ColWidths(3) == 90; }},
        {"defaultRowHeight", 30, [](TQuadrix& g) { return g.DefaultRowHeight() == 30; }},
        {"colCount", 7, [](TQuadrix& g) { return g.ColCount() == 7; }},
        {"rowCount", 9, [](TQuadrix& g) { return g.RowCount() == 9; }},
        {"fixedCols", 2, [](TQuadrix& g) { return g.FixedCols() == 2 && g.Col() == 2; }},
        {"fixedRows", 0, [](TQuadrix& g) { return g.FixedRows() == 0; }},
        {"colWidths", QVariant::fromValue(QList<int>{10, 20}),
         [](TQuadrix& g) { return g.ColWidths(0) == 10 && g.ColWidths(1) == 20 && g.ColWidths(2) == 64; }},
        {"defaultDrawing", false, [](TQuadrix& g) { return !g.DefaultDrawing(); }},
        {"color", QColor(0x12, 0x34, 0x56), [](TQuadrix& g) { return g.Color() == 0x563412; }},
        {"fixedColor", QColor(Qt::blue), [](TQuadrix& g) { return g.FixedColor() == clBlue; }},
        {"fontColor", QColor(Qt::red), [](TQuadrix& g) { return g.Font().Color() == clRed; }},
        {"options", QVariant::fromValue(TDrawGrid::GridOptions(TDrawGrid::VertLine | TDrawGrid::Editing)),
         [](TQuadrix& g) { return g.Options() == TGridOptions{goVertLine, goEditing}; }},
        {"cursorColor", QColor(Qt::blue), [](TQuadrix& g) { return g.CursorColor() == clBlue; }},
        {"selectedCol", 4, [](TQuadrix& g) { return g.SelectedCol() == 4; }},
        {"keyFieldsX", QStringList{"PartNo", " "}, [](TQuadrix& g) { return g.KeyFields_X().Lines() == QStringList{"PartNo"}; }},
        {"keyFieldsY", QStringList{"", "OrderNo"}, [](TQuadrix& g) { return g.KeyFields_Y().Lines() == QStringList{"OrderNo"}; }},
        {"keyFieldsZ", QStringList{"PartNo", "", " OrderNo"},
         [](TQuadrix& g) { return g.KeyFields_Z().Count() == 2 && g.LocateFields() == "PartNo;OrderNo;"; }},
        {"visibleFieldX", "Description", [](TQuadrix& g) { return g.VisibleField_X() == "Description" && g.RowCount() == 2; }},
        {"visibleFieldY", QStringList{"CustNo", "Company", "ShipDate"},
         [](TQuadrix& g) { return g.ColCount() == 4 && g.FixedCols() == 3; }},
        {"visibleFieldZ", "Qty", [](TQuadrix& g) { return g.VisibleField_Z() == "Qty"; }},
        {"columnCaptions", QStringList{"A", "B"}, [](TQuadrix& g) { return g.ColumnCaptions().Lines() == QStringList{"A", "B"}; }},
        {"aggregateZ", QVariant::fromValue(TQuadrix::AggregateSum), [](TQuadrix& g) { return g.Aggregate_Z() == agSum; }},
        {"aggregateZ", "AggregateMax", [](TQuadrix& g) { return g.Aggregate_Z() == agMax; }},
        {"totalsColumn", true, [](TQuadrix& g) { return g.TotalsColumn() && !g.TotalsRow(); }},
        {"totalsRow", true, [](TQuadrix& g) { return g.TotalsRow() && !g.TotalsColumn(); }},
        {"totalsCaption", "All", [](TQuadrix& g) { return g.TotalsCaption() == "All"; }},
    };
    // A fresh grid for each case, so no setting depends on one applied before it.
    for (const PropertyCase& c : cases) {
        TQuadrix grid;
        // setProperty returns true only if the property exists and the value was written.
        EXPECT_TRUE(grid.setProperty(c.name, c.value)) << c.name;
        EXPECT_TRUE(c.applied(grid)) << c.name;
    }
}

// The reverse direction: native settings read back as Qt values.
TEST(QuadrixProperties, ReadBackAsQtTypes) {
    TQuadrix grid;
    grid.SetKeyFields_Z({"PartNo", "OrderNo"});
    // Read as $00BBGGRR, 0x0000FF has its only byte in the red slot, so it reads back as
    // QColor(Qt::red).
    grid.SetColor(0x0000FF);
    grid.SetOptions({goFixedVertLine, goRangeSelect});
    grid.Font().SetName("DejaVu Sans");
    // A negative Height means a pixel size: -13 reads back as pixelSize 13.
    grid.Font().SetHeight(-13);
    grid.Font().SetStyle({fsBold});
    EXPECT_EQ(grid.property("keyFieldsZ").toStringList(), (QStringList{"PartNo", "OrderNo"}));
    EXPECT_EQ(grid.property("color").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(grid.property("options").value<TDrawGrid::GridOptions>(),
              TDrawGrid::GridOptions(TDrawGrid::FixedVertLine | TDrawGrid::RangeSelect));
    const QFont font = grid.property("font").value<QFont>();
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_TRUE(font.bold());
}

// A system colour written back as the palette shows it stays a system colour.
TEST(QuadrixProperties, ASystemColourWrittenAsShownKeepsFollowingThePalette) {
    // The default fixed colour is the system colour clBtnFace. Its property reads as the palette's
    // current QColor, and writing that same QColor back keeps clBtnFace. Any other colour is
    // stored as RGB: QColor(1, 2, 3) becomes 0x030201.
    TQuadrix grid;
    ASSERT_EQ(grid.FixedColor(), clBtnFace);
    grid.setProperty("fixedColor", grid.property("fixedColor"));
    EXPECT_EQ(grid.FixedColor(), clBtnFace);
    grid.setProperty("fixedColor", QColor(1, 2, 3));
    EXPECT_EQ(grid.FixedColor(), 0x030201);
}

// QWidget::setFont (what uic and Designer call) sets the grid font; a font
// the window passes down does not.
TEST(QuadrixProperties, AFontSetOnTheGridBecomesTheGridFont) {
    QWidget window;
    // The grid is a child of window, which deletes it.
    TQuadrix* grid = new TQuadrix(&window);
    const TFont before = grid->Font();
    QFont windowFont("DejaVu Serif");
    windowFont.setPixelSize(20);
    // The font the parent passes down must leave the grid's TFont unchanged.
    window.setFont(windowFont);
    EXPECT_EQ(grid->Font(), before);

    QFont f("DejaVu Sans Mono");
    f.setPixelSize(17);
    f.setItalic(true);
    grid->setFont(f);
    EXPECT_EQ(grid->Font().Name(), "DejaVu Sans Mono");
    // Pixel size 17 becomes Height -17, with the negative sign marking pixels.
    EXPECT_EQ(grid->Font().Height(), -17);
    EXPECT_EQ(grid->Font().Style(), TFontStyles{fsItalic});
    // QFont carries no colour, so the grid's font colour is kept.
    EXPECT_EQ(grid->Font().Color(), before.Color());
}

// qproperty- entries in a stylesheet call the same setters when the widget is polished;
// ensurePolished makes that happen now.
TEST(QuadrixProperties, StylesheetQPropertiesReachTheSettings) {
    QWidget window;
    TQuadrix* grid = new TQuadrix(&window);
    window.setStyleSheet("TQuadrix { qproperty-defaultColWidth: 77; qproperty-cursorColor: #0000ff;"
                         " qproperty-visibleFieldZ: Qty; }");
    window.show();
    grid->ensurePolished();
    EXPECT_EQ(grid->DefaultColWidth(), 77);
    EXPECT_EQ(grid->CursorColor(), clBlue);  // $00BBGGRR
    EXPECT_EQ(grid->VisibleField_Z(), "Qty");
}

// The Qt-style setters never raise: what the setting's setter raises is
// reported (errorOccurred, and under TApplication its box), and nothing changes.
TEST(QuadrixProperties, ASetterThatWouldRaiseReportsInstead) {
    // Records the boxes TApplication shows, so they can be counted instead of blocking the test.
    DialogRecorder dialogs;
    TQuadrix grid;
    QSignalSpy errors(&grid, &TDrawGrid::errorOccurred);
    // 10 fixed columns is not less than the column count, so FixedCols stays at 1.
    EXPECT_NO_THROW(grid.setFixedCols(10));
    EXPECT_EQ(grid.FixedCols(), 1);
    // Row 42 is out of range, so Row stays at 1.
    EXPECT_NO_THROW(grid.setProperty("row", 42));
    EXPECT_EQ(grid.Row(), 1);
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors[0][0].toString(), "Fixed column count must be less than column count");
    EXPECT_EQ(errors[1][0].toString(), "Grid index out of range");
    ASSERT_EQ(dialogs.requests.size(), 2u);
    // The box text ends with a period; the signal's text does not.
    EXPECT_EQ(dialogs.requests[0].text, "Fixed column count must be less than column count.");
}

// Every stored property written to QSettings and read back into a new grid
// gives the same grid: the same settings, and the same cells once bound.
TEST(QuadrixProperties, AQSettingsLoopOverTheMetaObjectRestoresTheGrid) {
    // The directory and the INI file inside it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("grid.ini");
    PartsOrders data;
    TQuadrix original;
    ConfigureGrid(original, data);
    original.SetCursorColor(clGreen);
    original.SetFixedColor(0x123456);
    original.SetOptions({goFixedVertLine, goFixedHorzLine, goHorzLine});
    original.SetColWidths(1, 111);
    original.Font().SetName("DejaVu Sans");
    original.Font().SetHeight(-15);
    original.SetSelectedCol(4);

    // Collects the properties from TDrawGrid's first one on, which leaves out QWidget's own, and
    // keeps those that are both stored and writable.
    auto storedProperties = [](const QObject& o) {
        std::vector<QMetaProperty> props;
        const QMetaObject* mo = o.metaObject();
        for (int i = TDrawGrid::staticMetaObject.propertyOffset(); i < mo->propertyCount(); ++i)
            if (mo->property(i).isStored() && mo->property(i).isWritable()) props.push_back(mo->property(i));
        return props;
    };
    {
        QSettings settings(file, QSettings::IniFormat);
        for (const QMetaProperty& p : storedProperties(original)) {
            const QVariant v = p.read(&original);
            // Flag-typed values such as options are saved as plain ints, and the restore loop
            // writes that int back.
            settings.setValue(p.name(), p.isFlagType() ? QVariant(v.toInt()) : v);
        }
    }
    TQuadrix restored;
    {
        QSettings settings(file, QSettings::IniFormat);
        for (const QMetaProperty& p : storedProperties(restored))
            if (settings.contains(p.name())) {
                EXPECT_TRUE(p.write(&restored, settings.value(p.name()))) << p.name();
            }
    }
    const auto props = storedProperties(original);
    // At least 20 properties, so the comparison below cannot pass by looping over nothing.
    EXPECT_GE(props.size(), 20u);
    for (const QMetaProperty& p : props) EXPECT_EQ(p.read(&restored), p.read(&original)) << p.name();
    EXPECT_EQ(restored.FixedColor(), 0x123456);
    // Color was never set, so after the round trip it is still the system colour clWindow rather
    // than a fixed RGB.
    EXPECT_EQ(restored.Color(), clWindow);  // still the system colour
    EXPECT_EQ(restored.ColWidths(1), 111);

    // Data sources are not among the stored properties, so they are bound by hand before comparing
    // cells.
    restored.setSourceX(&data.partSource);
    restored.setSourceY(&data.orderSource);
    restored.setSourceZ(&data.itemSource);
    data.OpenAll();
    restored.setActive(true);
    ASSERT_TRUE(restored.Active());
    // Cell (4,1) is part 200 on order 1001, whose quantity is 31.
    EXPECT_EQ(restored.ResolveCell(4, 1).Text, "31");
    EXPECT_EQ(restored.ResolveCell(1, 2).Text, "Beta");
}

// ---- signals ----------------------------------------------------------------

using QtFace = GridFixture;

// The arguments of one currentCellChanged: the new column and row, then the previous ones.
struct CellMove {
    int col, row, previousCol, previousRow;
};
// Turns the argument lists the spy recorded into moves, in order of emission.
std::vector<CellMove> Moves(const QSignalSpy& spy) {
    std::vector<CellMove> moves;
    for (const auto& args : spy)
        moves.push_back({args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt()});
    return moves;
}

// Each real move emits once, whether it comes from a key, a click or a cursor in another data set.
// A refused or unchanged position emits nothing.
TEST_F(QtFace, CurrentCellChangedOncePerMoveWithThePreviousCell) {
    OpenAndActivate();
    QSignalSpy moved(grid.get(), &TDrawGrid::currentCellChanged);
    grid->setFocus();
    ASSERT_EQ(grid->Col(), 3);
    ASSERT_EQ(grid->Row(), 1);

    QTest::keyClick(grid.get(), Qt::Key_Right);
    ASSERT_EQ(moved.count(), 1);
    const TRect cell = grid->CellRect(5, 3);
    // The click goes to the viewport, at cell coordinates taken from CellRect.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.Left + 5, cell.Top + 5));
    ASSERT_EQ(moved.count(), 2);
    data.parts.SetRecNo(1);  // a cursor moved elsewhere: the grid follows
    ASSERT_EQ(moved.count(), 3);
    data.orders.SetRecNo(2);
    ASSERT_EQ(moved.count(), 4);
    grid->SetCol(0);  // refused by the grid: no move
    grid->SetRow(grid->Row());
    EXPECT_EQ(moved.count(), 4);

    // The trace: Right takes (3,1) to (4,1); the click takes it to (5,3); parts record 1 brings
    // the column back to 3; orders record 2 brings the row to 2.
    const auto m = Moves(moved);
    EXPECT_EQ((std::vector<int>{m[0].col, m[0].row, m[0].previousCol, m[0].previousRow}), (std::vector<int>{4, 1, 3, 1}));
    EXPECT_EQ((std::vector<int>{m[1].col, m[1].row, m[1].previousCol, m[1].previousRow}), (std::vector<int>{5, 3, 4, 1}));
    EXPECT_EQ((std::vector<int>{m[2].col, m[2].row, m[2].previousCol, m[2].previousRow}), (std::vector<int>{3, 3, 5, 3}));
    EXPECT_EQ((std::vector<int>{m[3].col, m[3].row, m[3].previousCol, m[3].previousRow}), (std::vector<int>{3, 2, 3, 3}));
    EXPECT_EQ(grid->property("col").toInt(), 3);
}

// Repaints, resizes, a Z data change and an X record that adds a column all leave the current cell
// at (4,1) and emit nothing.
TEST_F(QtFace, NoCurrentCellChangedFromRepaintsResizesOrDataChanges) {
    OpenAndActivate();
    grid->SetCol(4);  // 200/1001, which has an item
    QSignalSpy moved(grid.get(), &TDrawGrid::currentCellChanged);
    int fieldSelects = 0;
    grid->OnFieldSelect = [&](TObject*, const QString&, const Variant&) { ++fieldSelects; };

    grid->Invalidate();
    Paint();
    grid->Repaint();
    grid->resize(500, 200);
    Paint();
    grid->resize(900, 400);
    Paint();
    data.items.AppendRecord({300, 1003, 8});   // a Z data change
    Paint();
    data.parts.AppendRecord({400, "Washer"});  // an X records change: the grid is shaped anew
    Paint();
    // The fourth part adds a column: 3 fixed columns plus 4 parts make 7.
    EXPECT_EQ(grid->ColCount(), 7);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_GT(fieldSelects, 0);  // the repaints did happen, and fired what they always fire
    EXPECT_EQ(moved.count(), 0);
}

// A record that moves the current cell's column with it is one move.
TEST_F(QtFace, AReshapeThatMovesTheCurrentCellTellsOnce) {
    // From (4,2), deactivation shrinks the grid to one data column, so the cell moves to (3,1).
    // That single emission carries (3,1) as the new cell and (4,2) as the previous one.
    OpenAndActivate();
    grid->SetCol(4);
    grid->SetRow(2);
    QSignalSpy moved(grid.get(), &TDrawGrid::currentCellChanged);
    grid->SetActive(false);  // the grid shrinks to one data column
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toInt(), 3);
    EXPECT_EQ(moved[0][1].toInt(), 1);
    EXPECT_EQ(moved[0][2].toInt(), 4);
    EXPECT_EQ(moved[0][3].toInt(), 2);
}

// fieldSelected fires at the same moments as OnFieldSelect and carries the same text. It adds the
// cell's keys as a list, PartNo then OrderNo.
TEST_F(QtFace, FieldSelectedAtTheMomentsOfOnFieldSelectWithItsValues) {
    OpenAndActivate();
    std::vector<QString> events;
    grid->OnFieldSelect = [&](TObject*, const QString& v, const Variant&) { events.push_back(v); };
    QSignalSpy selected(grid.get(), &TQuadrix::fieldSelected);
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Right);  // to 200/1001: 31
    Paint();                                     // the repaint fires it again
    QTest::keyClick(grid.get(), Qt::Key_Down);   // 200/1002: no item, nothing fires
    Paint();
    // The same number of signals as events, compared pairwise by text below.
    ASSERT_EQ(static_cast<size_t>(selected.count()), events.size());
    ASSERT_GE(selected.count(), 2);
    for (int i = 0; i < selected.count(); ++i) EXPECT_EQ(selected[i][0].toString(), events[static_cast<size_t>(i)]);
    EXPECT_EQ(selected[0][0].toString(), "31");
    EXPECT_EQ(selected[0][1].toList(), (QVariantList{200, 1001}));
}

// A total is reported too, with the keys of its axis (the X slot Null).
TEST_F(QtFace, FieldSelectedForATotalAsOnFieldSelect) {
    OpenAndActivate();
    // A sum with a totals column adds column 6, which holds each order's row total.
    grid->setAggregateZ(TQuadrix::AggregateSum);
    grid->setTotalsColumn(true);
    ASSERT_EQ(grid->ColCount(), 7);
    std::vector<QString> events;
    grid->OnFieldSelect = [&](TObject*, const QString& v, const Variant&) { events.push_back(v); };
    QSignalSpy selected(grid.get(), &TQuadrix::fieldSelected);
    grid->SetCol(6);  // the row total of order 1001
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toString(), events[0]);
    EXPECT_FALSE(events[0].isEmpty());
    const QVariantList keys = selected[0][1].toList();
    ASSERT_EQ(keys.size(), 2);
    // A row total spans all parts, so the PartNo slot is Null and only OrderNo 1001 is set.
    EXPECT_FALSE(keys[0].isValid());
    EXPECT_EQ(keys[1], QVariant(1001));
}

// Only a left press and release on the same cell emits, header cells included. The right click and
// the press on a data cell released on the header emit nothing.
TEST_F(QtFace, CellClickedForAPressAndReleaseOnTheSameCell) {
    OpenAndActivate();
    QSignalSpy clicked(grid.get(), &TDrawGrid::cellClicked);
    const TRect data = grid->CellRect(4, 2), header = grid->CellRect(5, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(data.Left + 3, data.Top + 3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(header.Left + 3, header.Top + 3));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, QPoint(data.Left + 3, data.Top + 3));
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, QPoint(data.Left + 3, data.Top + 3));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(header.Left + 3, header.Top + 3));
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked[0], (QVariantList{4, 2}));
    EXPECT_EQ(clicked[1], (QVariantList{5, 0}));
}

// The refused activation emits nothing. Activation, the detach on close, activation through the
// property and deactivation then give 4 emissions alternating true and false.
TEST_F(QtFace, ActiveChangedWheneverTheFlagChanges) {
    QSignalSpy changed(grid.get(), &TQuadrix::activeChanged);
    {
        DialogRecorder dialogs;
        grid->SetActive(true);  // closed data sets: refused
    }
    EXPECT_EQ(changed.count(), 0);
    OpenAndActivate();
    data.orders.Close();  // detaches the grid
    EXPECT_FALSE(grid->Active());
    data.orders.Open();
    grid->setProperty("active", true);
    grid->SetActive(false);
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ((QVariantList{changed[0][0], changed[1][0], changed[2][0], changed[3][0]}),
              (QVariantList{true, false, true, false}));
}

// Under TApplication each failed check shows its "Data Error" box as it always
// did, and errorOccurred carries the same text, once.
TEST_F(QtFace, ErrorOccurredOncePerFailedActivation) {
    // Each case spoils one precondition of activation and names the message that follows.
    struct Case {
        const char* what;
        std::function<void(GridFixture&)> spoil;
        QString text;
    };
    const std::vector<Case> cases = {
        {"no source", [](GridFixture& f) { f.grid->SetSource_Y(nullptr); },
         "You tried to set the grid to active, but a least one of the datasource properties is not connected to a "
         "datasource. So set check the datasource properties and then try again."},
        {"closed data set", [](GridFixture& f) { f.data.items.Close(); },
         "You tried to set the grid to active, but a least one of the datasources in not active. So set the "
         "datasources to active  and then try again."},
        {"key counts", [](GridFixture& f) { f.grid->SetKeyFields_Z({"PartNo"}); },
         "The number of KeyFields_X and the number of KeyFields_Y must be equal than KeyFields_Z."},
    };
    for (const Case& c : cases) {
        // Rebuilds the grid and data for each case, so a spoiled setting does not carry over to
        // the next case.
        SetUp();
        data.OpenAll();
        c.spoil(*this);
        DialogRecorder dialogs;
        QSignalSpy errors(grid.get(), &TDrawGrid::errorOccurred);
        // Tries both the native and the Qt setter; each refused attempt gives one signal and one
        // box.
        grid->SetActive(true);
        grid->setActive(true);
        EXPECT_FALSE(grid->Active()) << c.what;
        ASSERT_EQ(errors.count(), 2) << c.what;  // one per attempt
        EXPECT_EQ(errors[0][0].toString(), c.text) << c.what;
        ASSERT_EQ(dialogs.requests.size(), 2u) << c.what;
        EXPECT_EQ(dialogs.requests[0].text, c.text);
        EXPECT_EQ(dialogs.requests[0].caption, "Data Error");
        EXPECT_EQ(dialogs.requests[0].buttons, (QStringList{"OK", "Cancel"}));
    }
}

// A key field that does not exist fails during the paint. Two paints and an event pass still give
// exactly one signal and one box.
TEST_F(QtFace, ErrorOccurredForAnErrorOutOfAPaint) {
    OpenAndActivate();
    DialogRecorder dialogs;
    QSignalSpy errors(grid.get(), &TDrawGrid::errorOccurred);
    grid->SetKeyFields_X({"NoSuchField"});
    grid->Invalidate();
    Paint();
    Paint();
    QApplication::processEvents();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors[0][0].toString().contains("Field 'NoSuchField' not found")) << errors[0][0].toString().toStdString();
    ASSERT_EQ(dialogs.requests.size(), 1u);  // the one box, as before
}

// A slot that raises stops neither the move nor the grid.
TEST_F(QtFace, ASlotThatRaisesIsReportedAndTheGridCarriesOn) {
    OpenAndActivate();
    DialogRecorder dialogs;
    QSignalSpy errors(grid.get(), &TDrawGrid::errorOccurred);
    QObject::connect(grid.get(), &TDrawGrid::currentCellChanged, grid.get(),
                     [](int, int, int, int) { throw Exception("moved badly"); });
    QObject::connect(grid.get(), &TQuadrix::fieldSelected, grid.get(),
                     [](const QString&, const QVariantList&) { throw std::runtime_error("selected badly"); });
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
    QStringList texts;
    for (const auto& args : errors) texts << args[0].toString();
    EXPECT_TRUE(texts.contains("moved badly"));
    EXPECT_TRUE(texts.contains("selected badly"));
    // Parts record 3 maps to column 5, proving that the grid still follows.
    data.parts.SetRecNo(3);  // still following
    EXPECT_EQ(grid->Col(), 5);
}

}  // namespace
