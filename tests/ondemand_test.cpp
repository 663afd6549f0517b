// A query whose records stay in the database: Locate answered by SQLite the
// way the in-memory query answers it, the refusals of what it cannot know,
// the prefetch hint in one statement, and grids over it that show cell for
// cell what a grid over the in-memory query shows.
#include "QuadrixFixture.h"
#include "TestSupport.h"
#include "demo/uAppData.h"
#include <Quadrix/QuadrixExport.h>
#include <Quadrix/QuadrixModel.h>
#include <Quadrix/sql/OnDemandQuery.h>
#include <Quadrix/sql/Query.h>

#include <QAccessible>
#include <QBuffer>

#include <QTemporaryDir>
#include <sqlite3.h>

#include <map>

namespace {

void Exec(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Keys that meet the in-memory comparison's corners: a part number kept as
// text ('3') against an INTEGER column, an order number kept as text ('20')
// in an undeclared column, Null keys on both sides, duplicates in both
// orders, a real 5.0 that equals the integer 5, and text that no number matches.
const char* const kTrickySql = R"(
CREATE TABLE parts (PartNo, Description TEXT);
INSERT INTO parts VALUES (1, 'P1'), (2, 'P2'), ('3', 'P3 as text'), (4, 'P4'), (NULL, 'P null'), (5.0, 'P5 real'),
                         ('x', 'Px');
CREATE TABLE orders (OrderNo INTEGER, Company TEXT);
INSERT INTO orders VALUES (10, 'Delta'), (20, 'Alpha'), (30, 'Charlie'), (NULL, 'Bravo'), (40, 'Echo');
CREATE TABLE items (PartNo INTEGER, OrderNo, Qty INTEGER, Seq INTEGER);
INSERT INTO items VALUES
  (1, 10, 11, 1), (1, 10, 99, 2),            -- duplicates: which one wins depends on the query's order
  (2, 20, 22, 3), (2, '20', 23, 4),          -- '20' is text: never order 20
  (3, 30, 33, 5),                            -- stored as 3: part '3' (text) never reaches it
  (5, 40, 54, 6),                            -- part 5.0 does
  (NULL, 10, 7, 7), (4, NULL, 8, 8),         -- Null keys never match
  ('x', 40, 77, 9), (4, 30, 43, 10), (2, 10, 21, 11);
)";

// Points the engine at a configuration of one alias, OD, for the object's lifetime.
class Alias {
public:
    explicit Alias(const QString& dbPath) {
        ini_ = dir_.filePath("engine.ini");
        QFile f(ini_);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("[Aliases]\nOD=%1\n").arg(dbPath).toUtf8());
        f.close();
        had_ = qEnvironmentVariableIsSet("QUADRIX_ENGINE_CONFIG");
        saved_ = qgetenv("QUADRIX_ENGINE_CONFIG");
        qputenv("QUADRIX_ENGINE_CONFIG", ini_.toUtf8());
    }
    ~Alias() {
        if (had_)
            qputenv("QUADRIX_ENGINE_CONFIG", saved_);
        else
            qunsetenv("QUADRIX_ENGINE_CONFIG");
    }

private:
    QTemporaryDir dir_;
    QString ini_;
    QByteArray saved_;
    bool had_ = false;
};

template <typename Q>
void Configure(Q& q, const QString& alias, const QString& sql) {
    q.SetDatabaseName(alias);
    q.SetSQL(TStringList{sql});
}

// Every key pair of interest, as the grid hands them to Locate.
std::vector<Variant> KeyPairs() {
    const std::vector<Variant> parts = {1, 2, "3", 3, 3.0, 4, 5, 5.0, 5.5, "x", "1", Variant::Null(), 9};
    const std::vector<Variant> orders = {10, 20, "20", 30, 40, 10.0, "10", Variant::Null(), 50};
    std::vector<Variant> keys;
    for (const Variant& p : parts)
        for (const Variant& o : orders) {
            Variant k = VarArrayCreate(0, 1);
            k.Put(0, p);
            k.Put(1, o);
            keys.push_back(k);
        }
    return keys;
}

std::string Describe(const Variant& v) {
    std::ostringstream os;
    PrintTo(v, &os);
    return os.str();
}

