/*
 * Generates a repeatable sample database and writes it to an SQLite file. SampleTables describes
 * the four tables. generate draws every row from one seeded Random in a fixed sequence and hands
 * each row to a SampleSink; here that sink is a SqliteWriter that creates the tables and binds
 * each row to a prepared insert. ParseSampleDbArgs turns the command line into SampleDbOptions,
 * and ValidateSampleDbOptions checks that they can be met. WriteSampleDb then builds the file
 * under a temporary name beside the target, syncs it and renames it over the target, with signal
 * handlers that remove the temporary file if the run is ended first.
 */
#include "demo/sampledb/SampleDb.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// The defaults named here match the initial values of SampleDbOptions, so a change to either
// should be made to both.
const char* const SampleDbUsage =
    "usage: quadrix-sampledb OUT [--parts N] [--customers N] [--orders N] [--items N] [--seed S]\n"
    "       quadrix-sampledb --alias NAME [same options]\n"
    "  writes the sample SQLite database OUT (defaults: 50 parts, 60 customers, 300 orders, 1500 items),\n"
    "  or loads it into the PostgreSQL database the alias NAME names in the database engine's\n"
    "  configuration ($QUADRIX_ENGINE_CONFIG), replacing its tables\n";

// Built once, on the first call, and shared by every caller. Table order is the index used by
// SampleRow::table, the Table enum and SqliteWriter's prepared inserts. Column order is the
// 1-based bind order that Row uses. Reordering either changes what every writer receives.
const std::vector<SampleTable>& SampleTables() {
    using T = SampleType;
    // items.db has no key: its (OrderNo, ItemNo) pairs are unique only because generate numbers
    // the items of each order 1 to k.
    static const std::vector<SampleTable> tables = {
        {"parts.db",
         {{"PartNo", T::Integer, true}, {"VendorNo", T::Integer, false}, {"Description", T::Text, false},
          {"OnHand", T::Integer, false}, {"OnOrder", T::Integer, false}, {"Cost", T::Real, false},
          {"ListPrice", T::Real, false}}},
        {"customer.db",
         {{"CustNo", T::Integer, true}, {"Company", T::Text, false}, {"Addr1", T::Text, false},
          {"City", T::Text, false}, {"State", T::Text, false}, {"Zip", T::Text, false}, {"Country", T::Text, false},
          {"Phone", T::Text, false}, {"Contact", T::Text, false}}},
        {"orders.db",
         {{"OrderNo", T::Integer, true}, {"CustNo", T::Integer, false}, {"SaleDate", T::DateTime, false},
          {"ShipDate", T::DateTime, false}, {"EmpNo", T::Integer, false}, {"ShipToContact", T::Text, false},
          {"ShipToAddr1", T::Text, false}, {"ShipToAddr2", T::Text, false}, {"ShipToCity", T::Text, false},
          {"ShipToState", T::Text, false}, {"ShipToZip", T::Text, false}, {"ShipToCountry", T::Text, false},
          {"ShipToPhone", T::Text, false}, {"ShipVIA", T::Text, false}, {"PO", T::Text, false},
          {"Terms", T::Text, false}, {"PaymentMethod", T::Text, false}, {"ItemsTotal", T::Real, false},
          {"TaxRate", T::Real, false}, {"Freight", T::Real, false}, {"AmountPaid", T::Real, false}}},
        {"items.db",
         {{"OrderNo", T::Integer, false}, {"ItemNo", T::Integer, false}, {"PartNo", T::Integer, false},
          {"Qty", T::Integer, false}, {"Discount", T::Real, false}}},
    };
    return tables;
}

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state starts as the seed and each call adds a fixed increment before scrambling. Every
    // result is therefore a function of the seed and the count of earlier draws only.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n, by multiply-high (no modulo bias worth the name at these sizes).
    std::uint64_t Below(std::uint64_t n) { return static_cast<std::uint64_t>((static_cast<unsigned __int128>(Next()) * n) >> 64); }
    // Inclusive at both ends: Between(8, 17) asks Below for 10 values and adds 8. Below maps a
    // draw x to floor(x * n / 2^64); for example, x = 2^63 with n = 10 gives 5.
    int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<std::uint64_t>(hi - lo + 1))); }
    // One Below(N) over the array's compile-time length, so each entry is equally likely and
    // exactly one draw is used.
    template <typename T, std::size_t N>
    const T& Pick(const T (&list)[N]) { return list[Below(N)]; }

private:
    std::uint64_t state_;  // advanced by a constant each draw
};

