// quadrix-ondemand-bench: the on-demand example's window at 1920 x 1080 over
// a big shop in PostgreSQL (bench/ondemand_bench.sh starts the server and
// fills it; libpq's environment says where it is). Each figure is proven
// against the database before it counts: the cells in view, or the clicked
// column, compared with the items read straight through another
// connection. Times are wall-clock (the server does half the work, in
// another process); the two sides of the repaint ratio are interleaved, so
// a load change moves both alike. Exits 1 when a goal is missed or a figure
// could not be measured.
//
// usage: quadrix-ondemand-bench --database=NAME [--memory-file=PATH]
//        quadrix-ondemand-bench --compare-memory=PATH1,PATH2
#include "BigShopWindow.h"

#include <Quadrix/ui/Application.h>

#include <QFile>
#include <QMouseEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Key = std::pair<int, int>;  // (PartNo, OrderNo)
constexpr double kMiB = 1024.0 * 1024.0;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Resident memory of this process in bytes.
double residentBytes() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

struct Bench {
    QString database;
    TBigShopWindow window;
    // The in-memory side: its own X and Y (a grid moves their cursors as it
    // paints) and a Z of the items of the first screen's orders only, so it
    // shows the same screen without reading ten million rows.
    TQuery parts{"MemParts"}, orders{"MemOrders"}, items{"MemItems"};
    TDataSource partSource{&parts}, orderSource{&orders}, itemSource{&items};
    TQuadrix memoryGrid;
    QSqlDatabase truth;
    std::map<Key, QString> drawn;  // what the last recorded paint handed each data cell
    int misses = 0;

    explicit Bench(const QString& db) : database(db) {
        truth = QSqlDatabase::addDatabase("QPSQL", "truth");
        truth.setDatabaseName(db);
        if (!truth.open()) throw std::runtime_error(truth.lastError().text().toStdString());
        window.resize(1920, 1080);
        window.show();
        QApplication::processEvents();  // mapped: a repaint paints
    }

