// The README's example, compiled and run; and a check that the README still
// shows exactly this code.
#include "QuadrixFixture.h"
#include "ReadmeCode.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// README example begin
struct SalesGrid {
    TMemDataSet products, regions, sales;
    TDataSource productSource{&products}, regionSource{&regions}, saleSource{&sales};
    TQuadrix grid;

    SalesGrid() {
        products.AddField("Sku", ftInteger);
        products.AddField("Name", ftString);
        products.AppendRecord({1, "Kayak"});
        products.AppendRecord({2, "Paddle"});
        regions.AddField("Region", ftString);
        regions.AppendRecord({"North"});
        regions.AppendRecord({"South"});
        sales.AddField("Sku", ftInteger);
        sales.AddField("Region", ftString);
        sales.AddField("Units", ftInteger);
        sales.AppendRecord({1, "North", 12});
        sales.AppendRecord({2, "South", 40});

        grid.SetKeyFields_X({"Sku"});                // X records are columns
        grid.SetKeyFields_Y({"Region"});             // Y records are rows
        grid.SetKeyFields_Z({"Sku", "Region"});      // Z keys: X keys first, then Y keys
        grid.SetSource_X(&productSource);
        grid.SetSource_Y(&regionSource);
        grid.SetSource_Z(&saleSource);
        grid.SetVisibleField_X("Name");              // header text
        grid.SetVisibleField_Y({"Region"});          // one fixed column
        grid.SetVisibleField_Z("Units");             // cell text
        grid.OnFieldSelect = [](TObject*, const QString& units, const Variant& keys) {
            qDebug() << "sku" << keys.Get(0).AsInteger() << keys.Get(1).AsString() << units;
        };

        products.Open();
        regions.Open();
        sales.Open();
        grid.SetActive(true);  // 1 + 2 columns, 1 + 2 rows
    }
};
// README example end

// README qt begin
QWidget* SalesWindow(TDataSource* products, TDataSource* regions, TDataSource* sales) {
    auto* window = new QWidget;
    auto* grid = new TQuadrix(window);
    auto* status = new QLabel(window);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(grid);
    layout->addWidget(status);

    grid->setProperty("defaultColWidth", 90);  // every setting is a Qt property as well
    grid->setKeyFieldsX({"Sku"});
    grid->setKeyFieldsY({"Region"});
    grid->setKeyFieldsZ({"Sku", "Region"});
    grid->setVisibleFieldX("Name");
    grid->setVisibleFieldY({"Region"});
    grid->setVisibleFieldZ("Units");
    grid->setSourceX(products);
    grid->setSourceY(regions);
    grid->setSourceZ(sales);

    // The cell a move lands on: its value, then its keys (X keys first).
    QObject::connect(grid, &TQuadrix::fieldSelected, status, [status](const QString& units, const QVariantList& keys) {
        status->setText(QString("%1 units of sku %2 in %3").arg(units, keys[0].toString(), keys[1].toString()));
    });
    // Without TApplication no box shows: errors arrive here (and in the "quadrix" log).
    QObject::connect(grid, &TQuadrix::errorOccurred, status, &QLabel::setText);
    grid->setActive(true);
    return window;
}
// README qt end

TEST(ReadmeExample, TheQtStyleWindowShowsTheCellItMovesTo) {
    SalesGrid data;  // its data sets, open
    data.grid.SetActive(false);  // its own grid steps aside
    const std::unique_ptr<QWidget> window(SalesWindow(&data.productSource, &data.regionSource, &data.saleSource));
    auto* grid = window->findChild<TQuadrix*>();
    auto* status = window->findChild<QLabel*>();
    ASSERT_TRUE(grid && status);
    EXPECT_TRUE(grid->Active());
    EXPECT_EQ(grid->DefaultColWidth(), 90);
    grid->SetCol(2);
    grid->SetRow(2);
    EXPECT_EQ(status->text(), "40 units of sku 2 in South");

    data.sales.Close();
    DialogRecorder dialogs;  // the test program is a TApplication: its box shows as well
    const std::unique_ptr<QWidget> closed(SalesWindow(&data.productSource, &data.regionSource, &data.saleSource));
    EXPECT_TRUE(closed->findChild<QLabel*>()->text().startsWith("You tried to set the grid to active"));
}

TEST(ReadmeExample, BuildsAnActiveCrossTab) {
    SalesGrid example;
    EXPECT_TRUE(example.grid.Active());
    EXPECT_EQ(example.grid.ColCount(), 3);
    EXPECT_EQ(example.grid.RowCount(), 3);
    example.grid.SetCol(2);
    example.grid.SetRow(2);
    EXPECT_EQ(example.sales.FieldByName("Units")->AsString(), "40");
}

TEST(ReadmeExample, TheReadmeShowsThisCode) {
    const QStringList code = readme::MarkedBlock(readme::ReadFile(QUADRIX_SOURCE_DIR "/tests/readme_example_test.cpp"), "example");
    ASSERT_FALSE(code.isEmpty());
    EXPECT_TRUE(readme::Shows(readme::ReadFile(QUADRIX_SOURCE_DIR "/README.md"), code))
        << "README.md no longer shows the example in tests/readme_example_test.cpp";
    const QStringList qt = readme::MarkedBlock(readme::ReadFile(QUADRIX_SOURCE_DIR "/tests/readme_example_test.cpp"), "qt");
    ASSERT_FALSE(qt.isEmpty());
    EXPECT_TRUE(readme::Shows(readme::ReadFile(QUADRIX_SOURCE_DIR "/README.md"), qt))
        << "README.md no longer shows the Qt-style example in tests/readme_example_test.cpp";
}

}  // namespace
