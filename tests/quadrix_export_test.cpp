// Getting the matrix out: the Copy key's clipboard texts, and CSV read back
// by an independent parser (Python's csv module) cell for cell.
#include "QuadrixFixture.h"
#include <Quadrix/QuadrixExport.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The fixture with texts that CSV and the clipboard must carry intact.
struct AwkwardTexts : GridFixture {
    const QString nut = QString::fromUtf8("Nut, \"hex\"\nM8");
    const QString mueller = QString::fromUtf8("Müller & Søn, Ltd. <Ærø>");
    const QString crlf = QString::fromUtf8("Tab\there\r\nand \"so\" on");
    const QString later = "soon\nor later";  // a line break alone

    void SetUp() override {
        GridFixture::SetUp();
        data.parts.AppendRecord({400, nut});
        data.orders.AppendRecord({1004, 14, mueller, "2026-04-08"});
        data.orders.AppendRecord({1005, 15, crlf, later});
        data.items.AppendRecord({400, 1004, 3});
        data.items.AppendRecord({200, 1005, 8});
        OpenAndActivate();
    }
    // Every cell's text by rows, as the item model gives them: row 0, then the data rows.
    std::vector<QStringList> Matrix() const {
        std::vector<QStringList> rows;
        for (int r = 0; r < grid->RowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < grid->ColCount(); ++c) row << grid->ResolveCell(c, r).Text;
            rows.push_back(row);
        }
        return rows;
    }
};

// Reads a CSV file with Python's csv module; the rows as JSON arrays.
std::vector<QStringList> ReadWithPython(const QString& path) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import csv, json, sys\n"
                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                  "    rows = list(csv.reader(f, strict=True))\n"
                  "sys.stdout.write(json.dumps(rows))\n",
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    std::vector<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& f : row.toArray()) fields << f.toString();
        rows.push_back(fields);
    }
    return rows;
}

using Export = AwkwardTexts;

TEST_F(Export, CsvReadsBackCellForCell) {
    if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("matrix.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::vector<std::pair<qint64, qint64>> progress;
    EXPECT_TRUE(ExportCsv(*grid, file, [&](qint64 done, qint64 total) {
        progress.push_back({done, total});
        return true;
    }));
    file.close();

    const std::vector<QStringList> expected = Matrix();
    const std::vector<QStringList> read = ReadWithPython(path);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t r = 0; r < read.size(); ++r) EXPECT_EQ(read[r], expected[r]) << "row " << r;
    // The awkward texts by hand, so that a matrix that lost them cannot pass.
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(read[0][6], nut);
    EXPECT_EQ(read[4][1], mueller);
    EXPECT_EQ(read[5][1], crlf);
    EXPECT_EQ(read[5][2], later);
    EXPECT_EQ(read[4][6], "3");
    EXPECT_EQ(read[5][4], "8");
    EXPECT_EQ(read[0][1], "Customer");
    // Progress after each row, up to every cell.
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress.back(), std::make_pair(qint64{42}, qint64{42}));
    EXPECT_EQ(progress.front().first, 7);
}

TEST_F(Export, CsvBytesFollowTheRfc) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(ExportCsv(*grid, buffer));
    const QByteArray csv = buffer.data();
    EXPECT_TRUE(csv.startsWith("CustNo,Customer,ShipDate,Bolt,Nut,Gear,\"Nut, \"\"hex\"\"\nM8\"\r\n"));
    EXPECT_TRUE(csv.contains(("14,\"" + mueller + "\",2026-04-08,,,,3\r\n").toUtf8()));
    EXPECT_TRUE(csv.endsWith(("15,\"" + QString(crlf).replace("\"", "\"\"") + "\",\"" + later + "\",,8,,\r\n").toUtf8()));
    EXPECT_FALSE(csv.startsWith("\xEF\xBB\xBF"));  // no byte order mark
}

TEST_F(Export, CancelledOrRefusedExportsSayFalse) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int calls = 0;
    EXPECT_FALSE(ExportCsv(*grid, buffer, [&](qint64, qint64) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(buffer.data().count("\r\n"), 2);  // stopped after the row that was cancelled

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ExportCsv(*grid, readOnly));
}

