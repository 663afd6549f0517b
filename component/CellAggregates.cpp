/*
 * Folds the values of a Z data set into per-cell accumulators, then folds those cells into column,
 * row and grand totals. The constructor reads every Z record once and adds it to the group kept
 * under the record number FindRecNo returns for its keys. BuildTotals must run before ColumnTotal,
 * RowTotal or GrandTotal mean anything; it merges each group into totals, weighted by how many
 * shown places display it. AggregateAdd, AggregateMerge and AggregateResult are the only code that
 * touches a TAggregateAcc, and AggregateResult is where a recorded overflow turns into an
 * exception.
 */
#include "CellAggregates.h"

#include <Quadrix/core/Exceptions.h>

namespace {

[[noreturn]] void overflow(const QString& field) {
    throw EIntOverflow(QString("Integer overflow: the sum of field '%1' does not fit in 64 bits").arg(field));
}

// Only Integer and Float are numbers here, so a Boolean, DateTime or String value fails
// AggregateAdd with EConvertError.
bool isNumber(const Variant& v) { return v.VarType() == TVarType::Integer || v.VarType() == TVarType::Float; }

// -1, 0, 1 as a < b, exactly: a long double holds every 64-bit integer.
int compare(const TAggregateAcc& a, bool bFloat, std::int64_t bi, double bf) {
    // Each side is widened from whichever of i or f holds its value, so integer against float
    // compares by value: an accumulator holding integer 3 against a float 2.5 gives 1.
    const long double x = a.isFloat ? static_cast<long double>(a.f) : static_cast<long double>(a.i);
    const long double y = bFloat ? static_cast<long double>(bf) : static_cast<long double>(bi);
    return x < y ? -1 : (y < x ? 1 : 0);
}

void addNumber(TAggregateAcc& acc, bool isFloat, std::int64_t i, double f) {
    // While both sides are integers the sum stays exact; the overflow flag is sticky and the
    // wrapped value left in i is never shown, because AggregateResult raises first.
    if (!acc.isFloat && !isFloat) {
        if (__builtin_add_overflow(acc.i, i, &acc.i)) acc.overflowed = true;
        return;
    }
    // Once a float arrives the fold switches to float for good: an integer sum of 5 plus 0.5
    // becomes f = 5.0, then 5.5, and every later integer is added as a double.
    if (!acc.isFloat) {
        acc.f = static_cast<double>(acc.i);
        acc.isFloat = true;
    }
    acc.f += isFloat ? f : static_cast<double>(i);
}

void foldExtreme(TAggregateAcc& acc, TAggregate kind, bool first, bool isFloat, std::int64_t i, double f) {
    // The first value always replaces the accumulator, since there is nothing to compare with;
    // after that agMin replaces only when the held value is greater (c > 0), agMax only when it is
    // smaller, so ties keep the earlier value and its type.
    const int c = first ? 0 : compare(acc, isFloat, i, f);
    if (first || (kind == agMin ? c > 0 : c < 0)) {
        acc.isFloat = isFloat;
        acc.i = i;
        acc.f = f;
    }
}

}  // namespace

void AggregateAdd(TAggregateAcc& acc, TAggregate kind, const Variant& value, const QString& field) {
    // A Null still marks the accumulator as used, which is what lets the constructor and Group
    // tell a group of only Nulls from no group at all.
    acc.any = true;
    if (VarIsNull(value) || value.IsUnassigned()) return;
    if (kind == agCount) {
        ++acc.count;  // any value counts
        return;
    }
    if (!isNumber(value))
        throw EConvertError(QString("Field '%1' holds '%2', which is not a number").arg(field, value.AsString()));
    const bool isFloat = value.VarType() == TVarType::Float;
    const std::int64_t i = isFloat ? 0 : value.AsInteger();
    const double f = isFloat ? value.AsFloat() : 0;
    // First is judged before count is raised, so it is true only for the first non-Null value
    // folded in.
    const bool first = acc.count == 0;
    ++acc.count;
    switch (kind) {
    case agSum:
    case agAverage: addNumber(acc, isFloat, i, f); break;
    case agMin:
    case agMax: foldExtreme(acc, kind, first, isFloat, i, f); break;
    case agFirst:
    case agCount: break;
    }
}