struct OnDemandSqlite : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath("tricky.sqlite");
    std::unique_ptr<Alias> alias;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Exec(path, kTrickySql));
        alias = std::make_unique<Alias>(path);
    }
};

// Each key pair, located one by one and after a prefetch of all of them,
// finds what the in-memory query finds, with the same shown value; with and
// without an ORDER BY deciding between duplicates.
TEST_F(OnDemandSqlite, LocateAnswersAsInMemory) {
    for (const QString& sql : {QString("SELECT * FROM items"), QString("SELECT * FROM items ORDER BY Seq DESC")}) {
        for (const bool prefetch : {false, true}) {
            SCOPED_TRACE((sql + (prefetch ? " (prefetched)" : " (one by one)")).toStdString());
            TQuery memory("Memory");
            Configure(memory, "OD", sql);
            memory.Open();
            TOnDemandQuery demand("Demand");
            Configure(demand, "OD", sql);
            demand.Open();
            EXPECT_EQ(demand.FieldCount(), memory.FieldCount());
            for (int i = 0; i < memory.FieldCount(); ++i) {
                EXPECT_EQ(demand.Fields(i)->FieldName(), memory.Fields(i)->FieldName());
                EXPECT_EQ(demand.Fields(i)->DataType(), memory.Fields(i)->DataType());
            }
            const std::vector<Variant> keys = KeyPairs();
            if (prefetch) {
                demand.PrefetchKeys("PartNo;OrderNo;", keys);
                EXPECT_EQ(demand.StatementCount(), 2) << "the columns, then one statement for every key";
            }
            const int before = demand.StatementCount();
            int found = 0;
            for (const Variant& k : keys) {
                SCOPED_TRACE(Describe(k));
                const bool inMemory = memory.Locate("PartNo;OrderNo;", k);
                ASSERT_EQ(demand.Locate("PartNo;OrderNo;", k), inMemory);
                if (!inMemory) continue;
                ++found;
                EXPECT_EQ(demand.FieldByName("Qty")->AsString(), memory.FieldByName("Qty")->AsString());
                EXPECT_EQ(demand.FieldByName("Seq")->AsVariant(), memory.FieldByName("Seq")->AsVariant());
                EXPECT_EQ(demand.RecNo(), 1);
            }
            EXPECT_EQ(found, 12) << "the fixture's matches: 1/10 2/20 2/10 3/30 (x3 spellings) 4/30 5/40 (x2) x/40 "
                                    "1/10.0 2/10.0";
            if (prefetch) {
                EXPECT_EQ(demand.StatementCount(), before) << "every Locate answered from the cache";
            }
        }
    }
}

