// The sales example against the shipped CSV, read here again line by line:
// every sum and total the grid shows is the sum of the rows, and the colours
// tell big months, small months and totals apart.
#include "SalesWindow.h"

#include "tests/ReadmeCode.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The same file the fixture's window reads, so the grid and the expected sums come from one
// source.
const char* const kCsv = QUADRIX_SOURCE_DIR "/examples/sales/sales.csv";

// Revenue by product and month, straight from the file.
std::map<std::pair<std::string, std::string>, double> SumsFromFile() {
    // Keyed by product first, then month; rows repeating a pair add up, so rows of 100 and 250 for
    // one product in one month give 350.
    std::map<std::pair<std::string, std::string>, double> sums;
    std::ifstream in(kCsv);
    std::string line;
    // Skips the header line.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string month, product, units, revenue;
        // A line with fewer than four fields adds nothing; the revenue field takes the rest of the
        // line.
        if (std::getline(s, month, ',') && std::getline(s, product, ',') && std::getline(s, units, ',') &&
            std::getline(s, revenue))
            sums[{product, month}] += std::stod(revenue);
    }
    return sums;
}

struct SalesExample : ::testing::Test {
    TSalesWindow window{kCsv};
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.Grid->Active());
        // Forces one paint so that Surface holds drawn pixels before Fill samples them.
        window.Grid->viewport()->repaint();
        QApplication::processEvents();
    }
    // Samples 3 pixels in from the cell's top-left corner, so the pixel read is the fill rather
    // than the cell's edge.
    QRgb Fill(int col, int row) const {
        const TRect r = window.Grid->CellRect(col, row);
        return window.Grid->Surface().pixel(r.Left + 3, r.Top + 3);
    }
};

TEST_F(SalesExample, EveryCellAndTotalIsTheSumOfItsRows) {
    const auto sums = SumsFromFile();
    ASSERT_FALSE(sums.empty());
    TQuadrix& g = *window.Grid;
    // The last column and the last row hold the totals, as the "Total" captions checked at the end
    // confirm.
    const int lastCol = g.ColCount() - 1, lastRow = g.RowCount() - 1;
    std::map<std::string, double> byProduct, byMonth;
    double all = 0;
    for (const auto& [key, sum] : sums) {
        byProduct[key.first] += sum;
        byMonth[key.second] += sum;
        all += sum;
    }
    // One column per product: with one fixed column and 5 products, ColCount is 7, lastCol is 6,
    // and 6 − 1 = 5.
    ASSERT_EQ(lastCol - g.FixedCols(), static_cast<int>(byProduct.size()));
    ASSERT_EQ(lastRow - g.FixedRows(), static_cast<int>(byMonth.size()));
    // Text that does not parse as a number fails; otherwise the tolerance is relative, 1e-9 of the
    // expected value, and never below 1e-9 near zero.
    auto near = [](const QString& text, double expected) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok && std::fabs(v - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
    };
    // The loops stop before the totals column and row, which are checked separately below.
    for (int c = g.FixedCols(); c < lastCol; ++c) {
        // The product comes from header row 0, and the month from column 0.
        const std::string product = g.ResolveCell(c, 0).Text.toStdString();
        for (int r = g.FixedRows(); r < lastRow; ++r) {
            const std::string month = g.ResolveCell(0, r).Text.toStdString();
            const auto it = sums.find({product, month});
            const QString shown = g.ResolveCell(c, r).Text;
            // A product and month with no sales row must show no text at all.
            if (it == sums.end())
                EXPECT_TRUE(shown.isEmpty()) << product << " " << month;
            else
                EXPECT_TRUE(near(shown, it->second)) << product << " " << month << ": " << shown.toStdString();
        }
        // The cell in the totals row for this product's column.
        EXPECT_TRUE(near(g.ResolveCell(c, lastRow).Text, byProduct[product])) << product;
    }
    for (int r = g.FixedRows(); r < lastRow; ++r)
        EXPECT_TRUE(near(g.ResolveCell(lastCol, r).Text, byMonth[g.ResolveCell(0, r).Text.toStdString()])) << r;
    EXPECT_TRUE(near(g.ResolveCell(lastCol, lastRow).Text, all));
    EXPECT_EQ(g.ResolveCell(lastCol, 0).Text, "Total");
    EXPECT_EQ(g.ResolveCell(0, lastRow).Text, "Total");
}

TEST_F(SalesExample, BigAndSmallMonthsAndTotalsAreColoured) {
    TQuadrix& g = *window.Grid;
    int big = 0, small = 0;
    for (int c = g.FixedCols(); c < g.ColCount() - 1; ++c)
        for (int r = g.FixedRows(); r < g.RowCount() - 1; ++r) {
            // A cell scrolled out of view has an empty rectangle and no pixels to sample.
            if (g.CellRect(c, r).IsEmpty()) continue;
            const QString text = g.ResolveCell(c, r).Text;
            if (text.isEmpty()) continue;
            const double v = text.toDouble();
            // The same thresholds as the window's drawing: 2000 is amber, 199.99 is grey, and 200
            // is white.
            const TColor want = v >= 2000 ? TSalesWindow::BigMonth : v < 200 ? TSalesWindow::SmallMonth : clWhite;
            EXPECT_EQ(Fill(c, r), ColorToQColor(want).rgb()) << c << "," << r << " " << text.toStdString();
            big += v >= 2000;
            small += v < 200;
        }
    // Without these, a file with no big or small months would pass the colour checks without
    // testing either colour.
    EXPECT_GT(big, 0) << "the shipped file has big months in view";
    EXPECT_GT(small, 0);
    // The first month's cell in the totals column and the first product's cell in the totals row.
    EXPECT_EQ(Fill(g.ColCount() - 1, g.FixedRows()), ColorToQColor(TSalesWindow::TotalFill).rgb());
    EXPECT_EQ(Fill(g.FixedCols(), g.RowCount() - 1), ColorToQColor(TSalesWindow::TotalFill).rgb());
    // The README's picture: QUADRIX_SALES_SNAPSHOT=docs/sales.png
    if (qEnvironmentVariableIsSet("QUADRIX_SALES_SNAPSHOT"))
        window.grab().save(qEnvironmentVariable("QUADRIX_SALES_SNAPSHOT"));
}

// The block between the "README sales" markers in SalesWindow.cpp must appear in README.md.
TEST(SalesExampleReadme, TheReadmeShowsTheExamplesCode) {
    const QStringList code =
        readme::MarkedBlock(readme::ReadFile(QUADRIX_SOURCE_DIR "/examples/sales/SalesWindow.cpp"), "sales");
    ASSERT_FALSE(code.isEmpty());
    EXPECT_TRUE(readme::Shows(readme::ReadFile(QUADRIX_SOURCE_DIR "/README.md"), code))
        << "README.md no longer shows the block marked in examples/sales/SalesWindow.cpp";
}

}  // namespace
