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
// Edit and Post change the data set's records only, as for a query; the
// model stays as it is.

#include <Quadrix/data/DataSet.h>

#include <memory>

class QAbstractItemModel;

class TModelDataSet : public TDataSet {
public:
    explicit TModelDataSet(QString name = {});
    ~TModelDataSet() override;

    QAbstractItemModel* Model() const;  // nullptr when none, or once it was destroyed
    // Not owned. A different model closes an open data set first.
    void SetModel(QAbstractItemModel* model);

protected:
    void InternalOpen() override;
    void InternalClose() override;  // releases the records

private:
    struct Impl;
    std::unique_ptr<Impl> m_;  // the model and the connections to it
};
