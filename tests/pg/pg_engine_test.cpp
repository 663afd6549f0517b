// The demo's three queries and its window on PostgreSQL, against the SQLite
// file of the same sample; and what a user meets when the server is not
// there, the database is wrong, the password is missing or wrong, or a
// table is missing. Runs only under pg_engine.sh, which starts the server,
// loads both databases and writes the engine configuration:
//   DBDEMOS     the sample on PostgreSQL     SQLITEDEMOS  the same sample as a file
//   NOSERVER    a socket directory nobody listens in
//   NODATABASE  a database that does not exist
//   EMPTY       a database without tables
//   LOCKED      a role that must give a password (QUADRIX_PG_LOCKED_PASSWORD)
#include "tests/DemoFixture.h"
#include "tests/QuadrixFixture.h"
#include "tests/TestSupport.h"
#include "tests/TimeZones.h"
#include "demo/uAppData.h"
#include "demo/uMain.h"
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/sql/OnDemandQuery.h>

#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <ostream>

namespace {

QString Env(const char* name) {
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty()) ADD_FAILURE() << name << " is not set: run this test through tests/pg/pg_engine.sh (ctest -R pg_engine)";
    return v;
}

// Sets an environment variable for a scope, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;  // the variable
    QByteArray saved_;  // its value before
    bool had_;          // whether it was set
};

QString WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
    // libpq ignores a password file others may read.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Our connections still registered with Qt; none may outlive an Open.
QStringList EngineConnections() {
    QStringList ours;
    for (const QString& c : QSqlDatabase::connectionNames())
        if (c.startsWith("quadrix-engine")) ours << c;
    return ours;
}

void UseAlias(TAppData& data, const QString& alias) {
    for (TQuery* q : {data.PartQuery, data.OrderQuery, data.ItemQuery}) q->SetDatabaseName(alias);
}

// A record as text: every field's text, Null marked apart from the empty string.
QString RowText(TDataSet& ds) {
    QStringList cells;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        cells << (VarIsNull(f->AsVariant()) ? QString("<null>") : f->AsString());
    }
    return cells.join('|');
}

std::vector<QString> SortedRows(TDataSet& ds) {
    std::vector<QString> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) rows.push_back(RowText(ds));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Equal lists, or a failure showing the first difference (not all 1500 rows).
void ExpectSameRows(const std::vector<QString>& pg, const std::vector<QString>& lite, const QString& what) {
    EXPECT_EQ(pg.size(), lite.size()) << what.toStdString();
    for (std::size_t i = 0; i < std::min(pg.size(), lite.size()); ++i)
        if (pg[i] != lite[i]) {
            ADD_FAILURE() << what.toStdString() << ", row " << i << ":\n  PostgreSQL: " << pg[i].toStdString()
                          << "\n  SQLite:     " << lite[i].toStdString();
            return;
        }
}

int NullCount(TDataSet& ds, const char* field) {
    int n = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) n += VarIsNull(ds.FieldByName(field)->AsVariant()) ? 1 : 0;
    return n;
}

// The same columns: names equal but for case (PostgreSQL folds them), same field types.
void ExpectSameColumns(TDataSet& pg, TDataSet& lite, const char* what) {
    ASSERT_EQ(pg.FieldCount(), lite.FieldCount()) << what;
    for (int i = 0; i < pg.FieldCount(); ++i) {
        EXPECT_EQ(pg.Fields(i)->FieldName(), lite.Fields(i)->FieldName().toLower()) << what << " " << i;
        EXPECT_EQ(pg.Fields(i)->DataType(), lite.Fields(i)->DataType()) << what << " " << i;
    }
}

class PgDemoQueries : public ::testing::Test {
protected:
    TAppData pg;    // as the demo has it: alias DBDEMOS, here the PostgreSQL database
    TAppData lite;  // switched to the SQLite file of the same sample
    void SetUp() override {
        UseAlias(lite, "SQLITEDEMOS");
        for (TAppData* d : {&pg, &lite})
            for (TQuery* q : {d->PartQuery, d->OrderQuery, d->ItemQuery}) ASSERT_NO_THROW(q->Open()) << q->DatabaseName().toStdString();
        EXPECT_TRUE(EngineConnections().isEmpty());
    }
};

TEST_F(PgDemoQueries, GiveTheSameResultsAsTheSqliteFile) {
    ExpectSameColumns(*pg.PartQuery, *lite.PartQuery, "parts");
    ExpectSameColumns(*pg.OrderQuery, *lite.OrderQuery, "orders");
    ExpectSameColumns(*pg.ItemQuery, *lite.ItemQuery, "items");
    EXPECT_EQ(pg.PartQuery->RecordCount(), 50);
    EXPECT_EQ(pg.OrderQuery->RecordCount(), 300);
    EXPECT_EQ(pg.ItemQuery->RecordCount(), 1500);

    // The SQL fixes no order for parts and items: the same rows, in any order.
    ExpectSameRows(SortedRows(*pg.PartQuery), SortedRows(*lite.PartQuery), "parts");
    ExpectSameRows(SortedRows(*pg.ItemQuery), SortedRows(*lite.ItemQuery), "items");

    // Orders: the same company sequence; within a company, the same rows in any order.
    auto byCompany = [](TQuery& q, std::vector<QString>& companies) {
        std::map<QString, std::vector<QString>> groups;
        for (q.First(); !q.Eof(); q.Next()) {
            const QString company = q.FieldByName("Company")->AsString();
            companies.push_back(company);
            groups[company].push_back(RowText(q));
        }
        for (auto& [company, rows] : groups) std::sort(rows.begin(), rows.end());
        return groups;
    };
    std::vector<QString> pgCompanies, liteCompanies;
    auto pgGroups = byCompany(*pg.OrderQuery, pgCompanies);
    auto liteGroups = byCompany(*lite.OrderQuery, liteCompanies);
    ExpectSameRows(pgCompanies, liteCompanies, "companies of the orders");
    EXPECT_EQ(pgGroups.size(), liteGroups.size());
    for (const auto& [company, rows] : pgGroups) ExpectSameRows(rows, liteGroups[company], "orders of " + company);
    EXPECT_GT(pgGroups.size(), 1u);
    EXPECT_LT(pgGroups.size(), pgCompanies.size());  // ties exist, so the comparison above is the one that counts

    // Null stays Null (unshipped orders, no second address line), not "" or a zero date.
    for (const char* f : {"ShipDate", "ShipToAddr2"}) {
        EXPECT_GT(NullCount(*pg.OrderQuery, f), 0) << f;
        EXPECT_EQ(NullCount(*pg.OrderQuery, f), NullCount(*lite.OrderQuery, f)) << f;
    }
}

