/*
 * Stores the rows of a result column by column, packing each column by its kind. Integers,
 * date-times and booleans go into TPackedInts, whose byte width grows on demand and which can be
 * framed into one-byte offsets per block. Doubles go into TPackedFloats, which start as palette
 * codes and fall back to floats or doubles. Texts are either ids into a per-column dictionary or
 * one Latin-1/UTF-16 buffer. Each Append call adds row rowCount's value to one column; a value
 * that does not fit the column's kind goes into the column's odd table, and nulls live in a lazily
 * grown bitmap. Value, Text, Matches, SameValue and Hash read the null bit, then the odd table,
 * then the packed value, and integral doubles compare and hash like the integers they equal.
 */
#include <Quadrix/data/DataStore.h>

#include <Quadrix/data/Field.h>

#include <cmath>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// ---------------------------------------------------------------- packed columns

void TPackedInts::widen(int width) {
    // Builds a new buffer at the new byte width that keeps the old capacity counted in values,
    // never less than size_, so Append's geometric growth is not lost.
    TRawBytes wider;
    wider.resize(std::max(bytes_.size() / bytesPer(), size_) * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < size_; ++i) {
        // Get reads the current form, framed or plain, so this also serves unframe; the truncating
        // casts keep every value only because callers pass a width at least widthFor of each
        // value.
        const std::int64_t v = Get(i);
        switch (width) {
        case 1: reinterpret_cast<std::int8_t*>(wider.data())[i] = static_cast<std::int8_t>(v); break;
        case 2: reinterpret_cast<std::int16_t*>(wider.data())[i] = static_cast<std::int16_t>(v); break;
        case 4: reinterpret_cast<std::int32_t*>(wider.data())[i] = static_cast<std::int32_t>(v); break;
        default: reinterpret_cast<std::int64_t*>(wider.data())[i] = v; break;
        }
    }
    // The plain form needs no block bases, so they are released; a non-zero width_ marks the plain
    // form.
    bytes_.swap(wider);
    width_ = width;
    std::vector<std::int64_t>().swap(bases_);
}

// Picks the narrowest width, starting at one byte, that holds every current value, and rewrites
// the column in the plain form.
void TPackedInts::unframe() {
    int width = 1;
    for (std::size_t i = 0; i < size_; ++i) width = std::max(width, widthFor(Get(i)));
    widen(width);
}

void TPackedInts::Frame() {
    // Framing is only tried for columns wider than one byte holding at least two blocks of
    // FrameRows values; otherwise the column stays as it is.
    if (width_ < 2 || size_ < 2 * FrameRows) return;
    // Rounds up so that a short last block still gets its own base, e.g. two and a half blocks'
    // worth of rows give 3 bases.
    const std::size_t blocks = (size_ + FrameRows - 1) / FrameRows;
    std::vector<std::int64_t> bases(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t end = std::min(size_, (b + 1) * FrameRows);
        // Each block's minimum becomes its base; a block whose values span more than 255 abandons
        // framing before anything has changed, so the column keeps its plain form.
        std::int64_t lo = Get(b * FrameRows), hi = lo;
        for (std::size_t i = b * FrameRows + 1; i < end; ++i) {
            const std::int64_t v = Get(i);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Unsigned: a difference beyond int64's range must not look small.
        if (static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) > 255) return;
        bases[b] = lo;
    }
    TRawBytes offsets;
    offsets.resize(size_);
    // Each value becomes its distance above its block's base, which fits one byte by the check
    // above; e.g. base 1000 and value 1200 store 200. The shift is the same one Set uses to find a
    // row's base.
    for (std::size_t i = 0; i < size_; ++i)
        offsets.data()[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(Get(i)) - static_cast<std::uint64_t>(bases[i >> FrameShift]));
    bytes_.swap(offsets);
    bases_.swap(bases);
    // width_ 0 marks the framed form, which Set and Append test before anything else.
    width_ = 0;
}

void TPackedInts::Set(std::size_t i, std::int64_t v) {
    Q_ASSERT(i < size_);
    // Framed: a value up to 255 above its block's base is stored in place as one byte. The
    // difference is unsigned, so a value below the base wraps to a huge offset, e.g. base 1000 and
    // 999 give 2^64-1, and the column unframes too.
    if (width_ == 0) {
        const std::uint64_t offset = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(bases_[i >> FrameShift]);
        if (offset <= 255) {
            bytes_.data()[i] = static_cast<std::uint8_t>(offset);
            return;
        }
        unframe();
    }
    // Plain form: widen first when v needs more bytes than the column has, so write never
    // truncates.
    const int w = widthFor(v);
    if (w > width_) widen(w);
    write(i, v);
}

void TPackedInts::Append(std::int64_t v) {
    // Rows are appended only while a result is read; one after Frame
    // (a data set adding a record) goes back to the plain form.
    if (width_ == 0) unframe();
    const int w = widthFor(v);
    if (w > width_) widen(w);
    // bytes_ grows geometrically and only its first size_ values are in use.
    const std::size_t needed = (size_ + 1) * static_cast<std::size_t>(width_);
    // E.g. a 100-byte buffer full at width 2 takes a 51st value: needed is 102, and the buffer
    // grows to 200.
    if (needed > bytes_.size()) bytes_.resize(std::max(needed, bytes_.size() * 2));
    // Written here rather than through Set: the width is known to fit, and
    // a result's reader appends every integer it reads this way.
    write(size_++, v);
}

