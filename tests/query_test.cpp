// Queries and the database engine: aliases, column types, failures with
// their texts, the demo's three queries on the generated sample database,
// and the sample database generator itself.
#include "TestSupport.h"
#include "demo/uAppData.h"
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/sql/OnDemandQuery.h>
#include <Quadrix/sql/Query.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <chrono>
#include <future>
#include <map>
#include <set>

namespace {

// Runs SQL statements on a new database file of our own.
void MakeDatabase(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Points the engine at a configuration file for the test's lifetime.
class EngineConfig {
public:
    explicit EngineConfig(const QString& file) : saved_(qgetenv("QUADRIX_ENGINE_CONFIG")), had_(qEnvironmentVariableIsSet("QUADRIX_ENGINE_CONFIG")) {
        if (file.isEmpty())
            qunsetenv("QUADRIX_ENGINE_CONFIG");
        else
            qputenv("QUADRIX_ENGINE_CONFIG", file.toUtf8());
    }
    ~EngineConfig() {
        if (had_)
            qputenv("QUADRIX_ENGINE_CONFIG", saved_);
        else
            qunsetenv("QUADRIX_ENGINE_CONFIG");
    }

private:
    QByteArray saved_;  // the variable before
    bool had_;          // whether it was set
};

QString WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    return path;
}

TEST(Engine, ResolvesAliasesFromItsConfiguration) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    MakeDatabase(dir.filePath("sub/shop.sqlite"), "CREATE TABLE t (a INTEGER)");
    const QString db = dir.filePath("sub/shop.sqlite");
    const QString ini = dir.filePath("engine.ini");
    struct Case {
        const char* what;
        QString config;
        QString alias;
        QString result;  // the path, or the error text
        bool ok;
    };
    const std::vector<Case> cases = {
        {"relative to the file", "[Aliases]\nSHOP=sub/shop.sqlite\n", "SHOP", db, true},
        {"names are case-insensitive", "; comment\n[aliases]\nShop = sub/shop.sqlite\n", "shop", db, true},
        {"absolute path", "[Aliases]\nSHOP=" + db + "\n", "SHOP", db, true},
        {"later lines do not matter once found", "[Aliases]\nSHOP=sub/shop.sqlite\nSHOP=x\n", "SHOP", db, true},
        {"unknown alias", "[Aliases]\nSHOP=sub/shop.sqlite\n", "DBDEMOS",
         "Unknown database alias 'DBDEMOS' (not in the database engine configuration '" + ini + "')", false},
        {"alias in another section", "[Other]\nSHOP=sub/shop.sqlite\n", "SHOP",
         "Unknown database alias 'SHOP' (not in the database engine configuration '" + ini + "')", false},
        {"missing file", "[Aliases]\nSHOP=sub/none.sqlite\n", "SHOP",
         "The database '" + dir.filePath("sub/none.sqlite") + "' of alias 'SHOP' does not exist", false},
        {"a directory is no database", "[Aliases]\nSHOP=sub\n", "SHOP",
         "The database '" + dir.filePath("sub") + "' of alias 'SHOP' is a directory, not a database file", false},
        {"a broken header after the alias does not matter", "[Aliases]\nSHOP=sub/shop.sqlite\n[Alias\n", "SHOP", db,
         true},
    };
    EngineConfig config(ini);
    for (const Case& c : cases) {
        WriteFile(ini, c.config);
        if (c.ok)
            EXPECT_EQ(DatabaseEngine::ResolveAlias(c.alias), c.result) << c.what;
        else
            EXPECT_EQ(ErrorText<EDatabaseError>([&] { DatabaseEngine::ResolveAlias(c.alias); }), c.result) << c.what;
    }
}

TEST(Engine, MissingConfigurationAndBuiltInTable) {
    {
        EngineConfig config("/nonexistent/engine.ini");
        EXPECT_TRUE(ErrorText<EDatabaseError>([] { DatabaseEngine::ResolveAlias("DBDEMOS"); })
                        .startsWith("Cannot read the database engine configuration '/nonexistent/engine.ini'"));
    }
    // Without the variable the application's default applies: here the
    // configuration the build writes beside the sample database.
    EngineConfig none("");
    EXPECT_EQ(DatabaseEngine::ResolveAlias("DBDEMOS"),
              QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../data/dbdemos.sqlite"));
    EXPECT_EQ(ErrorText<EDatabaseError>([] { DatabaseEngine::ResolveAlias("SHOP"); }),
              "Unknown database alias 'SHOP' (not in the database engine configuration '" +
                  DatabaseEngine::DefaultConfigFile() + "')");
    // With neither, no alias is known.
    const QString saved = DatabaseEngine::DefaultConfigFile();
    DatabaseEngine::SetDefaultConfigFile({});
    EXPECT_EQ(ErrorText<EDatabaseError>([] { DatabaseEngine::ResolveAlias("DBDEMOS"); }), "Unknown database alias 'DBDEMOS'");
    DatabaseEngine::SetDefaultConfigFile(saved);
}

TEST(Engine, AliasSectionsNameAnyDriver) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    MakeDatabase(dir.filePath("sub/shop.sqlite"), "CREATE TABLE t (a INTEGER)");
    const QString db = dir.filePath("sub/shop.sqlite");
    const QString ini = dir.filePath("engine.ini");
    using DatabaseEngine::TDriver;
    struct Case {
        const char* what;
        QString config;
        TDriver driver;
        QString described;  // Describe() of the target: every setting it took
    };
    const std::vector<Case> cases = {
        {"every PostgreSQL key",
         "[Alias SHOP]\nDriver=PostgreSQL\nHost=/run/pg\nPort=6543\nDatabase=shop\nUser=clerk\n", TDriver::PostgreSQL,
         "PostgreSQL database 'shop' on /run/pg:6543 as clerk"},
        {"case-insensitive, spaces around '=', a service alone",
         "# orders\n[alias  shop ]\ndriver = postgresql\nSERVICE = orders\n", TDriver::PostgreSQL,
         "PostgreSQL database of service 'orders'"},
        {"a port without a host", "[Alias SHOP]\nDriver=PostgreSQL\nDatabase=shop\nPort=5433\n", TDriver::PostgreSQL,
         "PostgreSQL database 'shop' on port 5433"},
        {"SQLite, relative to the file", "[Alias SHOP]\nDriver=SQLite\nPath=sub/shop.sqlite\n", TDriver::SQLite, db},
        {"[Aliases] first: its line counts",
         "[Aliases]\nSHOP=sub/shop.sqlite\n[Alias SHOP]\nDriver=PostgreSQL\nDatabase=shop\n", TDriver::SQLite, db},
        {"the section first: it counts",
         "[Alias SHOP]\nDriver=PostgreSQL\nDatabase=shop\n[Aliases]\nSHOP=sub/shop.sqlite\n", TDriver::PostgreSQL,
         "PostgreSQL database 'shop'"},
        {"the section ends at the next one",
         "[Alias SHOP]\nDriver=PostgreSQL\nDatabase=shop\n[Printing]\nHost=lp\nPassword=x\n", TDriver::PostgreSQL,
         "PostgreSQL database 'shop'"},
        {"other aliases' sections are not judged",
         "[Alias OTHER]\nPassword=hunter2\n[Alias SHOP]\nDriver=PostgreSQL\nDatabase=shop\n", TDriver::PostgreSQL,
         "PostgreSQL database 'shop'"},
    };
    EngineConfig config(ini);
    for (const Case& c : cases) {
        WriteFile(ini, c.config);
        const DatabaseEngine::TAliasTarget t = DatabaseEngine::FindAlias("SHOP");
        EXPECT_EQ(t.Alias, "SHOP") << c.what;
        EXPECT_EQ(t.Driver, c.driver) << c.what;
        EXPECT_EQ(DatabaseEngine::Describe(t), c.described) << c.what;
    }
    WriteFile(ini, cases[0].config);
    const DatabaseEngine::TAliasTarget t = DatabaseEngine::FindAlias("shop");
    EXPECT_EQ(t.Host, "/run/pg");
    EXPECT_EQ(t.Port, 6543);
    EXPECT_EQ(t.Database, "shop");
    EXPECT_EQ(t.User, "clerk");
    EXPECT_EQ(t.Service, "");
    EXPECT_EQ(ErrorText<EDatabaseError>([] { DatabaseEngine::ResolveAlias("SHOP"); }),
              "Alias 'SHOP' names a PostgreSQL database 'shop' on /run/pg:6543 as clerk, not a database file");
}

