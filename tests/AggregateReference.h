#pragma once
// Aggregates of a data set's records by key, computed straight from its
// rows in the test, to check what a database computes for the grid.
#include <Quadrix/data/DataSet.h>
#include <Quadrix/sql/OnDemandQuery.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace aggregate_reference {

using TSqlAggregate = TOnDemandQuery::TSqlAggregate;

inline bool IsNumber(const Variant& v) { return v.VarType() == TVarType::Integer || v.VarType() == TVarType::Float; }

// Locate's matching of a record's value and a key: numbers by value, text
// by text, never the one against the other, never Null.
inline bool KeyMatches(const Variant& value, const Variant& key) {
    if (IsNumber(value) && IsNumber(key)) {
        if (value.VarType() == TVarType::Integer && key.VarType() == TVarType::Integer)
            return value.AsInteger() == key.AsInteger();
        return value.AsFloat() == key.AsFloat();
    }
    return value.VarType() == TVarType::String && key.VarType() == TVarType::String && value.AsString() == key.AsString();
}

inline std::vector<Variant> Parts(const Variant& key, std::size_t count) {
    std::vector<Variant> parts;
    for (std::size_t i = 0; i < count; ++i) parts.push_back(count == 1 && !key.IsArray() ? key : key.Get(static_cast<int>(i)));
    return parts;
}

// For each key (index into keys) with records, the aggregate of field over them.
inline std::map<std::size_t, Variant> Expected(TDataSet& rows, const std::vector<QString>& groupFields, const QString& field,
                                               TSqlAggregate aggregate, const std::vector<Variant>& keys) {
    std::map<std::size_t, Variant> expected;
    for (std::size_t k = 0; k < std::max<std::size_t>(keys.size(), groupFields.empty() ? 1 : 0); ++k) {
        const std::vector<Variant> want = groupFields.empty() ? std::vector<Variant>{} : Parts(keys[k], groupFields.size());
        bool any = false, allIntegers = true;
        std::int64_t count = 0, numbers = 0, intSum = 0;
        double sum = 0;
        std::optional<Variant> low, high;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            bool match = true;
            for (std::size_t i = 0; match && i < want.size(); ++i)
                match = KeyMatches(rows.FieldByName(groupFields[i])->AsVariant(), want[i]);
            if (!match) continue;
            any = true;
            const Variant v = rows.FieldByName(field)->AsVariant();
            if (VarIsNull(v)) continue;
            ++count;
            if (!IsNumber(v)) continue;
            ++numbers;
            if (v.VarType() == TVarType::Integer)
                intSum += v.AsInteger();
            else
                allIntegers = false;
            sum += v.AsFloat();
            if (!low || v.AsFloat() < low->AsFloat()) low = v;
            if (!high || v.AsFloat() > high->AsFloat()) high = v;
        }
        if (!any && !groupFields.empty()) continue;
        const bool none = !low.has_value();
        switch (aggregate) {
        case TSqlAggregate::Count: expected[k] = Variant(count); break;
        case TSqlAggregate::Sum:
            expected[k] = none ? Variant::Null() : allIntegers ? Variant(intSum) : Variant(sum);
            break;
        case TSqlAggregate::Min: expected[k] = none ? Variant::Null() : *low; break;
        case TSqlAggregate::Max: expected[k] = none ? Variant::Null() : *high; break;
        case TSqlAggregate::Average:
            expected[k] = none ? Variant::Null() : Variant(sum / static_cast<double>(numbers));
            break;
        }
    }
    return expected;
}

// What AggregateKeys gave, by key; a key given twice fails.
inline std::map<std::size_t, Variant> ByKey(const std::vector<TOnDemandQuery::TKeyAggregate>& got) {
    std::map<std::size_t, Variant> byKey;
    for (const auto& a : got) EXPECT_TRUE(byKey.emplace(a.Key, a.Value).second) << "key " << a.Key << " twice";
    return byKey;
}

// Equal maps, kind of value included (an integer sum is no float).
inline void ExpectSame(const std::map<std::size_t, Variant>& got, const std::map<std::size_t, Variant>& want) {
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [k, v] : want) {
        const auto it = got.find(k);
        if (it == got.end()) {
            ADD_FAILURE() << "key " << k << " missing";
            continue;
        }
        EXPECT_EQ(VarIsNull(it->second), VarIsNull(v)) << "key " << k;
        if (VarIsNull(v) || VarIsNull(it->second)) continue;
        EXPECT_EQ(it->second.VarType() == TVarType::Integer, v.VarType() == TVarType::Integer) << "key " << k;
        if (v.VarType() == TVarType::Integer) {
            EXPECT_EQ(it->second.AsInteger(), v.AsInteger()) << "key " << k;
        } else {
            EXPECT_DOUBLE_EQ(it->second.AsFloat(), v.AsFloat()) << "key " << k;
        }
    }
}

}  // namespace aggregate_reference