// The first record wins among duplicates; the query's ORDER BY says which is first.
TEST_F(OnDemandSqlite, DuplicatesFollowTheQueryOrder) {
    struct Case {
        const char* sql;
        int qty;
    } cases[] = {{"SELECT * FROM items", 11}, {"SELECT * FROM items ORDER BY Seq DESC", 99},
                 {"SELECT * FROM items ORDER BY Seq", 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TOnDemandQuery q;
        Configure(q, "OD", c.sql);
        q.Open();
        Variant k = VarArrayCreate(0, 1);
        k.Put(0, 1);
        k.Put(1, 10);
        ASSERT_TRUE(q.Locate("PartNo;OrderNo", k));
        EXPECT_EQ(q.FieldByName("Qty")->AsInteger(), c.qty);
        q.PrefetchKeys("PartNo;OrderNo", {k});
        ASSERT_TRUE(q.Locate("PartNo;OrderNo", k));
        EXPECT_EQ(q.FieldByName("Qty")->AsInteger(), c.qty);
    }
}

// What needs every record refuses, saying why; a miss changes nothing; a
// Locate found is cached until Close, which drops the cache.
TEST_F(OnDemandSqlite, RefusesWhatItCannotKnowAndCachesUntilClose) {
    TOnDemandQuery q("Items");
    Configure(q, "OD", "SELECT * FROM items");
    EXPECT_EQ(q.RecordCount(), 0) << "closed, as every data set";
    q.Open();
    EXPECT_EQ(q.StatementCount(), 1);
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.FieldByName("Qty")->IsNull());
    const struct {
        const char* what;
        std::function<void()> call;
    } refused[] = {{"RecordCount", [&] { (void)q.RecordCount(); }},
                   {"First", [&] { q.First(); }},
                   {"Next", [&] { q.Next(); }},
                   {"Moving by record number", [&] { q.SetRecNo(1); }},
                   {"Editing", [&] { q.Edit(); }}};
    for (const auto& r : refused)
        EXPECT_EQ(ErrorText<EDatabaseError>(r.call),
                  QString("Items: %1 is not available: the records of this dataset stay in the database and are "
                          "reached by Locate only")
                      .arg(r.what));
    EXPECT_NE(ErrorText<EDatabaseError>([&] { q.Locate("Qty", 11, TLocateOptions{loCaseInsensitive}); }), "");
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { q.Locate("Nope", 1); }), "Items: Field 'Nope' not found");

    ASSERT_TRUE(q.Locate("Qty", 22));
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 3);
    EXPECT_EQ(q.StatementCount(), 2);
    EXPECT_FALSE(q.Locate("Qty", 1000));
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 3) << "a miss keeps the record";
    EXPECT_EQ(q.StatementCount(), 3);
    EXPECT_FALSE(q.Locate("Qty", Variant::Null()));
    EXPECT_FALSE(q.Locate("Qty", 1000));
    ASSERT_TRUE(q.Locate("Qty", 22.0));
    EXPECT_EQ(q.StatementCount(), 3) << "misses and finds are cached, Null asks nothing";
    EXPECT_EQ(q.CachedKeys(), 2);
    q.Close();
    EXPECT_EQ(q.CachedKeys(), 0);
    q.Open();
    ASSERT_TRUE(q.Locate("Qty", 22));
    EXPECT_EQ(q.StatementCount(), 2) << "asked again after Close";
}

// ClearCache forgets what was fetched, for records changed in the database
// since: the current record stays, the next Locate asks again.
TEST_F(OnDemandSqlite, ClearCacheAsksAgain) {
    TOnDemandQuery q;
    Configure(q, "OD", "SELECT * FROM items");
    q.Open();
    ASSERT_TRUE(q.Locate("Qty", 22));
    ASSERT_NO_FATAL_FAILURE(Exec(path, "UPDATE items SET Seq = 300 WHERE Qty = 22"));
    ASSERT_TRUE(q.Locate("Qty", 22));
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 3) << "from the cache";
    q.ClearCache();
    EXPECT_EQ(q.CachedKeys(), 0);
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 3) << "the current record stays";
    const int before = q.StatementCount();
    ASSERT_TRUE(q.Locate("Qty", 22));
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 300);
    EXPECT_EQ(q.StatementCount(), before + 1);
}

// More keys than a statement takes go in chunks; a full cache starts over
// instead of growing.
TEST_F(OnDemandSqlite, PrefetchIsChunkedAndTheCacheBounded) {
    TOnDemandQuery q;
    Configure(q, "OD", "SELECT * FROM items");
    q.SetCacheSize(TOnDemandQuery::ChunkSize * 2);
    q.Open();
    std::vector<Variant> keys;
    for (int i = 0; i < TOnDemandQuery::ChunkSize * 3 / 2; ++i) keys.push_back(i);
    q.PrefetchKeys("Qty", keys);
    EXPECT_EQ(q.StatementCount(), 1 + 2);
    EXPECT_EQ(q.CachedKeys(), TOnDemandQuery::ChunkSize * 3 / 2);
    ASSERT_TRUE(q.Locate("Qty", 54));
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 6);
    EXPECT_EQ(q.StatementCount(), 3);
    std::vector<Variant> more;
    for (int i = 0; i < TOnDemandQuery::ChunkSize; ++i) more.push_back(10000 + i);
    q.PrefetchKeys("Qty", more);
    EXPECT_EQ(q.CachedKeys(), TOnDemandQuery::ChunkSize) << "emptied, then filled with the new keys";
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 6) << "the current record stays";
}