TEST(Engine, AliasSectionsItCannotUseAreRefusedWithoutEchoingSecrets) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("engine.ini");
    const QString where = "Alias 'SHOP' in the database engine configuration '" + ini + "': ";
    const QString pg = "[Alias SHOP]\nDriver=PostgreSQL\nDatabase=shop\n";
    struct Case {
        const char* what;
        QString config;
        QString error;
    };
    const std::vector<Case> cases = {
        {"a password", pg + "password = hunter2\n",
         where + "the key 'password' is not allowed: the engine keeps no passwords. Credentials come from PostgreSQL's "
                 "own sources: the password file (PGPASSFILE, or ~/.pgpass), the service file (Service=), or the "
                 "server's trust or peer rules"},
        {"a password, empty", "[Alias SHOP]\nPASSWORD=\n", where + "the key 'PASSWORD' is not allowed: the engine keeps no passwords. Credentials come from PostgreSQL's "
                 "own sources: the password file (PGPASSFILE, or ~/.pgpass), the service file (Service=), or the "
                 "server's trust or peer rules"},
        {"an unknown key", pg + "Passwd=hunter2\n",
         where + "unknown key 'Passwd' (known: Driver, Host, Port, Database, User, Service, Path)"},
        {"a line that is no setting", pg + "hunter2\n", where + "line 4 is not KEY=VALUE"},
        {"a key twice", pg + "Host=a\nhost=b\n", where + "the key 'Host' is given twice"},
        {"no driver", "[Alias SHOP]\nDatabase=shop\n", where + "no Driver given (PostgreSQL or SQLite)"},
        {"an unknown driver", "[Alias SHOP]\nDriver=Oracle\n", where + "unknown Driver 'Oracle' (PostgreSQL or SQLite)"},
        {"a port that is no number", pg + "Port=54x\n", where + "Port must be a number from 1 to 65535, not '54x'"},
        {"a port out of range", pg + "Port=65536\n", where + "Port must be a number from 1 to 65535, not '65536'"},
        {"no database", "[Alias SHOP]\nDriver=PostgreSQL\nHost=db\n",
         where + "no Database given (nor a Service that names one)"},
        {"a file for PostgreSQL", pg + "Path=shop.sqlite\n", where + "the key 'Path' does not apply to driver PostgreSQL"},
        {"a host for SQLite", "[Alias SHOP]\nDriver=SQLite\nPath=shop.sqlite\nHost=db\n",
         where + "the key 'Host' does not apply to driver SQLite"},
        {"SQLite without a file", "[Alias SHOP]\nDriver=SQLite\n", where + "no Path given"},
        {"a missing SQLite file", "[Alias SHOP]\nDriver=SQLite\nPath=none.sqlite\n",
         "The database '" + dir.filePath("none.sqlite") + "' of alias 'SHOP' does not exist"},
    };
    EngineConfig config(ini);
    for (const Case& c : cases) {
        WriteFile(ini, c.config);
        const QString error = ErrorText<EDatabaseError>([] { DatabaseEngine::FindAlias("SHOP"); });
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_FALSE(error.contains("hunter2")) << c.what;
        // A query meets the same error before it tries anything.
        TQuery q("Q");
        q.SetDatabaseName("SHOP");
        q.SetSQL({"SELECT 1"});
        EXPECT_EQ(ErrorText<EDatabaseError>([&] { q.Open(); }), c.error) << c.what;
        EXPECT_FALSE(q.Active()) << c.what;
    }
}

TEST(Engine, MessagesHideCredentialsAndCutLongValues) {
    using DatabaseEngine::ForMessage;
    const qsizetype n = DatabaseEngine::MessageValueLength;
    const QString ellipsis = QString(QChar(0x2026));
    struct Case {
        const char* what;
        QString value;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"an address with credentials", "postgresql://clerk:secret@db.example.org/dbdemos", "postgresql://***@db.example.org/dbdemos"},
        {"an '@' in the password", "postgres://clerk:p@ss@db/x", "postgres://***@db/x"},
        {"only a user", "postgresql://clerk@db/x", "postgresql://***@db/x"},
        {"no credentials", "postgresql://db.example.org/dbdemos", "postgresql://db.example.org/dbdemos"},
        {"an '@' without an address", "clerk@db.example.org", "clerk@db.example.org"},
        {"a password parameter", "postgresql://db/x?user=u&Password=secret&sslmode=require",
         "postgresql://db/x?user=u&Password=***&sslmode=require"},
        {"long credentials are hidden before the cut", "postgresql://clerk:" + QString(300, 's') + "@db/x",
         "postgresql://***@db/x"},
        {"exactly the length", QString(n, 'x'), QString(n, 'x')},
        {"one more is cut", QString(n + 1, 'x'), QString(n - 1, 'x') + ellipsis},
        {"a mebibyte is cut", QString(1 << 20, 'x'), QString(n - 1, 'x') + ellipsis},
        {"never half a character", QString(n - 2, 'x') + QString::fromUtf8("😀😀"), QString(n - 2, 'x') + ellipsis},
    };
    for (const Case& c : cases) {
        const QString shown = ForMessage(c.value);
        EXPECT_EQ(shown.toStdString(), c.shown.toStdString()) << c.what;
        EXPECT_FALSE(shown.contains("secret")) << c.what;
        EXPECT_FALSE(shown.contains("clerk:")) << c.what;
    }
}