// Word lists for Pick. Adding, removing or reordering an entry changes the rows a given seed
// yields, because the draw is scaled by the list's length.
const char* const materials[] = {"Stainless", "Bronze", "Galvanized", "Nylon", "Brass", "Teak", "Aluminium", "Polyester", "Copper", "Titanium"};
const char* const things[] = {"Cleat", "Shackle", "Snap Hook", "Turnbuckle", "Thimble", "Padeye", "Block", "Fairlead",
                              "Through-Hull", "Seacock", "Hinge", "Hatch Handle", "Chock", "Bow Eye", "Rod Holder",
                              "Oarlock", "Swivel", "Eye Strap", "Bilge Strainer", "Deck Plate", "Dock Line",
                              "Anchor Chain", "Fender Hook", "Jam Cleat", "Rope Clutch", "Winch Handle",
                              "Tiller Extension", "Boat Hook", "Drain Plug", "Vent Cowl"};
const char* const sizes[] = {"1/4 in", "3/8 in", "1/2 in", "3/4 in", "1 in", "4 in", "6 in", "8 in", "10 mm", "12 mm"};

const char* const placeWords[] = {"Gullwing", "Saltmarsh", "Keelhaven", "Tidewater", "North Reach", "Copper Cove",
                                  "Driftwood", "Gullrock", "Starboard", "Lantern Bay", "Heron Point", "Sandpiper",
                                  "Blue Shoal", "Windlass", "Otter Creek", "Brightwater", "Stormy Cape", "Pebble Beach",
                                  "Kestrel Isle", "Mistral"};
const char* const businessWords[] = {"Marina", "Boatworks", "Yacht Club", "Sailing School", "Charters", "Ferries",
                                     "Rowing Club", "Dive Centre", "Boat Hire", "Fishing Co"};
const char* const firstNames[] = {"Ada", "Bram", "Cleo", "Dario", "Edda", "Finn", "Greta", "Hugo", "Ines", "Jonas",
                                  "Kaia", "Lior", "Maren", "Nils", "Oona", "Pavel", "Rhea", "Soren", "Talia", "Viggo"};
const char* const lastNames[] = {"Ashdown", "Brackwater", "Coldharbour", "Dunmore", "Eastlake", "Fairweather",
                                 "Greyling", "Hollins", "Ivesmark", "Juniper", "Kettering", "Larkspur", "Merrow",
                                 "Northcott", "Orwell", "Penhallow"};
const char* const streets[] = {"Harbour Road", "Quay Street", "Anchor Lane", "Slipway Close", "Lighthouse Way",
                               "Mariners Walk", "Pier Avenue", "Boathouse Row", "Tide Street", "Jetty Lane"};
const char* const cities[] = {"Port Ellery", "Saltby", "Wrenhaven", "Coveton", "Marlow Sands", "Eastmouth",
                              "Greyhaven", "Kingsferry", "Lowtide", "Westerholm"};
const char* const states[] = {"NR", "ES", "WS", "SC", "HI", "KB"};
const char* const countries[] = {"Norland", "Eastmarch", "Westerly Isles"};
const char* const shipVia[] = {"Coastal Freight", "Harbour Courier", "Pickup", "Island Air", "Tideline Post"};
const char* const terms[] = {"Prepaid", "Net 30", "Net 60", "FOB"};
// Percentages: generate divides by 100, so 6.25 adds 6.25% of the items total.
const double taxRates[] = {0.0, 4.0, 6.25, 8.0};
const char* const payments[] = {"Credit", "Check", "Cash", "Invoice"};

// Values index SampleTables() and SqliteWriter's inserts, so they must stay in the same order as
// the table list.
enum Table { Parts, Customers, Orders, Items };

// A row being filled, column by column from 1, the way SQL binds them.
struct Row {
    SampleRow row;  // what goes to the sink
    // Sized to the table's column count, with every value NULL, the variant's first alternative.
    // generate reuses one Row per table and sets every column of it for each row, so no value from
    // an earlier row survives.
    explicit Row(Table table) : row{table, std::vector<SampleValue>(SampleTables()[table].columns.size())} {}
    // i is 1-based like an SQLite bind index: Text(3, ...) fills values[2].
    void Text(int i, const std::string& s) { row.values[static_cast<std::size_t>(i - 1)] = s; }
    void Int(int i, long long v) { row.values[static_cast<std::size_t>(i - 1)] = v; }
    void Real(int i, double v) { row.values[static_cast<std::size_t>(i - 1)] = v; }
    void Null(int i) { row.values[static_cast<std::size_t>(i - 1)] = std::monostate{}; }
};