// A full cache drops the keys used least lately, a hint's keys together,
// and never the keys of the hint it makes room for; the rest stay cached.
TEST_F(OnDemandSqlite, AFullCacheDropsWhatWasUsedLeastLately) {
    constexpr int n = TOnDemandQuery::ChunkSize;
    TOnDemandQuery q;
    Configure(q, "OD", "SELECT * FROM items");
    q.SetCacheSize(3 * n);
    q.Open();
    // Hints of n keys each: keys a*n+1 .. a*n+n for hint a (Qty values; all but a few miss).
    auto hint = [](int from, int count) {
        std::vector<Variant> keys;
        for (int i = 0; i < count; ++i) keys.push_back(from + i);
        return keys;
    };
    // Whether Qty key k is answered from the cache: Lookup asks the database otherwise.
    auto cached = [&](int k) {
        const int before = q.StatementCount();
        QString text;
        Variant value;
        q.Lookup("Qty", k, "Seq", text, value);
        return q.StatementCount() == before;
    };
    q.PrefetchKeys("Qty", hint(0, n));      // A: 0 .. n-1, holds Qty 11 .. 99
    q.PrefetchKeys("Qty", hint(n, n));      // B
    q.PrefetchKeys("Qty", hint(2 * n, n));  // C
    ASSERT_EQ(q.CachedKeys(), 3 * n);
    ASSERT_TRUE(q.Locate("Qty", 54));       // A is used now, so B is the least lately used
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 6);
    const int before = q.StatementCount();
    q.PrefetchKeys("Qty", hint(3 * n, n));  // D makes room: B goes, A and C stay
    EXPECT_EQ(q.StatementCount(), before + 1);
    EXPECT_EQ(q.CachedKeys(), 3 * n);
    // Used in this order, so A is the least lately used of them now.
    for (int k : {0, 54, n - 1, 3 * n, 4 * n - 1, 2 * n, 3 * n - 1}) EXPECT_TRUE(cached(k)) << k;
    EXPECT_EQ(q.FieldByName("Seq")->AsInteger(), 6) << "the current record stays";
    EXPECT_FALSE(cached(n + 5)) << "B was dropped";  // a key asked alone: makes room by dropping A
    EXPECT_EQ(q.CachedKeys(), 2 * n + 1);
    EXPECT_FALSE(cached(5)) << "A was dropped";
    EXPECT_TRUE(cached(2 * n + 5)) << "C stays";     // D is the least lately used now

    // A hint over keys cached (half of D) and n new ones: making room for
    // the new ones drops the others, not D.
    std::vector<Variant> mixed = hint(3 * n + n / 2, n / 2), fresh = hint(5 * n, n);
    mixed.insert(mixed.end(), fresh.begin(), fresh.end());
    q.PrefetchKeys("Qty", mixed);
    EXPECT_EQ(q.CachedKeys(), 3 * n);
    for (int k : {3 * n + n / 2, 4 * n - 1, 5 * n, 6 * n - 1, 2 * n}) EXPECT_TRUE(cached(k)) << k;
    EXPECT_FALSE(cached(n + 5)) << "the keys asked alone went instead";
}

// 100,000 items over 200 parts and 1,000 orders, with duplicates (a second
// item for every 53rd key pair), Null part numbers and order numbers kept as
// text among them.
const char* const kLargeSql = R"(
CREATE TABLE parts (PartNo INTEGER, Description TEXT);
CREATE TABLE orders (OrderNo INTEGER, Company TEXT);
CREATE TABLE items (PartNo INTEGER, OrderNo, Qty INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
  INSERT INTO orders SELECT i, 'Company ' || ((i * 7919) % 1000) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
  INSERT INTO parts SELECT i, 'Part ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)
  INSERT INTO items SELECT i % 200 + 1,
         CASE WHEN i % 997 = 0 THEN CAST(i / 200 + 1 AS TEXT) ELSE i / 200 + 1 END,
         i % 89
  FROM n WHERE (i % 200 + i / 200) % 2 = 0;
INSERT INTO items SELECT PartNo, OrderNo, Qty + 1000 FROM items WHERE (PartNo * 31 + OrderNo) % 53 = 0;
UPDATE items SET PartNo = NULL WHERE rowid % 1009 = 0;
CREATE INDEX items_keys ON items (PartNo, OrderNo);
)";

