// Date-times are wall clocks: the same value, text and matches under every
// time zone of the machine, above all for the clocks that a daylight-saving
// change skips in that zone (a local time that does not exist).
#include "TimeZones.h"
#include "TestSupport.h"
#include <Quadrix/TQuadrix.h>
#include <Quadrix/data/DataSource.h>
#include <Quadrix/data/MemDataSet.h>
#include <Quadrix/sql/Query.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <ostream>

// Failure messages show Qt's values as text (found by argument-dependent lookup).
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Invalid values print as "invalid" and valid ones with their zone abbreviation and numeric time
// spec, so a failure shows whether a compared value was UTC or local.
void PrintTo(const QDateTime& d, std::ostream* os) {
    *os << (d.isValid() ? d.toString("yyyy-MM-dd HH:mm:ss.zzz t").toStdString() : "invalid") << " (zone kind " << d.timeSpec() << ")";
}

namespace {

TEST(WallClockVariants, KeepTheClockAndItsDayNumberInEveryZone) {
    // Everything checked is built inside the lambda, so each run by InEveryZone starts fresh and
    // carries no state from an earlier run.
    InEveryZone([] {
        for (const Clock& c : clocks) {
            SCOPED_TRACE(c.text);
            // The text is parsed and then wrapped back into a Variant, so the checks below see the
            // value as a stored date-time rather than as the string it came from.
            const Variant parsed = Variant(Variant(c.text).AsDateTime());
            ASSERT_EQ(parsed.VarType(), TVarType::DateTime);
            EXPECT_EQ(parsed.AsDateTime().date(), c.date);
            EXPECT_EQ(parsed.AsDateTime().time(), c.time);
            EXPECT_EQ(parsed.AsString(), QString(c.text));
            // A host's local QDateTime of that clock is the same value, even where
            // the machine's zone skips it.
            EXPECT_EQ(Variant(QDateTime(c.date, c.time)), parsed);
            // Both a local QDateTime and Utc(c) must equal the parsed value, so Variant equality
            // here depends on date and time only, not on the zone kind.
            EXPECT_EQ(Variant(Utc(c)), parsed);
        }
        // Day numbers count whole days of 24 hours from 1899-12-30, both ways.
        struct Days {
            double days;
            QDateTime clock;
        };
        // Worked numbers: 43716 days after 1899-12-30 is 2019-09-08; 0.09375 × 24 = 2.25 hours
        // gives 02:15 on a day when many zones skip 02:00–03:00; -1.5 is a day and a half before
        // 1899-12-30 00:00, i.e. 1899-12-28 12:00.
        for (const Days& d : std::vector<Days>{{43716.0, QDateTime(QDate(2019, 9, 8), QTime(0, 0), Qt::UTC)},
                                               {43555.09375, QDateTime(QDate(2019, 3, 31), QTime(2, 15), Qt::UTC)},
                                               {-1.5, QDateTime(QDate(1899, 12, 28), QTime(12, 0), Qt::UTC)}}) {
            // Exact double comparison works because the fractions used (3/32, 1/2) are exact in
            // binary.
            EXPECT_EQ(Variant(d.clock).AsFloat(), d.days) << d.days;
            EXPECT_EQ(Variant(d.days).AsDateTime(), d.clock) << d.days;
        }
        // Other ways of writing a clock: 'T', a zone suffix (the clock is kept as
        // written), ISO's 24:00; and texts that are no date-time.
        struct Text {
            const char* in;
            const char* out;  // nullptr: not a date-time
        };
        // Leading and trailing spaces are trimmed, .5 is written as .500, zone suffixes are
        // dropped (the +5 form too), and 24:00 rolls to the next midnight, which prints as a date
        // alone. 24:00:01, 2019-02-29 (not a leap year), hour 25, a three-digit offset and
        // day-first dates are all rejected.
        for (const Text& t : std::vector<Text>{{"2019-03-31T02:30", "2019-03-31 02:30:00"},
                                               {" 2019-03-31 02:30:00.5 ", "2019-03-31 02:30:00.500"},
                                               {"2019-03-31T02:30:00Z", "2019-03-31 02:30:00"},
                                               {"2019-03-31T02:30:00+05:00", "2019-03-31 02:30:00"},
                                               {"2019-03-31T02:30:00-0300", "2019-03-31 02:30:00"},
                                               {"2019-03-30T24:00:00", "2019-03-31"},
                                               {"2019-03-30T24:00:01", nullptr},
                                               {"2019-02-29", nullptr},
                                               {"2019-03-31 25:00", nullptr},
                                               {"2019-03-31 02:30:00+5", "2019-03-31 02:30:00"},
                                               {"2019-03-31 02:30:00+123", nullptr},
                                               {"31.03.2019", nullptr}}) {
            // Every rejected text must raise the same EVariantError message, which names String
            // and Date whatever made the text invalid.
            if (t.out)
                EXPECT_EQ(Variant(Variant(t.in).AsDateTime()).AsString(), QString(t.out)) << t.in;
            else
                EXPECT_EQ(ErrorText<EVariantError>([&] { (void)Variant(t.in).AsDateTime(); }),
                          "Could not convert variant of type (String) into type (Date)")
                    << t.in;
        }
    });
}

TEST(WallClockVariants, AnEditedFieldKeepsTheClockAndLocateFindsIt) {
    InEveryZone([] {
        TMemDataSet ds("Ships");
        ds.AddField("N", ftInteger);
        ds.AddField("At", ftDateTime);
        // Records start with a null At and N equal to the record number, so record i + 1 later
        // holds clocks[i].
        for (int i = 0; i < static_cast<int>(clocks.size()); ++i) ds.AppendRecord({i + 1, Variant::Null()});
        ds.Open();
        for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
            ds.SetRecNo(i + 1);
            ds.Edit();
            // The clock is set through the field's text setter while editing, so the field's own
            // parsing is exercised rather than AppendRecord's.
            ds.FieldByName("At")->SetAsString(clocks[static_cast<std::size_t>(i)].text);
            ds.Post();
        }
        // Both locate paths, indexed and sequential scan, must give the same result.
        for (bool indexed : {true, false}) {
            ds.SetIndexedLocate(indexed);
            for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
                const Clock& c = clocks[static_cast<std::size_t>(i)];
                // The cursor starts away from the target (record 2 for the first clock, else
                // record 1), so a successful Locate has to move it.
                ds.SetRecNo(i == 0 ? 2 : 1);
                // The key is a UTC value while the field was filled from text; a match must not
                // depend on zone kind.
                ASSERT_TRUE(ds.Locate("At", Variant(Utc(c)))) << c.text << (indexed ? " (indexed)" : " (scan)");
                EXPECT_EQ(ds.RecNo(), i + 1) << c.text;
                EXPECT_EQ(ds.FieldByName("At")->AsString(), QString(c.text));
            }
        }
    });
}

