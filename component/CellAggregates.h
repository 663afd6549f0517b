#pragma once
// What an aggregating cross-tab computes, kept private to the grid: every Z
// record folded into the group of its key values, and the totals of the
// grid's columns, rows and whole matrix folded from those groups.
//
// A group is kept under the record number of its first record, which is the
// record Locate finds for its keys: the grid's paint locates a cell's record
// as always and reads the group there, and a reader in place asks FindRecNo.
// Matching is Locate's, so exact, case-sensitive, text never equal to a
// number; a record with a Null key belongs to no group.
//
// A total is the fold of the cells it spans, as the grid shows them: a cell
// shown twice (two columns or rows with the same keys) counts twice, a group
// no column or row shows counts nowhere. Sum, count, least and greatest of
// the cells; the average of the records under them.

#include <Quadrix/TQuadrix.h>

#include <cstdint>
#include <vector>

// The values of some records folded by one aggregate.
struct TAggregateAcc {
    std::int64_t count = 0;  // records with a value
    std::int64_t i = 0;      // the integer sum, least or greatest so far
    double f = 0;            // the same once it is a float
    bool any = false;        // any record at all, with a value or Null
    bool isFloat = false;    // the value so far is f, not i
    bool overflowed = false; // an integer past 64 bits: the result raises
};

// Folds one record's value in. Null only counts as a record; a value that is
// no number raises EConvertError naming Field. An integer sum past 64 bits
// marks the fold, whose result then raises: one cell's overflow spoils no other.
void AggregateAdd(TAggregateAcc& acc, TAggregate kind, const Variant& value, const QString& field);
// Folds Part in as if its records were there Times times over.
void AggregateMerge(TAggregateAcc& into, const TAggregateAcc& part, std::int64_t times, TAggregate kind);
// The value to show: Null when no record has a value (agCount: the count,
// 0 included); integers stay integers, agAverage is a float.
// Raises EIntOverflow naming Field for a fold that overflowed.
Variant AggregateResult(const TAggregateAcc& acc, TAggregate kind, const QString& field);

// One axis as the grid shows it.
struct TAxisPlaces {
    // By record number (index 0 unused): the first record of the axis with
    // the same key values, 0 when a key is Null.
    std::vector<int> firstOf;
    std::vector<int> shown;  // the record number at each place (column, data row), in order
};

class TCellAggregates {
public:
    // Reads every record of Z once; raises what reading it raises.
    TCellAggregates(TDataSet& z, const QString& locateFields, const TStringList& keyFieldsZ, const QString& valueField,
                    TAggregate kind);

    // The group whose first record is FirstRecNo; null when none starts there.
    const TAggregateAcc* Group(int FirstRecNo) const;

    // The totals of the places shown; X and Y are the axis data sets, whose
    // records the Z keys are looked up in (KeyFields_X / KeyFields_Y joined).
    void BuildTotals(TDataSet& x, const QString& xLocateFields, int nX, TAxisPlaces columns, TDataSet& y,
                     const QString& yLocateFields, int nY, TAxisPlaces rows);
    bool HasTotals() const { return totalsBuilt_; }
    void DropTotals() { totalsBuilt_ = false; }
    // The total of the column showing X record XRecNo, of the row showing Y record YRecNo.
    const TAggregateAcc& ColumnTotal(int XRecNo) const;
    const TAggregateAcc& RowTotal(int YRecNo) const;
    const TAggregateAcc& GrandTotal() const { return grand_; }
    TAggregate Kind() const { return kind_; }
    const QString& Field() const { return field_; }

private:
    TDataSet& z_;
    QString field_;                      // the field aggregated, for error texts
    TAggregate kind_;
    TStringList keyFieldsZ_;
    std::vector<TAggregateAcc> groups_;  // by first record number; index 0 unused
    std::vector<int> starts_;            // the first record numbers that start a group, in order
    bool totalsBuilt_ = false;
    TAxisPlaces columns_, rows_;
    std::vector<TAggregateAcc> columnTotals_;  // by first X record number
    std::vector<TAggregateAcc> rowTotals_;     // by first Y record number
    TAggregateAcc grand_;
    TAggregateAcc none_;                       // what a place without a total reads
};