TEST_F(PgDemoQueries, FieldsAreFoundWhateverTheCase) {
    TQuery& orders = *pg.OrderQuery;
    // Orders.CustNo and Customer.CustNo both come back as custno: the second is custno_1.
    EXPECT_EQ(orders.Fields(1)->FieldName(), "custno");
    EXPECT_EQ(orders.Fields(21)->FieldName(), "custno_1");
    EXPECT_EQ(orders.FieldByName("CustNo"), orders.Fields(1));
    EXPECT_EQ(orders.FieldByName("CUSTNO_1"), orders.Fields(21));
    struct Case {
        TQuery* query;
        const char* field;
        TFieldType type;
    };
    const std::vector<Case> cases = {
        {pg.PartQuery, "PartNo", ftInteger},   {pg.PartQuery, "Description", ftString},
        {pg.PartQuery, "ListPrice", ftFloat},  {pg.OrderQuery, "SaleDate", ftDateTime},
        {pg.OrderQuery, "ShipDate", ftDateTime}, {pg.OrderQuery, "Company", ftString},
        {pg.ItemQuery, "Qty", ftInteger},      {pg.ItemQuery, "Discount", ftFloat},
    };
    for (const Case& c : cases) {
        TField* f = c.query->FindField(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        EXPECT_EQ(f->DataType(), c.type) << c.field;
    }

    // What the grid does per cell: both keys find exactly their item.
    TQuery& items = *pg.ItemQuery;
    Variant key = VarArrayCreate(0, 1);
    for (int r = 1; r <= items.RecordCount(); r += 97) {
        items.SetRecNo(r);
        key.Put(0, items.FieldByName("PartNo")->AsVariant());
        key.Put(1, items.FieldByName("OrderNo")->AsVariant());
        items.SetRecNo(r == 1 ? 2 : 1);
        ASSERT_TRUE(items.Locate("PartNo;OrderNo;", key));
        EXPECT_EQ(items.RecNo(), r);
    }
}

// Timestamps and dates come as the server writes them, whatever the zone
// of the client: a clock that the zone skips still shows, and Locate finds
// it. A timestamp with time zone shows its UTC clock, as the server keeps it.
TEST(PgDateTimes, ShowAndLocateTheServersClockInEveryZone) {
    QStringList values;
    for (std::size_t i = 0; i < clocks.size(); ++i)
        values << QString("(%1, TIMESTAMP '%2', DATE '%3', TIMESTAMP '%2' AT TIME ZONE 'UTC', "
                          "TIMESTAMP '%2' AT TIME ZONE INTERVAL '-03:00')")
                      .arg(i + 1)
                      .arg(clocks[i].text, clocks[i].date.toString(Qt::ISODate));
    const QString sql = "SELECT * FROM (VALUES " + values.join(", ") + ") AS t(n, ShipAt, ShipDay, AtUtc, AtMinus3) ORDER BY n";
    InEveryZone([&] {
        TQuery q("Q");
        q.SetDatabaseName("DBDEMOS");
        q.SetSQL({sql});
        ASSERT_NO_THROW(q.Open());
        ASSERT_EQ(q.RecordCount(), static_cast<int>(clocks.size()));
        EXPECT_EQ(q.FieldByName("ShipAt")->DataType(), ftDateTime);
        EXPECT_EQ(q.FieldByName("ShipDay")->DataType(), ftDateTime);
        for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
            const Clock& c = clocks[static_cast<std::size_t>(i)];
            SCOPED_TRACE(c.text);
            q.SetRecNo(i + 1);
            EXPECT_EQ(q.FieldByName("ShipAt")->AsString(), QString(c.text));
            EXPECT_EQ(q.FieldByName("ShipAt")->AsVariant().AsDateTime(), Utc(c));
            EXPECT_EQ(q.FieldByName("ShipDay")->AsString(), c.date.toString(Qt::ISODate));
            EXPECT_EQ(q.FieldByName("AtUtc")->AsString(), QString(c.text));
            EXPECT_EQ(q.FieldByName("AtMinus3")->AsVariant().AsDateTime(), Utc(c).addSecs(3 * 3600));
        }
        for (bool indexed : {true, false}) {
            q.SetIndexedLocate(indexed);
            for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
                const Clock& c = clocks[static_cast<std::size_t>(i)];
                SCOPED_TRACE(std::string(c.text) + (indexed ? " (indexed)" : " (scan)"));
                q.SetRecNo(i == 0 ? 2 : 1);
                ASSERT_TRUE(q.Locate("ShipAt", Variant(QDateTime(c.date, c.time))));  // a host's local QDateTime
                EXPECT_EQ(q.RecNo(), i + 1);
                q.SetRecNo(i == 0 ? 2 : 1);
                ASSERT_TRUE(q.Locate("ShipDay", Variant(QDateTime(c.date, QTime(0, 0), Qt::UTC))));
                EXPECT_EQ(q.RecNo(), i + 1);
            }
        }
    });
}

