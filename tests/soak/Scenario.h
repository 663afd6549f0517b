#pragma once
// The scenario of a seed: its keys and its generated data as plain rows. The
// world loads the rows into the data sets the grid reads; the oracle searches
// the rows themselves.

#include <Quadrix/data/Field.h>
#include <Quadrix/core/Variant.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace soak {

// splitmix64: the same numbers on every machine and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(Next() % n); }
    bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }

private:
    std::uint64_t state_;  // advances by the golden-ratio step
};

enum Axis { AxisX = 0, AxisY = 1, AxisZ = 2 };

// How one key is typed on the X/Y side and on the Z side.
enum class KeyKind : std::uint8_t {
    Int,         // integers both sides; some X/Y values are equal doubles in the integer field
    Str,         // case-sensitive strings from a pool with near misses ("a", "A", "ab")
    Float,       // doubles both sides
    IntVsFloat,  // integer field on X/Y, double field with the equal value on Z
    FloatVsInt,  // the other way round
    StrVsInt,    // digits as text on X/Y, the integer on Z: never equal
};

struct Column {
    QString name;     // field name
    TFieldType type;  // declared type
};

struct Table {
    QString name;                             // data set name, prefixes its errors
    std::vector<Column> columns;              // field definitions in order
    std::vector<std::vector<Variant>> rows;   // records in order

    // Case-insensitive, as the data layer finds fields; -1 when unknown.
    int Find(const QString& field) const;
};

// The four key slots, in the order KX1, KX2, KY1, KY2.
struct Scenario {
    int keysX = 1;             // key fields used on X (0 to 2)
    int keysY = 1;             // key fields used on Y (1 or 2)
    KeyKind kinds[4] = {};     // per slot
    Table x, y, z;             // the generated data

    QStringList KeyFieldsX() const;
    QStringList KeyFieldsY() const;
    QStringList KeyFieldsZ() const;
};

Scenario GenerateScenario(std::uint64_t seed);

// A third of the seeds read X, Y and Z through data sets over item models,
// changed through the models as an application would change them.
inline bool ModelWorld(std::uint64_t seed) { return seed % 3 == 1; }

// One more record for a table of the scenario, from its own seed.
std::vector<Variant> GenerateRecord(const Scenario& s, Axis axis, std::uint64_t seed);
// A key value for a slot, as the X/Y side or as the Z side stores it.
Variant KeyValue(KeyKind kind, bool zSide, int index);

// Equality as the grid's lookup promises it: Null and unassigned never match,
// numbers compare by value across integer and double, strings exactly and
// case-sensitively, values of different kinds never.
bool KeyEqual(const Variant& a, const Variant& b);

}  // namespace soak
