#pragma once
// The in-memory record store behind every data set (private to platform/).
//
// One typed column per field instead of a variant per cell: integers and
// date-times in the narrowest width that holds every value seen so far,
// floats in a byte per value while there are at most 16 distinct ones, then
// in 4 bytes while every value survives the round trip; strings as ids into
// a per-column dictionary, or, once most values proved distinct, one after
// another in one buffer. A null bitmap is allocated on the first null. A value that does not fit its column's type (SQLite keeps any
// value in any column) is kept as it came, in a sparse side table, so reads
// return exactly what was stored.

#include <Quadrix/Export.h>
#include <Quadrix/core/Variant.h>
#include <Quadrix/data/Field.h>

#include <QHash>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

class TDataSet;  // only named: the owner of the fields

// Bytes grown and shrunk with realloc: no zero fill, and a large block
// changes size by remapping its pages (glibc's mremap) instead of copying.
class QUADRIX_DATA_EXPORT TRawBytes {
public:
    TRawBytes() = default;
    TRawBytes(TRawBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    TRawBytes& operator=(TRawBytes&& other) noexcept {
        swap(other);
        return *this;
    }
    ~TRawBytes() { std::free(data_); }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Keeps the first min(size(), n) bytes; the rest is uninitialised.
    void resize(std::size_t n) {
        if (n == 0) {
            std::free(data_);
            data_ = nullptr;
        } else {
            auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, n));
            if (!grown) throw std::bad_alloc();
            data_ = grown;
        }
        size_ = n;
    }
    void swap(TRawBytes& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

private:
    std::uint8_t* data_ = nullptr;  // malloc'd, size_ bytes
    std::size_t size_ = 0;
};

// Signed integers in 1, 2, 4 or 8 bytes each; widens in place when needed.
// Frame(), once the column is complete, keeps a column of slowly rising
// values (an order number over items read in order) as a byte per value
// above a base per block of FrameRows; a later write that does not fit its
// block widens the column again.
class QUADRIX_DATA_EXPORT TPackedInts {
public:
    static constexpr int FrameShift = 8;
    static constexpr std::size_t FrameRows = std::size_t{1} << FrameShift;

    std::int64_t Get(std::size_t i) const {
        switch (width_) {
        case 0: return bases_[i >> FrameShift] + bytes_.data()[i];
        case 1: return reinterpret_cast<const std::int8_t*>(bytes_.data())[i];
        case 2: return reinterpret_cast<const std::int16_t*>(bytes_.data())[i];
        case 4: return reinterpret_cast<const std::int32_t*>(bytes_.data())[i];
        default: return reinterpret_cast<const std::int64_t*>(bytes_.data())[i];
        }
    }
    void Set(std::size_t i, std::int64_t v);
    void Append(std::int64_t v);
    std::size_t Size() const { return size_; }
    void Clear();
    void Reserve(std::size_t n) {
        if (n * bytesPer() > bytes_.size()) bytes_.resize(n * bytesPer());
    }
    std::size_t Bytes() const { return bytes_.size() + bases_.capacity() * sizeof(std::int64_t); }
    void ShrinkToFit() { bytes_.resize(size_ * bytesPer()); }
    // Byte offsets over a base per block where every block's values lie
    // within 255 of each other and that is narrower than today; else nothing.
    void Frame();
    bool Framed() const { return width_ == 0; }

private:
    std::size_t bytesPer() const { return width_ == 0 ? 1 : static_cast<std::size_t>(width_); }
    void widen(int width);
    void write(std::size_t i, std::int64_t v) {  // value i in the plain width_, which v fits
        switch (width_) {
        case 1: reinterpret_cast<std::int8_t*>(bytes_.data())[i] = static_cast<std::int8_t>(v); break;
        case 2: reinterpret_cast<std::int16_t*>(bytes_.data())[i] = static_cast<std::int16_t>(v); break;
        case 4: reinterpret_cast<std::int32_t*>(bytes_.data())[i] = static_cast<std::int32_t>(v); break;
        default: reinterpret_cast<std::int64_t*>(bytes_.data())[i] = v; break;
        }
    }
    void unframe();  // back to the plain width every value needs
    static int widthFor(std::int64_t v) {
        if (v >= INT8_MIN && v <= INT8_MAX) return 1;
        if (v >= INT16_MIN && v <= INT16_MAX) return 2;
        if (v >= INT32_MIN && v <= INT32_MAX) return 4;
        return 8;
    }
    TRawBytes bytes_;    // room for values of bytesPer() bytes; the first size_ are in use
    std::size_t size_ = 0;             // number of values
    int width_ = 1;                    // bytes per value: 1, 2, 4 or 8; 0 when framed
    std::vector<std::int64_t> bases_;  // framed: the smallest value of each block
};