// The on-demand query keeps date-times as the in-memory one does, in every
// zone: a timestamp as the server's clock, a timestamp with time zone as
// its UTC clock; whether the record comes by Locate or by Lookup, one by
// one or prefetched.
TEST(PgDateTimes, OnDemandKeepsThemAsTheInMemoryQuery) {
    QStringList values;
    for (std::size_t i = 0; i < clocks.size(); ++i)
        values << QString("(%1, TIMESTAMP '%2', TIMESTAMP '%2' AT TIME ZONE 'UTC', "
                          "TIMESTAMP '%2' AT TIME ZONE INTERVAL '-03:00')")
                      .arg(i + 1)
                      .arg(clocks[i].text);
    const QString sql = "SELECT * FROM (VALUES " + values.join(", ") + ") AS t(n, ShipAt, AtUtc, AtMinus3)";
    InEveryZone([&] {
        TQuery memory("Memory");
        TOnDemandQuery demand("Demand");
        memory.SetDatabaseName("DBDEMOS");
        memory.SetSQL({sql});
        demand.SetDatabaseName("DBDEMOS");
        demand.SetSQL({sql});
        ASSERT_NO_THROW(memory.Open());
        ASSERT_NO_THROW(demand.Open());
        for (const bool prefetch : {false, true}) {
            if (prefetch) {
                demand.Close();
                demand.Open();
                std::vector<Variant> keys;
                for (std::size_t i = 0; i < clocks.size(); ++i) keys.push_back(Variant(static_cast<std::int64_t>(i + 1)));
                demand.PrefetchKeys("n", keys);
            }
            for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
                const Clock& c = clocks[static_cast<std::size_t>(i)];
                SCOPED_TRACE(std::string(c.text) + (prefetch ? " (prefetched)" : " (one by one)"));
                for (const char* field : {"ShipAt", "AtUtc", "AtMinus3"}) {
                    SCOPED_TRACE(field);
                    QString memoryText, demandText;
                    Variant memoryValue, demandValue;
                    ASSERT_TRUE(memory.Lookup("n", i + 1, field, memoryText, memoryValue));
                    ASSERT_TRUE(demand.Lookup("n", i + 1, field, demandText, demandValue));
                    EXPECT_EQ(demandText, memoryText);
                    EXPECT_EQ(demandValue, memoryValue);
                    ASSERT_TRUE(memory.Locate("n", i + 1));
                    ASSERT_TRUE(demand.Locate("n", i + 1));
                    EXPECT_EQ(demand.FieldByName(field)->AsString(), memory.FieldByName(field)->AsString());
                    EXPECT_EQ(demand.FieldByName(field)->AsVariant(), memory.FieldByName(field)->AsVariant());
                }
                EXPECT_EQ(demand.FieldByName("AtUtc")->AsString(), QString(c.text)) << "the server's UTC clock";
            }
        }
    });
}

// What a grid painted, by the keys of the records behind each cell.
struct PaintedGrid {
    std::map<std::pair<int, int>, QString> cells;  // (part, order) -> quantity text
    std::map<int, QString> headers;                // part -> header text
    std::vector<QStringList> rows;                 // each grid row's fixed texts, top to bottom
};

// Repaints the window's grid and reads back, through the drawing events,
// what it showed.
PaintedGrid Paint(TFMain& window, TAppData& data) {
    TQuadrix& g = *window.Quadrix1;
    std::map<std::pair<int, int>, QString> z, x, y;  // (col, row) -> text
    const auto oldZ = g.OnFieldZDraw, oldX = g.OnFieldXDraw, oldY = g.OnFieldYDraw;
    g.OnFieldZDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) { z[{c, row}] = v; oldZ(s, v, r, c, row, st); };
    g.OnFieldXDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) { x[{c, row}] = v; oldX(s, v, r, c, row, st); };
    g.OnFieldYDraw = [&](TObject* s, QString& v, TRect r, int c, int row, TGridDrawState st) { y[{c, row}] = v; oldY(s, v, r, c, row, st); };
    g.Invalidate();  // every cell, not only what changed since the last paint
    g.viewport()->repaint();
    g.OnFieldZDraw = oldZ;
    g.OnFieldXDraw = oldX;
    g.OnFieldYDraw = oldY;

    PaintedGrid p;
    TQuery& parts = *data.PartQuery;
    TQuery& orders = *data.OrderQuery;
    auto partOf = [&](int col) {
        parts.SetRecNo(col - g.FixedCols() + 1);
        return parts.FieldByName("PartNo")->AsInteger();
    };
    auto orderOf = [&](int row) {
        orders.SetRecNo(g.RecNoOfRow(row));
        return orders.FieldByName("OrderNo")->AsInteger();
    };
    for (const auto& [at, text] : z) p.cells[{partOf(at.first), orderOf(at.second)}] = text;
    for (const auto& [at, text] : x) p.headers[partOf(at.first)] = text;
    for (const auto& [at, text] : y) {
        if (static_cast<int>(p.rows.size()) < at.second) p.rows.resize(static_cast<std::size_t>(at.second));
        QStringList& row = p.rows[static_cast<std::size_t>(at.second - 1)];
        while (row.size() <= at.first) row << QString();
        row[at.first] = text;
    }
    return p;
}

// The demo window as the program creates it; DBDEMOS is the PostgreSQL database here.
class PgDemoWindow : public DemoWindow {};