    void paint(TQuadrix& g) {
        g.Invalidate();
        g.viewport()->repaint();
    }
    void click(TQuadrix& g, int col) {
        const TRect r = g.CellRect(col, 0);
        const QPointF at((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(g.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(g.viewport(), &release);
    }

    // The data cells (firstCol..lastCol) x (firstRow..lastRow) against the
    // database; "" when every drawn text is the item's and every item was drawn.
    std::string verify(int firstCol, int lastCol, int firstRow, int lastRow) {
        TQuadrix& g = *window.Grid;
        lastCol = std::min(lastCol, g.ColCount() - 1);
        lastRow = std::min(lastRow, g.RowCount() - 1);
        auto partAt = [&](int c) { return window.Parts.FieldByName("PartNo")->ValueAt(c - g.FixedCols() + 1).AsInteger(); };
        auto orderAt = [&](int r) {
            return window.Orders.FieldByName("OrderNo")->ValueAt(g.RecNoOfRow(r - g.FixedRows() + 1)).AsInteger();
        };
        std::map<Key, QString> want;
        QSqlQuery q(truth);
        q.prepare("SELECT PartNo, OrderNo, Qty FROM \"items.db\" WHERE PartNo BETWEEN ? AND ? AND OrderNo BETWEEN ? AND ?");
        q.addBindValue(static_cast<qlonglong>(partAt(firstCol)));
        q.addBindValue(static_cast<qlonglong>(partAt(lastCol)));
        q.addBindValue(static_cast<qlonglong>(orderAt(firstRow)));
        q.addBindValue(static_cast<qlonglong>(orderAt(lastRow)));
        if (!q.exec()) return "truth: " + q.lastError().text().toStdString();
        while (q.next()) want[{q.value(0).toInt(), q.value(1).toInt()}] = q.value(2).toString();
        if (want.empty()) return "no items in view: nothing is proven";
        int cells = 0;
        for (int c = firstCol; c <= lastCol; ++c)
            for (int r = firstRow; r <= lastRow; ++r) {
                const Key k{static_cast<int>(partAt(c)), static_cast<int>(orderAt(r))};
                const auto w = want.find(k);
                const auto d = drawn.find(k);
                const QString wantText = w == want.end() ? QString() : w->second;
                const QString drawnText = d == drawn.end() ? QString() : d->second;
                if (wantText != drawnText)
                    return QString("part %1, order %2: '%3' drawn, '%4' in the database")
                        .arg(k.first).arg(k.second).arg(drawnText, wantText).toStdString();
                ++cells;
            }
        return cells > 0 ? "" : "no cells in view";
    }
    std::string verifyView() {
        TQuadrix& g = *window.Grid;
        record(g, [&] { paint(g); });
        return verify(g.LeftCol(), g.LeftCol() + g.VisibleColCount() - 1, g.TopRow(), g.TopRow() + g.VisibleRowCount() - 1);
    }
    void record(TQuadrix& g, const std::function<void()>& f) {
        drawn.clear();
        g.OnFieldDraw = [&](TObject*, QString& v, TFieldType, TRect, int c, int r, TGridDrawState) {
            const int part = window.Parts.FieldByName("PartNo")->ValueAt(c - g.FixedCols() + 1).AsInteger();
            const int order = window.Orders.FieldByName("OrderNo")->ValueAt(g.RecNoOfRow(r - g.FixedRows() + 1)).AsInteger();
            drawn[{part, order}] = v;
        };
        f();
        g.OnFieldDraw = nullptr;
    }

    // Prints a figure and its goal; a miss counts.
    void figure(const char* what, double value, const char* unit, const char* goal, bool pass, const std::string& detail = {}) {
        std::printf("  %-52s %12.3f %-4s %-14s %s  %s\n", what, value, unit, goal, goal[0] ? (pass ? "PASS" : "MISS") : "",
                    detail.c_str());
        if (!pass) ++misses;
    }
    void unmeasured(const char* what, const std::string& why) {
        std::printf("  %-52s NOT MEASURED: %s\n", what, why.c_str());
        ++misses;
    }

    int run(const QString& memoryFile) {
        TQuadrix& g = *window.Grid;
        std::printf("quadrix-ondemand-bench on %s (grid 1920 x 1080)\n", database.toUtf8().constData());

        // Z's memory: from before the items open to after the first
        // picture, 20 new screens and a header click over every order.
        window.Parts.Open();
        window.Orders.Open();
        const double beforeZ = residentBytes();
        double t0 = now();
        window.Items.Open();
        g.SetActive(true);
        paint(g);
        const double firstOpen = now() - t0;
        std::printf("  (first open to first picture, cold: %.3f s)\n", firstOpen);

        // Open to first picture: close untimed, then open and paint.
        std::vector<double> opens;
        for (int i = 0; i < 5; ++i) {
            window.Close();
            t0 = now();
            window.Open();
            paint(g);
            opens.push_back(now() - t0);
        }
        if (std::string e = verifyView(); !e.empty())
            unmeasured("open to first picture", e);
        else
            figure("open to first picture (median of 5)", median(opens), "s", "<= 1 s", median(opens) <= 1.0);

        // The in-memory grid over the same first screen.
        parts.SetDatabaseName("BIGSHOP");
        parts.SetSQL(window.Parts.SQL());
        orders.SetDatabaseName("BIGSHOP");
        orders.SetSQL(window.Orders.SQL());
        memoryGrid.resize(g.size());
        memoryGrid.SetDefaultColWidth(g.DefaultColWidth());
        memoryGrid.SetKeyFields_X({"PartNo"});
        memoryGrid.SetKeyFields_Y({"OrderNo"});
        memoryGrid.SetKeyFields_Z({"PartNo", "OrderNo"});
        memoryGrid.SetSource_X(&partSource);
        memoryGrid.SetSource_Y(&orderSource);
        memoryGrid.SetSource_Z(&itemSource);
        memoryGrid.SetVisibleField_X("Description");
        memoryGrid.SetVisibleField_Y({"OrderNo", "Company"});
        memoryGrid.SetVisibleField_Z("Qty");
        memoryGrid.show();
        QApplication::processEvents();
        const int lastOrder = static_cast<int>(
            window.Orders.FieldByName("OrderNo")->ValueAt(g.RecNoOfRow(g.VisibleRowCount() + 1)).AsInteger());
        items.SetDatabaseName("BIGSHOP");
        items.SetSQL({QString("SELECT PartNo, OrderNo, Qty FROM \"items.db\" WHERE OrderNo <= %1").arg(lastOrder)});
        parts.Open();
        orders.Open();
        items.Open();
        memoryGrid.SetActive(true);
        paint(memoryGrid);  // builds the Locate index, untimed

        std::vector<double> demandTimes, memoryTimes;
        bool oneStatement = true;
        auto demandRepaint = [&] {
            window.Items.ClearCache();
            const int before = window.Items.StatementCount();
            const double s = now();
            paint(g);
            demandTimes.push_back(now() - s);
            oneStatement = oneStatement && window.Items.StatementCount() == before + 1;
        };
        auto memoryRepaint = [&] {
            const double s = now();
            paint(memoryGrid);
            memoryTimes.push_back(now() - s);
        };
        for (int round = 0; round < 15; ++round) {
            if (round % 2 == 0) {
                demandRepaint();
                memoryRepaint();
            } else {
                memoryRepaint();
                demandRepaint();
            }
        }
        std::string e = verifyView();
        if (e.empty() && !oneStatement) e = "a repaint of the screen took more than one statement";
        if (e.empty()) {
            // The in-memory grid must show the same screen.
            std::map<Key, QString> onDemand = drawn;
            record(memoryGrid, [&] { paint(memoryGrid); });
            for (const auto& [k, text] : onDemand)
                if (e.empty() && (!drawn.count(k) || drawn.at(k) != text))
                    e = QString("the in-memory grid shows another screen: part %1, order %2 is '%3' on demand, '%4' "
                                "in memory")
                            .arg(k.first).arg(k.second).arg(text, drawn.count(k) ? drawn.at(k) : QString("(not drawn)"))
                            .toStdString();
            // Within the cells wholly in the on-demand grid's view: its scroll
            // bars may leave it a column or row less than the other.
            const long long lastPart =
                window.Parts.FieldByName("PartNo")->ValueAt(g.LeftCol() + g.VisibleColCount() - g.FixedCols()).AsInteger();
            const long long lastShownOrder =
                window.Orders.FieldByName("OrderNo")->ValueAt(g.RecNoOfRow(g.TopRow() + g.VisibleRowCount() - 1)).AsInteger();
            for (const auto& [k, text] : drawn)
                if (e.empty() && k.first <= lastPart && k.second <= lastShownOrder && !onDemand.count(k))
                    e = QString("the in-memory grid drew part %1, order %2 ('%3'), the on-demand grid did not")
                            .arg(k.first).arg(k.second).arg(text).toStdString();
        }
        const double ratio = median(demandTimes) / median(memoryTimes);
        char detail[160];
        std::snprintf(detail, sizeof detail, "%.2f ms on demand / %.2f ms in memory, 15 interleaved rounds",
                      median(demandTimes) * 1e3, median(memoryTimes) * 1e3);
        if (!e.empty())
            unmeasured("repaint of a new screen / in-memory repaint", e);
        else
            figure("repaint of a new screen / in-memory repaint", ratio, "", "<= 3", ratio <= 3.0, detail);
        memoryGrid.SetActive(false);
        items.Close();
        orders.Close();
        parts.Close();

        // Scroll by a page, onto a screen not seen before.
        std::vector<double> scrolls;
        for (int i = 0; i < 15; ++i) {
            const double s = now();
            g.SetTopRow(g.TopRow() + g.VisibleRowCount());
            g.viewport()->repaint();
            scrolls.push_back(now() - s);
        }
        if (e = verifyView(); !e.empty())
            unmeasured("scroll by a page", e);
        else
            figure("scroll by a page (median of 15)", median(scrolls) * 1e3, "ms", "", true);
        for (int i = 0; i < 5; ++i) {  // 20 new screens for the memory figure
            g.SetTopRow(g.TopRow() + g.VisibleRowCount());
            g.viewport()->repaint();
        }

        // A header click over all the orders, its column not cached.
        const int col = std::max(4, g.LeftCol() + 1);
        std::vector<double> clicks;
        for (int i = 0; i < 3; ++i) {
            window.Items.ClearCache();
            if (i < 2) {
                const double s = now();
                click(g, col);
                clicks.push_back(now() - s);
            } else {
                record(g, [&] {
                    const double s = now();
                    click(g, col);
                    clicks.push_back(now() - s);
                });
            }
            if (i < 2) click(g, col);  // highlight off again, untimed
        }
        e = g.HighlightedCol() == col ? verify(col, col, g.FixedRows(), g.RowCount() - 1) : "the click highlighted nothing";
        char rows[80];
        std::snprintf(rows, sizeof rows, "over %d rows", g.RowCount() - g.FixedRows());
        if (!e.empty())
            unmeasured("header click", e);
        else
            figure("header click (median of 3)", median(clicks) * 1e3, "ms", "", true, rows);

        const double zBytes = residentBytes() - beforeZ;
        figure("Z's client memory (growth from before its open)", zBytes / kMiB, "MiB", "< 32 MiB", zBytes < 32 * kMiB,
               "with the grid's 1920 x 1080 surface and first paint");
        if (!memoryFile.isEmpty()) {
            QFile f(memoryFile);
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::number(zBytes, 'f', 0));
        }
        window.Close();
        return misses ? 1 : 0;
    }
};

double readNumber(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toDouble() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QString database, memoryFile, compare;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith("--database=")) database = a.mid(11);
        else if (a.startsWith("--memory-file=")) memoryFile = a.mid(14);
        else if (a.startsWith("--compare-memory=")) compare = a.mid(17);
    }
    if (!compare.isEmpty()) {
        const QStringList files = compare.split(',');
        const double a = files.size() == 2 ? readNumber(files[0]) : -1, b = files.size() == 2 ? readNumber(files[1]) : -1;
        if (a <= 0 || b <= 0) {
            std::printf("  Z's memory, 10M against 1M: NOT MEASURED (no figure for a size)\n");
            return 1;
        }
        const double change = (b - a) / a;
        const bool pass = std::abs(change) <= 0.10;
        std::printf("  %-52s %+11.1f %%   within 10 %%     %s  %.1f MiB at 1M, %.1f MiB at 10M\n",
                    "Z's memory, 10M against 1M", change * 100, pass ? "PASS" : "MISS", a / kMiB, b / kMiB);
        return pass ? 0 : 1;
    }
    if (database.isEmpty()) {
        std::fprintf(stderr, "usage: quadrix-ondemand-bench --database=NAME [--memory-file=PATH]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    const QString ini = dir.filePath("engine.ini");
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(QString("[Alias BIGSHOP]\nDriver=PostgreSQL\nDatabase=%1\n").arg(database).toUtf8());
    }
    qputenv("QUADRIX_ENGINE_CONFIG", ini.toUtf8());
    TApplication app(argc, argv);
    int status = 1;
    try {
        Bench bench(database);
        status = bench.run(memoryFile);
    } catch (const std::exception& e) {
        std::printf("  NOT MEASURED: %s\n", e.what());
        status = 1;
    }
    QSqlDatabase::removeDatabase("truth");
    return status;
}