// The error ResolveAlias(alias) raises, asked from a thread: should the
// engine block on one of the FIFOs, the test fails after a few seconds and
// frees the engine by opening and closing the FIFOs' other end.
QString ResolveErrorWithin(const QString& alias, const QStringList& fifos, bool& blocked) {
    auto result = std::async(std::launch::async, [alias] {
        try {
            DatabaseEngine::ResolveAlias(alias);
            return QString("<nothing raised>");
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
    });
    blocked = result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    while (result.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout)
        for (const QString& fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    return result.get();
}

TEST(Engine, FilesAndValuesItCannotUseAreRefusedByNameShortAndWithoutCredentials) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString ini = dir.filePath("engine.ini");
    const QString where = "Alias 'SHOP' in the database engine configuration '" + ini + "'";
    const QString header = "The database engine configuration '" + ini + "', line ";
    auto cut = [](const QString& s) { return s.left(DatabaseEngine::MessageValueLength - 1) + QChar(0x2026); };
    const QString longName(1 << 20, 'x');
    struct Case {
        const char* what;
        QString config;      // the configuration's text
        QString configFile;  // instead of a file with that text
        QString error;
    };
    const std::vector<Case> cases = {
        {"a FIFO as the configuration", "", fifo,
         "Cannot read the database engine configuration '" + fifo + "': it is a FIFO, not a regular file"},
        {"a directory as the configuration", "", dir.filePath("sub"),
         "Cannot read the database engine configuration '" + dir.filePath("sub") + "': it is a directory, not a regular file"},
        {"a device as the configuration", "", "/dev/zero",
         "Cannot read the database engine configuration '/dev/zero': it is a character device, not a regular file"},
        {"a FIFO as the database", "[Aliases]\nSHOP=fifo\n", "",
         "The database '" + fifo + "' of alias 'SHOP' is a FIFO, not a regular file"},
        {"a FIFO as a section's database", "[Alias SHOP]\nDriver=SQLite\nPath=" + fifo + "\n", "",
         "The database '" + fifo + "' of alias 'SHOP' is a FIFO, not a regular file"},
        {"a device as the database", "[Aliases]\nSHOP=/dev/null\n", "",
         "The database '/dev/null' of alias 'SHOP' is a character device, not a regular file"},
        {"a directory as a section's database", "[Alias SHOP]\nDriver=SQLite\nPath=sub/\n", "",
         "The database '" + dir.filePath("sub") + "' of alias 'SHOP' is a directory, not a database file"},
        {"an empty value", "[Aliases]\nSHOP=\n", "",
         where + " has no database: line 2 leaves the value after '=' empty"},
        {"an empty value among comments and blanks", "; demo\n[Aliases]\n\n  shop =   \nSHOP=sub\n", "",
         where + " has no database: line 4 leaves the value after '=' empty"},
        {"an address with credentials", "[Aliases]\nSHOP=postgresql://clerk:secret@db.example.org/dbdemos\n", "",
         where + ": 'postgresql://***@db.example.org/dbdemos' is an address, not a database file (a PostgreSQL "
                 "database takes a section [Alias SHOP] with Driver=PostgreSQL)"},
        {"an address as a section's Path", "[Alias SHOP]\nDriver=SQLite\nPath=postgres://clerk:p@secret@db/x\n", "",
         where + ": 'postgres://***@db/x' is an address, not a database file (a PostgreSQL database takes a section "
                 "[Alias SHOP] with Driver=PostgreSQL)"},
        {"an address as a PostgreSQL database",
         "[Alias SHOP]\nDriver=PostgreSQL\nDatabase=postgresql://clerk:secret@db.example.org/dbdemos\n", "",
         "Alias 'SHOP' names a PostgreSQL database 'postgresql://***@db.example.org/dbdemos', not a database file"},
        {"a mebibyte of path", "[Aliases]\nSHOP=" + longName + "\n", "",
         "The database '" + cut(dir.filePath(longName)) + "' of alias 'SHOP' cannot be reached: File name too long"},
        {"a mebibyte of key", "[Alias SHOP]\n" + longName + "=1\n", "",
         where + ": unknown key '" + cut(longName) + "' (known: Driver, Host, Port, Database, User, Service, Path)"},
        {"a mebibyte of driver", "[Alias SHOP]\nDriver=" + longName + "\n", "",
         where + ": unknown Driver '" + cut(longName) + "' (PostgreSQL or SQLite)"},
        {"a header without a name", "[Aliases]\n[]\nSHOP=sub\n", "", header + "2: the section header '[]' has no name"},
        {"an alias header without a name", "# shop\n[Alias]\nDriver=SQLite\nPath=sub\n", "",
         header + "2: the section header '[Alias]' names no alias"},
        {"an alias header with blanks only", "[ alias   ]\nDriver=SQLite\n", "",
         header + "1: the section header '[ alias   ]' names no alias"},
        {"an alias header without its bracket", "[Aliases]\nOTHER=x\n[Alias SHOP\nDriver=SQLite\nPath=sub\n", "",
         header + "3: the section header '[Alias SHOP' has no closing ']'"},
        {"a header without its bracket", "[Aliases\nSHOP=sub\n", "", header + "1: the section header '[Aliases' has no closing ']'"},
        {"a mebibyte of header", "[" + longName + "\n", "", header + "1: the section header '" + cut("[" + longName) + "' has no closing ']'"},
    };
    for (const Case& c : cases) {
        QString configFile = c.configFile;
        if (configFile.isEmpty()) configFile = WriteFile(ini, c.config);
        EngineConfig config(configFile);
        bool blocked = false;
        const QString error = ResolveErrorWithin("SHOP", {fifo}, blocked);
        EXPECT_FALSE(blocked) << c.what << ": the engine waited on the FIFO";
        EXPECT_EQ(error.toStdString(), c.error.toStdString()) << c.what;
        EXPECT_FALSE(error.contains("secret")) << c.what;
        EXPECT_LT(error.size(), 2 * DatabaseEngine::MessageValueLength + 200) << c.what;
        // "open" meets the same error; asked only once the engine showed it does not wait.
        if (blocked || c.config.contains("PostgreSQL")) continue;
        TQuery q("Q");
        q.SetDatabaseName("SHOP");
        q.SetSQL({"SELECT 1"});
        EXPECT_EQ(ErrorText<EDatabaseError>([&] { q.Open(); }).toStdString(), c.error.toStdString()) << c.what;
        EXPECT_FALSE(q.Active()) << c.what;
    }
}

// A query over a database of our own, through an alias "TEST".
class Queries : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<EngineConfig> config;
    QString db;

    void SetUp() override {
        db = dir.filePath("test.sqlite");
        MakeDatabase(db, R"(
            CREATE TABLE "kinds.db" (i INTEGER, r REAL, t TEXT, d DATETIME, b BOOLEAN, n NUMERIC, v VARCHAR(20));
            INSERT INTO "kinds.db" VALUES (1, 2.5, 'one', '2026-05-01', 1, 3, 'x');
            INSERT INTO "kinds.db" VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL);
            INSERT INTO "kinds.db" VALUES ('lots', 7, 'two', '2026-05-02 13:45:10', 0, 1.5, '');
            INSERT INTO "kinds.db" VALUES (9000000000, -0.125, '', 'soon', 1, 2, 'y');
            CREATE TABLE "a.db" (k INTEGER, name TEXT);
            CREATE TABLE "b.db" (k INTEGER, name TEXT);
            INSERT INTO "a.db" VALUES (1, 'left');
            INSERT INTO "b.db" VALUES (1, 'right');
        )");
        const QString ini = WriteFile(dir.filePath("engine.ini"), "[Aliases]\nTEST=test.sqlite\n");
        config = std::make_unique<EngineConfig>(ini);
    }
    std::unique_ptr<TQuery> Query(const TStringList& sql, const QString& name = "Q") {
        auto q = std::make_unique<TQuery>(name);
        q->SetDatabaseName("TEST");
        q->SetSQL(sql);
        return q;
    }
};