TEST_F(PgDemoWindow, OpenShowsTheGridTheSqliteFileGives) {
    Open();  // DBDEMOS is the PostgreSQL database
    ASSERT_TRUE(Errors().empty()) << Errors()[0].text.toStdString();
    ASSERT_TRUE(FMain->Quadrix1->Active());

    // A second window over the file, activated the way "open" does it.
    TAppData liteData;
    UseAlias(liteData, "SQLITEDEMOS");
    TFMain lite;
    lite.BindDataModule(liteData);
    lite.setWindowState(Qt::WindowNoState);
    lite.resize(1040, 720);
    lite.show();
    liteData.PartQuery->Open();
    liteData.OrderQuery->Open();
    liteData.ItemQuery->Open();
    lite.Quadrix1->SetActive(true);
    lite.Quadrix1->SetColWidths(0, 40);
    lite.Quadrix1->SetColWidths(1, 140);
    lite.Quadrix1->SetColWidths(2, 80);
    QApplication::processEvents();

    EXPECT_EQ(FMain->Quadrix1->ColCount(), lite.Quadrix1->ColCount());
    EXPECT_EQ(FMain->Quadrix1->RowCount(), lite.Quadrix1->RowCount());
    const PaintedGrid pg = Paint(*FMain, *AppData);
    const PaintedGrid file = Paint(lite, liteData);
    // Headers and cells by their records' keys: the part order is the engine's choice.
    int headers = 0;
    for (const auto& [part, text] : pg.headers) {
        if (!file.headers.count(part)) continue;
        EXPECT_EQ(text, file.headers.at(part)) << "part " << part;
        headers += text.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(headers, 0);
    int quantities = 0;
    for (const auto& [key, text] : pg.cells) {
        if (!file.cells.count(key)) continue;
        EXPECT_EQ(text, file.cells.at(key)) << "part " << key.first << ", order " << key.second;
        quantities += text.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(quantities, 0);
    // The company column row by row: the order the SQL fixes.
    ASSERT_GE(pg.rows.size(), 10u);
    ASSERT_EQ(pg.rows.size(), file.rows.size());
    for (std::size_t r = 0; r < pg.rows.size(); ++r) {
        ASSERT_GE(pg.rows[r].size(), 2) << r;
        ASSERT_GE(file.rows[r].size(), 2) << r;
        EXPECT_FALSE(pg.rows[r][1].isEmpty()) << r;
        EXPECT_EQ(pg.rows[r][1], file.rows[r][1]) << "row " << r + 1;
    }
}

// ---- failures

// Files of the test's own for libpq: password file, service file, engine configuration.
class PgFailures : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString host = Env("QUADRIX_PG_HOST");
    const QString port = Env("QUADRIX_PG_PORT");
    const QString password = Env("QUADRIX_PG_LOCKED_PASSWORD");

    QString PassFile(const QString& pw) {
        return WriteFile(dir.filePath("pgpass"), QString("*:*:*:locked:%1\n").arg(pw));
    }
    std::unique_ptr<TQuery> Query(const QString& alias, const TStringList& sql = {"SELECT 1 AS one"}) {
        auto q = std::make_unique<TQuery>("Q");
        q->SetDatabaseName(alias);
        q->SetSQL(sql);
        return q;
    }
};

TEST_F(PgFailures, EachNamesTheCauseAndLeavesNothingOpen) {
    const QString where = " on " + host + ":" + port + " as ";
    struct Case {
        const char* what;
        QString alias;
        QString pgpass;     // the password file's password; empty: no password file
        TStringList sql;
        QString target;     // how the message names the database
        QString because;    // the server's or libpq's words
    };
    const TStringList items = TAppData().ItemQuery->SQL();
    const std::vector<Case> cases = {
        {"server not running", "NOSERVER", {}, {"SELECT 1"},
         "PostgreSQL database 'dbdemos' on " + host + "/nosocket:" + port + " as quadrix",
         "/nosocket/.s.PGSQL." + port + "\" failed: No such file or directory"},
        {"wrong database", "NODATABASE", {}, {"SELECT 1"}, "PostgreSQL database 'nosuchdb'" + where + "quadrix",
         "database \"nosuchdb\" does not exist"},
        {"missing table", "EMPTY", {}, items, "PostgreSQL database 'empty'" + where + "quadrix",
         "relation \"items.db\" does not exist"},
        {"no password", "LOCKED", {}, {"SELECT 1"}, "PostgreSQL database 'dbdemos'" + where + "locked",
         "no password supplied"},
        {"wrong password", "LOCKED", "not-" + password, {"SELECT 1"}, "PostgreSQL database 'dbdemos'" + where + "locked",
         "password authentication failed for user \"locked\""},
    };
    for (const Case& c : cases) {
        ScopedEnv passFile("PGPASSFILE", c.pgpass.isEmpty() ? dir.filePath("none") : PassFile(c.pgpass));
        auto q = Query(c.alias, c.sql);
        const QString error = ErrorText<EDatabaseError>([&] { q->Open(); });
        EXPECT_TRUE(error.startsWith("Q: Query on alias '" + c.alias + "' (" + c.target + ") failed: "))
            << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.because)) << c.what << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(password)) << c.what;
        EXPECT_FALSE(q->Active()) << c.what;
        EXPECT_EQ(q->FieldCount(), 0) << c.what;
        EXPECT_EQ(EngineConnections(), QStringList()) << c.what;
    }
}

TEST_F(PgFailures, CredentialsComeFromThePasswordOrServiceFile) {
    {
        ScopedEnv passFile("PGPASSFILE", PassFile(password));
        auto q = Query("LOCKED", {"SELECT current_user AS who"});
        ASSERT_NO_THROW(q->Open());
        EXPECT_EQ(q->FieldByName("Who")->AsString(), "locked");
    }
    // A service names the server, the database and the user; the alias only the service.
    const QString services = WriteFile(dir.filePath("pg_service.conf"),
                                       QString("[demo]\nhost=%1\nport=%2\ndbname=dbdemos\nuser=%3\n")
                                           .arg(host, port, Env("QUADRIX_PG_USER")));
    const QString ini = WriteFile(dir.filePath("engine.ini"), "[Alias SVC]\nDriver=PostgreSQL\nService=demo\n");
    ScopedEnv serviceFile("PGSERVICEFILE", services);
    ScopedEnv config("QUADRIX_ENGINE_CONFIG", ini);
    auto q = Query("SVC", {"SELECT COUNT(*) AS n FROM \"parts.db\""});
    ASSERT_NO_THROW(q->Open());
    EXPECT_EQ(q->FieldByName("n")->AsInteger(), 50);
    EXPECT_EQ(EngineConnections(), QStringList());
}

TEST_F(PgFailures, TheDemoReportsThemAndALaterOpenWorks) {
    struct Case {
        const char* what;
        QString parts, orders, items;  // the alias each query uses
        QString because;
        bool partsAndOrdersOpen;       // the queries before the failing one stay open
    };
    const std::vector<Case> cases = {
        {"server not running", "NOSERVER", "NOSERVER", "NOSERVER", "Query on alias 'NOSERVER'", false},
        {"missing table", "DBDEMOS", "DBDEMOS", "EMPTY", "relation \"items.db\" does not exist", true},
    };
    for (const Case& c : cases) {
        DialogRecorder dialogs{mrOk};
        FMain = new TFMain;
        AppData = new TAppData;
        FMain->BindDataModule(*AppData);
        AppData->PartQuery->SetDatabaseName(c.parts);
        AppData->OrderQuery->SetDatabaseName(c.orders);
        AppData->ItemQuery->SetDatabaseName(c.items);
        FMain->Button1->click();
        std::vector<DialogRequest> errors;
        for (const DialogRequest& r : dialogs.requests)
            if (r.icon == DialogIcon::Stop) errors.push_back(r);
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_TRUE(errors[0].text.contains(c.because)) << c.what << ": " << errors[0].text.toStdString();
        EXPECT_FALSE(FMain->Quadrix1->Active()) << c.what;
        EXPECT_EQ(AppData->PartQuery->Active(), c.partsAndOrdersOpen) << c.what;
        EXPECT_EQ(AppData->OrderQuery->Active(), c.partsAndOrdersOpen) << c.what;
        EXPECT_FALSE(AppData->ItemQuery->Active()) << c.what;
        EXPECT_EQ(EngineConnections(), QStringList()) << c.what;

        UseAlias(*AppData, "DBDEMOS");
        FMain->Button1->click();
        EXPECT_TRUE(FMain->Quadrix1->Active()) << c.what;
        delete AppData;
        AppData = nullptr;
        delete FMain;
        FMain = nullptr;
    }
}