// Back to an empty plain column of one-byte width with no bases.
void TPackedInts::Clear() {
    bytes_.resize(0);
    size_ = 0;
    width_ = 1;
    std::vector<std::int64_t>().swap(bases_);
}

namespace {
// True when v survives a round trip through float with its value and sign unchanged, so storing it
// narrow loses nothing; e.g. 0.5 fits, 0.1 does not.
bool fitsFloat(double v) {
    const float f = static_cast<float>(v);
    // NaN survives as NaN; compare bit patterns would reject -0.0 vs 0.0 differences we must keep.
    return (std::isnan(v) && std::isnan(f)) || (static_cast<double>(f) == v && std::signbit(f) == std::signbit(v));
}

// memcpy gives the raw bit pattern without breaking the type-punning rules a pointer cast would.
std::uint64_t bitsOf(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
}  // namespace

// Looks v up in the palette by bit pattern, so 0.0 and -0.0 get separate codes and a NaN matches
// only an identical NaN. A new value takes the next code; -1 means the palette is full and v is
// not in it.
int TPackedFloats::codeOf(double v) {
    const std::uint64_t bits = bitsOf(v);
    for (int k = 0; k < paletteSize_; ++k)
        if (bitsOf(palette_[k]) == bits) return k;
    if (paletteSize_ == kPalette) return -1;
    palette_[paletteSize_] = v;
    return paletteSize_++;
}

// Leaves the coded form for good: narrow floats when v and every palette value fit a float, else
// doubles. Each row's code becomes its palette value and the capacity carries over; v itself is
// not stored here, and the caller writes it afterwards.
void TPackedFloats::uncode(double v) {
    bool narrow = fitsFloat(v);
    for (int k = 0; narrow && k < paletteSize_; ++k) narrow = fitsFloat(palette_[k]);
    if (narrow) {
        floats_.reserve(codes_.capacity());
        for (const std::uint8_t c : codes_) floats_.push_back(static_cast<float>(palette_[c]));
        form_ = Form::Narrow;
    } else {
        doubles_.reserve(codes_.capacity());
        for (const std::uint8_t c : codes_) doubles_.push_back(palette_[c]);
        form_ = Form::Wide;
    }
    std::vector<std::uint8_t>().swap(codes_);
    paletteSize_ = 0;
}

// Float to double conversion is exact, so the narrow values carry over unchanged.
void TPackedFloats::widen() {
    doubles_.reserve(floats_.capacity());
    doubles_.assign(floats_.begin(), floats_.end());
    std::vector<float>().swap(floats_);
    form_ = Form::Wide;
}

void TPackedFloats::Set(std::size_t i, double v) {
    // Coded: a value already in the palette, or one that still finds room there, is stored as its
    // code; otherwise the column is converted first and control falls through.
    if (form_ == Form::Coded) {
        const int code = codeOf(v);
        if (code >= 0) {
            codes_[i] = static_cast<std::uint8_t>(code);
            return;
        }
        uncode(v);
    }
    // A narrow column meeting a value a float cannot hold turns every value into a double before v
    // is written.
    if (form_ == Form::Narrow && !fitsFloat(v)) widen();
    if (form_ == Form::Wide)
        doubles_[i] = v;
    else
        floats_[i] = static_cast<float>(v);
}

void TPackedFloats::Append(double v) {
    // Same steps as Set, but the value is pushed instead of overwriting a row.
    if (form_ == Form::Coded) {
        const int code = codeOf(v);
        if (code >= 0) {
            codes_.push_back(static_cast<std::uint8_t>(code));
            return;
        }
        uncode(v);
    }
    if (form_ == Form::Narrow && !fitsFloat(v)) widen();
    if (form_ == Form::Wide)
        doubles_.push_back(v);
    else
        floats_.push_back(static_cast<float>(v));
}

void TPackedFloats::Clear() {
    std::vector<std::uint8_t>().swap(codes_);
    std::vector<float>().swap(floats_);
    std::vector<double>().swap(doubles_);
    paletteSize_ = 0;
    form_ = Form::Coded;
}

// begin and end bound row i in whichever buffer is current; an empty text comes back as a
// default-constructed QString.
QString TPackedTexts::Get(std::size_t i) const {
    const std::size_t from = begin(i), n = end(i) - from;
    if (n == 0) return {};
    if (wide_) return QString(reinterpret_cast<const QChar*>(utf16_.data() + from), static_cast<qsizetype>(n));
    return QString::fromLatin1(reinterpret_cast<const char*>(latin1_.data() + from), static_cast<qsizetype>(n));
}

// Compares in place without building a QString; lengths in code units are checked first.
bool TPackedTexts::Equals(std::size_t i, QStringView v) const {
    const std::size_t from = begin(i), n = end(i) - from;
    if (n != static_cast<std::size_t>(v.size())) return false;
    if (wide_) return QStringView(utf16_.data() + from, static_cast<qsizetype>(n)) == v;
    return QLatin1String(reinterpret_cast<const char*>(latin1_.data() + from), static_cast<qsizetype>(n)) == v;
}

// Compares two rows unit for unit in the current buffer, with no conversion.
bool TPackedTexts::Same(std::size_t a, std::size_t b) const {
    const std::size_t fromA = begin(a), n = end(a) - fromA, fromB = begin(b);
    if (n != end(b) - fromB) return false;
    if (wide_) return std::equal(utf16_.begin() + fromA, utf16_.begin() + fromA + n, utf16_.begin() + fromB);
    return std::equal(latin1_.begin() + fromA, latin1_.begin() + fromA + n, latin1_.begin() + fromB);
}

// Each Latin-1 byte equals its UTF-16 code unit, so the values are copied as they are, and every
// end offset in ends_ stays valid because one byte becomes one unit.
void TPackedTexts::widen() {
    utf16_.reserve(latin1_.capacity());
    utf16_.assign(latin1_.begin(), latin1_.end());
    std::vector<std::uint8_t>().swap(latin1_);
    wide_ = true;
}

void TPackedTexts::Append(QStringView v) {
    if (!wide_) {
        bool latin1 = true;
        // A single character above 0xFF switches the whole column to UTF-16; until then each
        // character costs one byte.
        for (const QChar ch : v) latin1 = latin1 && ch.unicode() <= 0xFF;
        if (latin1) {
            for (const QChar ch : v) latin1_.push_back(static_cast<std::uint8_t>(ch.unicode()));
            // ends_ records the buffer's length after each text, that is, where that text ends.
            ends_.Append(static_cast<std::int64_t>(latin1_.size()));
            return;
        }
        widen();
    }
    utf16_.insert(utf16_.end(), v.utf16(), v.utf16() + v.size());
    ends_.Append(static_cast<std::int64_t>(utf16_.size()));
}

void TPackedTexts::Clear() {
    std::vector<std::uint8_t>().swap(latin1_);
    std::vector<char16_t>().swap(utf16_);
    ends_.Clear();
    wide_ = false;
}

// ---------------------------------------------------------------- date-times

namespace {
constexpr std::int64_t msPerDay = 86400000;
constexpr std::int64_t julianDayOf1970 = 2440588;
}  // namespace

// Milliseconds from the start of the epoch day, reading date and time as a wall clock with no time
// zone; e.g. one day after it at 00:00:01 gives 86400000 + 1000 = 86401000.
std::int64_t WallClockMs(const QDate& date, const QTime& time) {
    return (date.toJulianDay() - julianDayOf1970) * msPerDay + time.msecsSinceStartOfDay();
}

std::int64_t WallClockMs(const QDateTime& dt) { return WallClockMs(dt.date(), dt.time()); }

// Floor division: ms = -1 gives days -1 and rest 86399999, the last millisecond of the day before
// the epoch day, where plain division would give day 0 and a negative time. The result is marked
// UTC so that no zone offset moves the wall clock.
QDateTime FromWallClockMs(std::int64_t ms) {
    std::int64_t days = ms / msPerDay;
    std::int64_t rest = ms % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
        --days;
    }
    return QDateTime(QDate::fromJulianDay(days + julianDayOf1970), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)),
                     Qt::UTC);
}