// The store writes a date-time's text itself, for the paint loop; it must
// be the text of the value, at the edges of the calendar too.
TEST(WallClockVariants, TheStoreShowsTheTextOfTheValue) {
    struct Case {
        QDateTime clock;
        const char* text;
    };
    // The cases cover midnight (date only), milliseconds shown only when non-zero, years padded to
    // four digits or running to five, and both sides of 1970-01-01, where a millisecond count from
    // that instant changes sign.
    const std::vector<Case> cases = {
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "0001-01-01"},
        {QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), "0999-12-31 23:59:59.999"},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 1), Qt::UTC), "1969-12-31 23:59:59.001"},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 1), Qt::UTC), "1970-01-01 00:00:00.001"},
        {QDateTime(QDate(2019, 3, 31), QTime(2, 30), Qt::UTC), "2019-03-31 02:30:00"},
        {QDateTime(QDate(9999, 12, 31), QTime(0, 0, 1), Qt::UTC), "9999-12-31 00:00:01"},
        {QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), "10000-01-01"},
        {QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC), nullptr},  // whatever Variant writes
    };
    InEveryZone([&] {
        TMemDataSet ds("D");
        ds.AddField("At", ftDateTime);
        for (const Case& c : cases) ds.AppendRecord({Variant(c.clock)});
        ds.Open();
        for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
            const Case& c = cases[static_cast<std::size_t>(i)];
            ds.SetRecNo(i + 1);
            // The store's text must always equal Variant's own text; the fixed text is checked
            // only where the case gives one.
            EXPECT_EQ(ds.FieldByName("At")->AsString(), Variant(c.clock).AsString()) << i;
            if (c.text) {
                EXPECT_EQ(ds.FieldByName("At")->AsString(), QString(c.text)) << i;
            }
        }
    });
}