// ---- Z on demand

// The demo's grid over PostgreSQL, its Z either the demo's in-memory item
// query or an on-demand query of the same SQL; records every Z text drawn.
struct OnDemandGrid {
    TAppData data;
    TOnDemandQuery demand{"Items"};
    TDataSource demandSource{&demand};
    TestQuadrix grid;
    std::map<std::pair<int, int>, QString> texts;

    explicit OnDemandGrid(bool onDemand) {
        demand.SetDatabaseName("DBDEMOS");
        demand.SetSQL(data.ItemQuery->SQL());
        grid.resize(900, 400);
        grid.SetDefaultColWidth(60);
        grid.SetKeyFields_X({"PartNo"});
        grid.SetKeyFields_Y({"OrderNo"});
        grid.SetKeyFields_Z({"PartNo", "OrderNo"});
        grid.SetSource_X(data.PartSource);
        grid.SetSource_Y(data.OrderSource);
        grid.SetSource_Z(onDemand ? &demandSource : data.ItemSource);
        grid.SetVisibleField_X("Description");
        grid.SetVisibleField_Y({"OrderNo", "Company"});
        grid.SetVisibleField_Z("Qty");
        grid.OnFieldDraw = [this](TObject*, QString& v, TFieldType, TRect, int c, int r, TGridDrawState) {
            texts[{c, r}] = v;
        };
        grid.show();
        data.PartQuery->Open();
        data.OrderQuery->Open();
        (onDemand ? static_cast<TDataSet&>(demand) : *data.ItemQuery).Open();
        grid.SetActive(true);
        Paint();
    }
    ~OnDemandGrid() { grid.SetActive(false); }
    void Paint() {
        grid.viewport()->repaint();
        QApplication::processEvents();
    }
    void Show(int top) {
        texts.clear();
        grid.SetTopRow(top);
        grid.Invalidate();
        Paint();
    }
};

// The other sessions on the sample database, once it is `expected` or two
// seconds have passed: a session ends on the server a moment after its client lets go.
int ServerSessions(QSqlDatabase& admin, int expected = -1) {
    int n = -1;
    for (int tries = 0; tries < 40; ++tries) {
        QSqlQuery q(admin);
        EXPECT_TRUE(q.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = 'dbdemos' AND backend_type = "
                           "'client backend'"));
        n = q.next() ? q.value(0).toInt() : -1;
        if (expected < 0 || n == expected) break;
        QTest::qWait(50);
    }
    return n;
}

// Locate answers as the in-memory query, with keys of the wrong kind too,
// one by one and prefetched; the grid shows cell for cell what the
// in-memory grid shows, every screen and every column's header click, a
// screen for one statement.
TEST(PgOnDemand, AnswersAsTheInMemoryQuery) {
    TAppData data;
    for (TQuery* q : {data.PartQuery, data.OrderQuery, data.ItemQuery}) q->Open();
    TOnDemandQuery demand("Items");
    demand.SetDatabaseName("DBDEMOS");
    demand.SetSQL(data.ItemQuery->SQL());
    demand.SetCacheSize(100000);
    demand.Open();
    std::vector<Variant> parts = {Variant("1"), Variant(5.5), Variant::Null()}, orders = {Variant("1003"), Variant::Null()};
    for (data.PartQuery->First(); !data.PartQuery->Eof(); data.PartQuery->Next()) {
        const Variant v = data.PartQuery->FieldByName("PartNo")->AsVariant();
        parts.push_back(v);
        if (VarIsNull(v)) continue;
        parts.push_back(Variant(static_cast<double>(v.AsInteger())));
        parts.push_back(Variant(v.AsString()));
    }
    for (data.OrderQuery->First(); !data.OrderQuery->Eof(); data.OrderQuery->Next())
        orders.push_back(data.OrderQuery->FieldByName("OrderNo")->AsVariant());
    std::vector<Variant> keys;
    for (const Variant& p : parts)
        for (const Variant& o : orders) {
            Variant k = VarArrayCreate(0, 1);
            k.Put(0, p);
            k.Put(1, o);
            keys.push_back(k);
        }
    for (const bool prefetch : {false, true}) {
        demand.Close();
        demand.Open();
        if (prefetch) demand.PrefetchKeys("PartNo;OrderNo;", keys);
        const int before = demand.StatementCount();
        int found = 0;
        for (std::size_t i = 0; i < keys.size(); i += prefetch ? 1 : 23) {  // one by one: every 23rd, for time
            const bool inMemory = data.ItemQuery->Locate("PartNo;OrderNo;", keys[i]);
            ASSERT_EQ(demand.Locate("PartNo;OrderNo;", keys[i]), inMemory) << i << (prefetch ? " prefetched" : "");
            if (!inMemory) continue;
            ++found;
            ASSERT_EQ(demand.FieldByName("Qty")->AsString(), data.ItemQuery->FieldByName("Qty")->AsString()) << i;
        }
        EXPECT_GT(found, 100);
        if (prefetch) {
            EXPECT_EQ(demand.StatementCount(), before) << "all from the cache";
        }
    }

    OnDemandGrid memory(false), onDemand(true);
    ASSERT_EQ(onDemand.demand.StatementCount(), 2) << "the columns, then the first screen";
    for (int top = 1; top < memory.grid.RowCount(); top += memory.grid.VisibleRowCount()) {
        const int before = onDemand.demand.StatementCount();
        memory.Show(top);
        onDemand.Show(top);
        ASSERT_EQ(onDemand.texts, memory.texts) << "top row " << top;
        EXPECT_LE(onDemand.demand.StatementCount(), before + 1) << "top row " << top;
    }
    for (int col = memory.grid.FixedCols(); col < memory.grid.ColCount(); ++col) {
        for (OnDemandGrid* g : {&memory, &onDemand}) {
            g->texts.clear();
            g->grid.ToggleColumnHighlight(col);
        }
        ASSERT_EQ(onDemand.texts, memory.texts) << "column " << col;
    }
}