namespace {
// Accepts exactly yyyy-MM-dd, optionally followed by a space or T and HH:mm, then optionally :ss,
// then optionally .zzz with three digits that must end the text. Anything else, or an invalid date
// or time, returns false and leaves ms untouched. It reads 8-bit and UTF-16 text alike.
template <typename Ch>
bool parseIso(const Ch* s, qsizetype n, std::int64_t& ms) {
    // Reads count decimal digits starting at at, failing when the text is too short or holds a
    // non-digit.
    auto digits = [&](qsizetype at, int count, int& out) {
        if (at + count > n) return false;
        out = 0;
        for (int k = 0; k < count; ++k) {
            const auto c = static_cast<char16_t>(s[at + k]);
            if (c < u'0' || c > u'9') return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, msec = 0;
    if (n < 10 || !digits(0, 4, y) || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' || !digits(8, 2, d)) return false;
    qsizetype at = 10;
    if (at < n) {
        // The at + 3 >= n test keeps s[at + 3] inside the text, so text that ends right after the
        // hour is rejected.
        if ((s[at] != ' ' && s[at] != 'T') || !digits(at + 1, 2, h) || at + 3 >= n || s[at + 3] != ':' ||
            !digits(at + 4, 2, mi))
            return false;
        at += 6;
        if (at < n) {
            if (s[at] != ':' || !digits(at + 1, 2, sec)) return false;
            at += 3;
            // Milliseconds must be exactly three digits and must end the text, so a zone suffix or
            // extra digits are rejected.
            if (at < n && (s[at] != '.' || !digits(at + 1, 3, msec) || at + 4 != n)) return false;
        }
    }
    const QDate date(y, mo, d);
    // QDate rejects impossible days such as a thirty-first in a thirty-day month; two-digit fields
    // can hold up to 99, so hours, minutes and seconds are range-checked here.
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59) return false;
    // The same sum as WallClockMs, with the time built from its parts.
    ms = (date.toJulianDay() - julianDayOf1970) * msPerDay + ((h * 60 + mi) * 60 + sec) * 1000 + msec;
    return true;
}
}  // namespace

// QChar and char16_t share a layout, so the QString's data is parsed in place without a copy.
bool ParseIsoWallClock(const QString& text, std::int64_t& ms) {
    return parseIso(reinterpret_cast<const char16_t*>(text.constData()), text.size(), ms);
}

// The length bounds every read, so the byte buffer need not be terminated.
bool ParseIsoWallClock(const char* text, qsizetype length, std::int64_t& ms) { return parseIso(text, length, ms); }

// ---------------------------------------------------------------- hashing

namespace {

// Integral doubles hash as the integer they equal, so 5 and 5.0 meet.
bool hashDouble(double v, std::uint64_t& h) {
    // NaN equals nothing, so it gets no hash.
    if (std::isnan(v)) return false;
    // The bounds are -2^63 and 2^63, the int64 range, which keeps the cast defined. E.g. 5.0
    // hashes as HashInt(5), and -0.0 hashes as HashInt(0) just as 0.0 does.
    if (v >= -9.2233720368547758e18 && v < 9.2233720368547758e18 && std::trunc(v) == v) {
        h = HashInt(static_cast<std::int64_t>(v));
        return true;
    }
    // Non-integral or out-of-range doubles hash their bit pattern mixed with kHashNumber.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = HashMix(kHashNumber, bits);
    return true;
}

std::uint64_t hashString(const QString& s) { return HashMix(kHashString, qHash(s, 0)); }

// Exact equality of a stored integer and a double, without rounding the integer.
bool intEqualsDouble(std::int64_t i, double f) {
    // f must be integral and inside the int64 range, and the comparison is made as integers. i =
    // 2^53 + 1 and f = 2^53 differ here, though converting i to double would round it to f. NaN
    // fails the range test.
    if (!(f >= -9.2233720368547758e18 && f < 9.2233720368547758e18) || std::trunc(f) != f) return false;
    return static_cast<std::int64_t>(f) == i;
}

}  // namespace

// Hashes a lookup key the way Hash hashes a stored value of the same kind, so equal values meet.
// It returns false for nulls, unassigned values, arrays, NaN and invalid date-times.
bool LocateHashOther(const Variant& v, std::uint64_t& h) {
    switch (v.VarType()) {
    case TVarType::Integer: h = HashInt(v.AsInteger()); return true;
    case TVarType::Float: return hashDouble(v.AsFloat(), h);
    case TVarType::String: h = hashString(v.AsString()); return true;
    case TVarType::DateTime:
        if (!v.AsDateTime().isValid()) return false;
        h = HashMix(kHashDateTime, static_cast<std::uint64_t>(WallClockMs(v.AsDateTime())));
        return true;
    case TVarType::Boolean: h = HashMix(kHashBool, v.AsBoolean() ? 1 : 0); return true;
    case TVarType::Unassigned:
    case TVarType::Null:
    case TVarType::Array: break;
    }
    return false;
}

// ---------------------------------------------------------------- the store

namespace {

// Integer types share the packed integer form, floating and money types the double form, dates and
// times wall-clock milliseconds, and booleans 0 and 1; ftString, ftUnknown and any other type are
// stored as text.
TColumnKind kindOf(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: return TColumnKind::Int;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return TColumnKind::Float;
    case ftDate:
    case ftTime:
    case ftDateTime: return TColumnKind::DateTime;
    case ftBoolean: return TColumnKind::Bool;
    case ftUnknown:
    case ftString: break;
    }
    return TColumnKind::String;
}

}  // namespace

void TDataStore::DefineColumns(const std::vector<std::pair<QString, TFieldType>>& defs) {
    // With the same names and types in the same order, the existing fields stay and only the rows
    // go, so TField objects obtained earlier stay valid.
    bool same = defs.size() == columns.size();
    for (std::size_t i = 0; same && i < defs.size(); ++i)
        same = columns[i].field->FieldName() == defs[i].first && columns[i].field->DataType() == defs[i].second;
    if (same) {
        ClearRows();
        return;
    }
    // Otherwise every field is destroyed and rebuilt. definitions is bumped here and again for
    // each added column, and rowCount is zeroed first so that AddColumn fills no rows.
    columns.clear();
    columns.reserve(defs.size());
    ++definitions;
    rowCount = 0;
    for (const auto& [name, type] : defs) AddColumn(name, type);
}

void TDataStore::AddColumn(const QString& name, TFieldType type) {
    Column c;
    // ColumnCount() before the push is the new column's index, which its field receives.
    c.field = std::make_unique<TField>(owner_, ColumnCount(), name, type);
    c.kind = kindOf(type);
    columns.push_back(std::move(c));
    ++definitions;
    // Rows that exist already read the new field as Null.
    const int added = ColumnCount() - 1;
    // rowCount serves as the loop counter because AppendNull marks the null at row rowCount, and
    // the loop ends with rowCount back at its old value; e.g. with 3 rows it appends nulls for
    // rows 0, 1 and 2.
    const int rows = rowCount;
    for (rowCount = 0; rowCount < rows; ++rowCount) AppendNull(added);
}

void TDataStore::ClearRows() {
    // Keeps fields and kinds but drops every value, releasing memory by swapping in empty vectors;
    // a text column goes back to dictionary sharing for its next rows.
    for (Column& c : columns) {
        c.ints.Clear();
        c.floats.Clear();
        c.stringIds.Clear();
        std::vector<QString>().swap(c.dictionary);
        c.ids = {};
        c.shared = true;
        c.texts.Clear();
        std::vector<std::uint64_t>().swap(c.nulls);
        c.odd.clear();
    }
    rowCount = 0;
}

// Pre-sizes only the buffers whose form is known ahead: string ids for text columns and packed
// integers for integer, date-time and boolean ones. Double and unshared text columns grow as they
// go.
void TDataStore::Reserve(int rows) {
    for (Column& c : columns) {
        if (c.kind == TColumnKind::String)
            c.stringIds.Reserve(static_cast<std::size_t>(rows));
        else if (c.kind != TColumnKind::Float)
            c.ints.Reserve(static_cast<std::size_t>(rows));
    }
}

// Run once the rows are in: Frame turns each integer column into per-block offsets where it can,
// and the id hash is dropped because stringId rebuilds it from the dictionary when needed.
void TDataStore::Compact() {
    for (Column& c : columns) {
        c.ints.ShrinkToFit();
        c.ints.Frame();
        c.floats.ShrinkToFit();
        c.stringIds.ShrinkToFit();
        c.nulls.shrink_to_fit();
        c.dictionary.shrink_to_fit();
        c.ids = {};
        c.texts.ShrinkToFit();
    }
#if defined(__GLIBC__)
    // Growing the columns left freed blocks inside the heap, which glibc
    // keeps; after a large result they are given back to the system.
    constexpr std::size_t kTrimAbove = std::size_t{16} << 20;
    if (BytesUsed() >= kTrimAbove) malloc_trim(0);
#endif
}

// Rewrites a dictionary column as one text buffer, in row order so that row numbers keep lining
// up. Null rows get an empty text, and a row beyond the end of a short null bitmap counts as not
// null.
void TDataStore::unshare(Column& c) {
    for (std::size_t r = 0; r < c.stringIds.Size(); ++r) {
        const bool isNull = r / 64 < c.nulls.size() && (c.nulls[r / 64] >> (r % 64) & 1) != 0;
        c.texts.Append(isNull ? QStringView() : QStringView(c.dictionary[static_cast<std::size_t>(c.stringIds.Get(r))]));
    }
    c.stringIds.Clear();
    std::vector<QString>().swap(c.dictionary);
    c.ids = {};
    c.shared = false;
}

// Ids are positions in the dictionary: a first "a" gets 0, then "b" gets 1, and "a" again gets 0.
// The lookup hash is rebuilt from the dictionary whenever it is empty while the dictionary is not.
std::uint32_t TDataStore::stringId(Column& c, const QString& v) {
    Q_ASSERT(c.shared);
    if (c.ids.isEmpty() && !c.dictionary.empty()) {
        c.ids.reserve(static_cast<qsizetype>(c.dictionary.size()));
        for (std::size_t i = 0; i < c.dictionary.size(); ++i) c.ids.insert(c.dictionary[i], static_cast<std::uint32_t>(i));
    }
    auto it = c.ids.constFind(v);
    if (it == c.ids.constEnd()) {
        it = c.ids.insert(v, static_cast<std::uint32_t>(c.dictionary.size()));
        c.dictionary.push_back(v);
    }
    return it.value();
}

// The bitmap grows only to set a bit; clearing a bit beyond its end changes nothing, since missing
// words read as not null. Growth adds half the current word count as spare: row 130 is word 2, bit
// 2, and an empty bitmap becomes 3 words.
void TDataStore::setNull(Column& c, int row, bool isNull) {
    const std::size_t word = static_cast<std::size_t>(row) / 64;
    const std::uint64_t bit = std::uint64_t{1} << (row % 64);
    if (!isNull && word >= c.nulls.size()) return;
    if (word >= c.nulls.size()) c.nulls.resize(word + 1 + c.nulls.size() / 2, 0);
    if (isNull)
        c.nulls[word] |= bit;
    else
        c.nulls[word] &= ~bit;
}

namespace {
// A placeholder for a row whose value is a null or in the odd table.
void appendNothing(TDataStore::Column& column) {
    // Keeps each column's value buffer in step with the row count, so a row's index in the typed
    // buffer is its row number.
    switch (column.kind) {
    case TColumnKind::Float: column.floats.Append(0); break;
    case TColumnKind::String:
        if (column.shared)
            column.stringIds.Append(0);
        else
            column.texts.Append({});
        break;
    // The value is never read (the null bit or the odd table answers
    // first); repeating the last one keeps a rising column framable.
    case TColumnKind::Int:
    case TColumnKind::DateTime:
    case TColumnKind::Bool: column.ints.Append(column.ints.Size() ? column.ints.Get(column.ints.Size() - 1) : 0); break;
    }
}
}  // namespace

// The placeholder lands at index rowCount, the row the null bit marks, provided the column holds
// rowCount values before the call.
void TDataStore::AppendNull(int c) {
    Column& column = col(c);
    appendNothing(column);
    setNull(column, rowCount, true);
}

void TDataStore::AppendInt(int c, std::int64_t v) {
    Column& column = col(c);
    switch (column.kind) {
    case TColumnKind::Int: column.ints.Append(v); return;
    // SQLite keeps booleans as 0 and 1.
    case TColumnKind::Bool:
        // Any other integer in a boolean column keeps its exact value in the odd table.
        if (v == 0 || v == 1) {
            column.ints.Append(v);
            return;
        }
        break;
    case TColumnKind::Float:
        // A REAL column hands whole numbers back as doubles; keep those exact ones typed.
        if (v > -(std::int64_t{1} << 53) && v < (std::int64_t{1} << 53)) {
            column.floats.Append(static_cast<double>(v));
            return;
        }
        break;
    case TColumnKind::String:
    case TColumnKind::DateTime: break;
    }
    appendOdd(c, Variant(v));
}

void TDataStore::AppendFloat(int c, double v) {
    Column& column = col(c);
    // Only a double column takes doubles directly; 5.0 written to an integer column goes to the
    // odd table as a double.
    if (column.kind == TColumnKind::Float) {
        column.floats.Append(v);
        return;
    }
    appendOdd(c, Variant(v));
}

void TDataStore::AppendString(int c, const QString& v) {
    Column& column = col(c);
    if (column.kind == TColumnKind::String) {
        // A column of mostly distinct texts (addresses, numbers) gains nothing
        // from sharing, pays a hash insert and a string per value: it keeps
        // its values in one buffer instead.
        if (column.shared && column.dictionary.size() >= 1024 && column.dictionary.size() * 2 > column.stringIds.Size())
            unshare(column);
        if (column.shared)
            column.stringIds.Append(stringId(column, v));
        else
            column.texts.Append(v);
        return;
    }
    if (column.kind == TColumnKind::DateTime) {
        // Date-time columns also accept ISO text; text that does not parse is kept as a string in
        // the odd table.
        std::int64_t ms = 0;
        if (ParseIsoWallClock(v, ms)) {
            column.ints.Append(ms);
            return;
        }
    }
    appendOdd(c, Variant(v));
}

void TDataStore::AppendDateTimeMs(int c, std::int64_t ms) {
    Column& column = col(c);
    Q_ASSERT(column.kind == TColumnKind::DateTime);
    column.ints.Append(ms);
}

// The typed buffer gets a placeholder, and the odd table, keyed by row number, keeps the value as
// given.
void TDataStore::appendOdd(int c, const Variant& v) {
    Column& column = col(c);
    appendNothing(column);
    column.odd.emplace(rowCount, v);
}

void TDataStore::AppendValue(int c, const Variant& v) {
    const Column& column = col(c);
    // Dispatches on the value's own type. A date-time or boolean is stored typed only in a column
    // of its own kind; an invalid date-time or any array goes to the odd table.
    switch (v.VarType()) {
    case TVarType::Unassigned:
    case TVarType::Null: AppendNull(c); return;
    case TVarType::Integer: AppendInt(c, v.AsInteger()); return;
    case TVarType::Float: AppendFloat(c, v.AsFloat()); return;
    case TVarType::String: AppendString(c, v.AsString()); return;
    case TVarType::DateTime:
        if (column.kind == TColumnKind::DateTime && v.AsDateTime().isValid()) {
            AppendDateTimeMs(c, WallClockMs(v.AsDateTime()));
            return;
        }
        break;
    case TVarType::Boolean:
        if (column.kind == TColumnKind::Bool) {
            col(c).ints.Append(v.AsBoolean() ? 1 : 0);
            return;
        }
        break;
    case TVarType::Array: break;
    }
    appendOdd(c, v);
}

namespace {
QString stringAt(const TDataStore::Column& column, std::size_t row) {
    if (!column.shared) return column.texts.Get(row);
    return column.dictionary[static_cast<std::size_t>(column.stringIds.Get(row))];
}
}  // namespace

Variant TDataStore::Value(int row, int c) const {
    Q_ASSERT(row >= 0 && row < rowCount);
    const Column& column = col(c);
    // The null bit answers first, then the odd table, and only then the packed value, so a
    // placeholder is never returned.
    if (IsNull(row, c)) return Variant::Null();
    if (!column.odd.empty()) {
        const auto it = column.odd.find(row);
        if (it != column.odd.end()) return it->second;
    }
    const auto r = static_cast<std::size_t>(row);
    switch (column.kind) {
    case TColumnKind::Int: return Variant(column.ints.Get(r));
    case TColumnKind::Float: return Variant(column.floats.Get(r));
    case TColumnKind::String: return Variant(stringAt(column, r));
    // Date-times come back as UTC wall clocks rebuilt from the stored milliseconds.
    case TColumnKind::DateTime: return Variant(FromWallClockMs(column.ints.Get(r)));
    case TColumnKind::Bool: return Variant(column.ints.Get(r) != 0);
    }
    return Variant::Null();
}

namespace {
// The text Variant::AsString gives a wall clock ("yyyy-MM-dd", then
// " HH:mm:ss" unless it is midnight, then ".zzz" if there are milliseconds),
// written digit by digit; false for a year that needs other than 4 digits.
bool wallClockText(std::int64_t ms, QString& out) {
    // Floor division as in FromWallClockMs, so negative values land in the day before.
    std::int64_t days = ms / msPerDay;
    std::int64_t rest = ms % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
        --days;
    }
    int y = 0, mo = 0, d = 0;
    QDate::fromJulianDay(days + julianDayOf1970).getDate(&y, &mo, &d);
    // Years outside 1..9999 return false, and Text then falls back to the variant's own text.
    if (y < 1 || y > 9999) return false;
    // 23 units: 10 for the date, 9 for the time, 4 for the milliseconds.
    char16_t buf[23];
    int n = 0;
    auto put = [&](int v, int width) {
        // Writes v right-aligned with leading zeros, filling from the last digit back; e.g. put(7,
        // 2) gives 07.
        for (int k = width - 1; k >= 0; --k, v /= 10) buf[n + k] = static_cast<char16_t>(u'0' + v % 10);
        n += width;
    };
    put(y, 4);
    buf[n++] = u'-';
    put(mo, 2);
    buf[n++] = u'-';
    put(d, 2);
    const int msOfDay = static_cast<int>(rest);
    // Midnight shows the date alone; e.g. 3723004 ms into the day gives 01:02:03.004.
    if (msOfDay != 0) {
        buf[n++] = u' ';
        put(msOfDay / 3600000, 2);
        buf[n++] = u':';
        put(msOfDay / 60000 % 60, 2);
        buf[n++] = u':';
        put(msOfDay / 1000 % 60, 2);
        if (msOfDay % 1000) {
            buf[n++] = u'.';
            put(msOfDay % 1000, 3);
        }
    }
    out = QString(reinterpret_cast<const QChar*>(buf), n);
    return true;
}
}  // namespace

