#include <Quadrix/core/Variant.h>

#include <Quadrix/core/Exceptions.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The original library's epoch for date-times held as numbers of days; a
// wall clock like every date-time here, so that a day is always 24 hours.
const QDateTime& dayZero() {
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return zero;
}

const char* typeName(TVarType t) {
    switch (t) {
    case TVarType::Unassigned: return "Empty";
    case TVarType::Null: return "Null";
    case TVarType::Integer: return "Integer";
    case TVarType::Float: return "Double";
    case TVarType::Boolean: return "Boolean";
    case TVarType::String: return "String";
    case TVarType::DateTime: return "Date";
    case TVarType::Array: return "Array Variant";
    }
    return "Unknown";
}

[[noreturn]] void cannotConvert(TVarType from, TVarType to) {
    throw EVariantError(QString("Could not convert variant of type (%1) into type (%2)")
                            .arg(typeName(from), typeName(to)));
}

// Halves go to the even neighbour, as the original library's rounding did.
std::int64_t roundToInteger(double v, TVarType from) {
    const double r = std::nearbyint(v);
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        cannotConvert(from, TVarType::Integer);
    return static_cast<std::int64_t>(r);
}

bool parseDouble(const QString& s, double& out) {
    bool ok = false;
    out = s.trimmed().toDouble(&ok);
    return ok;
}

bool isDigits(QStringView s) {
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return !s.isEmpty();
}