// Doubles in a byte each while the column holds at most 16 distinct values
// (bit patterns: 0.0 and -0.0 are two), then as floats while every value
// converts back exactly, then as doubles.
class QUADRIX_DATA_EXPORT TPackedFloats {
public:
    double Get(std::size_t i) const {
        switch (form_) {
        case Form::Coded: return palette_[codes_[i]];
        case Form::Narrow: return floats_[i];
        case Form::Wide: break;
        }
        return doubles_[i];
    }
    void Set(std::size_t i, double v);
    void Append(double v);
    std::size_t Size() const {
        return form_ == Form::Coded ? codes_.size() : form_ == Form::Narrow ? floats_.size() : doubles_.size();
    }
    void Clear();
    std::size_t Bytes() const {
        return codes_.capacity() + floats_.capacity() * sizeof(float) + doubles_.capacity() * sizeof(double);
    }
    void ShrinkToFit() {
        codes_.shrink_to_fit();
        floats_.shrink_to_fit();
        doubles_.shrink_to_fit();
    }

private:
    enum class Form : std::uint8_t { Coded, Narrow, Wide };
    static constexpr int kPalette = 16;  // distinct values a coded column holds
    int codeOf(double v);  // the palette index of v's bit pattern, added if new; -1 when full
    void uncode(double v);  // leaves Coded for a form that also holds v
    void widen();           // Narrow to Wide
    Form form_ = Form::Coded;
    double palette_[kPalette] = {};  // Coded: the distinct values, paletteSize_ of them
    int paletteSize_ = 0;
    std::vector<std::uint8_t> codes_;  // Coded: palette index per value
    std::vector<float> floats_;        // Narrow
    std::vector<double> doubles_;      // Wide
};

// Texts one after another in one buffer, for a column of mostly distinct
// values: a byte per character while every character is Latin-1, two bytes
// (UTF-16) once one is not. Values are only appended.
class QUADRIX_DATA_EXPORT TPackedTexts {
public:
    QString Get(std::size_t i) const;
    bool Equals(std::size_t i, QStringView v) const;
    bool Same(std::size_t a, std::size_t b) const;  // text a equals text b
    void Append(QStringView v);
    std::size_t Size() const { return ends_.Size(); }
    void Clear();
    std::size_t Bytes() const { return latin1_.capacity() + utf16_.capacity() * sizeof(char16_t) + ends_.Bytes(); }
    void ShrinkToFit() {
        latin1_.shrink_to_fit();
        utf16_.shrink_to_fit();
        ends_.ShrinkToFit();
    }

private:
    std::size_t begin(std::size_t i) const { return i == 0 ? 0 : static_cast<std::size_t>(ends_.Get(i - 1)); }
    std::size_t end(std::size_t i) const { return static_cast<std::size_t>(ends_.Get(i)); }
    void widen();  // to UTF-16, for a character beyond Latin-1
    bool wide_ = false;                  // utf16_ holds the characters, latin1_ is empty
    std::vector<std::uint8_t> latin1_;   // while !wide_
    std::vector<char16_t> utf16_;        // once wide_
    TPackedInts ends_;                   // where text i ends, in characters from the start
};

enum class TColumnKind : std::uint8_t { Int, Float, String, DateTime, Bool };

class QUADRIX_DATA_EXPORT TDataStore {
public:
    struct Column {
        std::unique_ptr<TField> field;  // the data set's field for this column
        TColumnKind kind = TColumnKind::String;  // how values are held
        TPackedInts ints;      // Int, Bool (0/1), DateTime (wall-clock ms since 1970-01-01 00:00, no zone)
        TPackedFloats floats;  // Float
        TPackedInts stringIds;              // String while shared: index into dictionary
        std::vector<QString> dictionary;    // String while shared: each distinct value once
        QHash<QString, std::uint32_t> ids;  // String while shared: dictionary value -> index; empty after Compact
        // String: equal values share one dictionary entry; off once most
        // values proved distinct, and texts then holds every row's value.
        bool shared = true;
        TPackedTexts texts;                 // String once !shared
        std::vector<std::uint64_t> nulls;   // bit per row; empty until the first null
        // row -> value whose kind the column cannot hold, or a text written
        // over a row of an unshared text column (its buffer is append-only)
        std::unordered_map<int, Variant> odd;
    };

    explicit TDataStore(TDataSet* owner) : owner_(owner) {}