// Runs SQL statements on a new database file of our own.
void MakeDatabase(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // The statements run as one batch, and sqlite3_exec stops at the first failing one; its
    // message is shown, then released with sqlite3_free, which accepts null.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// parts.db:  PartNo 1 "Bolt", 2 "Nut"
// ships.db:  one shipment per clock, ShipAt as text, ShipDay its date, N 1, 2, ...
// items.db:  part 1 in every shipment (Qty 10 + N), keyed by ShipAt written with a 'T'
class WallClockSqlite : public ::testing::Test {
protected:
    // The temporary folder holds both the database and the ini, and is removed with the fixture.
    QTemporaryDir dir;
    QByteArray savedConfig = qgetenv("QUADRIX_ENGINE_CONFIG");
    // Kept apart from the saved value so TearDown can tell an unset variable from an empty one and
    // restore exactly that.
    bool hadConfig = qEnvironmentVariableIsSet("QUADRIX_ENGINE_CONFIG");

    void SetUp() override {
        std::string sql = R"(
            CREATE TABLE "parts.db" (PartNo INTEGER, Description TEXT);
            INSERT INTO "parts.db" VALUES (1, 'Bolt'), (2, 'Nut');
            CREATE TABLE "ships.db" (ShipAt DATETIME, ShipDay DATE, N INTEGER);
            CREATE TABLE "items.db" (PartNo INTEGER, ShipAt TIMESTAMP, Qty INTEGER);
        )";
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            const std::string text = clocks[i].text;
            const std::string n = std::to_string(i + 1);
            // For texts with a time, the space at index 10 becomes 'T', e.g. "2019-03-31 02:30:00"
            // becomes "2019-03-31T02:30:00"; date-only texts stay as they are.
            const std::string isoT = text.size() > 10 ? text.substr(0, 10) + "T" + text.substr(11) : text;
            // ShipDay is the first ten characters of the clock. The texts are pasted into the SQL
            // as they are, which works because they contain no quotes.
            sql += "INSERT INTO \"ships.db\" VALUES ('" + text + "', '" + text.substr(0, 10) + "', " + n + ");\n";
            // Qty is 10 + N, e.g. 11 for the first shipment; the grid test later expects exactly
            // this.
            sql += "INSERT INTO \"items.db\" VALUES (1, '" + isoT + "', " + std::to_string(10 + i + 1) + ");\n";
        }
        MakeDatabase(dir.filePath("test.sqlite"), sql);
        QFile ini(dir.filePath("engine.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Defines the alias TEST that Query's SetDatabaseName uses, naming the database file
        // without a folder.
        ini.write("[Aliases]\nTEST=test.sqlite\n");
        ini.close();
        // This must be set before any query opens, because it points the engine at this ini.
        qputenv("QUADRIX_ENGINE_CONFIG", ini.fileName().toUtf8());
    }
    void TearDown() override {
        if (hadConfig)
            qputenv("QUADRIX_ENGINE_CONFIG", savedConfig);
        else
            qunsetenv("QUADRIX_ENGINE_CONFIG");
    }
    // The query is returned unopened; callers call Open once they are ready.
    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>("Q");
        q->SetDatabaseName("TEST");
        q->SetSQL({sql});
        return q;
    }
};

