/*
 * An in-memory data set whose rows live in the TDataStore returned by store(). Fields can be added
 * only while the data set is closed. Records are appended whole or cleared all at once, and each
 * change is reported through RecordsChanged.
 */
#include <Quadrix/data/MemDataSet.h>

#include <Quadrix/data/DataStore.h>
#include <Quadrix/core/Exceptions.h>

TMemDataSet::TMemDataSet(QString name) : TDataSet(std::move(name)) {}

TMemDataSet::~TMemDataSet() = default;

void TMemDataSet::AddField(const QString& name, TFieldType type) {
    if (Active()) throw EDatabaseError(errorPrefix() + "Cannot add a field to an open dataset");
    if (FindField(name))
        throw EDatabaseError(errorPrefix() + QString("Duplicate field name '%1'").arg(name));
    store().AddColumn(name, type);
}

void TMemDataSet::AppendRecord(std::initializer_list<Variant> values) {
    AppendRecord(std::vector<Variant>(values));
}

void TMemDataSet::AppendRecord(const std::vector<Variant>& values) {
    TDataStore& s = store();
    // Values are matched to columns by position. Each one is converted by AppendValue, and EndRow
    // then completes the row.
    if (static_cast<int>(values.size()) != s.ColumnCount())
        throw EDatabaseError(errorPrefix() +
                             QString("%1 values given for %2 fields").arg(values.size()).arg(s.ColumnCount()));
    for (int c = 0; c < s.ColumnCount(); ++c) s.AppendValue(c, values[static_cast<std::size_t>(c)]);
    s.EndRow();
    // The inserted range is the new row's 1-based number on both ends: after the third append it
    // is 3 to 3.
    RecordsChanged(TRecordsChange::Records(TRecordsChangeKind::Inserted, s.RowCount(), s.RowCount()));
}

void TMemDataSet::ClearRecords() {
    // The count is read before clearing. With no rows the reported range is 1 to 0.
    const int old = store().RowCount();
    store().ClearRows();
    RecordsChanged(TRecordsChange::Records(TRecordsChangeKind::Removed, 1, old));
}

void TMemDataSet::InternalOpen() {}
