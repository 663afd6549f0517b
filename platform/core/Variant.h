#pragma once
/// @file
/// A tagged value: unassigned, Null, a scalar, or a one-dimensional array of
/// variants. Copies are deep (arrays copy their elements), as in the original
/// component library.
///
/// A date-time is a wall-clock value: a date and a time of day exactly as the
/// database holds them, belonging to no time zone. It is kept as the
/// milliseconds of that clock read as UTC, a representation no zone rules
/// apply to, so the machine's time zone never shifts it, and a
/// daylight-saving gap (a local time that does not exist) cannot make it
/// invalid. Equal clocks compare, hash and print alike under every TZ.

#include <Quadrix/Export.h>

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

/// The kind of value a Variant holds.
enum class TVarType : std::uint8_t {
    Unassigned,  ///< no value yet (a default-made variant)
    Null,        ///< the database's null
    Integer,     ///< a 64-bit integer
    Float,       ///< a double
    Boolean,     ///< true or false
    String,      ///< a text
    DateTime,    ///< a date and time of the wall clock, without a zone
    Array,       ///< an array of variants, lower bound 0
};

/// A value of any kind a field holds, or an array of them (the key values of
/// a Locate), as the component library's variant.
class QUADRIX_CORE_EXPORT Variant {
public:
    Variant() = default;  ///< unassigned
    /// The scalars inline: a data set makes one for every value a grid reads.
    Variant(int v) : type_(TVarType::Integer), int_(v) {}
    Variant(std::int64_t v) : type_(TVarType::Integer), int_(v) {}  ///< an Integer
    Variant(double v) : type_(TVarType::Float), float_(v) {}          ///< a Float
    Variant(bool v) : type_(TVarType::Boolean), int_(v ? 1 : 0) {}    ///< a Boolean
    Variant(const QString& v);  ///< a String
    Variant(const char* v);     ///< a String, from UTF-8
    /// Keeps the date and time v shows, whatever its zone kind, and drops the
    /// zone: a local 09:30 and a UTC 09:30 give the same value.
    Variant(const QDateTime& v);

    /// The null value.
    static Variant Null() {
        Variant v;
        v.type_ = TVarType::Null;
        return v;
    }

    TVarType VarType() const { return type_; }                           ///< the kind held
    bool IsUnassigned() const { return type_ == TVarType::Unassigned; }  ///< no value yet
    bool IsArray() const { return type_ == TVarType::Array; }            ///< an array

    /// Scalar reads; a value of another kind converts the way the original
    /// library did where that is unambiguous, else raises EVariantError.
    ///@{
    std::int64_t AsInteger() const { return type_ == TVarType::Integer ? int_ : convertToInteger(); }
    double AsFloat() const;
    bool AsBoolean() const;
    ///@}
    QString AsString() const;  ///< Null and unassigned give ""
    /// Always in Qt::UTC holding the wall clock (see above): read date() and
    /// time(); toLocalTime() would shift the value by the machine's zone.
    QDateTime AsDateTime() const;

    /// Arrays (lower bound 0). Store raises "Variant is not an array" on a
    /// non-array and "Variant array index out of bounds" outside the bounds.
    int ArrayLowBound() const;   ///< raises "Variant is not an array" on a non-array
    int ArrayHighBound() const {  ///< likewise; -1 for an empty array
        if (type_ != TVarType::Array) notAnArray();
        return static_cast<int>(array_.size()) - 1;
    }
    /// Stores value as element index; raises as described above.
    void Put(int index, const Variant& value);
    void Put(int index, Variant&& value) {  ///< takes the value over: no copy of a text or an array
        Variant& slot = element(index);
        // A scalar into a slot that holds no text or array: the three fields
        // are the whole value. A grid puts its key values this way for every cell.
        if (value.isBare() && slot.isBare()) {
            slot.type_ = value.type_;
            slot.int_ = value.int_;
            slot.float_ = value.float_;
            return;
        }
        putMoved(slot, std::move(value));
    }
    /// Inline with Put: a Locate reads every key value through it.
    const Variant& Get(int index) const {
        checkElement(index);
        return array_[static_cast<std::size_t>(index)];
    }

    /// Exact equality: same kind (numbers compare by value across Integer and
    /// Float), strings case-sensitively, arrays element by element. Null equals
    /// Null and unassigned equals unassigned here; Locate has its own rule.
    bool operator==(const Variant& other) const;

private:
    friend Variant VarArrayCreate(int lowBound, int highBound);

    /// A date-time is kept as its wall clock's milliseconds rather than as a
    /// QDateTime: a variant is made, moved and dropped for every key a grid
    /// looks up, and a QDateTime member costs calls into Qt each time.
    static constexpr std::int64_t kInvalidClock = INT64_MIN;
    QDateTime clock() const;  ///< DateTime: the wall clock in Qt::UTC, or invalid

    /// No text and no array storage: the scalar fields are all there is. Only
    /// the member of its kind ever holds storage (every constructor sets one,
    /// copies and moves go member by member, and Put keeps it so).
    bool isBare() const { return type_ != TVarType::String && type_ != TVarType::Array; }
    void checkElement(int index) const {
        if (type_ != TVarType::Array) notAnArray();
        if (index < 0 || index >= static_cast<int>(array_.size())) outOfBounds();
    }
    Variant& element(int index) {
        checkElement(index);
        return array_[static_cast<std::size_t>(index)];
    }
    void putMoved(Variant& slot, Variant&& value);
    std::int64_t convertToInteger() const;  ///< AsInteger of a value that is not an Integer
    [[noreturn]] static void notAnArray();
    [[noreturn]] static void outOfBounds();

    TVarType type_ = TVarType::Unassigned;
    std::int64_t int_ = 0;     ///< Integer, Boolean (0/1), DateTime (ms of the clock since 1970, or kInvalidClock)
    double float_ = 0;         ///< Float
    QString string_;           ///< String
    std::vector<Variant> array_;  ///< Array
};

/// A new array of unassigned elements with the given bounds; only a lower bound
/// of 0 is supported.
QUADRIX_CORE_EXPORT Variant VarArrayCreate(int lowBound, int highBound);

/// True for Null only, not for an unassigned value.
QUADRIX_CORE_EXPORT bool VarIsNull(const Variant& v);
/// True for an array.
QUADRIX_CORE_EXPORT bool VarIsArray(const Variant& v);

/// The QVariant an item model holds for v: a scalar of the same kind; Null,
/// unassigned and arrays give an invalid QVariant (what a model reads as no value).
QUADRIX_CORE_EXPORT QVariant ToQVariant(const Variant& v);