// The SQLite file being written: the tables, then one prepared insert per table.
class SqliteWriter : public SampleSink {
public:
    // Does not own db: writeDatabase closes it, and only after this writer is destroyed.
    explicit SqliteWriter(sqlite3* db) : db_(db) {}
    // SQLite will not close a connection that still has unfinalized statements, which is why
    // writeDatabase ends this object's scope before sqlite3_close.
    ~SqliteWriter() override {
        for (sqlite3_stmt* s : inserts_) sqlite3_finalize(s);
    }
    // May run several statements separated by semicolons. On failure it keeps SQLite's message
    // together with the failing SQL and frees the message, which sqlite3_exec allocates.
    bool Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = std::string(message ? message : "unknown error") + " (in: " + sql + ")";
        sqlite3_free(message);
        return false;
    }
    bool CreateTables() {
        // Indexed by SampleType, so this array must follow the enum's order: Integer, Real, Text,
        // DateTime.
        static const char* const typeNames[] = {"INTEGER", "REAL", "TEXT", "DATETIME"};
        for (const SampleTable& t : SampleTables()) {
            // Table names are quoted because they hold a dot, which unquoted SQL reads as
            // schema.table. For parts.db this builds CREATE TABLE "parts.db" (PartNo INTEGER
            // PRIMARY KEY, VendorNo INTEGER, ...) and an INSERT with seven ? marks.
            std::string create = std::string("CREATE TABLE \"") + t.name + "\" (";
            std::string insert = std::string("INSERT INTO \"") + t.name + "\" VALUES (";
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                create += std::string(c ? ", " : "") + t.columns[c].name + " " + typeNames[static_cast<int>(t.columns[c].type)] +
                          (t.columns[c].primaryKey ? " PRIMARY KEY" : "");
                insert += c ? ", ?" : "?";
            }
            if (!Exec(create + ")")) return false;
            sqlite3_stmt* stmt = nullptr;
            // Prepared only after its CREATE has run, since preparing an insert needs the table to
            // exist.
            if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
                error = std::string(sqlite3_errmsg(db_)) + " (in: " + insert + ")";
                return false;
            }
            // Pushed in SampleTables order, so inserts_[row.table] is that table's insert.
            inserts_.push_back(stmt);
        }
        return true;
    }
    // Binds each value by the variant alternative it holds. Text is bound with SQLITE_TRANSIENT so
    // SQLite copies it, because the caller's Row is overwritten for the next row.
    bool Add(const SampleRow& row) override {
        sqlite3_stmt* stmt = inserts_[static_cast<std::size_t>(row.table)];
        for (std::size_t c = 0; c < row.values.size(); ++c) {
            const int i = static_cast<int>(c) + 1;
            const SampleValue& v = row.values[c];
            if (const auto* n = std::get_if<long long>(&v))
                sqlite3_bind_int64(stmt, i, *n);
            else if (const auto* d = std::get_if<double>(&v))
                sqlite3_bind_double(stmt, i, *d);
            else if (const auto* s = std::get_if<std::string>(&v))
                sqlite3_bind_text(stmt, i, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, i);
        }
        // A completed insert gives SQLITE_DONE. Anything else, such as a duplicate key, stops
        // generation with SQLite's message.
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        // Reset lets the statement run again. Bindings left over from this row are harmless,
        // because the next row rebinds every column.
        sqlite3_reset(stmt);
        return true;
    }

    std::string error;  // the first SQLite error, with what we were doing

private:
    sqlite3* db_;                         // the file being written
    std::vector<sqlite3_stmt*> inserts_;  // by table
};

// Rounds to whole cents: 3.14159 becomes 314.159, rounds to 314 and returns 3.14.
double cents(double v) { return std::round(v * 100.0) / 100.0; }

