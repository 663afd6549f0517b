// Indexed and linear Locate give the same answer on random data: the same
// hit or miss, the same (first) record, under every equality rule: numbers
// by value across Integer and Float, case-sensitive text, Null never equal.
#include "TestSupport.h"
#include <Quadrix/data/MemDataSet.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::uint64_t state_;  // splitmix64 state
};

const TFieldType kinds[] = {ftInteger, ftFloat, ftString, ftDateTime, ftBoolean};

// Few distinct values, so that keys repeat and collide across kinds.
Variant RandomValue(Random& r, TFieldType type, bool otherKinds = true) {
    if (r.Chance(10)) return Variant::Null();
    if (otherKinds && r.Chance(4)) {  // a value of another kind than the field's
        switch (r.Below(4)) {
        case 0: return Variant("7");
        case 1: return Variant(2.5);
        case 2: return Variant(std::int64_t{3});
        default: return Variant(true);
        }
    }
    switch (type) {
    case ftInteger: return Variant(std::int64_t{r.Below(9) - 2});
    case ftFloat:
        switch (r.Below(6)) {
        case 0: return Variant(0.5 * r.Below(6));
        case 1: return Variant(std::numeric_limits<double>::quiet_NaN());
        case 2: return Variant(-0.0);
        default: return Variant(static_cast<double>(r.Below(9) - 2));
        }
    case ftString: {
        static const char* const texts[] = {"a", "A", "b", "B", "ab", "aB", "", "7", "3"};
        return Variant(texts[r.Below(9)]);
    }
    case ftDateTime: return Variant(QDateTime(QDate(2026, 5, 1 + r.Below(3)), QTime(r.Below(2), 0)));
    case ftBoolean: return Variant(r.Chance(50));
    case ftUnknown:
    case ftSmallint:
    case ftWord:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftLargeint: break;
    }
    ADD_FAILURE() << "no random values of field type " << type;
    return Variant::Null();
}

// A key for a field: a random value, or the value of some record, sometimes
// as the other kind of number with the same value.
Variant RandomKey(Random& r, TFieldType type, const std::vector<std::vector<Variant>>& rows, int col, int row) {
    if (row < 0 || r.Chance(30)) {
        if (r.Chance(5)) return Variant();
        return RandomValue(r, r.Chance(50) ? type : kinds[r.Below(5)]);
    }
    const Variant& v = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    if (v.VarType() == TVarType::Integer && r.Chance(50)) return Variant(static_cast<double>(v.AsInteger()));
    if (v.VarType() == TVarType::Float && r.Chance(50) && std::trunc(v.AsFloat()) == v.AsFloat())
        return Variant(static_cast<std::int64_t>(v.AsFloat()));
    return v;
}

// The rule itself, written out: the first record whose every key field
// holds a value equal to its key, Null and unassigned never equal.
int Oracle(const std::vector<std::vector<Variant>>& rows, const std::vector<int>& cols, const std::vector<Variant>& keys) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
        bool all = true;
        for (std::size_t i = 0; all && i < cols.size(); ++i) {
            const Variant& cell = rows[row][static_cast<std::size_t>(cols[i])];
            const Variant& key = keys[i];
            all = !VarIsNull(cell) && !VarIsNull(key) && !key.IsUnassigned() && cell == key;
        }
        if (all) return static_cast<int>(row) + 1;
    }
    return 0;
}