// A matrix of one column (no fixed columns, one part) whose middle row has
// no item: CSV readers drop an empty line, so that row must be written as "".
TEST(ExportOneColumn, EmptyCellIsAQuotedEmptyField) {
    if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    PartsOrders data;
    TMemDataSet onePart{"OnePart"};
    onePart.AddField("PartNo", ftInteger);
    onePart.AddField("Description", ftString);
    onePart.AppendRecord({100, "Bolt"});
    TDataSource onePartSource{&onePart};
    TQuadrix grid;
    ConfigureGrid(grid, data);
    grid.SetSource_X(&onePartSource);
    grid.SetVisibleField_Y(TStringList{});
    grid.SetColumnCaptions(TStringList{});
    data.OpenAll();
    onePart.Open();
    grid.SetActive(true);
    ASSERT_TRUE(grid.Active());
    ASSERT_EQ(grid.ColCount(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath("one.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(ExportCsv(grid, file));
    file.close();
    // Orders 1001 and 1003 have bolts, 1002 none.
    const std::vector<QStringList> expected = {{"Bolt"}, {"7"}, {""}, {"12"}};
    EXPECT_EQ(ReadWithPython(path), expected);
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("Bolt\r\n7\r\n\"\"\r\n12\r\n"));
}

// Texts a spreadsheet would evaluate, as Company names, and a negative quantity.
struct FormulaTexts : GridFixture {
    // Each row's Company, and what the guard writes for it.
    const std::vector<std::pair<QString, QString>> cases = {
        {"=1+2", "'=1+2"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+41", "'+41"},
        {"-x", "'-x"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\tTabbed", "'\tTabbed"},
        {"\rReturned", "'\rReturned"},
        {"a=b", "a=b"},  // only the first character counts
        {" =1", " =1"},
        {"'quoted", "'quoted"},
    };
    void SetUp() override {
        GridFixture::SetUp();
        for (std::size_t i = 0; i < cases.size(); ++i)
            data.orders.AppendRecord({2000 + static_cast<int>(i), 20, cases[i].first, "2026-05-01"});
        data.items.AppendRecord({300, 2000, -3});  // a number keeps its sign
        OpenAndActivate();
    }
    std::vector<QStringList> Exported(const TCsvOptions& options) {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.csv");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !ExportCsv(*grid, file, options)) {
            ADD_FAILURE() << "export failed";
            return {};
        }
        file.close();
        return ReadWithPython(path);
    }
};

TEST_F(FormulaTexts, GuardPrefixesFormulaTextsOnlyWhenAsked) {
    if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    const std::vector<QStringList> plain = Exported({});
    TCsvOptions guarded;
    guarded.GuardFormulas = true;
    const std::vector<QStringList> safe = Exported(guarded);
    // Header and the three fixture orders first.
    ASSERT_EQ(plain.size(), 4 + cases.size());
    ASSERT_EQ(safe.size(), plain.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(plain[4 + i][1], cases[i].first) << "off by default, row " << i;
        EXPECT_EQ(safe[4 + i][1], cases[i].second) << "guarded, row " << i;
    }
    EXPECT_EQ(safe[4][5], "-3");
    EXPECT_EQ(safe[0], plain[0]);
    // The clipboard's texts stay as they are.
    EXPECT_EQ(RangeAsTabText(*grid, {1, 4, 1, 4}), "=1+2\n");
}

// The <td> texts of an HTML table, row by row, unescaped.
std::vector<QStringList> HtmlCells(const QString& html) {
    std::vector<QStringList> rows;
    static const QRegularExpression tr("<tr>(.*?)</tr>", QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression td("<td>(.*?)</td>", QRegularExpression::DotMatchesEverythingOption);
    for (auto r = tr.globalMatch(html); r.hasNext();) {
        const QString row = r.next().captured(1);
        QStringList cells;
        for (auto d = td.globalMatch(row); d.hasNext();) {
            QString t = d.next().captured(1);
            t.replace("<br>", "\n").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
            cells << t;
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST_F(Export, CopyKeyPutsTheSelectionOnTheClipboard) {
    QGuiApplication::clipboard()->clear();
    grid->setFocus();
    grid->SetSelection({1, 3, 6, 5});  // Customer .. the fourth part, the last three orders
    const TGridRect before = grid->Selection();
    QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(grid->Selection(), before);

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasText());
    ASSERT_TRUE(mime->hasHtml());
    const QString quotedCrlf = "\"" + QString(crlf).replace("\"", "\"\"") + "\"";
    EXPECT_EQ(mime->text(), "Core\t2026-03-07\t12\t\t\t\n" + mueller + "\t2026-04-08\t\t\t\t3\n" + quotedCrlf +
                                "\t\"" + later + "\"\t\t8\t\t\n");
    const std::vector<QStringList> cells = HtmlCells(mime->html());
    const std::vector<QStringList> expected = {
        {"Core", "2026-03-07", "12", "", "", ""},
        {mueller, "2026-04-08", "", "", "", "3"},
        {crlf, later, "", "8", "", ""},
    };
    EXPECT_EQ(cells, expected);

    // A key handler that takes the key keeps the clipboard as it was.
    QGuiApplication::clipboard()->setText("kept");
    grid->OnKeyDown = [](TObject*, int& key, TShiftState) { key = 0; };
    QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

}  // namespace
