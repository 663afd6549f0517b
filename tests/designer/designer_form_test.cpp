// A form with a TQuadrix whose properties are set, as Qt Designer saves it:
// loaded at run time by QUiLoader through the Designer plugin, and compiled by
// uic (ui_order_form.h) into this test. Both give the configured grid; the
// compiled one is bound and activated. And the plugin as Designer sees it.
#include "../QuadrixFixture.h"

#include "ui_order_form.h"

#include <QFile>
#include <QPluginLoader>
#include <QUiLoader>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

namespace {

const QString kPluginDir = QStringLiteral(QUADRIX_DESIGNER_PLUGIN_DIR);
const QString kPluginFile = QStringLiteral(QUADRIX_DESIGNER_PLUGIN_FILE);
const QString kForm = QStringLiteral(QUADRIX_SOURCE_DIR "/tests/designer/order_form.ui");

// What the form sets, read through the meta-object: the grid QUiLoader makes
// comes from the plugin, which may carry its own copy of the class.
void ExpectConfigured(const QObject& grid) {
    EXPECT_STREQ(grid.metaObject()->className(), "TQuadrix");
    EXPECT_EQ(grid.property("defaultColWidth").toInt(), 70);
    EXPECT_EQ(grid.property("keyFieldsX").toStringList(), QStringList{"PartNo"});
    EXPECT_EQ(grid.property("keyFieldsZ").toStringList(), (QStringList{"PartNo", "OrderNo"}));
    EXPECT_EQ(grid.property("visibleFieldX").toString(), "Description");
    EXPECT_EQ(grid.property("visibleFieldZ").toString(), "Qty");
    EXPECT_EQ(grid.property("columnCaptions").toStringList(), (QStringList{"CustNo", "Customer", "ShipDate"}));
    // visibleFieldY's setter shaped the grid.
    EXPECT_EQ(grid.property("colCount").toInt(), 4);
    EXPECT_EQ(grid.property("fixedCols").toInt(), 3);
    EXPECT_EQ(grid.property("options").toInt(), TDrawGrid::FixedVertLine | TDrawGrid::FixedHorzLine | TDrawGrid::HorzLine);
    EXPECT_EQ(grid.property("fixedColor").value<QColor>(), QColor(255, 255, 224));
    EXPECT_EQ(grid.property("cursorColor").value<QColor>(), QColor(0, 0, 255));
    const QFont font = grid.property("font").value<QFont>();
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(grid.property("designPreview").toBool());
}

TEST(DesignerForm, QUiLoaderBuildsTheConfiguredGridThroughThePlugin) {
    QUiLoader loader;
    loader.clearPluginPaths();
    loader.addPluginPath(kPluginDir);
    ASSERT_TRUE(loader.availableWidgets().contains("TQuadrix")) << kPluginDir.toStdString();
    QFile form(kForm);
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    std::unique_ptr<QWidget> window(loader.load(&form));
    ASSERT_NE(window, nullptr) << loader.errorString().toStdString();
    const QWidget* grid = window->findChild<QWidget*>("quadrix");
    ASSERT_NE(grid, nullptr);
    ExpectConfigured(*grid);
}

TEST(DesignerForm, UicCodeBuildsAGridThatRunsWithData) {
    QWidget window;
    Ui::OrderForm ui;
    ui.setupUi(&window);
    ExpectConfigured(*ui.quadrix);
    EXPECT_EQ(ui.quadrix->Font().Name(), "DejaVu Sans");
    EXPECT_EQ(ui.quadrix->Font().Style(), TFontStyles{fsBold});

    PartsOrders data;
    ui.quadrix->setSourceX(&data.partSource);
    ui.quadrix->setSourceY(&data.orderSource);
    ui.quadrix->setSourceZ(&data.itemSource);
    data.OpenAll();
    ui.quadrix->setActive(true);
    ASSERT_TRUE(ui.quadrix->Active());
    EXPECT_EQ(ui.quadrix->ColCount(), 6);
    EXPECT_EQ(ui.quadrix->ResolveCell(3, 1).Text, "7");
    EXPECT_EQ(ui.quadrix->ResolveCell(5, 0).Text, "Gear");
}

// Counts the pixels of a cell's inside that differ from the cell's top-left pixel.
int InkIn(const QImage& image, const QRect& cell) {
    const QRgb background = image.pixel(cell.left() + 1, cell.top() + 1);
    int ink = 0;
    for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 2; ++x) ink += image.pixel(x, y) != background;
    return ink;
}

TEST(DesignerForm, ThePluginPutsAPreviewingGridIntoDesigner) {
    QPluginLoader plugin(kPluginFile);
    QObject* instance = plugin.instance();
    ASSERT_NE(instance, nullptr) << plugin.errorString().toStdString();
    auto* widget = qobject_cast<QDesignerCustomWidgetInterface*>(instance);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->name(), "TQuadrix");
    EXPECT_EQ(widget->includeFile(), "Quadrix/TQuadrix.h");
    EXPECT_FALSE(widget->isContainer());
    EXPECT_TRUE(widget->domXml().contains(R"(<widget class="TQuadrix")"));

    QDesignerFormEditorInterface core;
    widget->initialize(&core);
    EXPECT_TRUE(widget->isInitialized());
    QWidget form;
    QWidget* grid = widget->createWidget(&form);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->property("designPreview").toBool());
    grid->setProperty("visibleFieldX", "Part");
    grid->setProperty("visibleFieldY", QStringList{"Order"});
    grid->setProperty("colCount", 5);
    grid->setProperty("rowCount", 5);
    grid->resize(400, 160);
    form.show();
    QApplication::processEvents();
    const QImage preview = grid->grab().toImage();

    // A data cell of the sample that holds a value, and the same cell without the preview.
    const QRect cell(2 * 65, 1 * 25, 64, 24);  // column 2, row 1 (not the current cell): cells of 64 x 24 and a grid line
    EXPECT_GT(InkIn(preview, cell), 10);
    grid->setProperty("designPreview", false);
    QApplication::processEvents();
    EXPECT_EQ(InkIn(grid->grab().toImage(), cell), 0);
}

}  // namespace
