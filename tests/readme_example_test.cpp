// The README's example, compiled and run; and a check that the README still
// shows exactly this code.
#include "QuadrixFixture.h"
#include "ReadmeCode.h"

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
}

}  // namespace
