/*
 * Builds a seed's scenario deterministically. It picks the key-field counts and a key kind for
 * each slot, defines the X, Y and Z tables, and fills X and Y with random rows. It then fills Z
 * with rows whose keys mostly copy those of an existing X and Y row. The file also gives each
 * key's value per kind and side, and the key equality used to search the plain rows.
 * GenerateRecord later draws one more row from its own seed with the same builders and key pool.
 * Because all draws go through one Rng in a fixed order, reordering any draw changes every seed's
 * data.
 */
#include "Scenario.h"

#include <cmath>

namespace soak {

namespace {

// String keys with near misses in case and prefix. A Str key's index picks from this list modulo
// its size.
const QStringList kStringKeys = {"a", "A", "b", "ab", "Ab", "B", "ba", "c", "aa", "C"};
// Note values: empty, long, non-ASCII and number-like text.
const QStringList kNotes = {"", "x", "a rather long note that never fits its cell", "Ünï", "7", "-3"};

// The declared field type for a slot on one side. The mixed kinds give the two sides different
// types; for example, IntVsFloat makes KX1 an integer field and ZX1 a float field.
TFieldType FieldTypeOf(KeyKind kind, bool zSide) {
    switch (kind) {
    case KeyKind::Int: return ftInteger;
    case KeyKind::Str: return ftString;
    case KeyKind::Float: return ftFloat;
    case KeyKind::IntVsFloat: return zSide ? ftFloat : ftInteger;
    case KeyKind::FloatVsInt: return zSide ? ftInteger : ftFloat;
    case KeyKind::StrVsInt: return zSide ? ftInteger : ftString;
    }
    // Reached only by a value outside the listed enumerators.
    return ftInteger;
}

bool IsNumber(const Variant& v) { return v.VarType() == TVarType::Integer || v.VarType() == TVarType::Float; }

// Key index per slot, -1 for Null; the pool is small so keys repeat.
int PickKey(Rng& rng, int pool) { return rng.Chance(8) ? -1 : static_cast<int>(rng.Below(static_cast<std::uint32_t>(pool))); }

// Index -1 gives Null. For Int keys on the X/Y side, one draw in five stores an integral double,
// for example 3.0 instead of 3, in the integer field.
Variant KeyOrNull(KeyKind kind, bool zSide, int index, Rng& rng) {
    if (index < 0) return Variant::Null();
    // Equal doubles in an integer field: stored as they come, they must still match.
    if (kind == KeyKind::Int && !zSide && rng.Chance(20)) return Variant(static_cast<double>(index));
    return KeyValue(kind, zSide, index);
}

// Values follow the X columns: KX1, KX2, Name, Code. Both key slots are drawn even when keysX uses
// fewer. Name is Null in one draw of 20, empty in another, and "P<i>" otherwise. Code is i * 10.
std::vector<Variant> XRecord(const Scenario& s, Rng& rng, int i, int pool) {
    std::vector<Variant> r;
    r.push_back(KeyOrNull(s.kinds[0], false, PickKey(rng, pool), rng));
    r.push_back(KeyOrNull(s.kinds[1], false, PickKey(rng, pool), rng));
    const int name = static_cast<int>(rng.Below(20));
    r.push_back(name == 0 ? Variant::Null() : name == 1 ? Variant("") : Variant(QString("P%1").arg(i)));
    r.push_back(Variant(i * 10));
    return r;
}

// Values follow the Y columns: KY1, KY2, Cust (100 + i), Company (Null in one draw of five) and a
// Date text built from i.
std::vector<Variant> YRecord(const Scenario& s, Rng& rng, int i, int pool) {
    std::vector<Variant> r;
    r.push_back(KeyOrNull(s.kinds[2], false, PickKey(rng, pool), rng));
    r.push_back(KeyOrNull(s.kinds[3], false, PickKey(rng, pool), rng));
    r.push_back(Variant(100 + i));
    r.push_back(rng.Chance(5) ? Variant::Null() : Variant(QString("Company %1").arg(i)));
    r.push_back(Variant(QString("2026-%1-%2").arg(1 + i % 12).arg(1 + i % 28)));
    return r;
}

// Z records mostly take the keys of an existing X and Y record, so cells fill;
// the rest miss, repeat the previous keys, or carry a Null.
std::vector<Variant> ZRecord(const Scenario& s, Rng& rng, const std::vector<Variant>* previous, int pool) {
    // Six values in Z column order: the four key slots, then Qty and Note.
    std::vector<Variant> r(6);
    // In 15% of rows, the four keys repeat the previous Z row's keys, which gives one cell several
    // Z records.
    if (previous && rng.Chance(15)) {
        for (int k = 0; k < 4; ++k) r[static_cast<size_t>(k)] = (*previous)[static_cast<size_t>(k)];
    } else {
        // One X and one Y record give all their keys, so multi-key cells fill too.
        const std::vector<Variant>* from[2] = {nullptr, nullptr};
        // Each side takes a source row with 85% chance. from[0] feeds slots 0 and 1 and from[1]
        // feeds slots 2 and 3 (k / 2), and k % 2 picks the source row's first or second key.
        if (!s.x.rows.empty() && rng.Chance(85)) from[0] = &s.x.rows[rng.Below(static_cast<std::uint32_t>(s.x.rows.size()))];
        if (!s.y.rows.empty() && rng.Chance(85)) from[1] = &s.y.rows[rng.Below(static_cast<std::uint32_t>(s.y.rows.size()))];
        for (int k = 0; k < 4; ++k) {
            int index = PickKey(rng, pool);
            // With a source row, 95% of slots turn its stored key back into an index, and KeyValue
            // then gives the Z-side value. For example, a Float 3.5 gives llround(3.0) = 3 and
            // then 3.5. A StrVsInt "7" gives 7, and a Str "ab" gives index 3. The other slots keep
            // their random index.
            if (const auto* rec = from[k / 2]; rec && !rng.Chance(5)) {
                const Variant& v = (*rec)[static_cast<size_t>(k % 2)];
                if (VarIsNull(v))
                    index = -1;
                else if (v.VarType() == TVarType::String)
                    index = s.kinds[k] == KeyKind::Str ? static_cast<int>(kStringKeys.indexOf(v.AsString())) : v.AsString().toInt();
                else
                    index = static_cast<int>(std::llround(v.AsFloat() - (s.kinds[k] == KeyKind::Float ? 0.5 : 0.0)));
            }
            r[static_cast<size_t>(k)] = index < 0 ? Variant::Null() : KeyValue(s.kinds[k], true, index);
        }
    }
    // Qty is Null 8% of the time, and otherwise 0 to 59.
    r[4] = rng.Chance(8) ? Variant::Null() : Variant(static_cast<int>(rng.Below(60)));
    r[5] = Variant(kNotes[static_cast<int>(rng.Below(static_cast<std::uint32_t>(kNotes.size())))]);
    return r;
}

// The key-index range for new records: two more than the larger of the X and Y row counts. For
// example, 5 X rows and 12 Y rows give indices 0 to 13.
int Pool(const Scenario& s) { return static_cast<int>(std::max(s.x.rows.size(), s.y.rows.size())) + 2; }

// 8% of tables are empty and 8% have one row. The rest have 2 to most rows: with most = 9,
// Below(8) gives 0 to 7, so 2 to 9.
int SizeOf(Rng& rng, int most) {
    const std::uint32_t r = rng.Below(100);
    if (r < 8) return 0;
    if (r < 16) return 1;
    return 2 + static_cast<int>(rng.Below(static_cast<std::uint32_t>(most - 1)));
}

}  // namespace

// A linear scan; the first column whose name matches wins.
int Table::Find(const QString& field) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(field, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// mid keeps the first keysX names, so keysX = 0 gives an empty list.
QStringList Scenario::KeyFieldsX() const { return QStringList{"KX1", "KX2"}.mid(0, keysX); }
QStringList Scenario::KeyFieldsY() const { return QStringList{"KY1", "KY2"}.mid(0, keysY); }
// The X names come first, then the Y names, so the Z count is keysX + keysY, the sum that
// activation compares.
QStringList Scenario::KeyFieldsZ() const {
    return QStringList{"ZX1", "ZX2"}.mid(0, keysX) + QStringList{"ZY1", "ZY2"}.mid(0, keysY);
}

// Str wraps the index modulo the pool size. Float adds 0.5, so index 2 gives 2.5. StrVsInt stores
// the digits as text on X/Y and the integer on Z.
Variant KeyValue(KeyKind kind, bool zSide, int index) {
    switch (kind) {
    case KeyKind::Int: return Variant(index);
    case KeyKind::Str: return Variant(kStringKeys[index % kStringKeys.size()]);
    case KeyKind::Float: return Variant(index + 0.5);
    case KeyKind::IntVsFloat: return zSide ? Variant(static_cast<double>(index)) : Variant(index);
    case KeyKind::FloatVsInt: return zSide ? Variant(index) : Variant(static_cast<double>(index));
    case KeyKind::StrVsInt: return zSide ? Variant(index) : Variant(QString::number(index));
    }
    return Variant::Null();
}

bool KeyEqual(const Variant& a, const Variant& b) {
    // Null or unassigned on either side never matches, not even Null against Null.
    if (a.IsUnassigned() || b.IsUnassigned() || VarIsNull(a) || VarIsNull(b)) return false;
    if (IsNumber(a) && IsNumber(b)) {
        // Two integers compare exactly. A mixed integer and double compare as doubles, so 4 equals
        // 4.0.
        if (a.VarType() == TVarType::Integer && b.VarType() == TVarType::Integer) return a.AsInteger() == b.AsInteger();
        // The generated numbers are small: a double holds them exactly.
        return static_cast<double>(a.AsFloat()) == static_cast<double>(b.AsFloat());
    }
    // Strings compare case-sensitively, so "a" never matches "A". Any string against a number
    // falls through to false, which keeps StrVsInt keys from ever matching.
    if (a.VarType() == TVarType::String && b.VarType() == TVarType::String) return a.AsString() == b.AsString();
    return false;
}

Scenario GenerateScenario(std::uint64_t seed) {
    // The data stream is seeded differently from GenerateSteps' stream, so data and steps draw
    // independently.
    Rng rng(seed * 7919 + 17);
    Scenario s;
    // keysX is 0 for 10% of seeds. Of the rest, 40% take two keys and the others one. keysY is one
    // or two, never zero.
    s.keysX = rng.Chance(10) ? 0 : rng.Chance(40) ? 2 : 1;
    s.keysY = rng.Chance(35) ? 2 : 1;
    for (auto& kind : s.kinds) {
        const std::uint32_t r = rng.Below(100);
        // Cumulative thresholds on 0 to 99: Int 35%, Str 27%, Float 10%, IntVsFloat 13%,
        // FloatVsInt 12%, StrVsInt 3%.
        kind = r < 35 ? KeyKind::Int : r < 62 ? KeyKind::Str : r < 72 ? KeyKind::Float
             : r < 85 ? KeyKind::IntVsFloat : r < 97 ? KeyKind::FloatVsInt : KeyKind::StrVsInt;
    }
    s.x.name = "X";
    s.x.columns = {{"KX1", FieldTypeOf(s.kinds[0], false)}, {"KX2", FieldTypeOf(s.kinds[1], false)},
                   {"Name", ftString}, {"Code", ftInteger}};
    s.y.name = "Y";
    s.y.columns = {{"KY1", FieldTypeOf(s.kinds[2], false)}, {"KY2", FieldTypeOf(s.kinds[3], false)},
                   {"Cust", ftInteger}, {"Company", ftString}, {"Date", ftString}};
    s.z.name = "Z";
    s.z.columns = {{"ZX1", FieldTypeOf(s.kinds[0], true)}, {"ZX2", FieldTypeOf(s.kinds[1], true)},
                   {"ZY1", FieldTypeOf(s.kinds[2], true)}, {"ZY2", FieldTypeOf(s.kinds[3], true)},
                   {"Qty", ftInteger}, {"Note", ftString}};

    // X gets up to 9 rows and Y up to 45.
    const int nX = SizeOf(rng, 9);
    const int nY = SizeOf(rng, 45);
    const int pool = std::max(nX, nY) + 2;
    for (int i = 0; i < nX; ++i) s.x.rows.push_back(XRecord(s, rng, i + 1, pool));
    for (int i = 0; i < nY; ++i) s.y.rows.push_back(YRecord(s, rng, i + 1, pool));
    // The Z count is drawn below min(250, nX * nY + 6). With no X or Y rows that bound is 6, so Z
    // can still hold up to 5 records.
    const int nZ = static_cast<int>(rng.Below(static_cast<std::uint32_t>(std::min(250, nX * nY + 6))));
    // Each Z row may repeat the keys of the row just added before it.
    for (int i = 0; i < nZ; ++i) s.z.rows.push_back(ZRecord(s, rng, s.z.rows.empty() ? nullptr : &s.z.rows.back(), pool));
    return s;
}

// Row numbers continue after the existing rows: with 4 X rows the new X row is "P5" with Code 50.
// The key pool follows the current table sizes, and a Z row may repeat the last Z row's keys.
std::vector<Variant> GenerateRecord(const Scenario& s, Axis axis, std::uint64_t seed) {
    Rng rng(seed);
    switch (axis) {
    case AxisX: return XRecord(s, rng, static_cast<int>(s.x.rows.size()) + 1, Pool(s));
    case AxisY: return YRecord(s, rng, static_cast<int>(s.y.rows.size()) + 1, Pool(s));
    case AxisZ: return ZRecord(s, rng, s.z.rows.empty() ? nullptr : &s.z.rows.back(), Pool(s));
    }
    return {};
}

}  // namespace soak
