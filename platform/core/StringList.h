#pragma once
// The component library's string list and the few text helpers the grid and
// the demo use, on top of Qt's strings.

#include <Quadrix/Export.h>

#include <QString>
#include <QStringList>
#include <initializer_list>

class QUADRIX_CORE_EXPORT TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<QString> lines) : lines_(lines) {}
    explicit TStringList(const QStringList& lines) : lines_(lines) {}

    int Count() const { return static_cast<int>(lines_.size()); }
    // Strings, SetStrings and Delete raise EStringListError "List index out of
    // bounds (%d)" for an index outside 0 .. Count - 1.
    const QString& Strings(int index) const;
    const QString& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const QString& value);
    void Add(const QString& line) { lines_.append(line); }
    void Assign(const TStringList& other) { if (&other != this) lines_ = other.lines_; }
    void Delete(int index);
    void Clear() { lines_.clear(); }
    // Lines joined with line breaks.
    QString Text() const { return lines_.join('\n'); }
    const QStringList& Lines() const { return lines_; }
    bool operator==(const TStringList&) const = default;

private:
    void checkIndex(int index) const;
    QStringList lines_;
};

using TStrings = TStringList;

// S without leading and trailing characters whose code is at most that of the blank.
QUADRIX_CORE_EXPORT QString Trim(const QString& s);

// Decimal integer text to int; raises EConvertError "'%s' is not a valid integer value".
QUADRIX_CORE_EXPORT int StrToInt(const QString& s);