TEST_F(Queries, ColumnTypesComeFromTheDeclarationsAndNullStaysNull) {
    auto q = Query({"SELECT i, r, t, d, b, n, v, i * 2 AS twice FROM \"kinds.db\""});
    q->Open();
    ASSERT_EQ(q->RecordCount(), 4);
    const std::vector<TFieldType> types = {ftInteger, ftFloat, ftString, ftDateTime, ftBoolean, ftFloat, ftString, ftInteger};
    ASSERT_EQ(q->FieldCount(), static_cast<int>(types.size()));
    for (int i = 0; i < q->FieldCount(); ++i) EXPECT_EQ(q->Fields(i)->DataType(), types[static_cast<std::size_t>(i)]) << i;

    struct Cell {
        int recNo;
        const char* field;
        Variant value;
        QString text;
    };
    const std::vector<Cell> cells = {
        {1, "i", 1, "1"},
        {1, "r", 2.5, "2.5"},
        {1, "d", QDateTime(QDate(2026, 5, 1), QTime(0, 0)), "2026-05-01"},
        {1, "b", true, "True"},
        {1, "n", 3.0, "3"},
        {1, "twice", 2, "2"},
        {2, "i", Variant::Null(), ""},
        {2, "t", Variant::Null(), ""},
        {2, "d", Variant::Null(), ""},
        {3, "i", "lots", "lots"},  // SQLite keeps text in an INTEGER column; so do we
        {3, "r", 7.0, "7"},
        {3, "d", QDateTime(QDate(2026, 5, 2), QTime(13, 45, 10)), "2026-05-02 13:45:10"},
        {3, "v", "", ""},
        {4, "i", std::int64_t{9000000000}, "9000000000"},
        {4, "r", -0.125, "-0.125"},
        {4, "t", "", ""},
        {4, "d", "soon", "soon"},
    };
    for (const Cell& c : cells) {
        q->SetRecNo(c.recNo);
        TField* f = q->FieldByName(c.field);
        EXPECT_EQ(f->AsVariant(), c.value) << c.recNo << " " << c.field;
        EXPECT_EQ(f->AsVariant().VarType(), c.value.VarType()) << c.recNo << " " << c.field;
        EXPECT_EQ(f->AsString(), c.text) << c.recNo << " " << c.field;
    }
    q->SetRecNo(2);
    EXPECT_TRUE(VarIsNull(q->FieldByName("t")->AsVariant()));
    EXPECT_FALSE(VarIsNull(Variant("")));
}

// Thousands of distinct texts, more than a text column shares before it
// keeps its values in one buffer: ASCII, Latin-1, wider characters (from a
// record on, in one column) and Null read back exactly.
TEST_F(Queries, ThousandsOfDistinctTextsReadBackExactly) {
    MakeDatabase(db, R"(
        CREATE TABLE "texts.db" (n INTEGER, latin TEXT, wider TEXT);
        WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 4999)
          INSERT INTO "texts.db" SELECT i,
            CASE i % 3 WHEN 0 THEN 'ascii ' || i WHEN 1 THEN 'Zürich ' || i ELSE CASE WHEN i % 7 = 0 THEN NULL ELSE 'é' || i END END,
            CASE WHEN i % 11 = 0 THEN NULL WHEN i >= 3000 THEN 'Ωmega ' || i ELSE 'plain ' || i END
          FROM k;
    )");
    auto expected = [](int i, bool wider) -> Variant {
        if (wider) {
            if (i % 11 == 0) return Variant::Null();
            return i >= 3000 ? Variant(QString::fromUtf8("Ωmega %1").arg(i)) : Variant(QString("plain %1").arg(i));
        }
        if (i % 3 == 0) return Variant(QString("ascii %1").arg(i));
        if (i % 3 == 1) return Variant(QString::fromUtf8("Zürich %1").arg(i));
        return i % 7 == 0 ? Variant::Null() : Variant(QString::fromUtf8("é%1").arg(i));
    };
    auto q = Query({"SELECT n, latin, wider FROM \"texts.db\" ORDER BY n"});
    q->Open();
    ASSERT_EQ(q->RecordCount(), 5000);
    for (int i = 0; i < 5000; ++i) {
        for (const bool wider : {false, true}) {
            const Variant got = q->FieldByName(wider ? "wider" : "latin")->ValueAt(i + 1);
            const Variant want = expected(i, wider);
            ASSERT_EQ(got.VarType(), want.VarType()) << i << (wider ? " wider" : " latin");
            ASSERT_EQ(got, want) << i << (wider ? " wider" : " latin");
        }
    }
    EXPECT_EQ(q->FindRecNo("wider", Variant(QString::fromUtf8("Ωmega 4321"))), 4322);
    EXPECT_EQ(q->FindRecNo("latin", Variant(QString::fromUtf8("Zürich 4321"))), 4322);
}

// Order numbers over items read in order, as a large result holds them (a
// byte per value over a base per block), with Nulls and a text among them:
// each reads back, and Locate finds each number's first item, through the
// index and by the linear search alike.
TEST_F(Queries, SlowlyRisingNumbersReadBackAndLocate) {
    MakeDatabase(db, R"(
        CREATE TABLE "items.db" (ItemNo INTEGER, OrderNo INTEGER);
        WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 4999)
          INSERT INTO "items.db" SELECT i,
            CASE WHEN i % 501 = 3 THEN NULL WHEN i = 4321 THEN 'lots' ELSE 100000 + i / 9 END FROM k;
    )");
    auto expected = [](int i) -> Variant {
        if (i % 501 == 3) return Variant::Null();
        if (i == 4321) return Variant("lots");
        return Variant(100000 + i / 9);
    };
    auto q = Query({"SELECT ItemNo, OrderNo FROM \"items.db\" ORDER BY ItemNo"});
    q->Open();
    ASSERT_EQ(q->RecordCount(), 5000);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(q->FieldByName("OrderNo")->ValueAt(i + 1), expected(i)) << i;
    for (const TLocateOptions options : {TLocateOptions{}, TLocateOptions{loCaseInsensitive}}) {
        for (int i : {0, 9, 17, 2501, 4320, 4999}) {
            const int first = i / 9 * 9 + ((i / 9 * 9) % 501 == 3 ? 1 : 0);
            ASSERT_TRUE(q->Locate("OrderNo", Variant(100000 + i / 9), options)) << i;
            EXPECT_EQ(q->RecNo(), first + 1) << i;
        }
        EXPECT_TRUE(q->Locate("OrderNo", Variant("lots"), options));
        EXPECT_EQ(q->RecNo(), 4322);
        EXPECT_FALSE(q->Locate("OrderNo", Variant(99999), options));
    }
}