void AggregateMerge(TAggregateAcc& into, const TAggregateAcc& part, std::int64_t times, TAggregate kind) {
    // Zero or negative times leaves Into untouched; a Part whose records were all Null still marks
    // Into as used and passes on its overflow flag.
    if (!part.any || times <= 0) return;
    into.any = true;
    into.overflowed = into.overflowed || part.overflowed;
    if (part.count == 0) return;
    std::int64_t count = 0;
    // The count is scaled too: a part with 3 values merged 2 times adds 6, which is the divisor
    // agAverage later uses.
    if (__builtin_mul_overflow(part.count, times, &count) || __builtin_add_overflow(into.count, count, &into.count)) {
        into.overflowed = true;
        return;
    }
    // True only when Into held no values before this merge, since its count has just grown by
    // exactly this part's share.
    const bool first = into.count == count;
    switch (kind) {
    case agSum:
    case agAverage: {
        std::int64_t i = 0;
        // The sum is repeated Times times by multiplying: an integer sum of 10 merged 2 times adds
        // 20; a float sum is scaled through f instead, and i stays 0.
        if (!part.isFloat && __builtin_mul_overflow(part.i, times, &i)) {
            into.overflowed = true;
            break;
        }
        addNumber(into, part.isFloat, i, part.f * static_cast<double>(times));
        break;
    }
    case agMin:
    case agMax: foldExtreme(into, kind, first, part.isFloat, part.i, part.f); break;
    case agFirst:
    case agCount: break;
    }
}

Variant AggregateResult(const TAggregateAcc& acc, TAggregate kind, const QString& field) {
    // Overflow is checked before the kind, so even agCount raises once a merged count went past 64
    // bits.
    if (acc.overflowed) overflow(field);
    if (kind == agCount) return Variant(acc.count);
    if (acc.count == 0 || kind == agFirst) return Variant::Null();
    if (kind == agAverage) {
        // The sum is divided in long double and only then narrowed: an integer sum of 7 over 2
        // values gives 3.5, not 3.
        const long double sum = acc.isFloat ? static_cast<long double>(acc.f) : static_cast<long double>(acc.i);
        return Variant(static_cast<double>(sum / static_cast<long double>(acc.count)));
    }
    return acc.isFloat ? Variant(acc.f) : Variant(acc.i);
}

TCellAggregates::TCellAggregates(TDataSet& z, const QString& locateFields, const TStringList& keyFieldsZ,
                                 const QString& valueField, TAggregate kind)
    : z_(z), field_(valueField), kind_(kind) {
    keyFieldsZ_.Assign(keyFieldsZ);
    const int n = z.RecordCount();
    // Slot 0 stays unused so groups can be indexed directly by the 1-based record numbers that
    // FindRecNo returns.
    groups_.resize(static_cast<std::size_t>(n) + 1);
    const TField* value = z.FieldByName(valueField);
    std::vector<const TField*> keyFields;
    for (int k = 0; k < keyFieldsZ.Count(); ++k) keyFields.push_back(z.FieldByName(keyFieldsZ[k]));
    // One key array is reused for all records; each usable record overwrites every slot before it
    // is looked up.
    Variant keys = VarArrayCreate(0, keyFieldsZ.Count() - 1);
    for (int recNo = 1; recNo <= n; ++recNo) {
        bool usable = true;
        for (std::size_t k = 0; usable && k < keyFields.size(); ++k) {
            Variant v = keyFields[k]->ValueAt(recNo);
            usable = !VarIsNull(v);
            if (usable) keys.Put(static_cast<int>(k), std::move(v));
        }
        // A key nothing can match (Null, NaN) puts the record in no cell.
        const int first = usable ? z.FindRecNo(locateFields, keys) : 0;
        if (first < 1) continue;
        // Records with equal keys all land in the accumulator of the first record Locate finds, so
        // that record number names the group.
        TAggregateAcc& group = groups_[static_cast<std::size_t>(first)];
        // Starts_ gets each group once, in the order its first member is read, which is the order
        // BuildTotals merges them.
        if (!group.any) starts_.push_back(first);
        AggregateAdd(group, kind, value->ValueAt(recNo), valueField);
    }
}

const TAggregateAcc* TCellAggregates::Group(int FirstRecNo) const {
    // Out-of-range numbers and slots that never received a record both read as no group.
    if (FirstRecNo < 1 || FirstRecNo >= static_cast<int>(groups_.size())) return nullptr;
    const TAggregateAcc& g = groups_[static_cast<std::size_t>(FirstRecNo)];
    return g.any ? &g : nullptr;
}