// ---- grids ------------------------------------------------------------------

// Records the Z text of every data cell the grid draws.
using CellTexts = std::map<std::pair<int, int>, QString>;

struct GridOver {
    TQuery parts{"Parts"};
    TQuery orders{"Orders"};
    std::unique_ptr<TDataSet> items;
    TDataSource partSource{&parts};
    TDataSource orderSource{&orders};
    std::unique_ptr<TDataSource> itemSource;
    TestQuadrix grid;
    CellTexts texts;

    GridOver(bool onDemand, const QString& itemSql, const QString& alias = "OD",
             const QString& partSql = "SELECT * FROM parts",
             const QString& orderSql = "SELECT * FROM orders ORDER BY Company") {
        Configure(parts, alias, partSql);
        Configure(orders, alias, orderSql);
        if (onDemand) {
            auto q = std::make_unique<TOnDemandQuery>("Items");
            Configure(*q, alias, itemSql);
            items = std::move(q);
        } else {
            auto q = std::make_unique<TQuery>("Items");
            Configure(*q, alias, itemSql);
            items = std::move(q);
        }
        itemSource = std::make_unique<TDataSource>(items.get());
        grid.resize(900, 400);
        grid.SetDefaultColWidth(60);
        grid.SetKeyFields_X({"PartNo"});
        grid.SetKeyFields_Y({"OrderNo"});
        grid.SetKeyFields_Z({"PartNo", "OrderNo"});
        grid.SetSource_X(&partSource);
        grid.SetSource_Y(&orderSource);
        grid.SetSource_Z(itemSource.get());
        grid.SetVisibleField_X("Description");
        grid.SetVisibleField_Y({"OrderNo", "Company"});
        grid.SetVisibleField_Z("Qty");
        grid.OnFieldDraw = [this](TObject*, QString& v, TFieldType, TRect, int c, int r, TGridDrawState) {
            texts[{c, r}] = v;
        };
        grid.show();
        parts.Open();
        orders.Open();
        items->Open();
        grid.SetActive(true);
        Paint();
    }
    ~GridOver() { grid.SetActive(false); }
    void Paint() {
        grid.viewport()->repaint();
        QApplication::processEvents();
    }
    // What the grid shows, the current cell left out: of two windows only
    // one is active, and the focus frame shows which.
    QImage Picture() const {
        QImage image = grid.Surface().copy();
        const TRect r = grid.CellRect(grid.Col(), grid.Row());
        for (int y = r.Top - 1; y <= r.Bottom; ++y)
            for (int x = r.Left - 1; x <= r.Right; ++x)
                if (image.rect().contains(x, y)) image.setPixel(x, y, 0);
        return image;
    }
    int Statements() const { return static_cast<TOnDemandQuery*>(items.get())->StatementCount(); }
};

// The tricky keys through two grids: the same texts in the same cells, the
// same picture, and a header click that redraws the column alike.
TEST_F(OnDemandSqlite, GridShowsWhatTheInMemoryGridShows) {
    for (const QString& sql : {QString("SELECT * FROM items"), QString("SELECT * FROM items ORDER BY Seq DESC")}) {
        SCOPED_TRACE(sql.toStdString());
        GridOver memory(false, sql), demand(true, sql);
        ASSERT_TRUE(demand.grid.Active());
        ASSERT_FALSE(memory.texts.empty());
        EXPECT_EQ(demand.texts, memory.texts);
        EXPECT_EQ(demand.Picture(), memory.Picture());
        EXPECT_EQ(demand.Statements(), 2) << "the columns, then one statement for the whole screen";
        memory.texts.clear();
        demand.texts.clear();
        memory.grid.ToggleColumnHighlight(3);
        demand.grid.ToggleColumnHighlight(3);
        EXPECT_EQ(demand.texts, memory.texts);
        EXPECT_EQ(demand.Picture(), memory.Picture());

    }
}

