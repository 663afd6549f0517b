#pragma once
/// @file
/// A data set over a Qt item model (QStandardItemModel, QSqlQueryModel, a
/// model of the application's own): the model's columns are its fields, its
/// top-level rows its records.
///
///   fields      one per column, named by the horizontal header (Qt::DisplayRole);
///               a blank name becomes the column number, a repeated one gets
///               "_1", "_2", ... as query fields do
///   field type  follows the column's values: integer, float (integers mixed
///               with floats too), text, date-time (QDate and QDateTime) or
///               Boolean; a column of mixed kinds or of nulls only is text.
///               Integers in a float column read as floats; any other value
///               of another kind than its column's reads back as the model gave it.
///   records     the top-level rows in model order, numbered 1, 2, 3, ...;
///               values read with Qt::EditRole; an invalid or null QVariant is Null
///   Open        reads the whole model, fetching first what a lazy model
///               (canFetchMore) has not fetched yet; raises without a model
///   destroyed   a model destroyed while the data set is open closes it, so
///               its links (an active grid) let go; the data set then has no model
///
/// While open it follows the model's top-level rows and columns; a change
/// under a valid parent (child rows and their columns) is no change of records
/// or fields and is ignored:
///   dataChanged           the values are read anew (for the display and edit
///                         roles, or when no roles are named)
///   rows inserted, removed, moved, layoutChanged
///                         the rows are read anew; the cursor stays on its record,
///                         or, when that went, on the one now at its place;
///                         MovedRecNo maps the old record numbers to the new
///   modelReset            the rows are read anew (a lazy model fetched whole);
///                         no record keeps its identity: MovedRecNo keeps positions
///   columns inserted, removed, moved or renamed
///                         the data set closes and opens again (its links see it
///                         go inactive: an active grid is detached)
///   no columns left       (QStandardItemModel::clear(), a reset to an empty model)
///                         the data set stays open with its fields and no records
///                         while the host refills the model: once the columns have
///                         the fields' names again (in the same order) the rows are
///                         read and it follows on, its links still active. If, when
///                         control returns to the event loop, the model has other
///                         columns, the data set closes and opens again on them, as
///                         above: a host that refills with other fields sets its
///                         grid active again after that (or calls Close and Open
///                         itself, which settles it at once).
/// Each is one records change to the links (OnRecordsChange, DataSource.h). An
/// edit of a record that goes, or of any record at a reset, is cancelled.
///
/// A hostile or careless model:
///   a change announced while the data set reads the model (a data() that
///   emits dataChanged) is taken up after that read, never inside it; one for
///   just the cell being read is answered by that read. A model that announces
///   again on every read is read a few rounds over, then at the next turns of
///   the event loop, as a view repaints it.
///   host code in the model (data(), headerData(), ...) may close the data set
///   or give it another model: the read in progress stops there.
///   counts that cannot be right (rowCount() below 0, rowsInserted or
///   rowsRemoved beyond the model's rows) are clamped, the model is read anew,
///   and an EDatabaseError naming the model is raised (from Open) or reported
///   (ReportError, from a change).
///   threads: an item model is read in the thread it lives in only. SetModel
///   and Open raise EDatabaseError for a model of another thread; a model moved
///   to another thread while open closes the data set at its next signal
///   (reported), and queued signals of a model that is gone are dropped.
#include <Quadrix/Export.h>
#include <Quadrix/data/DataSet.h>

#include <QList>
#include <cstdint>
#include <memory>

class QAbstractItemModel;
class QModelIndex;

/// A data set over a Qt item model's rows and columns; see the file's
/// description for how the model's changes reach it.
class QUADRIX_DATA_EXPORT TModelDataSet : public TDataSet {
public:
    explicit TModelDataSet(QString name = {});  ///< closed, without a model
    ~TModelDataSet() override;

    QAbstractItemModel* Model() const;  ///< nullptr when none, or once it was destroyed
    /// Not owned. A different model closes an open data set first.
    void SetModel(QAbstractItemModel* model);

    int MovedRecNo(int OldRecNo) const override;

protected:
    void InternalOpen() override;
    void InternalClose() override;  ///< releases the records

private:
    void checkThread(const QAbstractItemModel* model) const;  ///< raises for a model of another thread
    void follow();  ///< connects to the model's change signals
    bool heard(std::uint64_t opened);  ///< a signal of this open's model that may be handled now
    template <typename F>
    void guarded(F&& f);  ///< runs a change handler; takes up what the model announced meanwhile; reports
    template <typename F>
    void structural(F&& f);  ///< a change of rows or columns: after a read, or ending a wait for columns
    void announcedValues(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void valuesChanged(int top, int left, int bottom, int right);  ///< model rows and columns, inclusive
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void rowsChanged(int currentRecNo);  ///< reads the rows anew and announces it
    void reread();                       ///< after a reset, or on any doubt
    void columnsChanged();               ///< close and open, or wait for the columns to come back
    void waitForColumns();
    void recheckColumns();
    void takeUp();       ///< what the model announced during a read
    void queueTakeUp();  ///< the same at the next turn of the event loop
    struct Impl;
    std::unique_ptr<Impl> m_;  ///< the model and the connections to it
};
