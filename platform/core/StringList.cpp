/*
 * Gives the string list bounds-checked line access, raising EStringListError with the bad index,
 * and adds a blank-trimming helper and a strict decimal text-to-int conversion that raises
 * EConvertError.
 */
#include <Quadrix/core/StringList.h>

#include <Quadrix/core/Exceptions.h>

#include <limits>

// QStringList checks an index only where Qt's own asserts are compiled.
void TStringList::checkIndex(int index) const {
    if (index < 0 || index >= Count()) throw EStringListError(QString("List index out of bounds (%1)").arg(index));
}

const QString& TStringList::Strings(int index) const {
    checkIndex(index);
    return lines_.at(index);
}

void TStringList::SetStrings(int index, const QString& value) {
    checkIndex(index);
    lines_[index] = value;
}

void TStringList::Delete(int index) {
    checkIndex(index);
    lines_.removeAt(index);
}

QString Trim(const QString& s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s.at(first).unicode() <= ' ') ++first;
    while (last > first && s.at(last - 1).unicode() <= ' ') --last;
    // Nothing to strip returns s itself; control characters count as blanks here.
    if (first == 0 && last == s.size()) return s;
    return s.mid(first, last - first);
}

int StrToInt(const QString& s) {
    // Leading blanks and one sign are allowed; anything else must be decimal digits.
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == '+' || s.at(i) == '-')) {
        negative = s.at(i) == '-';
        ++i;
    }
    const qsizetype digitsFrom = i;
    long long value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stopping once past INT_MAX + 1 keeps value from overflowing; the unread digits then make
        // i differ from s.size() and the call raises.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) break;
    }
    // A negative value may reach INT_MAX + 1: "-2147483648" gives 2147483648, accepted, returning
    // INT_MIN, while "2147483648" raises.
    const bool inRange = negative ? value <= static_cast<long long>(std::numeric_limits<int>::max()) + 1
                                  : value <= std::numeric_limits<int>::max();
    // Empty text, blanks only or a lone sign leave i at digitsFrom; trailing blanks stop the loop
    // early and raise.
    if (i == digitsFrom || i != s.size() || !inRange)
        throw EConvertError(QString("'%1' is not a valid integer value").arg(s));
    return static_cast<int>(negative ? -value : value);
}