TEST_F(Queries, LinesAreJoinedWithLineBreaksAndRecordsNumberedInResultOrder) {
    // A comment running to the end of its line only works when the lines are not run together.
    auto q = Query({"SELECT t -- the text", "FROM \"kinds.db\"", "WHERE t IS NOT NULL", "ORDER BY t DESC"});
    q->Open();
    std::vector<QString> texts;
    std::vector<int> recNos;
    for (q->First(); !q->Eof(); q->Next()) {
        texts.push_back(q->FieldByName("t")->AsString());
        recNos.push_back(q->RecNo());
    }
    EXPECT_EQ(texts, (std::vector<QString>{"two", "one", ""}));
    EXPECT_EQ(recNos, (std::vector<int>{1, 2, 3}));
}

TEST_F(Queries, ARepeatedColumnNameGetsASuffix) {
    auto q = Query({"SELECT a.k, a.name, b.name FROM \"a.db\" a INNER JOIN \"b.db\" b ON a.k = b.k"});
    q->Open();
    EXPECT_EQ(q->FieldByName("name")->AsString(), "left");
    EXPECT_EQ(q->FieldByName("name_1")->AsString(), "right");
}

TEST_F(Queries, FailuresNameTheCauseAndLeaveTheQueryClosed) {
    struct Case {
        const char* what;
        QString alias;
        QString sql;
        QString error;
    };
    const QString where = "Query on alias 'TEST' (" + db + ") failed: ";
    const std::vector<Case> cases = {
        {"missing table", "TEST", "SELECT * FROM \"items.db\"", "Q: " + where + "no such table: items.db"},
        {"missing column", "TEST", "SELECT Qty FROM \"kinds.db\"", "Q: " + where + "no such column: Qty"},
        {"syntax", "TEST", "SELEC 1", "Q: " + where + "near \"SELEC\": syntax error"},
        {"unknown alias", "NOPE", "SELECT 1",
         "Unknown database alias 'NOPE' (not in the database engine configuration '" + dir.filePath("engine.ini") + "')"},
    };
    auto earlier = Query({"SELECT * FROM \"a.db\""}, "Earlier");
    earlier->Open();
    for (const Case& c : cases) {
        auto q = Query({c.sql});
        q->SetDatabaseName(c.alias);
        EXPECT_EQ(ErrorText<EDatabaseError>([&] { q->Open(); }), c.error) << c.what;
        EXPECT_FALSE(q->Active()) << c.what;
        EXPECT_EQ(q->RecordCount(), 0) << c.what;
    }
    EXPECT_TRUE(earlier->Active());
    EXPECT_EQ(earlier->RecordCount(), 1);

    // Fixing the cause is enough for the next open.
    auto q = Query({"SELECT * FROM \"c.db\""});
    EXPECT_THROW(q->Open(), EDatabaseError);
    MakeDatabase(db, "CREATE TABLE \"c.db\" (x INTEGER); INSERT INTO \"c.db\" VALUES (5);");
    q->Open();
    EXPECT_EQ(q->FieldByName("x")->AsInteger(), 5);
}

// A data set's SQL is one statement. Semicolons inside literals, quoted
// names and comments are text, and one semicolon may end it; anything after
// a semicolon but comments is refused at Open, by both kinds of query,
// before the database is asked anything.
TEST_F(Queries, SqlOfMoreThanOneStatementIsRefusedAtOpen) {
    struct Accepted {
        const char* sql;
        const char* field;
        const char* text;  // the field's value
    };
    const std::vector<Accepted> accepted = {
        {"SELECT 'a;b' AS t", "t", "a;b"},
        {"SELECT 'it''s; fine' AS t", "t", "it's; fine"},
        {"SELECT 1 AS \"x;y\"", "x;y", "1"},
        {"SELECT 1 AS `x;y`", "x;y", "1"},
        {"SELECT 1 AS [x;y]", "x;y", "1"},
        {"SELECT 1 AS n -- ; DELETE FROM \"a.db\"", "n", "1"},
        {"SELECT 1 AS n /* ; DELETE FROM \"a.db\" */", "n", "1"},
        {"SELECT 1 AS n;", "n", "1"},
        {"SELECT 1 AS n ;  -- the end\n  /* really */\n", "n", "1"},
        {"SELECT name AS n FROM \"a.db\" WHERE name <> ';'\n;", "n", "left"},
    };
    struct Refused {
        const char* sql;
        int line, column;   // where the second statement begins
        const char* begins; // its first words as the message shows them
    };
    const std::vector<Refused> refused = {
        {"SELECT 1 AS a; CREATE TABLE pwned (x integer)", 1, 16, "CREATE TABLE pwned (x integer)"},
        {"SELECT 1 AS a;;", 1, 15, ";"},
        {"SELECT 'x;' AS a;\n  -- and then\n  DELETE FROM \"a.db\"", 3, 3, "DELETE FROM \"a.db\""},
        {"SELECT 1 AS a /* ; */; /* more */ SELECT 2", 1, 35, "SELECT 2"},
        {"SELECT \"a;\" FROM (SELECT 1 AS \"a;\"); SELECT 2", 1, 38, "SELECT 2"},
    };
    auto check = [&](auto& q, const char* kind) {
        q.SetDatabaseName("TEST");
        for (const Accepted& c : accepted) {
            SCOPED_TRACE(std::string(kind) + ": " + c.sql);
            q.Close();
            q.SetSQL(TStringList{c.sql});
            ASSERT_NO_THROW(q.Open());
            if constexpr (std::is_same_v<std::decay_t<decltype(q)>, TQuery>) {
                EXPECT_EQ(q.FieldByName(c.field)->AsString(), c.text);
            } else {
                EXPECT_EQ(q.FieldCount(), 1);
                EXPECT_EQ(q.Fields(0)->FieldName(), c.field);
            }
        }
        for (const Refused& c : refused) {
            SCOPED_TRACE(std::string(kind) + ": " + c.sql);
            q.Close();
            q.SetSQL(TStringList{c.sql});
            EXPECT_EQ(ErrorText<EDatabaseError>([&] { q.Open(); }),
                      QString("Q: Query on alias 'TEST' (%1) failed: the SQL holds more than one statement, and a "
                              "data set's SQL is one (the second begins at line %2, column %3: '%4')")
                          .arg(db)
                          .arg(c.line)
                          .arg(c.column)
                          .arg(c.begins));
            EXPECT_FALSE(q.Active());
        }
    };
    TQuery memory("Q");
    TOnDemandQuery demand("Q");
    check(memory, "in memory");
    check(demand, "on demand");
    for (const char* table : {"pwned", "a.db"}) {
        TQuery q("Q");
        q.SetDatabaseName("TEST");
        q.SetSQL(TStringList{QString("SELECT count(*) AS n FROM sqlite_master WHERE name = '%1'").arg(table)});
        q.Open();
        EXPECT_EQ(q.FieldByName("n")->AsInteger(), QString(table) == "pwned" ? 0 : 1) << table;
    }
    auto rows = Query({"SELECT * FROM \"a.db\""});
    rows->Open();
    EXPECT_EQ(rows->RecordCount(), 1) << "nothing deleted";
}