QString TDataStore::Text(int row, int c) const {
    const Column& column = col(c);
    // The common cases of the paint loop; no variant in between.
    if (column.odd.empty() && !IsNull(row, c)) {
        const auto r = static_cast<std::size_t>(row);
        switch (column.kind) {
        case TColumnKind::String: return stringAt(column, r);
        case TColumnKind::Int: return QString::number(column.ints.Get(r));
        case TColumnKind::DateTime: {
            QString text;
            if (wallClockText(column.ints.Get(r), text)) return text;
            break;
        }
        case TColumnKind::Float:
        case TColumnKind::Bool: break;
        }
    }
    return Value(row, c).AsString();
}

void TDataStore::SetValue(int row, int c, const Variant& v) {
    Q_ASSERT(row >= 0 && row < rowCount);
    Column& column = col(c);
    // Any earlier odd value for the row goes first, so the row holds exactly one value afterwards.
    column.odd.erase(row);
    const bool isNull = v.VarType() == TVarType::Null || v.VarType() == TVarType::Unassigned;
    setNull(column, row, isNull);
    // A null leaves the typed slot as it was; the set bit keeps it from being read.
    if (isNull) return;
    const auto r = static_cast<std::size_t>(row);
    switch (column.kind) {
    case TColumnKind::Int:
        if (v.VarType() == TVarType::Integer) return column.ints.Set(r, v.AsInteger());
        break;
    case TColumnKind::Float:
        if (v.VarType() == TVarType::Float) return column.floats.Set(r, v.AsFloat());
        break;
    case TColumnKind::String:
        if (v.VarType() == TVarType::String && column.shared) return column.stringIds.Set(r, stringId(column, v.AsString()));
        break;  // an unshared column's buffer only grows: the odd table holds the new text
    case TColumnKind::DateTime:
        if (v.VarType() == TVarType::DateTime && v.AsDateTime().isValid())
            return column.ints.Set(r, WallClockMs(v.AsDateTime()));
        break;
    case TColumnKind::Bool:
        if (v.VarType() == TVarType::Boolean) return column.ints.Set(r, v.AsBoolean() ? 1 : 0);
        break;
    }
    // A value of a type other than the column's, or text for an unshared column, is kept whole in
    // the odd table.
    column.odd.emplace(row, v);
}

