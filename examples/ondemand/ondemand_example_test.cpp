// The on-demand example's window over a small big shop (example_test.sh):
// each screen and a header click show what the database holds, a new screen
// costs one statement, and closing the window leaves no connection behind.
#include "BigShopWindow.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

using Key = std::pair<int, int>;  // (PartNo, OrderNo)

// Runs f over a fresh connection to database db (libpq's environment says
// where the server is), then lets the connection go.
template <typename F>
void WithConnection(const QString& db, F&& f) {
    const QString name = "example-test-" + db;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QPSQL", name);
        c.setDatabaseName(db);
        ASSERT_TRUE(c.open()) << c.lastError().text().toStdString();
        f(c);
    }
    QSqlDatabase::removeDatabase(name);
}

// Every item's quantity as text, read straight from the database.
std::map<Key, QString> ItemsInTheDatabase() {
    std::map<Key, QString> items;
    WithConnection("bigshop", [&](QSqlDatabase& c) {
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec("SELECT PartNo, OrderNo, Qty FROM \"items.db\""));
        while (q.next()) items[{q.value(0).toInt(), q.value(1).toInt()}] = q.value(2).toString();
    });
    return items;
}

// Client sessions on the big shop, once there are `expected` or two seconds
// have passed: a session ends on the server a moment after its client lets go.
int Sessions(int expected) {
    int n = -1;
    WithConnection("postgres", [&](QSqlDatabase& c) {
        for (int tries = 0; tries < 40; ++tries) {
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = 'bigshop' AND backend_type = "
                               "'client backend'"));
            n = q.next() ? q.value(0).toInt() : -1;
            if (n == expected) break;
            QTest::qWait(50);
        }
    });
    return n;
}

struct Example : ::testing::Test {
    const std::map<Key, QString> items = ItemsInTheDatabase();
    std::unique_ptr<TBigShopWindow> window = std::make_unique<TBigShopWindow>();
    std::map<Key, QString> drawn;  // (PartNo, OrderNo) -> the text a data cell drew

    void SetUp() override {
        ASSERT_GT(items.size(), 1000u);
        TQuadrix& g = *window->Grid;
        g.OnFieldDraw = [this, &g](TObject*, QString& v, TFieldType, TRect, int c, int r, TGridDrawState) {
            const int part = window->Parts.FieldByName("PartNo")->ValueAt(c - g.FixedCols() + 1).AsInteger();
            const int order =
                window->Orders.FieldByName("OrderNo")->ValueAt(g.RecNoOfRow(r - g.FixedRows() + 1)).AsInteger();
            drawn[{part, order}] = v;
        };
        window->show();
        ASSERT_NO_THROW(window->Open());
    }
    void Paint() {
        drawn.clear();
        window->Grid->Invalidate();
        window->Grid->viewport()->repaint();
        QApplication::processEvents();
    }
    // Where the grid and the database disagree within the given cells: a
    // cell drawn with another text than its item's, an item not drawn (the
    // grid draws no text where there is no item).
    std::vector<std::string> Wrong(int firstCol, int lastCol, int firstRow, int lastRow) const {
        const TQuadrix& g = *window->Grid;
        std::vector<std::string> wrong;
        for (int c = firstCol; c <= std::min(lastCol, g.ColCount() - 1); ++c)
            for (int r = firstRow; r <= std::min(lastRow, g.RowCount() - 1); ++r) {
                const Key key{window->Parts.FieldByName("PartNo")->ValueAt(c - g.FixedCols() + 1).AsInteger(),
                              window->Orders.FieldByName("OrderNo")->ValueAt(g.RecNoOfRow(r - g.FixedRows() + 1)).AsInteger()};
                if (items.count(key) && !drawn.count(key))
                    wrong.push_back(QString("part %1, order %2: not drawn").arg(key.first).arg(key.second).toStdString());
            }
        for (const auto& [key, text] : drawn) {
            const auto it = items.find(key);
            const QString want = it == items.end() ? QString() : it->second;
            if (text != want)
                wrong.push_back(QString("part %1, order %2: '%3' instead of '%4'")
                                    .arg(key.first)
                                    .arg(key.second)
                                    .arg(text, want)
                                    .toStdString());
        }
        return wrong;
    }
};

TEST_F(Example, ScreensAndAHeaderClickShowTheDatabase) {
    TQuadrix& g = *window->Grid;
    EXPECT_EQ(Sessions(1), 1) << "the on-demand items' one connection; parts and orders let theirs go";
    const int cells = (g.ColCount() - g.FixedCols()) * (g.RowCount() - g.FixedRows());
    ASSERT_EQ(cells, 40 * 3000);
    struct Screen {
        int left, top;
    } screens[] = {{2, 1}, {2, 1500}, {20, 2990}, {30, 40}};
    for (const Screen& s : screens) {
        SCOPED_TRACE(QString("left %1, top %2").arg(s.left).arg(s.top).toStdString());
        g.SetLeftCol(s.left);
        g.SetTopRow(s.top);
        const int before = window->Items.StatementCount();
        Paint();
        EXPECT_GT(drawn.size(), 20u);
        EXPECT_EQ(Wrong(g.LeftCol(), g.LeftCol() + g.VisibleColCount() - 1, g.TopRow(), g.TopRow() + g.VisibleRowCount() - 1),
                  std::vector<std::string>{});
        EXPECT_EQ(window->Items.StatementCount(), before + 1) << "one statement for the new screen";
    }

    // A click on a part's header redraws its column over all 3,000 orders.
    const int col = std::max(4, g.LeftCol() + 1);
    const TRect r = g.CellRect(col, 0);
    drawn.clear();
    const int before = window->Items.StatementCount();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    QApplication::processEvents();
    ASSERT_EQ(g.HighlightedCol(), col);
    EXPECT_EQ(drawn.size(), 1500u) << "the part's items: one in every other order";
    EXPECT_EQ(Wrong(col, col, g.FixedRows(), g.RowCount() - 1), std::vector<std::string>{});
    EXPECT_LE(window->Items.StatementCount(), before + 3) << "the column in chunks of 1,000 rows";

    window.reset();
    EXPECT_EQ(Sessions(0), 0) << "closing the window leaves no connection behind";
}

}  // namespace
