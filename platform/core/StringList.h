#pragma once
/// @file
/// The component library's string list and the few text helpers the grid and
/// the demo use, on top of Qt's strings.

#include <Quadrix/Export.h>

#include <QString>
#include <QStringList>
#include <initializer_list>

/// A list of lines, as the component library's string list: the grid's key,
/// field and caption lists.
class QUADRIX_CORE_EXPORT TStringList {
public:
    TStringList() = default;  ///< an empty list
    TStringList(std::initializer_list<QString> lines) : lines_(lines) {}  ///< the lines given, in order
    explicit TStringList(const QStringList& lines) : lines_(lines) {}    ///< the lines of a Qt list

    int Count() const { return static_cast<int>(lines_.size()); }  ///< the number of lines
    /// Strings, SetStrings and Delete raise EStringListError "List index out of
    /// bounds (%d)" for an index outside 0 .. Count - 1.
    const QString& Strings(int index) const;
    const QString& operator[](int index) const { return Strings(index); }  ///< Strings(index)
    void SetStrings(int index, const QString& value);  ///< replaces line index
    void Add(const QString& line) { lines_.append(line); }  ///< appends a line
    void Assign(const TStringList& other) { if (&other != this) lines_ = other.lines_; }  ///< copies other's lines
    void Delete(int index);  ///< removes line index
    void Clear() { lines_.clear(); }  ///< removes every line
    /// Lines joined with line breaks.
    QString Text() const { return lines_.join('\n'); }
    const QStringList& Lines() const { return lines_; }  ///< the lines as a Qt list
    bool operator==(const TStringList&) const = default;  ///< the same lines in the same order

private:
    void checkIndex(int index) const;
    QStringList lines_;
};

using TStrings = TStringList;  ///< the component library's other name for it

/// S without leading and trailing characters whose code is at most that of the blank.
QUADRIX_CORE_EXPORT QString Trim(const QString& s);

/// Decimal integer text to int; raises EConvertError "'%s' is not a valid integer value".
QUADRIX_CORE_EXPORT int StrToInt(const QString& s);
