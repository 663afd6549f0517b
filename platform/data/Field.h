#pragma once
/// @file
/// One column of a data set, read at the data set's current record.

#include <Quadrix/Export.h>
#include <Quadrix/core/Classes.h>
#include <Quadrix/core/Variant.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

class TDataSet;

/// Ordinals as in the original data layer: ftSmallint is 2.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftLargeint = 25,
};

/// name itself, or else name_1, name_2, ...: the first that no column in defs
/// has yet (names compared case-insensitively). A join may return a name
/// twice (Orders.CustNo, Customer.CustNo): the second becomes CustNo_1.
QUADRIX_DATA_EXPORT QString UniqueColumnName(const std::vector<std::pair<QString, TFieldType>>& defs,
                                             const QString& name);

/// The same rule for a whole row of columns, name after name, in time linear
/// in the number of columns: a result set or a model with thousands of
/// columns of one name (or of distinct names) asks it once per column.
class QUADRIX_DATA_EXPORT TUniqueNames {
public:
    /// name, or name_1, name_2, ...: the first not taken yet; it is taken now.
    QString Take(const QString& name);

private:
    QSet<QString> taken_;        ///< every name handed out, case-folded
    QHash<QString, int> next_;   ///< per case-folded name: the suffix to try first
};

/// One field of a data set: its name and type, and its value at the
/// current record (or at any record, without moving).
class QUADRIX_DATA_EXPORT TField : public TObject {
public:
    /// Made by the data set when it opens; field index of dataSet.
    TField(TDataSet* dataSet, int index, QString name, TFieldType type);

    const QString& FieldName() const { return name_; }  ///< the name, as the data set gives it
    TFieldType DataType() const { return type_; }       ///< the type of its values
    TDataSet* DataSet() const { return dataSet_; }      ///< the data set it belongs to
    int Index() const { return index_; }  ///< position among the data set's fields

    /// Reads at the current record; a closed or empty data set reads as Null.
    bool IsNull() const;
    QString AsString() const;    ///< "" for Null
    Variant AsVariant() const;   ///< Null for Null
    int AsInteger() const;       ///< raises EConvertError for text that is no integer
    /// Reads record RecNo without moving the cursor (the edit buffer for the
    /// current record while editing); Null, "" outside the records or closed.
    ///@{
    Variant ValueAt(int RecNo) const;
    QString TextAt(int RecNo) const;
    ///@}

    /// Writes into the edit buffer; raises EDatabaseError "Dataset not in edit
    /// mode" unless the data set is in edit state, and EConvertError for a
    /// value the field's type cannot hold.
    ///@{
    void SetAsVariant(const Variant& value);
    void SetAsString(const QString& value);
    ///@}

private:
    TDataSet* dataSet_;
    int index_;
    QString name_;
    TFieldType type_;
};