    // Definitions. Redefining with the same names and types keeps the TField
    // objects, so pointers to them stay valid across Close and Open.
    void DefineColumns(const std::vector<std::pair<QString, TFieldType>>& defs);
    void AddColumn(const QString& name, TFieldType type);
    int ColumnCount() const { return static_cast<int>(columns.size()); }
    TField* FieldAt(int col) const { return columns[static_cast<std::size_t>(col)].field.get(); }

    // Rows. A row is appended column by column, then closed with EndRow.
    void ClearRows();
    void Reserve(int rows);
    void AppendNull(int col);
    void AppendInt(int col, std::int64_t v);
    void AppendFloat(int col, double v);
    void AppendString(int col, const QString& v);
    void AppendDateTimeMs(int col, std::int64_t ms);  // wall-clock milliseconds, see Column::ints
    void AppendValue(int col, const Variant& v);      // converts to the column's kind where exact
    void EndRow() { ++rowCount; }
    // After the last row: gives back spare capacity and the dictionaries'
    // lookup tables (rebuilt if a value is written later).
    void Compact();
    int RowCount() const { return rowCount; }

    bool IsNull(int row, int c) const {  // inline: every read asks it first
        const std::vector<std::uint64_t>& nulls = col(c).nulls;
        const std::size_t word = static_cast<std::size_t>(row) / 64;
        return word < nulls.size() && (nulls[word] >> (row % 64) & 1) != 0;
    }
    Variant Value(int row, int col) const;
    QString Text(int row, int col) const;
    void SetValue(int row, int col, const Variant& v);
    // Same comparison as Variant equality, with Null never equal; hash agrees with it.
    bool Matches(int row, int col, const Variant& key) const;
    bool SameValue(int rowA, int rowB, int col) const;  // as Matches(rowA, col, Value(rowB, col))
    bool Hash(int row, int col, std::uint64_t& h) const;  // false for a value nothing can match

    std::size_t BytesUsed() const;  // heap bytes held by the columns

    std::vector<Column> columns;  // one per field, in field order
    int rowCount = 0;             // rows completed with EndRow
    std::uint64_t definitions = 0;  // counts changes of the columns, for who keeps TField pointers

private:
    Column& col(int c) { return columns[static_cast<std::size_t>(c)]; }
    const Column& col(int c) const { return columns[static_cast<std::size_t>(c)]; }
    void setNull(Column& c, int row, bool isNull);
    void appendOdd(int col, const Variant& v);
    static std::uint32_t stringId(Column& c, const QString& v);  // dictionary index, adding v if new
    static void unshare(Column& c);  // from dictionary ids to texts, once most values proved distinct
    TDataSet* owner_;  // the data set the fields belong to
};

// The hash parts every kind of value starts from, and the mixing of a part.
enum : std::uint64_t { kHashNumber = 1, kHashString = 2, kHashDateTime = 3, kHashBool = 4 };
inline std::uint64_t HashMix(std::uint64_t tag, std::uint64_t v) {
    std::uint64_t z = v + 0x9E3779B97F4A7C15ull * (tag + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
inline std::uint64_t HashInt(std::int64_t v) { return HashMix(kHashNumber, static_cast<std::uint64_t>(v)); }

// Hash of a value for Locate: equal values (Integer 5 and Float 5.0 alike)
// hash alike. False for a value that can match nothing (Null, unassigned, NaN).
// Integers inline: a grid's keys mostly are, and it hashes two for every cell.
QUADRIX_DATA_EXPORT bool LocateHashOther(const Variant& v, std::uint64_t& h);
inline bool LocateHash(const Variant& v, std::uint64_t& h) {
    if (v.VarType() != TVarType::Integer) return LocateHashOther(v, h);
    h = HashInt(v.AsInteger());
    return true;
}
// Wall-clock milliseconds of a date-time, as the store keeps them: the date
// and time dt shows, whatever its zone kind, with no zone conversion, so the
// value is the same under every TZ (and survives a local time lying in a
// daylight-saving gap, which Qt calls invalid but whose date and time it keeps).
QUADRIX_DATA_EXPORT std::int64_t WallClockMs(const QDateTime& dt);
QUADRIX_DATA_EXPORT std::int64_t WallClockMs(const QDate& date, const QTime& time);
// The wall clock back, in Qt::UTC as Variant keeps date-times.
QUADRIX_DATA_EXPORT QDateTime FromWallClockMs(std::int64_t ms);
// Fast parse of "YYYY-MM-DD[( |T)HH:MM[:SS[.fff]]]"; false for anything else.
QUADRIX_DATA_EXPORT bool ParseIsoWallClock(const QString& text, std::int64_t& ms);
QUADRIX_DATA_EXPORT bool ParseIsoWallClock(const char* text, qsizetype length, std::int64_t& ms);  // UTF-8
