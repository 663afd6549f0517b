#pragma once
// The sample database of the demo: an invented marine chandlery, Gullwing
// Marine Supply, with its parts, customers, orders and order items, written
// into tables named like the original demo's files ("parts.db", ...) of an
// SQLite file or a PostgreSQL database.
//
// The same options give the same rows on every machine: all choices come
// from our own splitmix64 generator, never from a standard-library
// distribution whose output differs between implementations.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct SampleDbOptions {
    int parts = 50;                             // rows of "parts.db"
    int customers = 60;                         // rows of "customer.db"
    int orders = 300;                           // rows of "orders.db"
    long long items = 1500;                     // rows of "items.db"
    std::uint64_t seed = 0x5EA5A1D0C0FFEEull;   // drives every choice
    std::string alias;                          // --alias: the PostgreSQL alias to load instead of a file
};

// The tables, in the order they are created: "parts.db", "customer.db",
// "orders.db", "items.db".
enum class SampleType { Integer, Real, Text, DateTime };
struct SampleColumn {
    const char* name;   // as declared; PostgreSQL folds it to lower case
    SampleType type;    // what the column holds
    bool primaryKey;    // the table's key
};
struct SampleTable {
    const char* name;                   // quoted in SQL: "parts.db"
    std::vector<SampleColumn> columns;  // in declaration order
};
const std::vector<SampleTable>& SampleTables();

// One row for one table; values by column, in declaration order. Date-times
// are ISO text ("2019-03-04 10:23:00", "2019-03-10").
using SampleValue = std::variant<std::monostate, long long, double, std::string>;  // monostate: NULL
struct SampleRow {
    int table;                         // index into SampleTables()
    std::vector<SampleValue> values;   // one per column
};

// Where the generated rows go, one at a time (the tables exist already).
class SampleSink {
public:
    virtual ~SampleSink() = default;
    // False stops the generation; the sink keeps the reason.
    virtual bool Add(const SampleRow& row) = 0;
};

// Generates the rows of the options (which ValidateSampleDbOptions passed) into sink. Every writer shares it, so a
// file and a server loaded with the same options hold the same rows.
bool GenerateSample(const SampleDbOptions& options, SampleSink& sink);

// Command line: (OUT | --alias NAME) [--parts N] [--customers N] [--orders N]
// [--items N] [--seed S] (also --name=N). False with a reason in error for
// anything else.
bool ParseSampleDbArgs(int argc, const char* const* argv, SampleDbOptions& options, std::string& out,
                       std::string& error);

// Checks that the options can be met: at least 2 parts, 1 customer and 2
// orders, and no more items than distinct (part, order) pairs once one part
// and one order are kept free of items.
bool ValidateSampleDbOptions(const SampleDbOptions& options, std::string& error);

// Writes the database into a temporary file of its own beside path (created
// exclusively, so no other run and no file of the user's shares its name),
// syncs it and renames it to path in one step. True: path holds this run's
// whole database. False: path was left as it was and the temporary file is
// gone. A SIGINT, SIGTERM, SIGHUP or SIGQUIT during the run removes the
// temporary file before it ends the process; a SIGKILL leaves it behind
// (quadrix-sampledb.XXXXXX.tmp), never at path.
bool WriteSampleDb(const std::string& path, const SampleDbOptions& options, std::string& error);

// Loads the sample into the PostgreSQL database options.alias names in the
// database engine's configuration, in one transaction that replaces the
// four tables. False with a reason (never a secret) in error.
bool LoadSampleIntoPostgres(const SampleDbOptions& options, std::string& error);

extern const char* const SampleDbUsage;