// Writes into 64 bytes and truncates anything longer. b and c default to 0 and are ignored when
// fmt has fewer conversions.
std::string format(const char* fmt, long long a, long long b = 0, long long c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// Civil date from a day count since 1970-01-01 (proleptic Gregorian).
std::string isoDate(long long days) {
    // Counts years from March 1, so leap day falls at a year's end. era is the 400-year block of
    // 146097 days, doe the day within it, yoe the year within it, doy the day within that
    // March-based year and mp its month, with 0 for March. For days = 0 this gives era 4, doe
    // 135080, yoe 369, doy 306, mp 10, d 1, m 1 and y 1970.
    days += 719468;
    // Rounds the division toward minus infinity, so day counts before 1970 fall into the correct
    // era.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    // mp 10 and 11 are January and February. They belong to the next civil year, which is why m <=
    // 2 adds one to y.
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    return format("%04lld-%02lld-%02lld", y, m, d);
}

// Numbers are digits only: strtoll and strtoull would skip leading blanks and
// take a sign, and strtoull turns "-5" into a huge seed.
bool parseNumber(const char* text, long long lo, long long hi, long long& value) {
    // "42" with range 0 to 100 gives 42. " 42", "+42", "42x", an empty string and a value too
    // large for long long (errno ERANGE) all fail and leave value unchanged.
    if (!text || !(*text >= '0' && *text <= '9')) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

bool parseSeed(const char* text, std::uint64_t& value) {
    if (!text || !(*text >= '0' && *text <= '9')) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 follows C literal prefixes: "0x1F" gives 31 and "010" gives 8. Overflow sets errno
    // and fails.
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

// Emits all parts, then all customers, then each order's items followed by the order row itself.
// Every choice is a draw from rnd in a fixed sequence, so changing the number or order of draws
// changes every later row for the same seed. The options must pass ValidateSampleDbOptions,
// because orders - 1 is a divisor below. Returns false as soon as the sink refuses a row.
bool generate(const SampleDbOptions& o, SampleSink& sink) {
    Random rnd(o.seed);

    // Parts. The part kept out of every order is the middle one.
    const int freePart = o.parts / 2;
    // Kept so that each item line can be priced when its order's total is computed.
    std::vector<double> listPrice(static_cast<std::size_t>(o.parts));
    {
        Row s(Parts);
        std::set<std::string> used;
        for (int p = 0; p < o.parts; ++p) {
            std::string description;
            // Up to 20 draws to find a description not used yet; the loop stops at the first
            // unused one.
            for (int attempt = 0; attempt < 20 && (description.empty() || used.count(description)); ++attempt)
                description = std::string(rnd.Pick(materials)) + " " + rnd.Pick(things) + " " + rnd.Pick(sizes);
            // After 20 clashes the part's own number is appended, for example " Mk 7". Drawn names
            // never contain "Mk", so the result is unique.
            if (used.count(description)) description += format(" Mk %lld", p + 1);
            used.insert(description);
            // Cost runs from 0.50 to 250.49. The list price is cost times a factor from 1.40 to
            // 2.19, rounded to cents.
            const double cost = cents(0.5 + static_cast<double>(rnd.Below(25000)) / 100.0);
            listPrice[static_cast<std::size_t>(p)] = cents(cost * (1.4 + static_cast<double>(rnd.Below(80)) / 100.0));
            // Part index p is always PartNo 1001 + p; items use the same mapping.
            s.Int(1, 1001 + p);
            s.Int(2, 501 + static_cast<long long>(rnd.Below(12)));
            s.Text(3, description);
            s.Int(4, static_cast<long long>(rnd.Below(400)));
            // Non-zero only when the first draw is 0, one chance in four, and then 0 to 99. The
            // second draw is taken only on that branch.
            s.Int(5, rnd.Below(4) == 0 ? static_cast<long long>(rnd.Below(100)) : 0);
            s.Real(6, cost);
            s.Real(7, listPrice[static_cast<std::size_t>(p)]);
            if (!sink.Add(s.row)) return false;
        }
    }

    // Customers.
    std::vector<std::string> contact(static_cast<std::size_t>(o.customers));
    {
        Row s(Customers);
        std::set<std::string> used;
        for (int c = 0; c < o.customers; ++c) {
            std::string company;
            for (int attempt = 0; attempt < 20 && (company.empty() || used.count(company)); ++attempt)
                company = std::string(rnd.Pick(placeWords)) + " " + rnd.Pick(businessWords);
            // Drawn company names never end in a number, so the suffix makes this name unique.
            if (used.count(company)) company += format(" %lld", c + 1);
            used.insert(company);
            contact[static_cast<std::size_t>(c)] = std::string(rnd.Pick(firstNames)) + " " + rnd.Pick(lastNames);
            // CustNo is 101 + c; orders refer to customers with the same offset.
            s.Int(1, 101 + c);
            s.Text(2, company);
            s.Text(3, format("%lld ", rnd.Between(1, 240)) + rnd.Pick(streets));
            s.Text(4, rnd.Pick(cities));
            s.Text(5, rnd.Pick(states));
            s.Text(6, format("%05lld", rnd.Between(10000, 99999)));
            s.Text(7, rnd.Pick(countries));
            s.Text(8, format("555-%03lld-%04lld", rnd.Between(100, 999), rnd.Between(0, 9999)));
            s.Text(9, contact[static_cast<std::size_t>(c)]);
            if (!sink.Add(s.row)) return false;
        }
    }

    // How many items each order gets: as even as possible, then shuffled a
    // little; the order kept free of items is the third one (or the last).
    const int freeOrder = std::min(2, o.orders - 1);
    // Parts that orders may use; this is also the most distinct parts one order can hold.
    const int usableParts = o.parts - 1;
    std::vector<int> count(static_cast<std::size_t>(o.orders), 0);
    {
        // The items are spread over the orders - 1 orders that get any. For 1500 items and 300
        // orders: 1500 / 299 = 5 remainder 5, so the first five such orders get 6 items and the
        // rest get 5.
        const long long perOrder = o.items / (o.orders - 1);
        long long rest = o.items % (o.orders - 1);
        for (int i = 0; i < o.orders; ++i) {
            if (i == freeOrder) continue;
            count[static_cast<std::size_t>(i)] = static_cast<int>(perOrder) + (rest > 0 ? 1 : 0);
            if (rest > 0) --rest;
        }
        // orders random moves of one item each, so the counts are no longer perfectly even.
        for (int moves = 0; moves < o.orders; ++moves) {
            const auto a = static_cast<std::size_t>(rnd.Below(static_cast<std::uint64_t>(o.orders)));
            const auto b = static_cast<std::size_t>(rnd.Below(static_cast<std::uint64_t>(o.orders)));
            // A move is skipped when it would touch the free order, empty a (keeping every used
            // order at one item or more), or push b past usableParts, the most distinct parts one
            // order can hold. When a equals b, the move leaves the count unchanged.
            if (static_cast<int>(a) == freeOrder || static_cast<int>(b) == freeOrder || count[a] <= 1 ||
                count[b] >= usableParts)
                continue;
            --count[a];
            ++count[b];
        }
    }

    // Orders and their items.
    Row order(Orders);
    Row item(Items);
    // The first items carry the quantities at the colour bounds.
    const int boundQty[] = {0, 5, 6, 30, 31, 48};
    long long itemsWritten = 0;
    // Scratch space for the shuffle branch; it is refilled in part order for each order that uses
    // it.
    std::vector<int> pool(static_cast<std::size_t>(usableParts));
    // stamp[p] == i + 1 marks part p as taken by order i. Using i + 1 lets 0 mean never taken, so
    // the array needs no clearing between orders.
    std::vector<std::uint32_t> stamp(static_cast<std::size_t>(o.parts), 0);
    const long long firstDay = 17897;  // 2019-01-01
    for (int i = 0; i < o.orders; ++i) {
        const long long orderNo = 4001 + i;
        const int k = count[static_cast<std::size_t>(i)];
        // k distinct parts, none of them the free one.
        std::vector<int> chosen;
        chosen.reserve(static_cast<std::size_t>(k));
        // When at most half of the usable parts are needed, each pick hits a taken part with
        // chance at most 1/2, so rejection sampling stays cheap. Above that, a partial shuffle
        // takes exactly k draws.
        if (k * 2 <= usableParts) {
            while (static_cast<int>(chosen.size()) < k) {
                int p = static_cast<int>(rnd.Below(static_cast<std::uint64_t>(usableParts)));
                // Maps draws 0 to usableParts - 1 onto every part except freePart. With 50 parts,
                // a draw of 24 stays 24, 25 becomes 26 and 48 becomes 49.
                if (p >= freePart) ++p;
                if (stamp[static_cast<std::size_t>(p)] == static_cast<std::uint32_t>(i + 1)) continue;
                stamp[static_cast<std::size_t>(p)] = static_cast<std::uint32_t>(i + 1);
                chosen.push_back(p);
            }
        } else {
            for (int p = 0, j = 0; p < o.parts; ++p)
                if (p != freePart) pool[static_cast<std::size_t>(j++)] = p;
            for (int j = 0; j < k; ++j) {
                // Partial Fisher-Yates: each step swaps a random not-yet-chosen entry into slot j,
                // so the first k slots are k distinct parts.
                const auto pick = static_cast<std::size_t>(j) + rnd.Below(static_cast<std::uint64_t>(usableParts - j));
                std::swap(pool[static_cast<std::size_t>(j)], pool[pick]);
                chosen.push_back(pool[static_cast<std::size_t>(j)]);
            }
        }
        double total = 0;
        for (int j = 0; j < k; ++j) {
            int qty;
            // After the six bound quantities: 70% of draws give 1 to 12, 20% give 13 to 30 and 10%
            // give 31 to 120.
            if (itemsWritten < static_cast<long long>(std::size(boundQty)))
                qty = boundQty[itemsWritten];
            else {
                const std::uint64_t band = rnd.Below(10);
                qty = band < 7 ? rnd.Between(1, 12) : band < 9 ? rnd.Between(13, 30) : rnd.Between(31, 120);
            }
            const std::uint64_t d = rnd.Below(10);
            // 70% of items have no discount, 20% have 5% and 10% have 12.5%.
            const double discount = d < 7 ? 0.0 : d < 9 ? 5.0 : 12.5;
            const int p = chosen[static_cast<std::size_t>(j)];
            // Summed unrounded and rounded to cents only once, after the last item.
            total += qty * listPrice[static_cast<std::size_t>(p)] * (1 - discount / 100);
            item.Int(1, orderNo);
            item.Int(2, j + 1);
            item.Int(3, 1001 + p);
            item.Int(4, qty);
            item.Real(5, discount);
            if (!sink.Add(item.row)) return false;
            ++itemsWritten;
        }
        // Drawn after the items, as are all later order fields, so the item draws come first in
        // the sequence.
        const int cust = static_cast<int>(rnd.Below(static_cast<std::uint64_t>(o.customers)));
        // A sale day within 6 * 365 days of firstDay. The time of day is added below, from 08:00
        // to 17:59 in whole minutes.
        const long long saleDay = firstDay + static_cast<long long>(rnd.Below(6 * 365));
        const std::string saleDate =
            isoDate(saleDay) + format(" %02lld:%02lld:00", rnd.Between(8, 17), rnd.Between(0, 59));
        const double taxRate = rnd.Pick(taxRates);
        const double freight = cents(static_cast<double>(rnd.Below(6000)) / 100.0);
        total = cents(total);
        // Tax applies to the items total, then freight is added. For a total of 100.00, tax 6.25
        // and freight 12.34, due is 106.25 + 12.34 = 118.59.
        const double due = cents(total * (1 + taxRate / 100) + freight);
        order.Int(1, orderNo);
        order.Int(2, 101 + cust);
        order.Text(3, saleDate);
        // A few orders are not shipped yet.
        if (rnd.Below(30) == 0)
            order.Null(4);
        else
            order.Text(4, isoDate(saleDay + rnd.Between(1, 14)));
        // EmpNo from 1 to 25.
        order.Int(5, rnd.Between(1, 25));
        order.Text(6, contact[static_cast<std::size_t>(cust)]);
        order.Text(7, format("%lld ", rnd.Between(1, 240)) + rnd.Pick(streets));
        // One order in four gets a second address line; the rest leave it NULL.
        if (rnd.Below(4) == 0)
            order.Text(8, format("Berth %lld", rnd.Between(1, 90)));
        else
            order.Null(8);
        order.Text(9, rnd.Pick(cities));
        order.Text(10, rnd.Pick(states));
        order.Text(11, format("%05lld", rnd.Between(10000, 99999)));
        order.Text(12, rnd.Pick(countries));
        order.Text(13, format("555-%03lld-%04lld", rnd.Between(100, 999), rnd.Between(0, 9999)));
        order.Text(14, rnd.Pick(shipVia));
        // Six digits, zero-padded: a draw of 42 gives PO-000042.
        order.Text(15, format("PO-%06lld", static_cast<long long>(rnd.Below(1000000))));
        order.Text(16, rnd.Pick(terms));
        order.Text(17, rnd.Pick(payments));
        order.Real(18, total);
        order.Real(19, taxRate);
        order.Real(20, freight);
        // One order in five records half of what is due as paid; the rest record the full amount.
        order.Real(21, rnd.Below(5) == 0 ? cents(due / 2) : due);
        if (!sink.Add(order.row)) return false;
    }
    return true;
}

}  // namespace

// The same generator serves every sink, so every writer receives the same rows for the same
// options.
bool GenerateSample(const SampleDbOptions& options, SampleSink& sink) { return generate(options, sink); }

// Reads argv from index 1 and clears out first. Options that are not given keep the values already
// in options, and a repeated option keeps its last value.
bool ParseSampleDbArgs(int argc, const char* const* argv, SampleDbOptions& options, std::string& out,
                       std::string& error) {
    out.clear();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Anything not starting with "--", including "-" and "-5", is taken as the output path.
        if (arg.rfind("--", 0) != 0) {
            if (!out.empty()) {
                error = "more than one output file: '" + out + "' and '" + arg + "'";
                return false;
            }
            out = arg;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // "--name=value" splits at the first '='. Otherwise the next argument is the value,
        // whatever it looks like: "--parts --seed" takes "--seed" as the count and then fails as a
        // number. "--parts=" gives an empty value, which parseNumber rejects.
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        } else if (i + 1 < argc) {
            value = argv[++i];
            hasValue = true;
        }
        // Checked after the value has been taken, so an unknown option also consumes the argument
        // after it before being rejected.
        if (arg != "--parts" && arg != "--customers" && arg != "--orders" && arg != "--items" && arg != "--seed" &&
            arg != "--alias") {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (!hasValue) {
            error = "option '" + arg + "' needs a value";
            return false;
        }
        if (arg == "--alias") {
            if (value.empty()) {
                error = "--alias needs an alias name";
                return false;
            }
            options.alias = value;
            continue;
        }
        long long n = 0;
        if (arg == "--seed") {
            if (!parseSeed(value.c_str(), options.seed)) {
                error = "--seed needs a non-negative integer, not '" + value + "'";
                return false;
            }
            continue;
        }
        // Both limits fit in an int, so the casts below cannot overflow.
        const long long limit = arg == "--items" ? 100000000LL : 10000000LL;
        if (!parseNumber(value.c_str(), 0, limit, n)) {
            error = arg + " needs an integer from 0 to " + std::to_string(limit) + ", not '" + value + "'";
            return false;
        }
        if (arg == "--parts") options.parts = static_cast<int>(n);
        if (arg == "--customers") options.customers = static_cast<int>(n);
        if (arg == "--orders") options.orders = static_cast<int>(n);
        if (arg == "--items") options.items = n;
    }
    // A file and an alias are mutually exclusive, and one of them must be given.
    if (!out.empty() && !options.alias.empty()) {
        error = "give an output file or --alias, not both";
        return false;
    }
    if (out.empty() && options.alias.empty()) {
        error = "no output file given";
        return false;
    }
    return true;
}

// Sets error only when a check fails and reports success as error.empty(), so error must be empty
// on entry. The product is computed in long long, because 10,000,000 parts times 10,000,000 orders
// overflows an int. Defaults allow 49 * 299 = 14651 items.
bool ValidateSampleDbOptions(const SampleDbOptions& o, std::string& error) {
    if (o.parts < 2) error = "--parts must be at least 2 (one part is kept out of every order)";
    else if (o.orders < 2) error = "--orders must be at least 2 (one order is kept without items)";
    else if (o.customers < 1) error = "--customers must be at least 1";
    else if (o.items > static_cast<long long>(o.parts - 1) * (o.orders - 1))
        error = "--items " + std::to_string(o.items) + " is more than the " +
                std::to_string(static_cast<long long>(o.parts - 1) * (o.orders - 1)) +
                " distinct (part, order) pairs available";
    return error.empty();
}

namespace {

// This run's temporary file while it stands under its own name: a signal
// that ends the run removes it. Only a file this run created is ever named here.
char pendingFile[PATH_MAX + 1];
// Set only once pendingFile holds a complete name, and cleared when the name stops being this
// run's, both with the ending signals held. The handler therefore never sees a half-copied name.
volatile std::sig_atomic_t havePendingFile = 0;
// The signals both classes below act on; the array also sizes RemoveOnSignal's saved handlers.
const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Touches only the fixed buffer, unlink and raise, with no std::string. The signal stays blocked
// while its own handler runs, so raise leaves it pending until the handler returns; it is then
// delivered with the default action.
extern "C" void removePendingFileAndEnd(int signal) {
    if (havePendingFile) ::unlink(pendingFile);
    ::raise(signal);  // SA_RESETHAND restored the default action: the run ends as the signal says
}

// Holds the ending signals back while the file and pendingFile change together.
class SignalsHeld {
public:
    // Saves the previous mask, so the destructor restores exactly what was held before, including
    // any outer SignalsHeld.
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : endingSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;  // the mask before
};

// The handlers for the ending signals, for the lifetime of the object; a
// signal the caller ignores (nohup) stays ignored.
class RemoveOnSignal {
public:
    // Saves all four previous actions first, so the destructor can put each one back, ignored ones
    // included.
    RemoveOnSignal() {
        struct sigaction action {};
        action.sa_handler = removePendingFileAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
            sigaction(endingSignals[i], nullptr, &saved_[i]);
            if (saved_[i].sa_handler != SIG_IGN) sigaction(endingSignals[i], &action, nullptr);
        }
    }
    ~RemoveOnSignal() {
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) sigaction(endingSignals[i], &saved_[i], nullptr);
    }
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    struct sigaction saved_[std::size(endingSignals)];  // the handlers before
};

// The errno value as readable text.
std::string systemError(int error) { return std::error_code(error, std::generic_category()).message(); }

// The folder a path's file stands in.
std::string folderOf(const std::string& path) {
    // "db/out.db" gives "db", "out.db" gives "." and "/out.db" gives "/".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file of one run: created exclusively (mkstemp) in the
// target's folder, so that the rename stays on one file system and no two
// runs, nor a file of the user's, ever share its name. It is this run's own,
// so it may be removed.
class RunFile {
public:
    // Every failing path in WriteSampleDb reaches this destructor, so no temporary file outlives
    // the run.
    ~RunFile() { Remove(); }
    bool Create(const std::string& target, std::string& error) {
        // mkstemps replaces the six X's and keeps the 4-character ".tmp" suffix, which is what its
        // 4 argument counts.
        std::string name = folderOf(target) + "/quadrix-sampledb.XXXXXX.tmp";
        // This also guarantees that the name plus its terminator fits the PATH_MAX + 1 bytes of
        // pendingFile.
        if (name.size() > PATH_MAX) {
            error = "the folder of '" + target + "' has too long a name";
            return false;
        }
        {
            // Holding the signals means the file never exists unrecorded, and the handler never
            // reads a half-written record.
            SignalsHeld held;
            fd_ = ::mkstemps(name.data(), 4);
            if (fd_ >= 0) {
                std::memcpy(pendingFile, name.c_str(), name.size() + 1);
                havePendingFile = 1;
            }
        }
        if (fd_ < 0) {
            error = "cannot create a temporary file in '" + folderOf(target) + "': " + systemError(errno);
            return false;
        }
        // path_ is set only after creation succeeds, so Remove unlinks nothing this run did not
        // make. umask can be read only by setting it, so it is set to 0 and restored at once; with
        // umask 022 the file becomes 0644.
        path_ = name;
        // mkstemp's 0600 is for secrets; the database is not one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        return true;
    }
    const std::string& Path() const { return path_; }
    // Its data on the disk before it takes the target's name.
    bool Sync(std::string& error) {
        // Needed before the rename, because writeDatabase turns off SQLite's own syncing.
        if (::fsync(fd_) == 0) return true;
        error = "cannot write '" + path_ + "': " + systemError(errno);
        return false;
    }
    // Puts the file at target in one step; false leaves target as it was.
    bool RenameTo(const std::string& target, std::string& error) {
        // Signals are held so that the rename and the clearing of havePendingFile happen together.
        // A handler running afterwards leaves both target and the old temporary name alone.
        SignalsHeld held;
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            error = "cannot rename '" + path_ + "' to '" + target + "': " + systemError(errno);
            return false;
        }
        havePendingFile = 0;
        // Emptying path_ stops Remove, and so the destructor, from unlinking anything after the
        // rename.
        path_.clear();
        // Best effort: the name's durability; what stands at target is ours either way.
        if (const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    // Always closes the descriptor but unlinks only while path_ is set, so calling it twice, or
    // after RenameTo, is harmless.
    void Remove() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (path_.empty()) return;
        SignalsHeld held;
        ::unlink(path_.c_str());
        havePendingFile = 0;
        path_.clear();
    }

private:
    int fd_ = -1;       // held open for the final fsync
    std::string path_;  // empty once renamed or removed
};

// Writes the database into the empty file at path.
bool writeDatabase(const std::string& path, const SampleDbOptions& options, std::string& error) {
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: mkstemps already created the file, and SQLite treats an empty file as
    // a new database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = "cannot open '" + path + "': " + (db ? sqlite3_errmsg(db) : "out of memory");
        // sqlite3_close accepts a null handle, for the case where opening could not allocate one.
        sqlite3_close(db);
        return false;
    }
    bool ok;
    std::string why;
    {
        // Destroying the writer at the end of this block finalizes its statements before
        // sqlite3_close.
        SqliteWriter w(db);
        // No journal: a failed run's file is removed, never used.
        ok = w.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;") && w.CreateTables() &&
             generate(options, w) && w.Exec("COMMIT;");
        // Copied out before the writer, and its error, go away.
        why = w.error;
    }  // the statements go before the file closes
    const int closed = sqlite3_close(db);
    if (!ok || closed != SQLITE_OK) {
        // A write error takes precedence; a failed close is reported only when everything before
        // it succeeded.
        error = "cannot write '" + path + "': " + (ok ? std::string("close failed") : why);
        return false;
    }
    return true;
}

}  // namespace

bool WriteSampleDb(const std::string& path, const SampleDbOptions& options, std::string& error) {
    // Fails before any file is created or any handler is installed.
    if (!ValidateSampleDbOptions(options, error)) return false;
    // Declared before file, so it is destroyed after it: the temporary file is removed while the
    // handlers are still in place, and only then are the previous handlers restored.
    RemoveOnSignal removeOnSignal;
    RunFile file;
    // Steps run in order and stop at the first failure, whose message is left in error.
    const bool ok = file.Create(path, error) && writeDatabase(file.Path(), options, error) && file.Sync(error) &&
                    file.RenameTo(path, error);
    // Every failure, option check aside, happens before the rename or is the rename itself, so
    // path is unchanged.
    if (!ok) error += "; '" + path + "' was left as it was";
    return ok;
}
