// The item-model example as a user drives it: a quantity typed into the
// table recolours its grid cell at once; Add order adds a grid row.
#include "OrdersWindow.h"

#include "tests/ReadmeCode.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The example keeps its grid's layout in the user's settings: these tests keep theirs in a folder of their own.
const bool kPrivateSettings = [] {
    static QTemporaryDir folder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    return true;
}();

struct ModelsExample : ::testing::Test {
    TOrdersWindow window;
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.Grid->Active());
        Paint();
    }
    void Paint() {
        window.Grid->viewport()->repaint();
        QApplication::processEvents();
    }
    // The fill of the grid cell of a part and an order, away from its text.
    QRgb CellColour(int partRow, int orderRow) {
        const TRect r = window.Grid->CellRect(window.Grid->FixedCols() + partRow, window.Grid->FixedRows() + orderRow);
        return window.Grid->Surface().pixel(r.Left + 3, r.Top + 3);
    }
};

TEST_F(ModelsExample, ATypedQuantityRecoloursItsCellAtOnce) {
    // Order 1002 (row 1), Gear (part row 3): 8 is green.
    ASSERT_EQ(CellColour(3, 1), ColorToQColor(clGreen).rgb());
    const QModelIndex qty = window.Items.index(3, 2);
    window.ItemView->setFocus();
    window.ItemView->setCurrentIndex(qty);
    window.ItemView->edit(qty);
    QApplication::processEvents();
    auto* editor = window.ItemView->viewport()->findChild<QSpinBox*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "45");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits in a queued call
    EXPECT_EQ(window.Items.index(3, 2).data(Qt::EditRole).toInt(), 45);
    Paint();
    EXPECT_EQ(CellColour(3, 1), ColorToQColor(clRed).rgb());
    EXPECT_EQ(window.Grid->ResolveCell(window.Grid->FixedCols() + 3, window.Grid->FixedRows() + 1).Text, "45");
    // The README's picture: QUADRIX_MODELS_SNAPSHOT=docs/models.png
    if (qEnvironmentVariableIsSet("QUADRIX_MODELS_SNAPSHOT"))
        window.grab().save(qEnvironmentVariable("QUADRIX_MODELS_SNAPSHOT"));
}

TEST_F(ModelsExample, AddOrderAddsAGridRow) {
    const int rows = window.Grid->RowCount();
    QTest::mouseClick(window.AddOrderButton, Qt::LeftButton);
    EXPECT_EQ(window.Grid->RowCount(), rows + 1);
    EXPECT_EQ(window.Grid->ResolveCell(0, rows).Text, "1004");
    EXPECT_EQ(window.Grid->ResolveCell(1, rows).Text, "New customer 1004");
    EXPECT_TRUE(window.Grid->Active());
}

// A width dragged in one run is there at the next start.
TEST(ModelsExampleLayout, AWidthDraggedStaysForTheNextRun) {
    ASSERT_TRUE(kPrivateSettings);
    TOrdersWindow::Settings().remove(TOrdersWindow::kLayoutKey);
    int width = 0;
    {
        TOrdersWindow first;
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        TQuadrix& grid = *first.Grid;
        const int before = grid.ColWidths(2);
        const TRect header = grid.CellRect(2, 0);
        QWidget* view = grid.viewport();
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(header.Right, 4));
        QMouseEvent move(QEvent::MouseMove, QPoint(header.Right + 40, 4), view->mapToGlobal(QPoint(header.Right + 40, 4)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(header.Right + 40, 4));
        width = grid.ColWidths(2);
        ASSERT_EQ(width, before + 40);
    }
    TOrdersWindow second;
    EXPECT_EQ(second.Grid->ColWidths(2), width);
    EXPECT_EQ(second.Grid->ColWidths(1), 120);
    EXPECT_EQ(second.Grid->ColWidths(3), 70);
    TOrdersWindow::Settings().remove(TOrdersWindow::kLayoutKey);
}

// The README's item-model section quotes the example's binding code; this keeps the quote true.
TEST(ModelsExampleCode, TheReadmeShowsIt) {
    const QStringList code =
        readme::MarkedBlock(readme::ReadFile(QUADRIX_SOURCE_DIR "/examples/models/OrdersWindow.cpp"), "models");
    ASSERT_GT(code.size(), 10);
    EXPECT_TRUE(readme::Shows(readme::ReadFile(QUADRIX_SOURCE_DIR "/README.md"), code))
        << "README.md no longer shows the block marked in examples/models/OrdersWindow.cpp";
}

}  // namespace