// "yyyy-MM-dd", optionally followed by ' ' or 'T' and an ISO time of day
// ("HH:mm", "HH:mm:ss", "HH:mm:ss.zzz", "24:00" for the next midnight). The
// date and the time are read apart and joined in UTC: a parse through local
// time would lose a clock that a daylight-saving gap skips. A zone written
// after the time ("Z", "+02:00") is accepted and the clock kept as written.
QDateTime parseDateTime(const QString& s) {
    const QString t = s.trimmed();
    if (t.size() < 10) return {};
    QDate date = QDate::fromString(t.first(10), u"yyyy-MM-dd");
    if (!date.isValid()) return {};
    if (t.size() == 10) return QDateTime(date, QTime(0, 0), Qt::UTC);
    if (t[10] != u' ' && t[10] != u'T') return {};
    QStringView clock = QStringView(t).sliced(11);
    if (clock.endsWith(u'Z')) {
        clock.chop(1);
    } else {
        const qsizetype sign = std::max(clock.lastIndexOf(u'+'), clock.lastIndexOf(u'-'));
        if (sign >= 0) {
            const QStringView zone = clock.sliced(sign + 1);
            const bool hhmm = zone.size() == 5 && zone[2] == u':' && isDigits(zone.first(2)) && isDigits(zone.sliced(3));
            if (!hhmm && !(isDigits(zone) && zone.size() <= 4 && zone.size() != 3)) return {};
            clock.truncate(sign);
        }
    }
    QTime time;
    if (clock.startsWith(u"24:")) {
        // ISO's end of the day: the next day's midnight, and nothing later.
        if (QTime::fromString(QStringLiteral("00") + clock.sliced(2).toString(), Qt::ISODateWithMs) != QTime(0, 0)) return {};
        date = date.addDays(1);
        time = QTime(0, 0);
    } else {
        time = QTime::fromString(clock.toString(), Qt::ISODateWithMs);
    }
    if (!time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

Variant::Variant(const QString& v) : type_(TVarType::String), string_(v) {}
Variant::Variant(const char* v) : type_(TVarType::String), string_(QString::fromUtf8(v)) {}
// Qt 6.4 keeps date() and time() of a local time that it calls invalid for
// lying in a daylight-saving gap, so such a clock still arrives whole.
Variant::Variant(const QDateTime& v) : type_(TVarType::DateTime), int_(kInvalidClock) {
    if (!v.date().isValid() || !v.time().isValid()) return;
    // A date beyond QDateTime's range (some 292 million years) stays invalid, as the QDateTime would.
    const QDateTime clock(v.date(), v.time(), Qt::UTC);
    if (clock.isValid()) int_ = clock.toMSecsSinceEpoch();
}

QDateTime Variant::clock() const {
    return int_ == kInvalidClock ? QDateTime() : QDateTime::fromMSecsSinceEpoch(int_, Qt::UTC);
}

std::int64_t Variant::convertToInteger() const {
    switch (type_) {
    case TVarType::Unassigned: return 0;
    case TVarType::Integer: return int_;
    // True is all bits set in the original library's variants.
    case TVarType::Boolean: return int_ ? -1 : 0;
    case TVarType::Float: return roundToInteger(float_, type_);
    case TVarType::String: {
        bool ok = false;
        const std::int64_t i = string_.trimmed().toLongLong(&ok);
        if (ok) return i;
        double d = 0;
        if (parseDouble(string_, d)) return roundToInteger(d, type_);
        cannotConvert(type_, TVarType::Integer);
    }
    case TVarType::DateTime: return roundToInteger(AsFloat(), type_);
    case TVarType::Null:
    case TVarType::Array: break;
    }
    cannotConvert(type_, TVarType::Integer);
}

double Variant::AsFloat() const {
    switch (type_) {
    case TVarType::Unassigned: return 0;
    case TVarType::Integer: return static_cast<double>(int_);
    case TVarType::Boolean: return int_ ? -1.0 : 0.0;
    case TVarType::Float: return float_;
    case TVarType::String: {
        double d = 0;
        if (parseDouble(string_, d)) return d;
        break;
    }
    case TVarType::DateTime:
        if (int_ == kInvalidClock) break;
        return static_cast<double>(int_ - dayZero().toMSecsSinceEpoch()) / 86400000.0;
    case TVarType::Null:
    case TVarType::Array: break;
    }
    cannotConvert(type_, TVarType::Float);
}

bool Variant::AsBoolean() const {
    switch (type_) {
    case TVarType::Unassigned: return false;
    case TVarType::Integer:
    case TVarType::Boolean: return int_ != 0;
    case TVarType::Float: return float_ != 0;
    case TVarType::String: {
        const QString t = string_.trimmed();
        if (t.compare("True", Qt::CaseInsensitive) == 0) return true;
        if (t.compare("False", Qt::CaseInsensitive) == 0) return false;
        double d = 0;
        if (parseDouble(t, d)) return d != 0;
        break;
    }
    case TVarType::Null:
    case TVarType::DateTime:
    case TVarType::Array: break;
    }
    cannotConvert(type_, TVarType::Boolean);
}

QString Variant::AsString() const {
    switch (type_) {
    case TVarType::Unassigned:
    case TVarType::Null: return {};
    case TVarType::Integer: return QString::number(int_);
    case TVarType::Float: return QString::number(float_, 'g', 15);
    case TVarType::Boolean: return int_ ? QStringLiteral("True") : QStringLiteral("False");
    case TVarType::String: return string_;
    case TVarType::DateTime:
    {
        if (int_ == kInvalidClock) return {};
        const QDateTime dt = clock();
        if (dt.time() == QTime(0, 0)) return dt.toString("yyyy-MM-dd");
        return dt.toString(dt.time().msec() ? "yyyy-MM-dd HH:mm:ss.zzz" : "yyyy-MM-dd HH:mm:ss");
    }
    case TVarType::Array: break;
    }
    cannotConvert(type_, TVarType::String);
}

QDateTime Variant::AsDateTime() const {
    switch (type_) {
    case TVarType::DateTime: return clock();
    case TVarType::Unassigned: return dayZero();
    case TVarType::Integer:
    case TVarType::Float: {
        const double days = AsFloat();
        if (!std::isfinite(days) || std::fabs(days) > 3.0e6) break;
        return dayZero().addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
    }
    case TVarType::String: {
        const QDateTime dt = parseDateTime(string_);
        if (dt.isValid()) return dt;
        break;
    }
    case TVarType::Null:
    case TVarType::Boolean:
    case TVarType::Array: break;
    }
    cannotConvert(type_, TVarType::DateTime);
}

int Variant::ArrayLowBound() const {
    if (type_ != TVarType::Array) notAnArray();
    return 0;
}

void Variant::notAnArray() { throw EVariantError("Variant is not an array"); }
void Variant::outOfBounds() { throw EVariantError("Variant array index out of bounds"); }

void Variant::Put(int index, const Variant& value) {
    Variant& slot = element(index);
    // value may be an element of this very array; copy before overwriting.
    Variant copy = value;
    slot = std::move(copy);
}

void Variant::putMoved(Variant& slot, Variant&& value) {
    // A moved value that is an element of this very array: moving it out first keeps it whole.
    Variant taken = std::move(value);
    slot = std::move(taken);
}

bool Variant::operator==(const Variant& other) const {
    const bool thisNumber = type_ == TVarType::Integer || type_ == TVarType::Float;
    const bool otherNumber = other.type_ == TVarType::Integer || other.type_ == TVarType::Float;
    if (thisNumber && otherNumber) {
        if (type_ == TVarType::Integer && other.type_ == TVarType::Integer) return int_ == other.int_;
        if (type_ == TVarType::Float && other.type_ == TVarType::Float) return float_ == other.float_;
        // Mixed: compare exactly, without the rounding a cast of a large integer to double brings.
        const std::int64_t i = type_ == TVarType::Integer ? int_ : other.int_;
        const double f = type_ == TVarType::Float ? float_ : other.float_;
        if (!(f >= -9.2233720368547758e18 && f < 9.2233720368547758e18)) return false;
        if (std::trunc(f) != f) return false;
        return static_cast<std::int64_t>(f) == i;
    }
    if (type_ != other.type_) return false;
    switch (type_) {
    case TVarType::Unassigned:
    case TVarType::Null: return true;
    case TVarType::Boolean: return int_ == other.int_;
    case TVarType::String: return string_ == other.string_;
    case TVarType::DateTime: return int_ == other.int_;
    case TVarType::Array: return array_ == other.array_;
    case TVarType::Integer:
    case TVarType::Float: break;
    }
    return false;
}

Variant VarArrayCreate(int lowBound, int highBound) {
    if (lowBound != 0 || highBound < lowBound - 1)
        throw EVariantError("Variant array bounds are invalid");
    Variant v;
    v.type_ = TVarType::Array;
    v.array_.resize(static_cast<size_t>(highBound - lowBound + 1));
    return v;
}

bool VarIsNull(const Variant& v) { return v.VarType() == TVarType::Null; }
bool VarIsArray(const Variant& v) { return v.IsArray(); }

QVariant ToQVariant(const Variant& v) {
    switch (v.VarType()) {
    case TVarType::Integer: return QVariant(static_cast<qlonglong>(v.AsInteger()));
    case TVarType::Float: return QVariant(v.AsFloat());
    case TVarType::Boolean: return QVariant(v.AsBoolean());
    case TVarType::String: return QVariant(v.AsString());
    case TVarType::DateTime: return QVariant(v.AsDateTime());
    case TVarType::Unassigned:
    case TVarType::Null:
    case TVarType::Array: break;
    }
    return {};
}
