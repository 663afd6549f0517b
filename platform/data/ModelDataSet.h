#pragma once
// A data set over a Qt item model (QStandardItemModel, QSqlQueryModel, a
// model of the application's own): the model's columns are its fields, its
// top-level rows its records.
//
//   fields      one per column, named by the horizontal header (Qt::DisplayRole);
//               a blank name becomes the column number, a repeated one gets
//               "_1", "_2", ... as query fields do
//   field type  follows the column's values: integer, float (integers mixed
//               with floats too), text, date-time (QDate and QDateTime) or
//               Boolean; a column of mixed kinds or of nulls only is text.
//               Integers in a float column read as floats; any other value
//               of another kind than its column's reads back as the model gave it.
//   records     the top-level rows in model order, numbered 1, 2, 3, ...;
//               values read with Qt::EditRole; an invalid or null QVariant is Null
//   Open        reads the whole model, fetching first what a lazy model
//               (canFetchMore) has not fetched yet; raises without a model
//   destroyed   a model destroyed while the data set is open closes it, so
//               its links (an active grid) let go; the data set then has no model
//
// While open it follows the model (top-level rows; child rows are no records):
//   dataChanged           the values are read anew (for the display and edit
//                         roles, or when no roles are named)
//   rows inserted, removed, moved, layoutChanged
//                         the rows are read anew; the cursor stays on its record,
//                         or, when that went, on the one now at its place;
//                         MovedRecNo maps the old record numbers to the new
//   modelReset            the rows are read anew (a lazy model fetched whole);
//                         no record keeps its identity: MovedRecNo keeps positions
//   columns inserted, removed, moved or renamed
//                         the data set closes and opens again (its links see it
//                         go inactive: an active grid is detached)
// Each is one records change to the links (OnRecordsChange, DataSource.h). An
// edit of a record that goes, or of any record at a reset, is cancelled.
//
// Edit and Post change the data set's records only, as for a query; the
// model stays as it is.

#include <Quadrix/Export.h>
#include <Quadrix/data/DataSet.h>

#include <QList>
#include <memory>

class QAbstractItemModel;
class QModelIndex;

class QUADRIX_DATA_EXPORT TModelDataSet : public TDataSet {
public:
    explicit TModelDataSet(QString name = {});
    ~TModelDataSet() override;

    QAbstractItemModel* Model() const;  // nullptr when none, or once it was destroyed
    // Not owned. A different model closes an open data set first.
    void SetModel(QAbstractItemModel* model);

    int MovedRecNo(int OldRecNo) const override;

protected:
    void InternalOpen() override;
    void InternalClose() override;  // releases the records

private:
    void follow();  // connects to the model's change signals
    template <typename F>
    void guarded(F&& f);  // runs a change handler while idle and open; reports what it raises
    void valuesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void rowsChanged(int currentRecNo);  // reads the rows anew and announces it
    void reread();                       // after a reset
    void reopen();                       // the columns changed: Close and Open
    struct Impl;
    std::unique_ptr<Impl> m_;  // the model and the connections to it
};