TEST_F(Queries, ReopeningReadsTheDatabaseAgain) {
    auto q = Query({"SELECT k FROM \"a.db\""});
    q->Open();
    TField* k = q->FieldByName("k");
    q->Close();
    EXPECT_EQ(q->RecordCount(), 0);
    MakeDatabase(db, "INSERT INTO \"a.db\" VALUES (2, 'more');");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName("k"), k);  // same columns: the same field objects
}

// A name asked again after the columns changed finds the new column: the
// field lookup remembers names by their buffer, and a remembered field of
// the old columns would be gone (AddressSanitizer reports its use).
TEST_F(Queries, FieldNamesFindTheCurrentColumnsAfterTheSqlChanged) {
    const QString k = QString::fromUtf8("k"), name = QString::fromUtf8("NAME");  // held, as a grid holds its key lists
    auto q = Query({"SELECT k, name FROM \"a.db\""});
    q->Open();
    EXPECT_EQ(q->FieldByName(k)->Index(), 0);
    EXPECT_EQ(q->FieldByName(name)->AsVariant(), Variant("left")) << "case-insensitive";
    q->Close();
    q->SetSQL({"SELECT name, 2 * k AS k FROM \"b.db\""});
    q->Open();
    for (int round = 0; round < 2; ++round) {
        TField* f = q->FindField(k);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Index(), 1);
        EXPECT_EQ(f->AsVariant(), Variant(2));
        EXPECT_EQ(q->FieldByName(name)->AsVariant(), Variant("right"));
    }
    q->Close();
    q->SetSQL({"SELECT name FROM \"a.db\""});
    q->Open();
    EXPECT_EQ(q->FindField(k), nullptr);
}

// Names read in place from memory the caller then rewrites (raw data over a
// buffer of its own): each call must read the characters it is given now, not
// answer from what was at that address before.
TEST_F(Queries, NamesReadInPlaceFromAReusedBufferAreReadAgain) {
    auto q = Query({"SELECT k, name, k + 10 AS j FROM \"a.db\""});
    q->Open();
    char16_t buffer[] = u"k";
    auto named = [&](char16_t c) {
        buffer[0] = c;
        return QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 1);
    };
    struct Case {
        char16_t name;
        int index;
    };
    for (const Case& c : {Case{u'k', 0}, Case{u'j', 2}, Case{u'k', 0}}) {
        SCOPED_TRACE(QString(QChar(c.name)).toStdString());
        TField* f = q->FindField(named(c.name));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Index(), c.index);
    }
    // Locate by the key list the same way: k = 1 is there, j = 1 is not.
    EXPECT_TRUE(q->Locate(named(u'k'), Variant(1)));
    EXPECT_FALSE(q->Locate(named(u'j'), Variant(1)));
    EXPECT_TRUE(q->Locate(named(u'j'), Variant(11)));
    EXPECT_FALSE(q->Locate(named(u'k'), Variant(11)));
}

// The demo's data module against the sample database the build generated.
class DemoQueries : public ::testing::Test {
protected:
    EngineConfig builtIn{""};
    TAppData data;
};

TEST_F(DemoQueries, EverythingStartsClosedWithTheDocumentedText) {
    for (TQuery* q : {data.PartQuery, data.OrderQuery, data.ItemQuery}) {
        EXPECT_FALSE(q->Active());
        EXPECT_EQ(q->DatabaseName(), "DBDEMOS");
    }
    EXPECT_EQ(data.PartSource->DataSet(), data.PartQuery);
    EXPECT_EQ(data.OrderSource->DataSet(), data.OrderQuery);
    EXPECT_EQ(data.ItemSource->DataSet(), data.ItemQuery);
    const TStringList& sql = data.OrderQuery->SQL();
    ASSERT_EQ(sql.Count(), 6);
    EXPECT_TRUE(sql[0].startsWith("SELECT Orders.OrderNo, Orders.CustNo, Orders.SaleDate,"));
    EXPECT_TRUE(sql[0].endsWith(", Customer.CustNo, Customer.Company"));
    EXPECT_EQ(sql[2], "   INNER JOIN \"customer.db\" Customer");
    EXPECT_EQ(sql[3], "   ON  (Orders.CustNo = Customer.CustNo)  ");
    EXPECT_EQ(sql[4], "");
    EXPECT_EQ(sql[5], "order by Customer.Company");
    EXPECT_EQ(data.PartQuery->SQL(),
              TStringList({"SELECT PartNo, VendorNo, Description, OnHand, OnOrder, Cost, ListPrice", "FROM \"parts.db\" Parts"}));
    EXPECT_EQ(data.ItemQuery->SQL(),
              TStringList({"SELECT OrderNo, ItemNo, PartNo, Qty, Discount", "FROM \"items.db\" Items"}));
}