bool TDataStore::Matches(int row, int c, const Variant& key) const {
    const TVarType kt = key.VarType();
    // A null key or a null cell never matches, not even another null.
    if (kt == TVarType::Null || kt == TVarType::Unassigned || IsNull(row, c)) return false;
    const Column& column = col(c);
    if (!column.odd.empty()) {
        const auto it = column.odd.find(row);
        // Odd values compare as variants, so the column's kind plays no part.
        if (it != column.odd.end()) return it->second == key;
    }
    const auto r = static_cast<std::size_t>(row);
    switch (column.kind) {
    case TColumnKind::Int:
        if (kt == TVarType::Integer) return column.ints.Get(r) == key.AsInteger();
        // Integers and doubles match across kinds only when exactly equal, e.g. 5 and 5.0, but not
        // 5 and 5.000001.
        if (kt == TVarType::Float) return intEqualsDouble(column.ints.Get(r), key.AsFloat());
        return false;
    case TColumnKind::Float:
        // Plain double comparison: NaN never matches, and 0.0 matches -0.0.
        if (kt == TVarType::Float) return column.floats.Get(r) == key.AsFloat();
        if (kt == TVarType::Integer) return intEqualsDouble(key.AsInteger(), column.floats.Get(r));
        return false;
    case TColumnKind::String:
        if (kt != TVarType::String) return false;
        if (!column.shared) return column.texts.Equals(r, key.AsString());
        return column.dictionary[static_cast<std::size_t>(column.stringIds.Get(r))] == key.AsString();
    case TColumnKind::DateTime:
        // The key is converted to wall-clock milliseconds and compared with the stored value; an
        // invalid key never matches.
        return kt == TVarType::DateTime && key.AsDateTime().isValid() &&
               column.ints.Get(r) == WallClockMs(key.AsDateTime());
    case TColumnKind::Bool: return kt == TVarType::Boolean && (column.ints.Get(r) != 0) == key.AsBoolean();
    }
    return false;
}

