// The matrix as an XLSX workbook, read back by Python's openpyxl, and as
// printed pages, read back by poppler: pdftotext for each page's texts,
// pdftoppm for its pixels, compared with the grid's own picture of the cells.
#include "QuadrixFixture.h"
#include <Quadrix/QuadrixDocuments.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Runs a program; its standard output, or a failure of the test.
QByteArray Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

bool HasPythonModule(const char* module) {
    if (!QFile::exists(kPython)) return false;
    QProcess p;
    p.start(kPython, {"-c", QString("import %1").arg(module)});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Parts with a text that looks like a formula, orders with a date-time field,
// items with floating quantities; the grid colours quantities as the demo
// does and highlights the Gear column.
//
//            Bolt   "Nut, ""hex"""   =SUM(A1)
// 1001        7        31.5              -
// 1002        -         -               -2
// 1003       14         -                -
struct Typed : ::testing::Test {
    TMemDataSet parts{"Parts"}, orders{"Orders"}, items{"Items"};
    TDataSource partSource{&parts}, orderSource{&orders}, itemSource{&items};
    std::unique_ptr<TQuadrix> grid;

    void SetUp() override {
        parts.AddField("PartNo", ftInteger);
        parts.AddField("Description", ftString);
        parts.AppendRecord({100, "Bolt"});
        parts.AppendRecord({200, "Nut, \"hex\""});
        parts.AppendRecord({300, "=SUM(A1)"});
        orders.AddField("OrderNo", ftInteger);
        orders.AddField("CustNo", ftInteger);
        orders.AddField("Company", ftString);
        orders.AddField("Shipped", ftDateTime);
        orders.AppendRecord({1001, 11, "Acme", QDateTime(QDate(2026, 1, 5), QTime(0, 0))});
        orders.AppendRecord({1002, 12, QString::fromUtf8("Müller & Søn"), QDateTime(QDate(2026, 2, 6), QTime(13, 45, 30))});
        orders.AppendRecord({1003, 13, "Core", Variant::Null()});
        items.AddField("PartNo", ftInteger);
        items.AddField("OrderNo", ftInteger);
        items.AddField("Qty", ftFloat);
        items.AppendRecord({100, 1001, 7.0});
        items.AppendRecord({200, 1001, 31.5});
        items.AppendRecord({300, 1002, -2.0});
        items.AppendRecord({100, 1003, 14.0});

        grid = std::make_unique<TQuadrix>();
        grid->resize(800, 300);
        grid->Font().SetName("DejaVu Sans");
        grid->SetDefaultColWidth(80);
        grid->SetKeyFields_X({"PartNo"});
        grid->SetKeyFields_Y({"OrderNo"});
        grid->SetKeyFields_Z({"PartNo", "OrderNo"});
        grid->SetSource_X(&partSource);
        grid->SetSource_Y(&orderSource);
        grid->SetSource_Z(&itemSource);
        grid->SetVisibleField_X("Description");
        grid->SetVisibleField_Y({"CustNo", "Company", "Shipped"});
        grid->SetVisibleField_Z("Qty");
        grid->SetColumnCaptions({"CustNo", "Customer", "Shipped"});
        grid->OnFieldZDraw = [this](TObject*, QString& qty, TRect rect, int col, int row, TGridDrawState state) {
            const double n = qty.toDouble();
            grid->Canvas().Brush().SetColor(n > 30 ? clRed : n >= 6 ? clGreen : clWhite);
            grid->Canvas().FillRect(rect);
            grid->WriteCellText(qty, rect, col, row, state);
        };
        parts.Open();
        orders.Open();
        items.Open();
        grid->SetActive(true);
        ASSERT_TRUE(grid->Active());
        grid->SetColWidths(0, 40);
        grid->SetColWidths(1, 140);
        grid->SetColWidths(2, 150);
        grid->SetSelectedCol(5);
        grid->show();
        QApplication::processEvents();
    }
};

// ---- XLSX -----------------------------------------------------------------

// The workbook as openpyxl reads it: the sheet's name, frozen panes, column
// widths (in characters) and each cell's [type, value, fill].
QJsonObject ReadXlsx(const QString& path) {
    const QByteArray out = Run(kPython, {"-c",
                                         "import json, sys, datetime, openpyxl\n"
                                         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                         "def value(v):\n"
                                         "    return v.isoformat() if isinstance(v, datetime.datetime) else v\n"
                                         "cells = [[[c.data_type, value(c.value),\n"
                                         "           c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else None]\n"
                                         "          for c in row] for row in ws.iter_rows()]\n"
                                         "widths = [ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width\n"
                                         "          for i in range(ws.max_column)]\n"
                                         "print(json.dumps({'title': ws.title, 'freeze': ws.freeze_panes,\n"
                                         "                  'widths': widths, 'cells': cells}))\n",
                                         path});
    return QJsonDocument::fromJson(out).object();
}

QJsonObject ExportAndRead(TQuadrix& grid, const TXlsxOptions& options) {
    QTemporaryDir dir;
    const QString path = dir.filePath("m.xlsx");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    QString error;
    std::vector<qint64> progress;
    const bool written = ExportXlsx(grid, file, options, [&](qint64 done, qint64) {
        progress.push_back(done);
        return true;
    }, &error);
    file.close();
    EXPECT_TRUE(written) << error.toStdString();
    EXPECT_EQ(progress.size(), 4u);  // after each row
    return ReadXlsx(path);
}

TEST_F(Typed, XlsxHoldsTypedCellsFrozenPanesAndWidths) {
    if (!HasPythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    const QJsonObject book = ExportAndRead(*grid, {});
    EXPECT_EQ(book["title"].toString(), "Matrix");
    EXPECT_EQ(book["freeze"].toString(), "D2");  // under the header row, right of the three fixed columns

    // Cell for cell: type, value; no fills unless asked for.
    const QJsonArray cells = book["cells"].toArray();
    const QJsonArray expected = QJsonDocument::fromJson(R"json([
        [["s","CustNo"],["s","Customer"],["s","Shipped"],["s","Bolt"],["s","Nut, \"hex\""],["s","=SUM(A1)"]],
        [["n",11],["s","Acme"],["d","2026-01-05T00:00:00"],["n",7],["n",31.5],["n",null]],
        [["n",12],["s","Müller & Søn"],["d","2026-02-06T13:45:30"],["n",null],["n",null],["n",-2]],
        [["n",13],["s","Core"],["n",null],["n",14],["n",null],["n",null]]
    ])json").array();
    ASSERT_EQ(cells.size(), expected.size());
    for (qsizetype r = 0; r < cells.size(); ++r) {
        const QJsonArray got = cells[r].toArray(), want = expected[r].toArray();
        ASSERT_EQ(got.size(), want.size()) << "row " << r;
        for (qsizetype c = 0; c < got.size(); ++c) {
            const QJsonArray g = got[c].toArray(), w = want[c].toArray();
            EXPECT_EQ(g[0], w[0]) << "type of row " << r << " col " << c;
            EXPECT_EQ(g[1], w[1]) << "value of row " << r << " col " << c;
            EXPECT_TRUE(g[2].isNull()) << "no fill at row " << r << " col " << c;
        }
    }
    // Widths in characters of Excel's 7-pixel digit: the grid's pixels.
    const QJsonArray widths = book["widths"].toArray();
    ASSERT_EQ(widths.size(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(widths[c].toDouble() * 7, grid->ColWidths(c), 1.0) << "column " << c;
}

TEST_F(Typed, XlsxFillsAreTheColoursTheDrawingChose) {
    if (!HasPythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    TXlsxOptions options;
    options.Fills = true;
    const QJsonArray cells = ExportAndRead(*grid, options)["cells"].toArray();
    // Quantities red above 30, green from 6; the highlighted Gear column grey,
    // darker where a record is; the rest as the grid's plain colours: none.
    const QString red = "FFFF0000", green = "FF008000", withValue = "FFA0A0A0", without = "FFD0D0D0";
    const std::vector<std::vector<QString>> expected = {
        {"", "", "", "", "", ""},
        {"", "", "", green, red, without},
        {"", "", "", "", "", withValue},
        {"", "", "", green, "", without},
    };
    ASSERT_EQ(cells.size(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            const QJsonArray cell = cells[r].toArray()[c].toArray();
            EXPECT_EQ(cell[2].isNull() ? QString() : cell[2].toString(), expected[r][c]) << "row " << r << " col " << c;
        }
    // The grid moved no current cell and follows as before.
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
}

TEST_F(Typed, XlsxReportsARefusedDeviceAndACancel) {
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QString error;
    EXPECT_FALSE(ExportXlsx(*grid, readOnly, {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int calls = 0;
    EXPECT_FALSE(ExportXlsx(*grid, buffer, {}, [&](qint64, qint64) { return ++calls < 2; }, &error));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(buffer.data().isEmpty());  // nothing of a cancelled workbook
}

// ---- pages ----------------------------------------------------------------

// A page layout whose paintable area is exactly Width x Height of the grid's
// pixels (96 to the inch, 0.75 pt each), inside margins of 20 pixels.
QPageLayout PixelPage(int width, int height) {
    return QPageLayout(QPageSize(QSizeF((width + 40) * 0.75, (height + 40) * 0.75), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Point);
}

QString PdfPageText(const QString& pdf, int page) {
    return QString::fromUtf8(Run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"}));
}

int PdfPages(const QString& pdf) {
    const QString info = QString::fromUtf8(Run("pdfinfo", {pdf}));
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

// Page `page` rendered at 96 dots to the inch: one grid pixel per pixel.
QImage PdfPageImage(const QString& pdf, int page, const QString& dir) {
    const QString prefix = dir + "/page";
    Run("pdftoppm", {"-f", QString::number(page), "-l", QString::number(page), "-r", "96", "-png", "-singlefile", pdf, prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

bool HasPoppler() { return QFile::exists("/usr/bin/pdftotext") && QFile::exists("/usr/bin/pdftoppm"); }

// The cells of 2 data columns and 2 data rows fit beside and under the fixed
// ones (40 + 140 + 150 and three lines across, 24 and a line down for the
// header), with room for the page number: four pages.
constexpr int kSmallWidth = 333 + 2 * 81 + 40, kSmallHeight = 25 + 2 * 25 + 12 + 24;

TEST_F(Typed, PagesGoAcrossThenDownWithTheFixedCellsOnEach) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("m.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    TPrintOptions options;
    options.Layout = PixelPage(kSmallWidth, kSmallHeight);
    QString error;
    ASSERT_TRUE(ExportPdf(*grid, file, options, {}, &error)) << error.toStdString();
    file.close();
    ASSERT_EQ(PdfPages(pdf), 4);

    struct PageCase {
        QStringList shown, notShown;
    };
    const QStringList fixed = {"CustNo", "Customer", "Shipped"};
    const std::vector<PageCase> pages = {
        {{"Bolt", "Nut, \"hex\"", "Acme", QString::fromUtf8("Müller & Søn"), "2026-01-05", "7", "31.5", "Page 1 of 4"},
         {"=SUM(A1)", "Core", "14", "-2"}},
        {{"=SUM(A1)", "Acme", QString::fromUtf8("Müller & Søn"), "-2", "Page 2 of 4"}, {"Bolt", "Core", "31.5"}},
        {{"Bolt", "Nut, \"hex\"", "Core", "14", "Page 3 of 4"}, {"=SUM(A1)", "Acme", "31.5"}},
        {{"=SUM(A1)", "Core", "Page 4 of 4"}, {"Bolt", "Acme", "-2", "14"}},
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QString text = PdfPageText(pdf, static_cast<int>(i) + 1);
        for (const QString& t : fixed + pages[i].shown) EXPECT_TRUE(text.contains(t)) << "page " << i + 1 << " shows " << t.toStdString();
        for (const QString& t : pages[i].notShown)
            EXPECT_FALSE(text.contains(t)) << "page " << i + 1 << " does not show " << t.toStdString();
    }
}

TEST_F(Typed, PrinterGetsTheSamePages) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    printer.setPageLayout(PixelPage(kSmallWidth, kSmallHeight));
    std::vector<std::pair<qint64, qint64>> progress;
    ASSERT_TRUE(PrintMatrix(*grid, printer, {}, [&](qint64 done, qint64 total) {
        progress.push_back({done, total});
        return true;
    }));
    ASSERT_EQ(PdfPages(dir.filePath("printed.pdf")), 4);
    EXPECT_TRUE(PdfPageText(dir.filePath("printed.pdf"), 4).contains("Page 4 of 4"));
    // After each page, up to every cell printed: 5 x 3 + 4 x 3 + 5 x 2 + 4 x 2.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress.back(), std::make_pair(qint64{45}, qint64{45}));
}

// Counts the pixels of a block of the page and of the grid's surface that
// differ clearly, and checks each cell's fill near its top-left corner. The
// two draw text through different font engines, so glyph edges differ (about
// half a percent of the pixels); without the fixed cells' raised edges four.
struct Comparison {
    int differing = 0, total = 0;
    std::vector<std::string> cellFaults;
};

Comparison Compare(const QImage& page, const QImage& surface, TQuadrix& grid, const QList<int>& cols, const QList<int>& rows) {
    Comparison result;
    int y = 0;
    for (int r : rows) {
        int x = 0;
        const int h = grid.RowHeights(r);
        for (int c : cols) {
            const int w = grid.ColWidths(c);
            const TRect onGrid = grid.CellRect(c, r);
            // The current cell shows the selection on the screen, never on paper.
            if (!(c == grid.Col() && r == grid.Row())) {
                for (int dy = 0; dy <= h; ++dy)
                    for (int dx = 0; dx <= w; ++dx) {
                        const QRgb a = page.pixel(20 + x + dx, 20 + y + dy);
                        const QRgb b = surface.pixel(onGrid.Left + dx, onGrid.Top + dy);
                        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                std::abs(qBlue(a) - qBlue(b))});
                        result.differing += d > 40;
                        ++result.total;
                    }
                const QRgb a = page.pixel(20 + x + 2, 20 + y + 2) & 0xFFFFFF;
                const QRgb b = surface.pixel(onGrid.Left + 2, onGrid.Top + 2) & 0xFFFFFF;
                if (a != b)
                    result.cellFaults.push_back(QString("cell %1,%2: page %3, grid %4").arg(c).arg(r)
                                                    .arg(a, 6, 16, QChar('0')).arg(b, 6, 16, QChar('0')).toStdString());
            }
            x += w + 1;
        }
        y += h + 1;
    }
    return result;
}

TEST_F(Typed, PagePixelsAreTheGridsOwnPicture) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("m.pdf");
    auto print = [&](const QPageLayout& layout) {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TPrintOptions options;
        options.Layout = layout;
        ASSERT_TRUE(ExportPdf(*grid, file, options));
    };
    // One page holds the whole matrix, as the grid shows it.
    print(PixelPage(800, 400));
    grid->viewport()->repaint();
    Comparison whole = Compare(PdfPageImage(pdf, 1, dir.path()), grid->Surface(), *grid, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3});
    EXPECT_EQ(whole.cellFaults, std::vector<std::string>{});
    EXPECT_LT(whole.differing, whole.total / 80) << whole.differing << " of " << whole.total << " pixels differ";

    // The second of four pages: the fixed columns, then the Gear column, as
    // the grid shows them scrolled to it.
    print(PixelPage(kSmallWidth, kSmallHeight));
    grid->resize(grid->ColWidths(0) + grid->ColWidths(1) + grid->ColWidths(2) + 90, 300);
    QApplication::processEvents();
    grid->SetLeftCol(5);
    grid->viewport()->repaint();
    ASSERT_EQ(grid->LeftCol(), 5);
    Comparison second = Compare(PdfPageImage(pdf, 2, dir.path()), grid->Surface(), *grid, {0, 1, 2, 5}, {0, 1, 2});
    EXPECT_EQ(second.cellFaults, std::vector<std::string>{});
    EXPECT_LT(second.differing, second.total / 80) << second.differing << " of " << second.total << " pixels differ";
}

TEST_F(Typed, PlanCutsAtWholeColumnsAndRows) {
    // Fixed 333 across and 25 down; each data column 81, each row 25.
    const std::vector<std::tuple<int, int, std::vector<TPrintPage>>> cases = {
        {333 + 3 * 81, 25 + 3 * 25, {{3, 5, 1, 3}}},
        {333 + 3 * 81 - 1, 25 + 3 * 25, {{3, 4, 1, 3}, {5, 5, 1, 3}}},
        {333 + 81, 25 + 25, {{3, 3, 1, 1}, {4, 4, 1, 1}, {5, 5, 1, 1}, {3, 3, 2, 2}, {4, 4, 2, 2}, {5, 5, 2, 2},
                             {3, 3, 3, 3}, {4, 4, 3, 3}, {5, 5, 3, 3}}},
        // Too narrow for even one column beside the fixed ones: still one per page.
        {100, 25 + 3 * 25, {{3, 3, 1, 3}, {4, 4, 1, 3}, {5, 5, 1, 3}}},
    };
    for (const auto& [width, height, expected] : cases)
        EXPECT_EQ(PlanPages(*grid, width, height), expected) << width << " x " << height;
}

}  // namespace