// The sample database through the demo's own three queries: every screen
// and the header click of every column show what the in-memory grid shows.
TEST(OnDemandSample, GridMatchesTheDemoGrid) {
    qputenv("QUADRIX_ENGINE_CONFIG", QUADRIX_DEMO_ENGINE_CONFIG);
    TAppData app;
    const QString partSql = app.PartQuery->SQL().Text(), orderSql = app.OrderQuery->SQL().Text(),
                  itemSql = app.ItemQuery->SQL().Text();
    GridOver memory(false, itemSql, "DBDEMOS", partSql, orderSql), demand(true, itemSql, "DBDEMOS", partSql, orderSql);
    qunsetenv("QUADRIX_ENGINE_CONFIG");
    ASSERT_GT(memory.grid.RowCount(), 100);
    for (int top = 1; top < memory.grid.RowCount(); top += memory.grid.VisibleRowCount()) {
        for (GridOver* g : {&memory, &demand}) {
            g->texts.clear();
            g->grid.SetTopRow(top);
            g->Paint();
        }
        ASSERT_EQ(demand.texts, memory.texts) << "top row " << top;
    }
    for (int col = memory.grid.FixedCols(); col < memory.grid.ColCount(); ++col) {
        for (GridOver* g : {&memory, &demand}) {
            g->texts.clear();
            g->grid.ToggleColumnHighlight(col);
        }
        ASSERT_EQ(demand.texts, memory.texts) << "column " << col;
    }
}

// The generated database of kLargeSql behind the alias OD, for a test's lifetime.
struct OnDemandLarge : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath("large.sqlite");
    std::unique_ptr<Alias> alias;
    const QString sql = "SELECT PartNo, OrderNo, Qty FROM items";
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Exec(path, kLargeSql));
        alias = std::make_unique<Alias>(path);
    }
};

// A generated database of 100,000 items over 200 parts and 1,000 orders,
// with duplicates, Null keys and text order numbers among them: every
// screen and a header click over all 1,000 rows match the in-memory grid,
// and each repaint of a new screen costs one statement.
TEST_F(OnDemandLarge, GridMatchesAndRepaintsInOneStatement) {
    GridOver memory(false, sql), demand(true, sql);
    ASSERT_GT(memory.texts.size(), 50u);
    EXPECT_EQ(demand.texts, memory.texts);
    EXPECT_EQ(demand.Statements(), 2);
    for (const auto& [col, row] : {std::pair{1, 200}, std::pair{40, 500}, std::pair{150, 980}}) {
        SCOPED_TRACE(QString("left %1, top %2").arg(col).arg(row).toStdString());
        const int before = demand.Statements();
        for (GridOver* g : {&memory, &demand}) {
            g->texts.clear();
            g->grid.SetLeftCol(col);
            g->grid.SetTopRow(row);
            g->Paint();
        }
        ASSERT_FALSE(memory.texts.empty());
        EXPECT_EQ(demand.texts, memory.texts);
        EXPECT_EQ(demand.Picture(), memory.Picture());
        EXPECT_EQ(demand.Statements(), before + 1) << "one statement for the new screen";
    }
    const int before = demand.Statements();
    for (GridOver* g : {&memory, &demand}) {
        g->texts.clear();
        g->grid.ToggleColumnHighlight(g->grid.LeftCol() + 1);
    }
    EXPECT_GT(memory.texts.size(), 400u) << "the header click drew the column's items in all 1,000 rows";
    EXPECT_EQ(demand.texts, memory.texts);
    EXPECT_LE(demand.Statements(), before + 2) << "the column in chunks of rows, not a statement per cell";
}

// The first line where two texts differ, both sides shown; empty when they are equal.
std::string FirstDifference(const QString& got, const QString& want) {
    const QStringList a = got.split('\n'), b = want.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString l = i < a.size() ? a[i] : "<none>", r = i < b.size() ? b[i] : "<none>";
        if (l != r) return QString("line %1: '%2' instead of '%3'").arg(i + 1).arg(l, r).toStdString();
    }
    return {};
}