TEST_F(WallClockSqlite, FieldsShowAndLocateTheStoredClockInEveryZone) {
    InEveryZone([&] {
        auto ships = Query("SELECT ShipAt, ShipDay, N FROM \"ships.db\"");
        ships->Open();
        ASSERT_EQ(ships->RecordCount(), static_cast<int>(clocks.size()));
        for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
            const Clock& c = clocks[static_cast<std::size_t>(i)];
            SCOPED_TRACE(c.text);
            ships->SetRecNo(i + 1);
            TField* at = ships->FieldByName("ShipAt");
            EXPECT_EQ(at->AsString(), QString(c.text));
            ASSERT_EQ(at->AsVariant().VarType(), TVarType::DateTime);
            // Although the column holds text, the field's value must be a date-time equal to the
            // UTC form of the clock.
            EXPECT_EQ(at->AsVariant().AsDateTime(), Utc(c));
            EXPECT_EQ(ships->FieldByName("ShipDay")->AsString(), c.date.toString(Qt::ISODate));
        }
        for (bool indexed : {true, false}) {
            ships->SetIndexedLocate(indexed);
            for (int i = 0; i < static_cast<int>(clocks.size()); ++i) {
                const Clock& c = clocks[static_cast<std::size_t>(i)];
                SCOPED_TRACE(std::string(c.text) + (indexed ? " (indexed)" : " (scan)"));
                // The array's element order follows the field list "ShipAt;N": the clock first,
                // then the record number.
                Variant key = VarArrayCreate(0, 1);
                key.Put(0, Variant(QDateTime(c.date, c.time)));  // as a host writes it: a local QDateTime
                key.Put(1, i + 1);
                ships->SetRecNo(i == 0 ? 2 : 1);
                ASSERT_TRUE(ships->Locate("ShipAt;N", key));
                EXPECT_EQ(ships->RecNo(), i + 1);
                ships->SetRecNo(i == 0 ? 2 : 1);
                // The DATE column is located with a UTC midnight date-time.
                ASSERT_TRUE(ships->Locate("ShipDay", Variant(QDateTime(c.date, QTime(0, 0), Qt::UTC))));
                EXPECT_EQ(ships->RecNo(), i + 1);
            }
        }
    });
}

// The grid over the three tables, rows keyed by the DATETIME ShipAt: every
// row shows its clock and finds its item's cell.
TEST_F(WallClockSqlite, TheGridShowsEveryClockAndFindsEveryCellInEveryZone) {
    InEveryZone([&] {
        auto parts = Query("SELECT PartNo, Description FROM \"parts.db\" ORDER BY PartNo");
        auto ships = Query("SELECT ShipAt, N FROM \"ships.db\" ORDER BY N");
        auto items = Query("SELECT PartNo, ShipAt, Qty FROM \"items.db\"");
        TDataSource partSource(parts.get()), shipSource(ships.get()), itemSource(items.get());
        TQuadrix grid;
        grid.resize(600, 300);
        grid.SetKeyFields_X({"PartNo"});
        grid.SetKeyFields_Y({"ShipAt"});
        // Items are matched to cells by PartNo and ShipAt, so each cell depends on the items'
        // 'T'-written ShipAt matching the ships' space-written one.
        grid.SetKeyFields_Z({"PartNo", "ShipAt"});
        grid.SetSource_X(&partSource);
        grid.SetSource_Y(&shipSource);
        grid.SetSource_Z(&itemSource);
        grid.SetVisibleField_X("Description");
        grid.SetVisibleField_Y({"ShipAt"});
        grid.SetVisibleField_Z("Qty");
        grid.show();
        // The grid is shown and its events handled before the queries open, so it has a viewport
        // to lay rows out in.
        QApplication::processEvents();
        for (TQuery* q : {parts.get(), ships.get(), items.get()}) q->Open();
        grid.SetActive(true);
        ASSERT_TRUE(grid.Active());
        // One row more than there are clocks, for the fixed header row.
        ASSERT_EQ(grid.RowCount(), static_cast<int>(clocks.size()) + 1);

        std::map<int, QString> shown, cells;  // row -> ShipAt text, part 1's quantity
        grid.OnFieldYDraw = [&](TObject*, QString& v, TRect, int, int row, TGridDrawState) { shown[row] = v; };
        grid.OnFieldZDraw = [&](TObject*, QString& v, TRect, int col, int row, TGridDrawState) {
            // Only the first data column is kept, which is part 1 because parts are ordered by
            // PartNo.
            if (col == grid.FixedCols()) cells[row] = v;
        };
        grid.Invalidate();
        // A synchronous repaint after Invalidate runs both draw handlers before the checks read
        // the maps.
        grid.viewport()->repaint();
        for (int row = 1; row < grid.RowCount(); ++row) {
            // The row is mapped back to its ships record; with ORDER BY N, record i + 1 is
            // clocks[i] whatever order the rows are shown in.
            const std::size_t i = static_cast<std::size_t>(grid.RecNoOfRow(row) - 1);
            ASSERT_LT(i, clocks.size()) << row;
            EXPECT_EQ(shown[row], QString(clocks[i].text)) << "row " << row;
            EXPECT_EQ(cells[row], QString::number(10 + i + 1)) << clocks[i].text;
        }
    });
}

}  // namespace