void TCellAggregates::BuildTotals(TDataSet& x, const QString& xLocateFields, int nX, TAxisPlaces columns, TDataSet& y,
                                  const QString& yLocateFields, int nY, TAxisPlaces rows) {
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    // How many places show each first record.
    auto timesOf = [](const TAxisPlaces& places) {
        // Example: if shown columns 3 and 5 both have firstOf 3, then times[3] is 2, and the X
        // record 3 appears twice across the grid.
        std::vector<std::int64_t> times(places.firstOf.size(), 0);
        for (int recNo : places.shown)
            if (recNo > 0 && recNo < static_cast<int>(places.firstOf.size()))
                if (const int first = places.firstOf[static_cast<std::size_t>(recNo)]; first > 0)
                    ++times[static_cast<std::size_t>(first)];
        return times;
    };
    const std::vector<std::int64_t> xTimes = timesOf(columns_), yTimes = timesOf(rows_);
    columnTotals_.assign(xTimes.size(), TAggregateAcc{});
    rowTotals_.assign(yTimes.size(), TAggregateAcc{});
    grand_ = {};

    // The first axis record with the keys at From.. of a group's Z keys; with
    // no keys on an axis every record of it matches, the first among them.
    Variant xKeys = VarArrayCreate(0, nX - 1), yKeys = VarArrayCreate(0, nY - 1);
    auto firstOn = [&](TDataSet& axis, const QString& fields, int count, int from, Variant& keys, int groupRecNo) {
        // An axis with no key fields is treated as one place: record 1 when the axis has records,
        // else 0, which the group loop then skips.
        if (count == 0) return axis.RecordCount() > 0 ? 1 : 0;
        // The Z key fields list the X keys first and the Y keys after them, so From is 0 for X and
        // nX for Y.
        for (int k = 0; k < count; ++k) keys.Put(k, z_.FieldByName(keyFieldsZ_[from + k])->ValueAt(groupRecNo));
        return axis.FindRecNo(fields, keys);
    };
    for (int start : starts_) {
        const TAggregateAcc& g = groups_[static_cast<std::size_t>(start)];
        const int xFirst = firstOn(x, xLocateFields, nX, 0, xKeys, start);
        const int yFirst = firstOn(y, yLocateFields, nY, nX, yKeys, start);
        if (xFirst < 1 || yFirst < 1 || xFirst >= static_cast<int>(xTimes.size()) ||
            yFirst >= static_cast<int>(yTimes.size()))
            continue;
        const std::int64_t xt = xTimes[static_cast<std::size_t>(xFirst)], yt = yTimes[static_cast<std::size_t>(yFirst)];
        // A group whose column or row is not shown contributes to no total.
        if (xt == 0 || yt == 0) continue;
        std::int64_t both = 0;
        if (__builtin_mul_overflow(xt, yt, &both)) grand_.overflowed = true;
        // A group shown in 2 columns and 3 rows is counted 3 times in each column total, 2 times
        // in each row total and 6 times in the grand total.
        AggregateMerge(columnTotals_[static_cast<std::size_t>(xFirst)], g, yt, kind_);
        AggregateMerge(rowTotals_[static_cast<std::size_t>(yFirst)], g, xt, kind_);
        AggregateMerge(grand_, g, both, kind_);
    }
    totalsBuilt_ = true;
}

namespace {
const TAggregateAcc& totalOf(const std::vector<TAggregateAcc>& totals, const TAxisPlaces& places, int recNo,
                             const TAggregateAcc& none) {
    // Any record number with no shown place or no matching total reads the empty none_
    // accumulator, whose result is Null, or 0 for agCount.
    if (recNo < 1 || recNo >= static_cast<int>(places.firstOf.size())) return none;
    const int first = places.firstOf[static_cast<std::size_t>(recNo)];
    return first < 1 || first >= static_cast<int>(totals.size()) ? none : totals[static_cast<std::size_t>(first)];
}
}  // namespace

const TAggregateAcc& TCellAggregates::ColumnTotal(int XRecNo) const {
    return totalOf(columnTotals_, columns_, XRecNo, none_);
}

const TAggregateAcc& TCellAggregates::RowTotal(int YRecNo) const { return totalOf(rowTotals_, rows_, YRecNo, none_); }