// Cells resolved without painting (the item model, CSV, the clipboard's tab
// text and HTML, the accessible names) over 30 parts x 1,000 orders give what the in-memory grid
// gives; the on-demand Z answers them in bands, one statement per ~1,000
// cells, and no cursor of X, Y or Z moves and no link hears anything.
TEST_F(OnDemandLarge, ResolvedCellsMatchWithoutMovingAnything) {
    const QString partSql = "SELECT * FROM parts WHERE PartNo <= 30";
    GridOver memory(false, sql, "OD", partSql), demand(true, sql, "OD", partSql);
    ASSERT_EQ(demand.grid.ColCount() - demand.grid.FixedCols(), 30);
    ASSERT_EQ(demand.grid.RowCount() - demand.grid.FixedRows(), 1000);
    demand.grid.SetCol(5);
    demand.grid.SetRow(7);
    demand.Paint();

    TDataSet& z = *demand.items;
    int notifications = 0;
    std::vector<std::unique_ptr<TFieldDataLink>> followers;
    for (TDataSource* s : {&demand.partSource, &demand.orderSource, demand.itemSource.get()}) {
        auto link = std::make_unique<TFieldDataLink>();
        link->SetDataSource(s);
        link->OnDataChange = [&](TObject*) { ++notifications; };
        link->OnRecordsChange = [&](TObject*) { ++notifications; };
        followers.push_back(std::move(link));
    }
    const int x = demand.parts.RecNo(), y = demand.orders.RecNo(), zRecNo = z.RecNo();
    const Variant zQty = z.FieldByName("Qty")->AsVariant();
    ASSERT_FALSE(VarIsNull(zQty)) << "the current cell's item is Z's current record";

    auto csv = [](const TQuadrix& g) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(ExportCsv(g, buffer));
        return QString::fromUtf8(buffer.data());
    };
    const int dataCells = 30 * 1000;
    int before = demand.Statements();
    const QString memoryCsv = csv(memory.grid);
    ASSERT_GT(memoryCsv.count("\r\n"), 1000);
    EXPECT_EQ(FirstDifference(csv(demand.grid), memoryCsv), "");
    EXPECT_LE(demand.Statements() - before, dataCells / 700) << "a statement per band of cells, not per cell";

    const TGridRect all{0, 0, demand.grid.ColCount() - 1, demand.grid.RowCount() - 1};
    before = demand.Statements();
    EXPECT_EQ(FirstDifference(RangeAsTabText(demand.grid, all), RangeAsTabText(memory.grid, all)), "");
    EXPECT_EQ(FirstDifference(RangeAsHtml(demand.grid, all), RangeAsHtml(memory.grid, all)), "");
    EXPECT_LE(demand.Statements() - before, 2 * dataCells / 700);

    TQuadrixModel memoryModel(&memory.grid), demandModel(&demand.grid);
    ASSERT_EQ(demandModel.rowCount(), memoryModel.rowCount());
    ASSERT_EQ(demandModel.columnCount(), memoryModel.columnCount());
    // Rows far apart, so some are cached and some are asked one by one.
    for (int r : {0, 1, 499, 998}) {
        for (int c = 0; c < memoryModel.columnCount(); ++c) {
            SCOPED_TRACE(QString("row %1, column %2").arg(r).arg(c).toStdString());
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole)})
                EXPECT_EQ(demandModel.index(r, c).data(role), memoryModel.index(r, c).data(role));
        }
    }

    // A view reads a screen cell by cell: the model hints it in tiles.
    before = demand.Statements();
    for (int r = 600; r < 640; ++r)
        for (int c = 0; c < demandModel.columnCount(); ++c)
            ASSERT_EQ(demandModel.index(r, c).data(), memoryModel.index(r, c).data()) << "row " << r << ", column " << c;
    EXPECT_LE(demand.Statements() - before, 8) << "40 rows x 30 parts in a few tiles, not a statement per cell";

    // What a screen reader reads: every cell's name, the same texts, in bands.
    QAccessibleTableInterface* memoryCells = QAccessible::queryAccessibleInterface(&memory.grid)->tableInterface();
    QAccessibleTableInterface* demandCells = QAccessible::queryAccessibleInterface(&demand.grid)->tableInterface();
    ASSERT_TRUE(memoryCells && demandCells);
    for (int r : {0, 3, 700})
        for (int c = 0; c < demand.grid.ColCount(); ++c)
            ASSERT_EQ(demandCells->cellAt(r, c)->text(QAccessible::Name), memoryCells->cellAt(r, c)->text(QAccessible::Name))
                << "row " << r << ", column " << c;

    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(demand.parts.RecNo(), x);
    EXPECT_EQ(demand.orders.RecNo(), y);
    EXPECT_EQ(z.RecNo(), zRecNo);
    EXPECT_EQ(z.FieldByName("Qty")->AsVariant(), zQty) << "Z's current record stays";
}