// Text keys that an array literal must quote reach the server intact,
// prefetched as one by one: each finds its own record and nothing else.
TEST(PgOnDemand, TextKeysReachTheServerIntact) {
    const QStringList keys = {"a\"b", "c\\d", "{x,y}", "NULL", "", " s ", "x,y", "'q'", "\u00e9t\u00e9"};
    QStringList values;
    for (int i = 0; i < keys.size(); ++i) values << QString("(%1, $k$%2$k$)").arg(i + 1).arg(keys[i]);
    const QString sql = "SELECT * FROM (VALUES " + values.join(", ") + ") AS t(n, Code)";
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch ? "prefetched" : "one by one");
        TOnDemandQuery demand("Demand");
        demand.SetDatabaseName("DBDEMOS");
        demand.SetSQL({sql});
        demand.Open();
        std::vector<Variant> wanted;
        for (const QString& k : keys) wanted.push_back(Variant(k));
        wanted.push_back(Variant("a\\\"b"));  // near misses
        wanted.push_back(Variant("x"));
        if (prefetch) demand.PrefetchKeys("Code", wanted);
        const int before = demand.StatementCount();
        for (int i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i].toStdString());
            ASSERT_TRUE(demand.Locate("Code", Variant(keys[i])));
            EXPECT_EQ(demand.FieldByName("n")->AsInteger(), i + 1);
        }
        EXPECT_FALSE(demand.Locate("Code", wanted[wanted.size() - 2]));
        EXPECT_FALSE(demand.Locate("Code", wanted.back()));
        if (prefetch) {
            EXPECT_EQ(demand.StatementCount(), before) << "all from the one prefetch";
        }
    }
}

// Every round trip runs the one statement the on-demand query prepared on
// its connection, with the keys as arrays: the server sees the same
// prepared statement for a new screen and for a header click.
TEST(PgOnDemand, OneStatementPreparedPerConnection) {
    const QString adminName = "pg-ondemand-prepared";
    DatabaseEngine::TAliasTarget server = DatabaseEngine::FindAlias("DBDEMOS");
    server.Database = "postgres";
    QSqlDatabase admin = DatabaseEngine::ConnectPostgres(server, adminName, "admin: ");
    auto lastStatement = [&] {
        QSqlQuery q(admin);
        EXPECT_TRUE(q.exec("SELECT query FROM pg_stat_activity WHERE datname = 'dbdemos' AND backend_type = "
                           "'client backend'"));
        QStringList texts;
        while (q.next()) texts << q.value(0).toString();
        EXPECT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
        return texts.value(0);
    };
    {
        OnDemandGrid onDemand(true);
        const QString first = lastStatement();
        onDemand.Show(1 + onDemand.grid.VisibleRowCount());
        const QString second = lastStatement();
        onDemand.grid.ToggleColumnHighlight(onDemand.grid.FixedCols() + 1);
        const QString third = lastStatement();
        // The server keeps the first kilobyte of a statement's text: the name and the first array's start.
        static const QRegularExpression execute(R"(^EXECUTE (\S+) \('\{\d)");
        const QRegularExpressionMatch m1 = execute.match(first), m2 = execute.match(second), m3 = execute.match(third);
        ASSERT_TRUE(m1.hasMatch()) << first.left(300).toStdString();
        ASSERT_TRUE(m2.hasMatch()) << second.left(300).toStdString();
        ASSERT_TRUE(m3.hasMatch()) << third.left(300).toStdString();
        EXPECT_NE(first, second) << "another screen, other keys";
        EXPECT_EQ(m2.captured(1), m1.captured(1));
        EXPECT_EQ(m3.captured(1), m1.captured(1));
    }
    admin = QSqlDatabase();
    QSqlDatabase::removeDatabase(adminName);
}

// The server ends the on-demand query's session and takes no new ones while
// the grid shows it: one error box, the grid stays active where it was; once
// the server answers again the next repaint connects again and shows the
// cells; closing leaves no connection behind.
TEST(PgOnDemand, LostSessionGivesOneErrorAndTheGridResolvesAgain) {
    const QString adminName = "pg-ondemand-admin";
    // On another database: the sample's own cannot refuse connections while one is on it.
    DatabaseEngine::TAliasTarget server = DatabaseEngine::FindAlias("DBDEMOS");
    server.Database = "postgres";
    QSqlDatabase admin = DatabaseEngine::ConnectPostgres(server, adminName, "admin: ");
    const int sessionsBefore = ServerSessions(admin, 0);
    {
        OnDemandGrid memory(false), onDemand(true);
        EXPECT_EQ(ServerSessions(admin, sessionsBefore + 1), sessionsBefore + 1) << "the on-demand query's one connection";
        const int col = onDemand.grid.Col(), row = onDemand.grid.Row();
        {
            QSqlQuery kill(admin);
            ASSERT_TRUE(kill.exec("ALTER DATABASE dbdemos ALLOW_CONNECTIONS false"));
            ASSERT_TRUE(kill.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'dbdemos'"));
        }
        ASSERT_EQ(ServerSessions(admin, 0), 0);
        DialogRecorder dialogs;
        onDemand.Show(120);
        onDemand.Paint();
        QTest::qWait(20);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_TRUE(dialogs.requests[0].text.contains("Query on alias 'DBDEMOS'")) << dialogs.requests[0].text.toStdString();
        EXPECT_TRUE(onDemand.grid.Active());
        EXPECT_EQ(onDemand.grid.Col(), col);
        EXPECT_EQ(onDemand.grid.Row(), row);
        EXPECT_EQ(ServerSessions(admin, 0), 0);

        {
            QSqlQuery open(admin);
            ASSERT_TRUE(open.exec("ALTER DATABASE dbdemos ALLOW_CONNECTIONS true"));
        }
        memory.Show(120);
        onDemand.Show(120);
        ASSERT_FALSE(memory.texts.empty());
        EXPECT_EQ(onDemand.texts, memory.texts);
        EXPECT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(ServerSessions(admin, sessionsBefore + 1), sessionsBefore + 1) << "one connection again, the lost one gone";
    }
    EXPECT_EQ(ServerSessions(admin, sessionsBefore), sessionsBefore);
    for (const QString& c : QSqlDatabase::connectionNames()) EXPECT_FALSE(c.startsWith("quadrix-ondemand")) << c.toStdString();
    admin = QSqlDatabase();
    QSqlDatabase::removeDatabase(adminName);
}

}  // namespace