TEST_F(DemoQueries, RunUnchangedOnTheSampleDatabase) {
    data.PartQuery->Open();
    data.OrderQuery->Open();
    data.ItemQuery->Open();
    TQuery& parts = *data.PartQuery;
    TQuery& orders = *data.OrderQuery;
    TQuery& items = *data.ItemQuery;
    EXPECT_EQ(parts.RecordCount(), 50);
    EXPECT_EQ(orders.RecordCount(), 300);
    EXPECT_EQ(items.RecordCount(), 1500);
    for (const char* f : {"PartNo", "VendorNo", "Description", "OnHand", "OnOrder", "Cost", "ListPrice"})
        EXPECT_NE(parts.FindField(f), nullptr) << f;
    for (const char* f : {"OrderNo", "CustNo", "SaleDate", "ShipDate", "EmpNo", "ShipToContact", "ShipVIA", "PO",
                          "Terms", "PaymentMethod", "ItemsTotal", "TaxRate", "Freight", "AmountPaid", "CustNo_1", "Company"})
        EXPECT_NE(orders.FindField(f), nullptr) << f;
    EXPECT_EQ(orders.FieldByName("ShipDate")->DataType(), ftDateTime);
    EXPECT_EQ(items.FieldByName("Qty")->DataType(), ftInteger);

    // Orders in company order, each with its customer's number twice, numbered 1, 2, 3, ...
    QString previous;
    int expectedRecNo = 1;
    std::set<int> orderNos;
    for (orders.First(); !orders.Eof(); orders.Next()) {
        EXPECT_EQ(orders.RecNo(), expectedRecNo++);
        const QString company = orders.FieldByName("Company")->AsString();
        EXPECT_LE(QString::compare(previous, company), 0) << company.toStdString();
        previous = company;
        EXPECT_EQ(orders.FieldByName("CustNo")->AsVariant(), orders.FieldByName("CustNo_1")->AsVariant());
        orderNos.insert(orders.FieldByName("OrderNo")->AsInteger());
    }
    EXPECT_EQ(orderNos.size(), 300u);

    std::set<int> partNos;
    for (parts.First(); !parts.Eof(); parts.Next()) partNos.insert(parts.FieldByName("PartNo")->AsInteger());

    // Items: the quantities at the colour bounds, unique keys, an order without items, a part in no order.
    std::set<int> quantities, orderedParts, ordersWithItems;
    std::set<std::pair<int, int>> keys;
    for (items.First(); !items.Eof(); items.Next()) {
        const int part = items.FieldByName("PartNo")->AsInteger();
        const int order = items.FieldByName("OrderNo")->AsInteger();
        EXPECT_TRUE(keys.insert({part, order}).second) << part << "/" << order;
        EXPECT_TRUE(partNos.count(part)) << part;
        EXPECT_TRUE(orderNos.count(order)) << order;
        quantities.insert(items.FieldByName("Qty")->AsInteger());
        orderedParts.insert(part);
        ordersWithItems.insert(order);
    }
    for (int q : {0, 5, 6, 30, 31}) EXPECT_TRUE(quantities.count(q)) << q;
    EXPECT_GT(*quantities.rbegin(), 31);
    EXPECT_LT(orderedParts.size(), partNos.size());
    EXPECT_LT(ordersWithItems.size(), orderNos.size());

    // What the grid does per cell: both keys find exactly their item.
    Variant key = VarArrayCreate(0, 1);
    for (int r = 1; r <= items.RecordCount(); r += 37) {
        items.SetRecNo(r);
        key.Put(0, items.FieldByName("PartNo")->AsVariant());
        key.Put(1, items.FieldByName("OrderNo")->AsVariant());
        items.SetRecNo(r == 1 ? 2 : 1);
        ASSERT_TRUE(items.Locate("PartNo;OrderNo;", key));
        EXPECT_EQ(items.RecNo(), r);
    }
}

// ---- the generator

QString Generator() { return QCoreApplication::applicationDirPath() + "/../demo/quadrix-sampledb"; }

struct GeneratorRun {
    int exitCode;
    QString err;
};

GeneratorRun Generate(const QStringList& args) {
    QProcess p;
    p.start(Generator(), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

// The names in a folder, sorted, with blanks between; FIFOs and hidden files too.
std::string FilesIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

// Every row of every table, in rowid order, as text.
std::map<QString, QStringList> Dump(const QString& path) {
    std::map<QString, QStringList> tables;
    const QString name = "dump:" + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        for (const char* t : {"parts.db", "customer.db", "orders.db", "items.db"}) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QString("SELECT * FROM \"%1\" ORDER BY rowid").arg(t)));
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
                tables[t] << row.join('|');
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return tables;
}

TEST(SampleDb, TheSameOptionsGiveTheSameRows) {
    QTemporaryDir dir;
    const QStringList small = {"--parts", "12", "--customers", "5", "--orders=20", "--items", "60"};
    ASSERT_EQ(Generate(QStringList{dir.filePath("a.sqlite")} + small + QStringList{"--seed", "7"}).exitCode, 0);
    ASSERT_EQ(Generate(QStringList{dir.filePath("b.sqlite")} + small + QStringList{"--seed", "7"}).exitCode, 0);
    ASSERT_EQ(Generate(QStringList{dir.filePath("c.sqlite")} + small + QStringList{"--seed", "8"}).exitCode, 0);
    const auto a = Dump(dir.filePath("a.sqlite"));
    EXPECT_EQ(a, Dump(dir.filePath("b.sqlite")));
    EXPECT_NE(a, Dump(dir.filePath("c.sqlite")));
    EXPECT_EQ(a.at("parts.db").size(), 12);
    EXPECT_EQ(a.at("customer.db").size(), 5);
    EXPECT_EQ(a.at("orders.db").size(), 20);
    EXPECT_EQ(a.at("items.db").size(), 60);
    EXPECT_EQ(FilesIn(dir.path()), "a.sqlite b.sqlite c.sqlite") << "no temporary file left";
}

TEST(SampleDb, TheItemsAsDenseAsTheOptionsAllow) {
    // 4 parts and 3 orders leave 3 x 2 pairs once a part and an order stay free.
    QTemporaryDir dir;
    const QString out = dir.filePath("dense.sqlite");
    ASSERT_EQ(Generate({out, "--parts", "4", "--orders", "3", "--customers", "1", "--items", "6"}).exitCode, 0);
    EngineConfig config(WriteFile(dir.filePath("engine.ini"), "[Aliases]\nD=dense.sqlite\n"));
    TQuery q;
    q.SetDatabaseName("D");
    q.SetSQL({"SELECT COUNT(DISTINCT PartNo) AS parts, COUNT(DISTINCT OrderNo) AS orders,",
              "COUNT(DISTINCT PartNo * 100000 + OrderNo) AS pairs, COUNT(*) AS items FROM \"items.db\""});
    q.Open();
    EXPECT_EQ(q.FieldByName("parts")->AsInteger(), 3);
    EXPECT_EQ(q.FieldByName("orders")->AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("pairs")->AsInteger(), 6);
    EXPECT_EQ(q.FieldByName("items")->AsInteger(), 6);
}

TEST(SampleDb, BadOptionsGetTheUsageAndLeaveNoFile) {
    QTemporaryDir dir;
    const QString out = dir.filePath("bad.sqlite");
    struct Case {
        QStringList args;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{}, "no output file given"},
        {{out, "--parts"}, "option '--parts' needs a value"},
        {{out, "--parts", "many"}, "--parts needs an integer from 0 to 10000000, not 'many'"},
        {{out, "--orders", "-5"}, "--orders needs an integer from 0 to 10000000, not '-5'"},
        {{out, "--colour", "red"}, "unknown option '--colour'"},
        {{out, "--seed", "x1"}, "--seed needs a non-negative integer, not 'x1'"},
        {{out, "--seed", "-5"}, "--seed needs a non-negative integer, not '-5'"},
        {{out, "--seed", " -5"}, "--seed needs a non-negative integer, not ' -5'"},
        {{out, "--seed= 5"}, "--seed needs a non-negative integer, not ' 5'"},
        {{out, "--parts", " 5"}, "--parts needs an integer from 0 to 10000000, not ' 5'"},
        {{out, out + "2"}, "more than one output file"},
        {{out, "--parts", "1"}, "--parts must be at least 2"},
        {{out, "--orders", "1"}, "--orders must be at least 2"},
        {{out, "--customers", "0"}, "--customers must be at least 1"},
        {{out, "--parts", "3", "--orders", "3", "--items", "5"}, "--items 5 is more than the 4 distinct (part, order) pairs"},
        {{out, "--alias", "PG"}, "give an output file or --alias, not both"},
        {{"--alias="}, "--alias needs an alias name"},
    };
    for (const Case& c : cases) {
        const GeneratorRun r = Generate(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("usage: quadrix-sampledb OUT")) << r.err.toStdString();
        EXPECT_EQ(FilesIn(dir.path()), "") << c.args.join(' ').toStdString();
    }
}