// A whole matrix wider and taller than the cache holds, 200 parts x 300
// orders: read through the item model row by row, as a copy of the whole
// view does, and exported, each costs about a statement per 1,000 cells
// (the README's figure, within a quarter) and gives every cell the
// in-memory grid gives. A cache that emptied itself when full cost a
// statement per cell for the tiles hinted before it emptied.
TEST_F(OnDemandLarge, WholeMatrixReadsCostAStatementPerThousandCells) {
    const QString orderSql = "SELECT * FROM orders WHERE OrderNo <= 300 ORDER BY Company";
    GridOver memory(false, sql, "OD", "SELECT * FROM parts", orderSql),
        demand(true, sql, "OD", "SELECT * FROM parts", orderSql);
    const int dataCells = (demand.grid.ColCount() - demand.grid.FixedCols()) * (demand.grid.RowCount() - demand.grid.FixedRows());
    ASSERT_EQ(dataCells, 200 * 300);
    auto demandQuery = static_cast<TOnDemandQuery*>(demand.items.get());
    ASSERT_LT(demandQuery->CacheSize(), dataCells) << "the cache cannot hold the matrix";

    TQuadrixModel memoryModel(&memory.grid), demandModel(&demand.grid);
    int before = demand.Statements(), differences = 0;
    for (int r = 0; r < demandModel.rowCount(); ++r)
        for (int c = 0; c < demandModel.columnCount(); ++c)
            differences += demandModel.index(r, c).data() != memoryModel.index(r, c).data();
    EXPECT_EQ(differences, 0);
    const int modelStatements = demand.Statements() - before;
    RecordProperty("model_statements", modelStatements);
    EXPECT_GE(dataCells / std::max(1, modelStatements), 750) << modelStatements << " statements for the model";

    auto csv = [](const TQuadrix& g) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(ExportCsv(g, buffer));
        return QString::fromUtf8(buffer.data());
    };
    demandQuery->ClearCache();
    before = demand.Statements();
    EXPECT_EQ(FirstDifference(csv(demand.grid), csv(memory.grid)), "");
    const int exportStatements = demand.Statements() - before;
    RecordProperty("export_statements", exportStatements);
    EXPECT_GE(dataCells / std::max(1, exportStatements), 750) << exportStatements << " statements for the export";
    EXPECT_LE(demandQuery->CachedKeys(), demandQuery->CacheSize());
}

// The table gone while the grid shows it: a repaint that needs the database
// gives one error box, the grid stays active where it was, and once the
// table is back the next repaint resolves again, as the in-memory grid shows.
TEST_F(OnDemandLarge, LostTableGivesOneErrorAndTheGridRecovers) {
    GridOver memory(false, sql), demand(true, sql);
    const int col = demand.grid.Col(), row = demand.grid.Row();
    ASSERT_NO_FATAL_FAILURE(Exec(path, "ALTER TABLE items RENAME TO items_away"));
    DialogRecorder dialogs;
    demand.grid.SetTopRow(600);
    demand.Paint();
    demand.Paint();
    QTest::qWait(20);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains("no such table: items")) << dialogs.requests[0].text.toStdString();
    EXPECT_TRUE(demand.grid.Active());
    EXPECT_EQ(demand.grid.Col(), col);
    EXPECT_EQ(demand.grid.Row(), row);
    EXPECT_EQ(demand.grid.SyncMode(), TSyncMode::Following);

    ASSERT_NO_FATAL_FAILURE(Exec(path, "ALTER TABLE items_away RENAME TO items"));
    memory.grid.SetTopRow(600);
    memory.texts.clear();
    demand.texts.clear();
    memory.Paint();
    demand.grid.Invalidate();
    demand.Paint();
    ASSERT_FALSE(memory.texts.empty());
    EXPECT_EQ(demand.texts, memory.texts);
    EXPECT_EQ(demand.Picture(), memory.Picture());
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

}  // namespace