bool TDataStore::SameValue(int rowA, int rowB, int c) const {
    const Column& column = col(c);
    // Two nulls are not the same value, in line with Matches.
    if (IsNull(rowA, c) || IsNull(rowB, c)) return false;
    // If either row is odd, row B's full value becomes a key for row A, which applies the same
    // cross-kind rules as Matches.
    if (!column.odd.empty() && (column.odd.count(rowA) || column.odd.count(rowB)))
        return Matches(rowA, c, Value(rowB, c));
    const auto a = static_cast<std::size_t>(rowA), b = static_cast<std::size_t>(rowB);
    switch (column.kind) {
    // NaN rows are never the same; 0.0 and -0.0 are.
    case TColumnKind::Float: return column.floats.Get(a) == column.floats.Get(b);
    case TColumnKind::String:
        // A shared dictionary holds each value once.
        if (!column.shared) return column.texts.Same(a, b);
        return column.stringIds.Get(a) == column.stringIds.Get(b);
    case TColumnKind::Int:
    case TColumnKind::DateTime:
    case TColumnKind::Bool: return column.ints.Get(a) == column.ints.Get(b);
    }
    return false;  // a value outside the enum
}

bool TDataStore::Hash(int row, int c, std::uint64_t& h) const {
    // False marks a row that cannot be hashed, such as a null row or a stored NaN.
    if (IsNull(row, c)) return false;
    const Column& column = col(c);
    if (!column.odd.empty()) {
        const auto it = column.odd.find(row);
        if (it != column.odd.end()) return LocateHash(it->second, h);
    }
    const auto r = static_cast<std::size_t>(row);
    switch (column.kind) {
    // Each kind hashes the way LocateHashOther hashes a key of that kind, so a stored 5 and a key
    // of 5.0 both give HashInt(5); a stored date-time hashes its milliseconds directly.
    case TColumnKind::Int: h = HashInt(column.ints.Get(r)); return true;
    case TColumnKind::Float: return hashDouble(column.floats.Get(r), h);
    case TColumnKind::String: h = hashString(stringAt(column, r)); return true;
    case TColumnKind::DateTime: h = HashMix(kHashDateTime, static_cast<std::uint64_t>(column.ints.Get(r))); return true;
    case TColumnKind::Bool: h = HashMix(kHashBool, column.ints.Get(r) != 0 ? 1 : 0); return true;
    }
    return false;
}

// An estimate used by Compact's trim threshold. Buffer capacities are counted exactly; dictionary
// strings get a fixed overhead plus two bytes per unit of capacity, and hash and odd-table entries
// get rough per-entry sizes.
std::size_t TDataStore::BytesUsed() const {
    std::size_t bytes = columns.capacity() * sizeof(Column);
    for (const Column& c : columns) {
        bytes += c.ints.Bytes() + c.floats.Bytes() + c.stringIds.Bytes() + c.texts.Bytes();
        bytes += c.nulls.capacity() * sizeof(std::uint64_t);
        bytes += c.dictionary.capacity() * sizeof(QString);
        for (const QString& s : c.dictionary) bytes += 32 + static_cast<std::size_t>(s.capacity()) * 2;
        // Qt's hash: roughly one node (key, value) and one span entry per element.
        bytes += static_cast<std::size_t>(c.ids.capacity()) * (sizeof(QString) + 8 + 2);
        bytes += c.odd.size() * (sizeof(Variant) + 32);
    }
    return bytes;
}