TEST(SampleDb, LoadsOnlyThroughAPostgreSQLAlias) {
    QTemporaryDir dir;
    MakeDatabase(dir.filePath("shop.sqlite"), "CREATE TABLE t (a INTEGER)");
    const QString ini = WriteFile(dir.filePath("engine.ini"),
                                  "[Aliases]\nFILE=shop.sqlite\n[Alias SECRET]\nDriver=PostgreSQL\nDatabase=x\nPassword=hunter2\n");
    EngineConfig config(ini);
    struct Case {
        QString alias;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"FILE", "alias 'FILE' names the SQLite database " + dir.filePath("shop.sqlite") + "; give that file as OUT instead"},
        {"NONE", "Unknown database alias 'NONE'"},
        {"SECRET", "the key 'Password' is not allowed"},
    };
    for (const Case& c : cases) {
        const GeneratorRun r = Generate({"--alias", c.alias, "--parts", "3", "--orders", "2", "--items", "2"});
        EXPECT_EQ(r.exitCode, 1) << c.alias.toStdString();
        EXPECT_TRUE(r.err.startsWith("quadrix-sampledb: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("hunter2")) << r.err.toStdString();
    }
}

TEST(SampleDb, ReplacesAnExistingFileWholeAndLeavesTheUsersFilesAlone) {
    QTemporaryDir dir;
    const QString out = dir.filePath("db.sqlite");
    WriteFile(out, "not a database");
    WriteFile(out + ".tmp", "the user's own");
    ASSERT_EQ(Generate({out, "--parts", "3", "--orders", "2", "--items", "2"}).exitCode, 0);
    EXPECT_EQ(Dump(out).at("items.db").size(), 2);
    QFile mine(out + ".tmp");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's own");
    EXPECT_EQ(FilesIn(dir.path()), "db.sqlite db.sqlite.tmp");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the mode a new file gets, not the temporary file's 0600";
}

TEST(SampleDb, AFailedRunSaysSoAndLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("taken/inside");
    struct Case {
        const char* what;
        QString out;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"a directory at the target", dir.filePath("taken"), "Is a directory; '" + dir.filePath("taken") + "' was left as it was"},
        {"no such folder", dir.filePath("none/db.sqlite"),
         "cannot create a temporary file in '" + dir.filePath("none") + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        const GeneratorRun r = Generate({c.out, "--parts", "3", "--orders", "2", "--items", "2"});
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_TRUE(r.err.contains(c.reason)) << c.what << ": " << r.err.toStdString();
        EXPECT_EQ(FilesIn(dir.path()), "taken") << c.what;
        EXPECT_EQ(FilesIn(dir.filePath("taken")), "inside") << c.what;
    }
}

// Row counts of the orders and items, or {-1, -1} when the file is no whole database.
std::pair<long long, long long> OrdersAndItems(const QString& path) {
    sqlite3* db = nullptr;
    std::pair<long long, long long> counts{-1, -1};
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto single = [&](const char* sql) {
            sqlite3_stmt* stmt = nullptr;
            QString value;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
            return value;
        };
        if (single("PRAGMA integrity_check") == "ok")
            counts = {single("SELECT COUNT(*) FROM \"orders.db\"").toLongLong(),
                      single("SELECT COUNT(*) FROM \"items.db\"").toLongLong()};
    }
    sqlite3_close(db);
    return counts;
}

TEST(SampleDb, TwoRunsAtOnceLeaveOneWholeDatabaseOfOneOfThem) {
    QTemporaryDir dir;
    const QString out = dir.filePath("db.sqlite");
    // Big enough that the two runs overlap; they differ in their counts.
    const std::pair<long long, long long> a{3000, 150000}, b{3001, 150001};
    auto start = [&](QProcess& p, std::pair<long long, long long> counts, const char* seed) {
        p.start(Generator(), {out, "--parts", "200", "--orders", QString::number(counts.first), "--items",
                              QString::number(counts.second), "--seed", seed});
    };
    for (int round = 0; round < 2; ++round) {
        QProcess first, second;
        start(first, a, "1");
        start(second, b, "2");
        ASSERT_TRUE(first.waitForFinished(120000));
        ASSERT_TRUE(second.waitForFinished(120000));
        // Both succeeded: each put its whole database at the target in one step.
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        const auto counts = OrdersAndItems(out);
        EXPECT_TRUE(counts == a || counts == b) << "round " << round << ": " << counts.first << " orders, " << counts.second << " items";
        EXPECT_EQ(FilesIn(dir.path()), "db.sqlite") << "round " << round;
    }
}

TEST(SampleDb, ARunEndedByASignalLeavesTheTargetAsItWas) {
    struct Case {
        const char* what;
        int signal;
        bool removesItsFile;  // false: SIGKILL cannot be caught
    };
    const std::vector<Case> cases = {
        {"SIGTERM", SIGTERM, true},
        {"SIGINT", SIGINT, true},
        {"SIGKILL", SIGKILL, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath("db.sqlite");
        ASSERT_EQ(Generate({out, "--parts", "3", "--orders", "2", "--items", "2"}).exitCode, 0);
        const auto before = Dump(out);
        QProcess run;
        run.start(Generator(), {out, "--parts", "1000", "--orders", "20000", "--items", "1000000"});
        ASSERT_TRUE(run.waitForStarted());
        // Ended while its temporary file is being written.
        QDeadlineTimer deadline(30000);
        auto writing = [&] {
            for (const QFileInfo& file : QDir(dir.path()).entryInfoList(QDir::Files))
                if (file.fileName() != "db.sqlite" && file.size() > 0) return true;
            return false;
        };
        while (!writing() && !deadline.hasExpired() && run.state() == QProcess::Running) QThread::msleep(5);
        ASSERT_TRUE(writing()) << c.what << ": the run never began its file";
        ASSERT_EQ(::kill(static_cast<pid_t>(run.processId()), c.signal), 0);
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitStatus(), QProcess::CrashExit) << c.what;
        EXPECT_EQ(Dump(out), before) << c.what;
        const std::string left = FilesIn(dir.path());
        if (c.removesItsFile)
            EXPECT_EQ(left, "db.sqlite") << c.what;
        else
            EXPECT_EQ(std::count(left.begin(), left.end(), ' '), 1) << c.what << ": the target and the run's own file: " << left;
    }
}

}  // namespace