namespace {

// Runs statements on the sample database as the superuser, for fixtures of a test's own.
void PgExec(const QString& sql) {
    const QString name = "pg-fixture";
    {
        QSqlDatabase db = DatabaseEngine::ConnectPostgres(DatabaseEngine::FindAlias("DBDEMOS"), name, "fixture: ");
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// The one value a statement gives, as text.
QString PgValue(const QString& sql) {
    TQuery q("Probe");
    q.SetDatabaseName("DBDEMOS");
    q.SetSQL({sql});
    q.Open();
    return VarIsNull(q.Fields(0)->AsVariant()) ? QString("<null>") : q.Fields(0)->AsString();
}

Variant Pair(const Variant& a, const Variant& b) {
    Variant k = VarArrayCreate(0, 1);
    k.Put(0, a);
    k.Put(1, b);
    return k;
}

}  // namespace

// Each key pair twice, the first copies written first: the on-demand query
// finds the first copy, as the in-memory query over the same SQL does,
// whatever plan the server picks for a batch (with an index or without;
// a batch of a couple of hundred keys used to be hashed, and the copies came
// in any order), one by one and in batches of every size the grid sends.
TEST(PgOnDemand, DuplicatesResolveToTheFirstRecordAsInMemory) {
    PgExec("DROP TABLE IF EXISTS od_twice; CREATE TABLE od_twice (p integer, o integer, copy integer);"
           "INSERT INTO od_twice SELECT p, o, 1 FROM generate_series(1, 40) p, generate_series(1, 40) o;"
           "INSERT INTO od_twice SELECT p, o, 2 FROM generate_series(1, 40) p, generate_series(1, 40) o;"
           "ANALYZE od_twice");
    const QString sql = "SELECT * FROM od_twice";
    std::vector<Variant> keys;
    for (int p = 1; p <= 40; ++p)
        for (int o = 1; o <= 40; ++o) keys.push_back(Pair(p, o));
    for (const bool indexed : {false, true}) {
        if (indexed) PgExec("CREATE INDEX od_twice_keys ON od_twice (p, o); ANALYZE od_twice");
        TQuery memory("Memory");
        memory.SetDatabaseName("DBDEMOS");
        memory.SetSQL({sql});
        memory.Open();
        for (const std::size_t batch : {std::size_t{1}, std::size_t{200}, std::size_t{1000}, keys.size()}) {
            SCOPED_TRACE(QString("%1, batches of %2").arg(indexed ? "indexed" : "no index").arg(batch).toStdString());
            TOnDemandQuery demand("Demand");
            demand.SetDatabaseName("DBDEMOS");
            demand.SetSQL({sql});
            demand.Open();
            int differences = 0;
            for (std::size_t from = 0; from < keys.size(); from += batch) {
                const std::size_t to = std::min(keys.size(), from + batch);
                if (batch > 1) demand.PrefetchKeys("p;o", std::vector<Variant>(keys.begin() + from, keys.begin() + to));
                for (std::size_t i = from; i < to; ++i) {
                    QString memoryText, demandText;
                    Variant value;
                    ASSERT_TRUE(memory.Lookup("p;o", keys[i], "copy", memoryText, value));
                    ASSERT_TRUE(demand.Lookup("p;o", keys[i], "copy", demandText, value));
                    differences += demandText != memoryText;
                }
            }
            EXPECT_EQ(differences, 0) << "of " << keys.size() << " cells";
            EXPECT_EQ(memory.Locate("p;o", keys[0]) && memory.FieldByName("copy")->AsInteger() == 1, true);
        }
    }
}

// Key columns of types that have no comparison with text find what the
// in-memory Locate finds, prefetched and one by one: uuid (through its
// canonical text, so its index serves), jsonb, interval, arrays, inet, an
// enum, char(n) (padded, as the client holds it). Types whose values reach
// the client in another form than the server's text are refused by name.
TEST(PgOnDemand, KeyColumnsOfEveryTypeCompareAsInMemory) {
    PgExec("DROP TABLE IF EXISTS od_kinds; DROP TYPE IF EXISTS od_mood; CREATE TYPE od_mood AS ENUM ('sad', 'ok', 'glad');"
           "CREATE TABLE od_kinds (n integer, u uuid, j jsonb, iv interval, ai integer[], at text[], ip inet, m od_mood,"
           "  c char(4), b bytea, t time, tz timetz);"
           "INSERT INTO od_kinds VALUES"
           " (1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"b\": 2, \"a\": [1, 2.0]}', '1 day 02:00', '{1,2,3}',"
           "  '{\"a b\",c}', '10.0.0.1/8', 'ok', 'x', '\\x00ff', '12:34:56', '12:34:56+02'),"
           " (2, 'b1ffcd00-0000-4000-8000-000000000002', '\"text\"', '24:00', '{}', '{NULL}', '::1', 'glad', 'x y',"
           "  '\\x41', '00:00', '00:00+00'),"
           " (3, NULL, 'null', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
           "CREATE INDEX od_kinds_u ON od_kinds (u)");
    const QString sql = "SELECT * FROM od_kinds";
    TQuery memory("Memory");
    memory.SetDatabaseName("DBDEMOS");
    memory.SetSQL({sql});
    memory.Open();
    ASSERT_EQ(memory.RecordCount(), 3);
    const std::vector<Variant> nearMisses = {
        Variant("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"), Variant("not a uuid"), Variant("{\"a\": [1, 2.0],\"b\": 2}"),
        Variant("1 day 2 hours"), Variant("1 day"), Variant("{1, 2, 3}"), Variant("10.0.0.1"), Variant("x"),
        Variant("x   "), Variant("sad"), Variant(""), Variant(1), Variant(2.5)};
    for (const char* field : {"u", "j", "iv", "ai", "at", "ip", "m", "c"}) {
        std::vector<Variant> keys = nearMisses;
        for (memory.First(); !memory.Eof(); memory.Next()) keys.push_back(memory.FieldByName(field)->AsVariant());
        for (const bool prefetch : {false, true}) {
            SCOPED_TRACE(std::string(field) + (prefetch ? " (prefetched)" : " (one by one)"));
            TOnDemandQuery demand("Demand");
            demand.SetDatabaseName("DBDEMOS");
            demand.SetSQL({sql});
            demand.Open();
            if (prefetch) demand.PrefetchKeys(field, keys);
            const int before = demand.StatementCount();
            int found = 0;
            for (const Variant& k : keys) {
                SCOPED_TRACE(VarIsNull(k) ? std::string("Null") : k.AsString().toStdString());
                const bool inMemory = memory.Locate(field, k);
                ASSERT_EQ(demand.Locate(field, k), inMemory);
                if (!inMemory) continue;
                ++found;
                EXPECT_EQ(demand.FieldByName("n")->AsInteger(), memory.FieldByName("n")->AsInteger());
            }
            EXPECT_GE(found, 2) << "the values of the first two rows";
            if (prefetch) {
                EXPECT_EQ(demand.StatementCount(), before) << "all from the one prefetch";
            }
        }
    }
    struct Refused {
        const char* field;
        const char* type;
    };
    for (const Refused& r : {Refused{"b", "bytea"}, Refused{"t", "time"}, Refused{"tz", "time with time zone"}}) {
        TOnDemandQuery demand("Demand");
        demand.SetDatabaseName("DBDEMOS");
        demand.SetSQL({sql});
        demand.Open();
        EXPECT_EQ(ErrorText<EDatabaseError>([&] { demand.Locate(r.field, Variant("x")); }),
                  QString("Demand: Key field '%1' is a PostgreSQL %2 column, whose values reach the client in another "
                          "form than the server's text: the database cannot compare it as Locate does (give the key as "
                          "text in the SQL, with a cast to text)")
                      .arg(r.field, r.type));
        EXPECT_TRUE(demand.Active());
    }
}

// A data set's SQL is one statement: more is refused at Open by both kinds
// of query before the server runs any of it; semicolons in PostgreSQL's
// literals (E'' with escapes, dollar quotes), quoted names and nested
// comments are text, and one semicolon may end it.
TEST(PgQueries, SqlOfMoreThanOneStatementIsRefusedBeforeItRuns) {
    PgExec("DROP TABLE IF EXISTS od_pwned; DROP SEQUENCE IF EXISTS od_counter; CREATE SEQUENCE od_counter");
    struct Accepted {
        const char* sql;
        const char* text;  // the first field's value
    };
    const std::vector<Accepted> accepted = {
        {"SELECT $$a;b$$ AS t", "a;b"},
        {"SELECT $q$it's; $$ $q$ AS t", "it's; $$ "},
        {"SELECT E'a\\';b' AS t", "a';b"},
        {"SELECT 'a\\' AS t;", "a\\"},
        {"SELECT 1 AS \"x;y\" /* /* ; */ ; */ ;", "1"},
        {"SELECT 'x'::text AS t;\n-- done", "x"},
    };
    struct Refused {
        const char* sql;
        int line, column;   // where the second statement begins
        const char* begins; // as the message shows it
    };
    const std::vector<Refused> refused = {
        {"SELECT 1 AS a; CREATE TABLE od_pwned (x integer)", 1, 16, "CREATE TABLE od_pwned (x integer)"},
        {"SELECT 1 AS a;\nSELECT nextval('od_counter')", 2, 1, "SELECT nextval('od_counter')"},
        {"SELECT 'a\\' AS t; SELECT nextval('od_counter')", 1, 19, "SELECT nextval('od_counter')"},
        {"SELECT $$;$$ AS a /* /* */ ; */; DROP SEQUENCE od_counter", 1, 34, "DROP SEQUENCE od_counter"},
    };
    const QString where = DatabaseEngine::Describe(DatabaseEngine::FindAlias("DBDEMOS"));
    auto check = [&](TDataSet& q, TStringList& text, bool readsRows, const char* kind) {
        for (const Accepted& c : accepted) {
            SCOPED_TRACE(std::string(kind) + ": " + c.sql);
            q.Close();
            text = TStringList{c.sql};
            ASSERT_NO_THROW(q.Open());
            if (readsRows) EXPECT_EQ(q.Fields(0)->AsString(), c.text);
        }
        for (const Refused& c : refused) {
            SCOPED_TRACE(std::string(kind) + ": " + c.sql);
            q.Close();
            text = TStringList{c.sql};
            EXPECT_EQ(ErrorText<EDatabaseError>([&] { q.Open(); }),
                      QString("Q: Query on alias 'DBDEMOS' (%1) failed: the SQL holds more than one statement, and a "
                              "data set's SQL is one (the second begins at line %2, column %3: '%4')")
                          .arg(where)
                          .arg(c.line)
                          .arg(c.column)
                          .arg(c.begins));
            EXPECT_FALSE(q.Active());
        }
    };
    TQuery memory("Q");
    memory.SetDatabaseName("DBDEMOS");
    TOnDemandQuery demand("Q");
    demand.SetDatabaseName("DBDEMOS");
    check(memory, memory.SQL(), true, "in memory");
    check(demand, demand.SQL(), false, "on demand");
    EXPECT_EQ(PgValue("SELECT to_regclass('od_pwned')::text"), "<null>") << "no table made";
    EXPECT_EQ(PgValue("SELECT CASE WHEN is_called THEN 'yes' ELSE 'no' END FROM od_counter"), "no") << "the sequence never advanced";
}