TEST(LocateProperty, IndexedAgreesWithLinearAndWithTheRule) {
    Random r(20260501);
    int hits = 0, misses = 0, crossKind = 0;
    for (int round = 0; round < 300; ++round) {
        const int fieldCount = 1 + r.Below(3);
        std::vector<TFieldType> types;
        TMemDataSet indexed("Indexed"), linear("Linear");
        for (int f = 0; f < fieldCount; ++f) {
            types.push_back(kinds[r.Below(5)]);
            indexed.AddField(QString("F%1").arg(f), types.back());
            linear.AddField(QString("F%1").arg(f), types.back());
        }
        std::vector<std::vector<Variant>> rows(static_cast<std::size_t>(r.Below(60)));
        for (auto& row : rows) {
            for (int f = 0; f < fieldCount; ++f) row.push_back(RandomValue(r, types[static_cast<std::size_t>(f)]));
            indexed.AppendRecord(row);
            linear.AppendRecord(row);
        }
        indexed.Open();
        linear.Open();
        linear.SetIndexedLocate(false);
        ASSERT_TRUE(indexed.IndexedLocate());

        for (int probe = 0; probe < 60; ++probe) {
            // Now and then the data changes under the index.
            if (!rows.empty() && r.Chance(5)) {
                const int row = r.Below(static_cast<int>(rows.size()));
                const int col = r.Below(fieldCount);
                const Variant v = RandomValue(r, types[static_cast<std::size_t>(col)], false);
                for (TMemDataSet* ds : {&indexed, &linear}) {
                    ds->SetRecNo(row + 1);
                    ds->Edit();
                    ds->Fields(col)->SetAsVariant(v);
                    ds->Post();
                }
                // The field converts on the way in; the stored value is what counts.
                rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = indexed.Fields(col)->AsVariant();
            }
            // A key over a random subset of the fields, in random order.
            std::vector<int> cols;
            for (int f = 0; f < fieldCount; ++f)
                if (r.Chance(60)) cols.push_back(f);
            if (cols.empty()) cols.push_back(r.Below(fieldCount));
            for (std::size_t i = cols.size(); i > 1; --i) std::swap(cols[i - 1], cols[static_cast<std::size_t>(r.Below(static_cast<int>(i)))]);
            const int source = rows.empty() || r.Chance(25) ? -1 : r.Below(static_cast<int>(rows.size()));
            std::vector<Variant> keys;
            QString names;
            for (int c : cols) {
                keys.push_back(RandomKey(r, types[static_cast<std::size_t>(c)], rows, c, source));
                names += QString("F%1;").arg(c);
            }
            Variant keyValues;
            if (cols.size() == 1 && r.Chance(50)) {
                keyValues = keys[0];
            } else {
                keyValues = VarArrayCreate(0, static_cast<int>(keys.size()) - 1);
                for (std::size_t i = 0; i < keys.size(); ++i) keyValues.Put(static_cast<int>(i), keys[i]);
            }
            const int expected = Oracle(rows, cols, keys);
            const int start = rows.empty() ? 0 : 1 + r.Below(static_cast<int>(rows.size()));
            indexed.SetRecNo(start);
            linear.SetRecNo(start);
            const bool foundIndexed = indexed.Locate(names, keyValues);
            const bool foundLinear = linear.Locate(names, keyValues);
            ASSERT_EQ(foundIndexed, foundLinear) << "round " << round << " probe " << probe;
            ASSERT_EQ(indexed.RecNo(), linear.RecNo()) << "round " << round << " probe " << probe;
            ASSERT_EQ(foundLinear, expected != 0) << "round " << round << " probe " << probe;
            ASSERT_EQ(linear.RecNo(), expected ? expected : start) << "round " << round << " probe " << probe;
            (expected ? hits : misses)++;
            for (const Variant& k : keys)
                if (expected && (k.VarType() == TVarType::Integer || k.VarType() == TVarType::Float)) {
                    const int row = expected - 1;
                    for (std::size_t i = 0; i < cols.size(); ++i)
                        if (rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(cols[i])].VarType() != keys[i].VarType())
                            ++crossKind;
                    break;
                }
        }
    }
    // The random data must really exercise both outcomes and numbers of both kinds.
    EXPECT_GT(hits, 2000);
    EXPECT_GT(misses, 2000);
    EXPECT_GT(crossKind, 100);
}

}  // namespace
