#pragma once
/// @file
/// A data set that code fills with fields and rows: for tests and for host
/// applications that hold their data themselves. Fields and rows survive
/// Close and Open.

#include <Quadrix/Export.h>
#include <Quadrix/data/DataSet.h>

#include <initializer_list>
#include <vector>

/// A data set whose fields and records the program adds itself.
class QUADRIX_DATA_EXPORT TMemDataSet : public TDataSet {
public:
    explicit TMemDataSet(QString name = {});  ///< closed, without fields
    ~TMemDataSet() override;

    /// Only while closed.
    void AddField(const QString& name, TFieldType type);
    ///@{
    /// One value per field, in field order; Variant::Null() for a null value.
    /// Allowed open or closed; while open it counts as a data change.
    void AppendRecord(std::initializer_list<Variant> values);
    void AppendRecord(const std::vector<Variant>& values);
    ///@}
    void ClearRecords();  ///< removes every record; while open it counts as a data change

protected:
    /// The records live in the data set's store from the start; nothing to read.
    void InternalOpen() override;
};
