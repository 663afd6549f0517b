#include <Quadrix/TQuadrix.h>

#include "CellAggregates.h"

#include <Quadrix/QuadrixExport.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/ui/Application.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMetaMethod>
#include <QMimeData>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

const QString kDataErrorCaption = QStringLiteral("Data Error");
const QString kSourceMissingText = QStringLiteral(
    "You tried to set the grid to active, but a least one of the datasource properties is not connected to a "
    "datasource. So set check the datasource properties and then try again.");
const QString kDataSetClosedText = QStringLiteral(
    "You tried to set the grid to active, but a least one of the datasources in not active. So set the "
    "datasources to active  and then try again.");
const QString kKeyCountText =
    QStringLiteral("The number of KeyFields_X and the number of KeyFields_Y must be equal than KeyFields_Z.");

constexpr TColor kHighlightWithValue = 0xA0A0A0;     // highlighted column, cell with a Z record
constexpr TColor kHighlightWithoutValue = 0xD0D0D0;  // highlighted column, cell without one
constexpr TColor kEraseColor = clWhite;              // wipe before a column is redrawn

// Restores the sync mode it found, however the scope is left: an error inside
// a paint or a selection must not leave the grid deaf to outside moves.
class SyncModeKeeper {
public:
    explicit SyncModeKeeper(TSyncMode& mode) : mode_(mode), saved_(mode) {}
    ~SyncModeKeeper() { Restore(); }
    // Early, once: what happens after it (a listener switching the grid off) stays.
    void Restore() {
        if (!restored_) mode_ = saved_;
        restored_ = true;
    }
    SyncModeKeeper(const SyncModeKeeper&) = delete;
    SyncModeKeeper& operator=(const SyncModeKeeper&) = delete;

private:
    TSyncMode& mode_;
    TSyncMode saved_;
    bool restored_ = false;
};

bool isOpen(const TDataSet* dataSet) { return dataSet && dataSet->Active(); }

TGridRect wholeGrid(const TDrawGrid& grid) { return {0, 0, grid.ColCount() - 1, grid.RowCount() - 1}; }

}  // namespace

TQuadrix::TQuadrix(QWidget* owner)
    : TDrawGrid(owner),
      xLink_(std::make_unique<TFieldDataLink>()),
      yLink_(std::make_unique<TFieldDataLink>()),
      zLink_(std::make_unique<TFieldDataLink>()) {
    // Changed data reaches assistive technology the way it reaches item models.
    connect(this, &TQuadrix::CellsChanged, this, [this] { AnnounceCellsChanged(wholeGrid(*this)); });
    connect(this, &TQuadrix::CellsChangedIn, this, [this](const TGridRect& cells) { AnnounceCellsChanged(cells); });
    xLink_->OnDataChange = [this](TObject*) { followX(); };
    xLink_->OnActiveChange = [this](TObject*) { checkActive(*xLink_, VisibleField_X()); };
    yLink_->OnDataChange = [this](TObject*) { followY(); };
    yLink_->OnActiveChange = [this](TObject*) {
        checkActive(*yLink_, visibleFieldY_.Count() > 0 ? visibleFieldY_[0] : QString());
    };
    xLink_->OnRecordsChange = [this](TObject*) { followRecords(true); };
    yLink_->OnRecordsChange = [this](TObject*) { followRecords(false); };
    // A post may give an X or Y record the keys of another.
    xLink_->OnEditingChange = [this](TObject*) { forgetKeysUnique(); };
    yLink_->OnEditingChange = [this](TObject*) { forgetKeysUnique(); };
    zLink_->OnRecordsChange = [this](TObject*) {
        if (!zChangeLeavesFolds()) dropAggregates();
        if (!active_) return;
        std::vector<TGridRect> cells;
        if (!cellsShowing(zDataSet()->LastRecordsChange(), cells)) {
            Invalidate();
            tell(&TQuadrix::CellsChanged);
            return;
        }
        for (const TGridRect& c : cells) InvalidateCell(c.Left, c.Top);
        telling([&] {
            for (const TGridRect& c : cells) emit CellsChangedIn(c);
        });
    };
    zLink_->OnEditingChange = [this](TObject*) {
        dropAggregates();  // a Post wrote values back without a records change
        RedrawCurrentCell();
    };
    zLink_->OnActiveChange = [this](TObject*) { checkActive(*zLink_, VisibleField_Z()); };
}

TQuadrix::~TQuadrix() {
    // The links go first, before anything they could call back into.
    for (auto* link : {&xLink_, &yLink_, &zLink_}) {
        if (*link) {
            (*link)->OnActiveChange = nullptr;
            (*link)->OnDataChange = nullptr;
            (*link)->OnEditingChange = nullptr;
            (*link)->OnRecordsChange = nullptr;
            link->reset();
        }
    }
}

// ---- settings -------------------------------------------------------------

void TQuadrix::SetKeyFields_X(const TStringList& value) {
    forgetKeysUnique();
    keyFieldsX_.Assign(value);
    CleanKeyList(keyFieldsX_);
    dropAggregates();
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetKeyFields_Y(const TStringList& value) {
    forgetKeysUnique();
    keyFieldsY_.Assign(value);
    CleanKeyList(keyFieldsY_);
    dropAggregates();
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetKeyFields_Z(const TStringList& value) {
    keyFieldsZ_.Assign(value);
    CleanKeyList(keyFieldsZ_);
    locateFields_ = JoinKeyList(keyFieldsZ_);
    dropAggregates();
    // A grid configured in code never runs Loaded; without this its first
    // lookup would find no key array.
    keyValues_ = VarArrayCreate(0, keyFieldsZ_.Count() - 1);
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetVisibleField_X(const QString& value) {
    const CurrentCellBatch batch(*this);  // one move of the current cell, if any
    xLink_->SetFieldName(value);
    SetRowCount(2);
    SetFixedRows(1);
    tell(&TQuadrix::ShapeChanged);
}

void TQuadrix::SetVisibleField_Y(const TStringList& value) {
    const int count = value.Count();  // read first: value may be our own list
    const CurrentCellBatch batch(*this);
    visibleFieldY_.Assign(value);
    SetColCount(count + 1);
    SetFixedCols(count);
    tell(&TQuadrix::ShapeChanged);
}

void TQuadrix::SetVisibleField_Z(const QString& value) {
    zLink_->SetFieldName(value);
    dropAggregates();
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetColumnCaptions(const TStringList& value) {
    columnCaptions_.Assign(value);
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetAggregate_Z(TAggregate value) {
    if (value == aggregate_) return;
    if (active_) checkAggregates(value, totalsColumn_ || totalsRow_);
    aggregate_ = value;
    dropAggregates();
    if (!active_) return;
    Invalidate();
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetTotalsColumn(bool value) {
    if (value == totalsColumn_) return;
    if (active_ && value) checkAggregates(aggregate_, true);
    totalsColumn_ = value;
    if (!active_ || !isOpen(xDataSet()) || !isOpen(yDataSet())) return;
    const RecordsAt at = recordsNow();
    reshape(at.x, at.y, at.highlight);
}

void TQuadrix::SetTotalsRow(bool value) {
    if (value == totalsRow_) return;
    if (active_ && value) checkAggregates(aggregate_, true);
    totalsRow_ = value;
    if (!active_ || !isOpen(xDataSet()) || !isOpen(yDataSet())) return;
    const RecordsAt at = recordsNow();
    reshape(at.x, at.y, at.highlight);
}

void TQuadrix::SetTotalsCaption(const QString& value) {
    totalsCaption_ = value;
    if (!active_) return;
    Invalidate();
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::checkAggregates(TAggregate kind, bool totals) const {
    TDataSet* const z = zDataSet();
    if ((kind == agFirst && !totals) || !z) return;
    const QString prefix = z->Name().isEmpty() ? QString() : z->Name() + QStringLiteral(": ");
    // Such a data set holds one record at a time: there is nothing to fold.
    if (z->TakesPrefetchHints())
        throw EDatabaseError(prefix + QStringLiteral("Aggregates and totals need a Z data set that holds its "
                                                     "records; this one asks its database key by key"));
    if (kind == agFirst || kind == agCount) return;
    const TField* f = z->FindField(VisibleField_Z());
    if (!f) return;  // the paint reports an unknown name as it always did
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftUnknown: return;  // of no declared kind: each value is checked as it is folded
    case ftString:
    case ftBoolean:
    case ftDate:
    case ftTime:
    case ftDateTime: break;
    }
    static const char* const names[] = {"agFirst", "agSum", "agCount", "agMin", "agMax", "agAverage"};
    throw EConvertError(prefix + QString("Field '%1' is not a number field: Aggregate_Z %2 needs numbers")
                                     .arg(f->FieldName(), QLatin1String(names[kind])));
}

bool TQuadrix::zChangeLeavesFolds() const {
    TDataSet* const z = zDataSet();
    if (!z || !aggregates_) return false;
    // New values in fields the folds never read: the groups and totals stand.
    const TRecordsChange& change = z->LastRecordsChange();
    if (change.Kind != TRecordsChangeKind::ValuesChanged) return false;
    QStringList read{VisibleField_Z()};
    for (int i = 0; i < keyFieldsZ_.Count(); ++i) read << Trim(keyFieldsZ_[i]);
    for (const QString& name : read) {
        const TField* f = z->FindField(name);
        if (!f || change.MayTouchField(f->Index())) return false;
    }
    return true;
}

void TQuadrix::dropAggregates(bool totalsOnly) {
    if (totalsOnly && aggregates_)
        aggregates_->DropTotals();
    else
        aggregates_.reset();
}

const TCellAggregates& TQuadrix::aggregates(bool withTotals) const {
    TDataSet* const z = zDataSet();
    if (!aggregates_)
        aggregates_ = std::make_unique<TCellAggregates>(*z, locateFields_, keyFieldsZ_, VisibleField_Z(), aggregate_);
    if (!withTotals || aggregates_->HasTotals()) return *aggregates_;
    // Every record of an axis and the first record with its keys, then the
    // records its places show: every X record a column, the row map's rows.
    const int nX = keyFieldsX_.Count(), nY = keyFieldsY_.Count();
    Variant keys = VarArrayCreate(0, nX + nY - 1);
    Variant xKeys = VarArrayCreate(0, nX - 1), yKeys = VarArrayCreate(0, nY - 1);
    const QString xFields = JoinKeyList(keyFieldsX_), yFields = JoinKeyList(keyFieldsY_);
    TDataSet* const x = xDataSet();
    TDataSet* const y = yDataSet();
    TAxisPlaces columns, rows;
    const int xCount = x->RecordCount(), yCount = y->RecordCount();
    columns.firstOf.assign(static_cast<std::size_t>(xCount) + 1, 0);
    for (int r = 1; r <= xCount; ++r) {
        if (!readXKeys(r, keys)) continue;
        for (int i = 0; i < nX; ++i) xKeys.Put(i, keys.Get(i));
        columns.firstOf[static_cast<std::size_t>(r)] = nX == 0 ? 1 : x->FindRecNo(xFields, xKeys);
        columns.shown.push_back(r);
    }
    rows.firstOf.assign(static_cast<std::size_t>(yCount) + 1, 0);
    for (int r = 1; r <= yCount; ++r) {
        if (!readYKeys(r, keys)) continue;
        for (int j = 0; j < nY; ++j) yKeys.Put(j, keys.Get(nX + j));
        rows.firstOf[static_cast<std::size_t>(r)] = nY == 0 ? 1 : y->FindRecNo(yFields, yKeys);
    }
    for (int i = 1; i <= RowMapCount(); ++i) rows.shown.push_back(RecNoOfRow(i));
    aggregates_->BuildTotals(*x, xFields, nX, std::move(columns), *y, yFields, nY, std::move(rows));
    return *aggregates_;
}

void TQuadrix::applyCounts(int nX, int nY) {
    SetColCount((nX > 0 ? nX : 1) + FixedCols() + (totalsColumn_ ? 1 : 0));
    SetRowCount((nY > 0 ? nY : 1) + FixedRows() + (totalsRow_ ? 1 : 0));
}

void TQuadrix::Loaded() {
    TDrawGrid::Loaded();
    CleanKeyList(keyFieldsZ_);
    locateFields_ = JoinKeyList(keyFieldsZ_);
    keyValues_ = VarArrayCreate(0, keyFieldsZ_.Count() - 1);
}

void TQuadrix::CleanKeyList(TStringList& List) {
    const int n = List.Count();
    int i = 0;
    for (int k = 0; k < n; ++k) {
        if (Trim(List[i]).isEmpty())
            List.Delete(i);
        else
            ++i;
    }
}

QString TQuadrix::JoinKeyList(const TStringList& List) {
    QString result;
    for (int i = 0; i < List.Count(); ++i) {
        const QString t = Trim(List[i]);
        if (!t.isEmpty()) result += t + QLatin1Char(';');
    }
    return result;
}

// ---- activation and the row map ------------------------------------------

void TQuadrix::SetActive(bool Value) {
    if (Value == active_) return;
    forgetKeysUnique();
    // However the checks end, a model of the matrix hears what became of it.
    struct Announce {
        TQuadrix* grid;
        bool before;
        ~Announce() {
            if (grid->active_ == before) return;
            grid->tell(&TQuadrix::ShapeChanged);
            grid->Guarded([this] { emit grid->activeChanged(grid->active_); });
        }
    } announce{this, active_};
    // The shape changes below move the current cell once at most; that is told before activeChanged.
    const CurrentCellBatch batch(*this);
    // The answer of a box does not matter: every check leaves the grid as it was.
    // Checked before Value, so deactivation is refused too.
    if (!Source_X() || !Source_Y() || !Source_Z()) {
        ReportGridMessage(kSourceMissingText, kDataErrorCaption, MB_OKCANCEL);
        return;
    }
    if (!dataSetsBound()) return;

    if (!Value) {
        active_ = false;
        syncMode_ = TSyncMode::Detached;
        SetColCount(FixedCols() + 1);
        SetRowCount(2);
        dropAggregates();
        AnnounceCellsChanged(wholeGrid(*this));
    } else if (!isOpen(xDataSet()) || !isOpen(yDataSet()) || !isOpen(zDataSet())) {
        ReportGridMessage(kDataSetClosedText, kDataErrorCaption, MB_OKCANCEL);
    } else if (keyFieldsX_.Count() + keyFieldsY_.Count() != keyFieldsZ_.Count()) {
        ReportGridMessage(kKeyCountText, kDataErrorCaption, MB_OKCANCEL);
    } else {
        // Raises before anything changed: the grid stays inactive.
        checkAggregates(aggregate_, totalsColumn_ || totalsRow_);
        dropAggregates();
        applyCounts(xDataSet()->RecordCount(), yDataSet()->RecordCount());
        // Before the flag is set, so the Y follower ignores these moves.
        BuildRowMap();
        active_ = true;
        syncMode_ = TSyncMode::Following;
        AnnounceCellsChanged(wholeGrid(*this));
    }
    Invalidate();
}

void TQuadrix::BuildRowMap() {
    TDataSet* y = yDataSet();
    if (!isOpen(y)) return;
    y->First();
    rowMap_.clear();
    rowMap_.reserve(static_cast<size_t>(y->RecordCount()));
    // The first record is taken before EOF is tested: an empty data set
    // still maps one row, to record number 0.
    do {
        rowMap_.push_back(y->RecNo());
        y->Next();
    } while (!y->Eof());
}

int TQuadrix::RowOfRecNo(int RecNo) const {
    // The map is built in record order, so record RecNo is mostly on row RecNo.
    if (RecNo >= 1 && RecNo <= RowMapCount() && rowMap_[static_cast<size_t>(RecNo - 1)] == RecNo) return RecNo;
    for (int i = 0; i < RowMapCount(); ++i)
        if (rowMap_[static_cast<size_t>(i)] == RecNo) return i + 1;
    return 0;
}

void TQuadrix::followX() {
    if (!active_ || syncMode_ != TSyncMode::Following || !isOpen(xDataSet())) return;
    const int col = colOfRecNo(xDataSet()->RecNo());
    if (col >= 0) SetCol(col);
}

void TQuadrix::followY() {
    if (!active_ || syncMode_ != TSyncMode::Following || !isOpen(yDataSet())) return;
    const int row = rowOfYRecNo(yDataSet()->RecNo());
    if (row >= 0) SetRow(row);
}

void TQuadrix::followRecords(bool xChanged) {
    forgetKeysUnique();
    // Z is not needed for the shape.
    if (!active_ || !isOpen(xDataSet()) || !isOpen(yDataSet())) return;
    TDataSet* changed = xChanged ? xDataSet() : yDataSet();
    if (telling_ > 0) {
        // A listener changed the data while hearing of the grid: once all of
        // them have heard, taken up as when idle, on the records the current
        // cell and the highlight stand on now.
        RecordsAt at = pendingRecords_.value_or(recordsNow());
        int& moved = xChanged ? at.x : at.y;
        moved = changed->MovedRecNo(moved);
        if (xChanged && at.highlight) at.highlight = changed->MovedRecNo(at.highlight);
        pendingRecords_ = at;
        return;
    }
    if (syncMode_ != TSyncMode::Following) {
        reshapeLater();
        return;
    }
    const RecordsAt at = recordsNow();
    if (xChanged)
        reshape(changed->MovedRecNo(at.x), at.y, at.highlight ? changed->MovedRecNo(at.highlight) : 0);
    else
        reshape(at.x, changed->MovedRecNo(at.y), at.highlight);
}

TQuadrix::RecordsAt TQuadrix::recordsNow() const {
    return {xRecNoOf(Col()), yRecNoOf(Row()), selectedCol_ >= FixedCols() ? xRecNoOf(selectedCol_) : 0};
}

void TQuadrix::reshapeLater() {
    // Reshaping under a running paint or selection would pull the cells
    // from under it: done when it is over, with what the positions are then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Guarded([this] {  // Qt calls this: nothing may escape into the event loop
                if (!active_ || !isOpen(xDataSet()) || !isOpen(yDataSet())) return;
                const RecordsAt at = recordsNow();
                reshape(at.x, at.y, at.highlight);
            });
        },
        Qt::QueuedConnection);
}

void TQuadrix::tell(void (TQuadrix::*signal)()) {
    telling([&] { (this->*signal)(); });
}

template <typename F>
void TQuadrix::telling(F&& emitIt) {
    ++telling_;
    try {
        emitIt();
    } catch (...) {
        if (--telling_ == 0 && pendingRecords_) {
            pendingRecords_.reset();
            reshapeLater();
        }
        throw;
    }
    if (--telling_ > 0 || !pendingRecords_) return;
    const RecordsAt at = *std::exchange(pendingRecords_, std::nullopt);
    if (!active_ || !isOpen(xDataSet()) || !isOpen(yDataSet())) return;
    if (syncMode_ != TSyncMode::Following)
        reshapeLater();  // told from inside a paint or a selection
    else
        reshape(at.x, at.y, at.highlight);
}

bool TQuadrix::keysUnique(bool x) const {
    TDataSet* const ds = x ? xDataSet() : yDataSet();
    const TStringList& names = x ? keyFieldsX_ : keyFieldsY_;
    std::optional<KeysUnique>& known = keysUnique_[x ? 0 : 1];
    if (known && known->dataSet == ds && known->records == ds->RecordCount()) return known->unique;
    // Each record is the first with its keys: a Locate with them finds it.
    const QString keyText = JoinKeyList(names);
    Variant keys = VarArrayCreate(0, std::max(0, names.Count() - 1));
    bool unique = names.Count() > 0;
    const int n = ds->RecordCount();
    for (int r = 1; unique && r <= n; ++r) {
        bool null = false;
        for (int i = 0; i < names.Count() && !null; ++i) {
            // Named as the paint names them; a field that is not there leaves the
            // question to the whole repaint, which reports it.
            const TField* f = ds->FindField(Trim(names[i]));
            if (!f) {
                known = KeysUnique{ds, n, false};
                return false;
            }
            Variant v = f->ValueAt(r);
            null = VarIsNull(v);
            keys.Put(i, std::move(v));
        }
        unique = null || ds->FindRecNo(keyText, keys) == r;
    }
    known = KeysUnique{ds, n, unique};
    return unique;
}

bool TQuadrix::cellsShowing(const TRecordsChange& change, std::vector<TGridRect>& cells) const {
    // More records than this are cheaper to repaint as a whole than to look up one by one.
    constexpr int kMostRecords = 64;
    if (change.Kind != TRecordsChangeKind::ValuesChanged || change.Fields.empty()) return false;
    if (change.LastRecNo - change.FirstRecNo + 1 > kMostRecords) return false;
    // A folded cell reads every record of its keys, and a total every record of
    // its row or column: those are repainted whole, not cell by cell.
    if (aggregate_ != agFirst || totalsColumn_ || totalsRow_) return false;
    TDataSet* const x = xDataSet();
    TDataSet* const y = yDataSet();
    TDataSet* const z = zDataSet();
    if (!isOpen(x) || !isOpen(y) || !isOpen(z) || locateFields_.isEmpty()) return false;
    const int nX = keyFieldsX_.Count(), nY = keyFieldsY_.Count();
    if (nX == 0 || nY == 0 || nX + nY != keyFieldsZ_.Count()) return false;
    std::vector<const TField*> zKeys;
    for (int k = 0; k < keyFieldsZ_.Count(); ++k) {
        const TField* f = z->FindField(Trim(keyFieldsZ_[k]));
        if (!f || change.MayTouchField(f->Index())) return false;  // a key moved: its old cell and its new one
        zKeys.push_back(f);
    }
    if (!keysUnique(true) || !keysUnique(false)) return false;
    const QString xKeyText = JoinKeyList(keyFieldsX_), yKeyText = JoinKeyList(keyFieldsY_);
    Variant xKeys = VarArrayCreate(0, nX - 1), yKeys = VarArrayCreate(0, nY - 1);
    Variant keys = VarArrayCreate(0, nX + nY - 1);
    for (int r = std::max(1, change.FirstRecNo); r <= change.LastRecNo; ++r) {
        bool null = false;
        for (int k = 0; k < nX + nY && !null; ++k) {
            Variant v = zKeys[static_cast<std::size_t>(k)]->ValueAt(r);
            null = VarIsNull(v);
            (k < nX ? xKeys : yKeys).Put(k < nX ? k : k - nX, std::move(v));
        }
        if (null) continue;  // a record with a Null key shows nowhere
        const int xRecNo = x->FindRecNo(xKeyText, xKeys), yRecNo = xRecNo ? y->FindRecNo(yKeyText, yKeys) : 0;
        if (xRecNo == 0 || yRecNo == 0) continue;  // no column or no row has its keys
        const int col = colOfRecNo(xRecNo), row = rowOfYRecNo(yRecNo);
        if (col < 0 || row < 0) continue;
        // Shown only where it is the first record with the cell's keys, as the paint reads them.
        if (!readXKeys(xRecNoOf(col), keys) || !readYKeys(yRecNoOf(row), keys)) continue;
        if (z->FindRecNo(locateFields_, keys) != r) continue;
        cells.push_back({col, row, col, row});
    }
    return true;
}

void TQuadrix::reshape(int xRecNo, int yRecNo, int highlightRecNo) {
    // The current cell goes to the first data cell and back: a move only if it ends elsewhere.
    const CurrentCellBatch batch(*this);
    SyncModeKeeper keeper(syncMode_);
    syncMode_ = TSyncMode::Detached;  // the grid's own moves below are no outside moves
    TDataSet* x = xDataSet();
    TDataSet* y = yDataSet();
    const int oldCols = ColCount(), oldRows = RowCount();
    const int oldCol = Col(), oldRow = Row();
    // The first data cell is inside whatever the counts become: shrinking
    // then moves nothing and asks SelectCell nothing.
    SetSelection({FixedCols(), FixedRows(), FixedCols(), FixedRows()});
    const int nX = x->RecordCount(), nY = y->RecordCount();
    applyCounts(nX, nY);
    dropAggregates(true);  // the groups stay; which columns and rows show them may not
    // The row map depends on the count alone; walking Y again is needed only when that changed.
    if (RowMapCount() != std::max(nY, 1) || RecNoOfRow(1) != (nY > 0 ? 1 : 0)) {
        const int yCursor = y->RecNo();
        BuildRowMap();
        y->SetRecNo(yCursor);
    }
    // An empty X keeps one data column that shows no record.
    auto colOf = [&](int recNo) { return recNo <= nX ? colOfRecNo(recNo) : -1; };
    const int foundCol = colOf(xRecNo), foundRow = rowOfYRecNo(yRecNo);
    const int col = foundCol >= 0 ? foundCol : std::min(oldCol, ColCount() - 1);
    const int newRow = foundRow >= 0 ? foundRow : std::min(oldRow, RowCount() - 1);
    SetSelection({col, newRow, col, newRow});
    // The highlight goes the way the current cell goes: with its record, or
    // at its place when the record went.
    if (selectedCol_ >= FixedCols()) {
        // The place is clamped to the last X column, never onto the totals column.
        const int lastXCol = ColCount() - 1 - (totalsColumn_ ? 1 : 0);
        selectedCol_ = highlightRecNo >= 1 && highlightRecNo <= nX ? highlightRecNo + FixedCols() - 1
                                                                   : std::min(selectedCol_, lastXCol);
        if (highlightedCol_ >= FixedCols()) highlightedCol_ = selectedCol_;
    }
    Invalidate();
    // The listeners hear of it with the grid following again, as after any idle change.
    keeper.Restore();
    tell(ColCount() != oldCols || RowCount() != oldRows ? &TQuadrix::ShapeChanged : &TQuadrix::CellsChanged);
}

void TQuadrix::checkActive(TFieldDataLink& link, const QString& shownField) {
    if (shownField.isEmpty() || !active_) return;
    // The link's announced state, not its data set's: a link leaving an open
    // data set for another source still refers to it while it says so.
    if (link.Active()) return;
    syncMode_ = TSyncMode::Detached;
    active_ = false;
    dropAggregates();
    tell(&TQuadrix::ShapeChanged);
    AnnounceCellsChanged(wholeGrid(*this));
    Guarded([this] { emit activeChanged(false); });
}

// ---- cell resolution ------------------------------------------------------

TQuadrix::CellAddress TQuadrix::addressOf(int ACol, int ARow) const {
    CellAddress at{CellKind::None, xRecNoOf(ACol), yRecNoOf(ARow), ACol};
    const bool totalCol = totalCols() && ACol == ColCount() - 1;
    const bool totalRow = totalRows() && ARow == RowCount() - 1;
    if (totalCol || totalRow) {
        if (totalCol && totalRow)
            at.kind = CellKind::GrandTotal;
        else if (totalCol && ARow >= FixedRows())
            at.kind = CellKind::RowTotal;
        else if (totalRow && ACol >= FixedCols())
            at.kind = CellKind::ColumnTotal;
        else if ((totalCol && ARow == 0) || (totalRow && ACol == 0))
            at.kind = CellKind::TotalsCaption;
        return at;
    }
    // DrawCell's rules in their order: a cell failing one goes on to the next.
    if (ACol >= FixedCols() && ARow >= FixedRows())
        at.kind = CellKind::Data;
    else if (ACol >= FixedCols() && ARow == 0 && !VisibleField_X().isEmpty())
        at.kind = CellKind::Header;
    else if (ARow >= FixedRows() && ACol < FixedCols() && ACol < visibleFieldY_.Count() &&
             !visibleFieldY_[ACol].isEmpty() && yDataSet() && yDataSet()->RecordCount() > 0)
        at.kind = CellKind::FixedField;
    else if (ARow == 0 && ACol < FixedCols() && columnCaptions_.Count() >= FixedCols())
        at.kind = CellKind::Caption;
    return at;
}

int TQuadrix::colOfRecNo(int XRecNo) const {
    return XRecNo >= 1 && XRecNo <= ColCount() - FixedCols() - totalCols() ? XRecNo + FixedCols() - 1 : -1;
}

int TQuadrix::rowOfYRecNo(int YRecNo) const {
    const int i = RowOfRecNo(YRecNo);
    return i > 0 ? i + FixedRows() - 1 : -1;
}

bool TQuadrix::readXKeys(int XRecNo, Variant& Keys) const {
    TDataSet* const x = xDataSet();
    for (int i = 0; i < keyFieldsX_.Count(); ++i) {
        Variant v = x->FieldByName(keyFieldsX_[i])->ValueAt(XRecNo);
        if (VarIsNull(v)) return false;
        Keys.Put(i, std::move(v));
    }
    return true;
}

bool TQuadrix::readYKeys(int YRecNo, Variant& Keys) const {
    TDataSet* const y = yDataSet();
    const int nX = keyFieldsX_.Count();
    for (int j = 0; j < keyFieldsY_.Count(); ++j) {
        Variant v = y->FieldByName(keyFieldsY_[j])->ValueAt(YRecNo);
        if (VarIsNull(v)) return false;
        Keys.Put(nX + j, std::move(v));
    }
    return true;
}

void TQuadrix::PositionOnCell(int ACol, int ARow) {
    if (TDataSet* x = xDataSet()) x->SetRecNo(xRecNoOf(ACol));
    if (TDataSet* y = yDataSet()) y->SetRecNo(yRecNoOf(ARow));
}

bool TQuadrix::LocateCell() {
    if (!active_ || !dataSetsBound()) return false;
    // The records the cursors stand on, whichever PositionOnCell could reach.
    return readXKeys(xDataSet()->RecNo(), keyValues_) && readYKeys(yDataSet()->RecNo(), keyValues_) &&
           zDataSet()->Locate(locateFields_, keyValues_);
}

bool TQuadrix::resolveZ(int xRecNo, int yRecNo, Reading reading, Variant& Keys, TCellContent& out) const {
    if (!active_ || !dataSetsBound()) return false;
    TDataSet* const z = zDataSet();
    if (reading == Reading::AtCursors) {
        // Locate first, as the paint always did: the Z cursor moves to the
        // cell's record even when no field is shown.
        if (!readXKeys(xRecNo, Keys) || !readYKeys(yRecNo, Keys) || !z->Locate(locateFields_, Keys)) return false;
        if (VisibleField_Z().isEmpty()) return true;
        if (aggregate_ == agFirst)
            out.Text = z->FieldByName(VisibleField_Z())->AsString();
        else
            aggregateOf(z->RecNo(), out);  // the cursor stands on the cell's first record, as ever
        return true;
    }
    // Read in place there is nothing to show without a shown field.
    if (VisibleField_Z().isEmpty() || !readXKeys(xRecNo, Keys) || !readYKeys(yRecNo, Keys)) return false;
    if (aggregate_ == agFirst) return z->Lookup(locateFields_, Keys, VisibleField_Z(), out.Text, out.Value);
    const int first = z->FindRecNo(locateFields_, Keys);
    if (first < 1) return false;
    aggregateOf(first, out);
    return true;
}

void TQuadrix::aggregateOf(int firstZRecNo, TCellContent& out) const {
    if (const TAggregateAcc* group = aggregates(false).Group(firstZRecNo)) {
        out.Value = AggregateResult(*group, aggregate_, VisibleField_Z());
        out.Text = out.Value.AsString();
    }
}

bool TQuadrix::resolveTotal(const CellAddress& at, TCellContent& out) const {
    if (aggregate_ == agFirst || VisibleField_Z().isEmpty() || !active_ || !dataSetsBound()) return false;
    const TCellAggregates& all = aggregates(true);
    const TAggregateAcc& total = at.kind == CellKind::RowTotal      ? all.RowTotal(at.yRecNo)
                                 : at.kind == CellKind::ColumnTotal ? all.ColumnTotal(at.xRecNo)
                                                                    : all.GrandTotal();
    if (!total.any) return false;
    out.Value = AggregateResult(total, aggregate_, VisibleField_Z());
    out.Text = out.Value.AsString();
    return true;
}

TQuadrix::CellRule TQuadrix::resolve(const CellAddress& at, Reading reading, Variant& Keys, TCellContent& out) const {
    const bool atCursors = reading == Reading::AtCursors;
    auto shown = [&](TDataSet* dataSet, const QString& field, int recNo) {
        const TField* f = dataSet->FieldByName(field);
        if (atCursors) {
            out.Text = f->AsString();
        } else {
            out.Text = f->TextAt(recNo);
            out.Value = f->ValueAt(recNo);
        }
    };
    switch (at.kind) {
    case CellKind::Data: {
        const int xRecNo = atCursors ? xDataSet()->RecNo() : at.xRecNo;
        const int yRecNo = atCursors ? yDataSet()->RecNo() : at.yRecNo;
        if (!resolveZ(xRecNo, yRecNo, reading, Keys, out)) return CellRule::NoRecord;
        // With no shown field a cell with a record gets no text.
        return VisibleField_Z().isEmpty() ? CellRule::Nothing : CellRule::Value;
    }
    case CellKind::Header:
        shown(xDataSet(), VisibleField_X(), at.xRecNo);
        return CellRule::Header;
    case CellKind::FixedField:
        shown(yDataSet(), visibleFieldY_[at.col], at.yRecNo);
        return CellRule::RowField;
    case CellKind::Caption:
        out.Text = columnCaptions_[at.col];
        out.Value = Variant(out.Text);
        return CellRule::Caption;
    case CellKind::RowTotal:
    case CellKind::ColumnTotal:
    case CellKind::GrandTotal: return resolveTotal(at, out) ? CellRule::Total : CellRule::NoRecord;
    case CellKind::TotalsCaption:
        out.Text = totalsCaption_;
        out.Value = Variant(out.Text);
        return CellRule::Caption;
    case CellKind::None: break;
    }
    return CellRule::Nothing;
}

TCellContent TQuadrix::ResolveCell(int ACol, int ARow) const {
    const TCellContent none{QString(), Variant::Null()};
    if (!active_ || !dataSetsBound() || ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return none;
    const CellAddress at = addressOf(ACol, ARow);
    // The slots of the keys, for a data cell only: every other cell needs none.
    Variant keys = at.kind == CellKind::Data ? VarArrayCreate(0, keyFieldsX_.Count() + keyFieldsY_.Count() - 1) : Variant();
    TCellContent cell;
    const CellRule rule = resolve(at, Reading::InPlace, keys, cell);
    return rule == CellRule::NoRecord || rule == CellRule::Nothing ? none : cell;
}

void TQuadrix::NotifyFieldSelect(int ACol, int ARow) {
    if (!active_ || !Enabled() || !dataSetsBound()) return;
    const CellAddress at = addressOf(ACol, ARow);
    if (isTotal(at.kind)) {
        notifyTotalSelect(at);
        return;
    }
    PositionOnCell(ACol, ARow);
    TCellContent cell;
    if (!resolveZ(xDataSet()->RecNo(), yDataSet()->RecNo(), Reading::AtCursors, keyValues_, cell) ||
        VisibleField_Z().isEmpty())
        return;
    tellFieldSelected(cell.Text);
}

// OnFieldSelect first, then the signal, with the same text and keys.
void TQuadrix::tellFieldSelected(const QString& text) {
    if (OnFieldSelect) OnFieldSelect(this, text, keyValues_);
    if (!isSignalConnected(QMetaMethod::fromSignal(&TQuadrix::fieldSelected))) return;
    QVariantList keys;
    if (keyValues_.IsArray())
        for (int i = 0; i <= keyValues_.ArrayHighBound(); ++i) keys.append(ToQVariant(keyValues_.Get(i)));
    Guarded([&] { emit fieldSelected(text, keys); });
}

void TQuadrix::notifyTotalSelect(const CellAddress& at) {
    TCellContent cell;
    if (!resolveTotal(at, cell)) return;
    // The keys of the total's axis; a total has none on the other.
    const int nX = keyFieldsX_.Count(), nY = keyFieldsY_.Count();
    for (int i = 0; i < nX + nY; ++i) keyValues_.Put(i, Variant::Null());
    if (at.kind == CellKind::RowTotal) readYKeys(at.yRecNo, keyValues_);
    if (at.kind == CellKind::ColumnTotal) readXKeys(at.xRecNo, keyValues_);
    tellFieldSelected(cell.Text);
}

void TQuadrix::Paint() {
    if (!active_) {
        TDrawGrid::Paint();
        return;
    }
    SyncModeKeeper keeper(syncMode_);
    syncMode_ = TSyncMode::Painting;
    CellsAhead(*this, {LeftCol(), TopRow(), LeftCol() + VisibleColCount(), TopRow() + VisibleRowCount()}).All();
    TDrawGrid::Paint();
    NotifyFieldSelect(Col(), Row());
}

// ---- painting -------------------------------------------------------------

void TQuadrix::DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) {
    // A grid whose data sets went away draws nothing rather than reading them.
    if (!active_ || !dataSetsBound()) {
        if (designPreview_ && !active_) drawPreviewCell(ACol, ARow, ARect, AState);
        return;
    }
    // Left set on purpose: callers that draw outside a paint restore it.
    syncMode_ = TSyncMode::Painting;
    const CellAddress at = addressOf(ACol, ARow);
    // A total stands for no record: the cursors stay where they are.
    if (!isTotal(at.kind)) PositionOnCell(ACol, ARow);

    TCanvas& canvas = Canvas();
    TCellContent cell;
    QString& text = cell.Text;
    switch (resolve(at, Reading::AtCursors, keyValues_, cell)) {
    case CellRule::Value:
        if (OnFieldDraw) OnFieldDraw(this, text, ftSmallint, ARect, ACol, ARow, AState);
        if (OnFieldZDraw)
            OnFieldZDraw(this, text, ARect, ACol, ARow, AState);
        else
            WriteCellText(text, ARect, ACol, ARow, AState);
        break;
    case CellRule::Total: {
        // Drawn as a value, told apart by its state.
        const TGridDrawState state = AState + TGridDrawState{gdTotal};
        if (OnFieldDraw) OnFieldDraw(this, text, ftSmallint, ARect, ACol, ARow, state);
        if (OnFieldZDraw)
            OnFieldZDraw(this, text, ARect, ACol, ARow, state);
        else
            WriteCellText(text, ARect, ACol, ARow, state);
        break;
    }
    case CellRule::NoRecord:
        if (selectedCol_ > 0 && ACol == selectedCol_) {
            canvas.Brush().SetColor(kHighlightWithoutValue);
            canvas.FillRect(ARect);
        }
        break;
    case CellRule::Header:
        if (OnFieldXDraw)
            OnFieldXDraw(this, text, ARect, ACol, ARow, AState);
        else
            WriteCellText(text, ARect, ACol, ARow, AState);
        break;
    case CellRule::RowField:
        if (OnFieldYDraw)
            OnFieldYDraw(this, text, ARect, ACol, ARow, AState);
        else
            WriteCellText(text, ARect, ACol, ARow, AState);
        break;
    case CellRule::Caption:  // no event for captions
        WriteCellText(text, ARect, ACol, ARow, AState);
        break;
    case CellRule::Nothing:
        break;
    }
    // The cursor frame goes on data cells only, with a record or without.
    if (ACol >= FixedCols() && ARow >= FixedRows() && AState.Contains(gdFocused)) DrawCursorFrame(ARect);
}

QString TQuadrix::ShownText(int ACol, int ARow) {
    if (!active_ || !dataSetsBound() || ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return {};
    TDataSet* const x = xDataSet();
    TDataSet* const y = yDataSet();
    TDataSet* const z = zDataSet();
    for (const TDataSet* d : {x, y, z})
        if (!d->Active()) return {};
    if (x->State() == dsEdit || y->State() == dsEdit || z->State() == dsEdit) {
        // A move would post the pending edit. The current cell shows what
        // RedrawCurrentCell shows, the Z record where the cursor stands.
        const bool current = ACol == Col() && ARow == Row() && ACol >= FixedCols() && ARow >= FixedRows();
        if (!current || z->State() != dsEdit || VisibleField_Z().isEmpty()) return {};
        return z->FieldByName(VisibleField_Z())->AsString();
    }
    // Read in place: a move would cost an on-demand Z a statement per cell
    // and could refuse, and a reader must not disturb the grid anyway.
    return ResolveCell(ACol, ARow).Text;
}

void TQuadrix::WriteCellText(const QString& Text, TRect ARect, int ACol, int ARow, TGridDrawState) {
    TCanvas& canvas = Canvas();
    if (ARow > 0 && selectedCol_ > 0 && ACol == selectedCol_) canvas.Brush().SetColor(kHighlightWithValue);
    // A cell out of view (a header click redraws its column over every row)
    // shows nothing, so its text is not measured; the brush is set as above.
    if (ARect.IsEmpty()) return;
    const int width = ARect.Right - ARect.Left;
    int d;
    if (ACol >= 0 && ACol <= 2)
        d = 3;
    else if (ARow != 0)
        d = width - canvas.TextWidth(Text) - 5;
    else
        d = (width - canvas.TextWidth(Text)) / 2;  // truncates toward zero, as intended
    canvas.FillRect(ARect);
    const int y = ARect.Top + ((ARect.Bottom - ARect.Top) - canvas.TextHeight(Text)) / 2;
    canvas.TextRect(ARect, ARect.Left + d, y, Text);
}

void TQuadrix::DrawCursorFrame(TRect ARect) {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(cursorColor_);
    canvas.FrameRect(ARect);
    canvas.FrameRect(Rect(ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1));
}

void TQuadrix::RedrawCurrentCell() {
    if (VisibleField_Z().isEmpty() || !zDataSet()) return;
    const TRect r = CellRect(Col(), Row());
    // The Z record where the cursor stands now: whoever started the edit put
    // it there. A folded cell or a total shows what it folds, read in place.
    const bool folded = aggregate_ != agFirst || isTotal(addressOf(Col(), Row()).kind);
    const QString text = folded ? ResolveCell(Col(), Row()).Text : zDataSet()->FieldByName(VisibleField_Z())->AsString();
    WriteCellText(text, r, Col(), Row(), {gdFocused});
    AnnounceCellsChanged({Col(), Row(), Col(), Row()});
}

// ---- selection and the column highlight -----------------------------------

bool TQuadrix::SelectCell(int ACol, int ARow) {
    TDrawGrid::SelectCell(ACol, ARow);  // fires the base's event; its answer is not ours
    {
        SyncModeKeeper keeper(syncMode_);
        syncMode_ = TSyncMode::Detached;
        NotifyFieldSelect(ACol, ARow);
    }
    ClearColumnHighlight();
    return ACol >= FixedCols();
}

void TQuadrix::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TDrawGrid::MouseDown(Button, Shift, X, Y);
    int col = -1, row = -1;
    MouseToCell(X, Y, col, row);
    if (row == 0 && col > 3 && totalCols() && col == ColCount() - 1) return;  // the totals: no column to highlight
    if (row == 0 && col > 3)
        ToggleColumnHighlight(col);
    else
        ClearColumnHighlight();
}

void TQuadrix::Click() { TDrawGrid::Click(); }

void TQuadrix::KeyPress(QChar& Key) { TDrawGrid::KeyPress(Key); }

void TQuadrix::KeyDown(int& Key, TShiftState Shift) {
    TDrawGrid::KeyDown(Key, Shift);  // OnKeyDown may take the key (Key = 0)
    if (Key == 0) return;
    Qt::KeyboardModifiers mods;
    if (Shift.Contains(ssShift)) mods |= Qt::ShiftModifier;
    if (Shift.Contains(ssCtrl)) mods |= Qt::ControlModifier;
    if (Shift.Contains(ssAlt)) mods |= Qt::AltModifier;
    const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(Key)));
    if (QKeySequence::keyBindings(QKeySequence::Copy).contains(pressed)) CopyToClipboard();
}

void TQuadrix::CopyToClipboard() {
    const TGridRect range = Selection();
    auto mime = std::make_unique<QMimeData>();
    mime->setText(RangeAsTabText(*this, range));
    mime->setHtml(RangeAsHtml(*this, range));
    QGuiApplication::clipboard()->setMimeData(mime.release());  // the clipboard takes it
}

void TQuadrix::redrawColumn(int ACol, bool wipe) {
    // DrawCell switches to Painting; outside a paint that would stop the
    // grid following for good.
    SyncModeKeeper keeper(syncMode_);
    TCanvas& canvas = Canvas();
    // One painter for the whole column instead of one per drawing call,
    // unless a paint cycle has lent one already.
    struct ColumnPainter {
        TCanvas& canvas;
        bool own;
        explicit ColumnPainter(TCanvas& c) : canvas(c), own(!c.Painter()) {
            if (own) canvas.BeginPaint();
        }
        ~ColumnPainter() {
            if (own) canvas.EndPaint();
        }
    } painter(canvas);
    CellsAhead ahead(*this, {ACol, 1, ACol, RowCount() - 1});
    for (int row = 1; row < RowCount(); ++row) {
        ahead.Before(row);
        const TRect r = CellRect(ACol, row);
        if (wipe) {
            canvas.Brush().SetColor(kEraseColor);
            canvas.FillRect(r);
        }
        DrawCell(ACol, row, r, {});
    }
}

void TQuadrix::ToggleColumnHighlight(int ACol) {
    selectedCol_ = (ACol == selectedCol_) ? -1 : ACol;
    if (highlightedCol_ > 0) redrawColumn(highlightedCol_, true);
    if (selectedCol_ > 0) redrawColumn(selectedCol_, false);
    highlightedCol_ = selectedCol_;
}

void TQuadrix::ClearColumnHighlight() {
    const int c = selectedCol_;
    if (c < FixedCols()) return;
    selectedCol_ = -1;
    redrawColumn(c, true);
}

// ---- batching the Z lookups -------------------------------------------------

void TQuadrix::PrefetchCells(const TGridRect& Range) const { CellsAhead(*this, Range).All(); }

TQuadrix::CellsAhead::CellsAhead(const TQuadrix& grid, const TGridRect& range) : grid_(grid) {
    if (!grid.active_ || !grid.dataSetsBound()) return;
    TDataSet* const z = grid.zDataSet();
    database_ = z->TakesPrefetchHints();
    // An index is warmed only where it is built, in an open data set.
    if (!database_ && (!z->Active() || !z->IndexedLocate())) return;
    left_ = std::max(range.Left, grid.FixedCols());
    right_ = std::min(range.Right, grid.ColCount() - 1 - grid.totalCols());
    top_ = std::max(range.Top, grid.FixedRows());
    bottom_ = std::min(range.Bottom, grid.RowCount() - 1 - grid.totalRows());
    if (left_ > right_ || top_ > bottom_) return;
    next_ = top_;
    try {
        // The X keys of every column once; a column past the X records or
        // with a Null key resolves nothing and gets no keys.
        const int nKeys = grid.keyFieldsX_.Count() + grid.keyFieldsY_.Count();
        const int xCount = grid.xDataSet()->RecordCount();
        for (int col = left_; col <= right_; ++col) {
            const int recNo = grid.xRecNoOf(col);
            if (recNo > xCount) break;
            Variant keys = VarArrayCreate(0, nKeys - 1);
            if (grid.readXKeys(recNo, keys)) keys_.push_back(std::move(keys));
        }
    } catch (const std::exception&) {
        return;  // only a hint: the cells raise it again as they resolve
    }
    const int width = right_ - left_ + 1;
    // A database answers a band in one statement; an index wants its next
    // few answers in flight while the current one is read.
    rowsPerStep_ = std::max(1, (database_ ? PrefetchCellsPerHint : kAheadKeys) / width);
    off_ = keys_.empty();
}

void TQuadrix::CellsAhead::All() {
    // An index gains nothing from being told a whole screen at once.
    if (!off_ && database_) hintBand(top_, bottom_);
}

void TQuadrix::CellsAhead::Before(int ARow) {
    if (off_ || ARow < top_ || ARow > bottom_) return;
    if (database_) {
        if (ARow < next_) return;
        const int last = std::min(ARow + rowsPerStep_ - 1, bottom_);
        next_ = last + 1;
        hintBand(ARow, last);
        return;
    }
    // The next step once the rows hinted reach less than a step ahead: each
    // row is hinted between one and two steps before it is resolved.
    if (ARow + rowsPerStep_ < next_) return;
    const int first = std::max(next_, ARow);
    const int last = std::min(first + rowsPerStep_ - 1, bottom_);
    next_ = first + rowsPerStep_;
    if (first <= last) warmRows(first, last);
}

void TQuadrix::CellsAhead::hintBand(int firstRow, int lastRow) {
    try {
        std::vector<Variant> rowKeys;
        for (int row = firstRow; row <= lastRow; ++row) {
            const int recNo = grid_.yRecNoOf(row);
            if (recNo < 1) continue;
            Variant keys = keys_.front();
            if (grid_.readYKeys(recNo, keys)) rowKeys.push_back(std::move(keys));
        }
        // Column by column, each column's X keys joined to every row's Y keys.
        const int nX = grid_.keyFieldsX_.Count();
        std::vector<Variant> keys;
        keys.reserve(keys_.size() * rowKeys.size());
        for (const Variant& colKeys : keys_)
            for (const Variant& r : rowKeys) {
                Variant k = r;
                for (int i = 0; i < nX; ++i) k.Put(i, colKeys.Get(i));
                keys.push_back(std::move(k));
            }
        grid_.zDataSet()->PrefetchKeys(grid_.locateFields_, keys);
    } catch (const std::exception&) {
        // Only a hint: the cells resolve one by one and raise the same
        // failure there, in the order the paint meets it.
    }
}

void TQuadrix::CellsAhead::warmRows(int firstRow, int lastRow) {
    const std::size_t cols = keys_.size();
    // One buffer for the whole walk, slot r * cols + c holding column c's X
    // keys for good: a row only puts its Y keys in.
    if (warm_.empty())
        for (int r = 0; r < rowsPerStep_; ++r) warm_.insert(warm_.end(), keys_.begin(), keys_.end());
    const int nX = grid_.keyFieldsX_.Count(), nY = grid_.keyFieldsY_.Count();
    try {
        std::size_t n = 0;  // rows with keys so far
        for (int row = firstRow; row <= lastRow; ++row) {
            Variant* const at = warm_.data() + n * cols;
            if (!grid_.readYKeys(grid_.yRecNoOf(row), at[0])) continue;
            for (std::size_t c = 1; c < cols; ++c)
                for (int j = nX; j < nX + nY; ++j) at[c].Put(j, at[0].Get(j));
            ++n;
        }
        grid_.zDataSet()->PrefetchLocate(grid_.locateFields_, warm_.data(), n * cols);
    } catch (const std::exception&) {
    }
}

// ---- the Qt face ----------------------------------------------------------

void TQuadrix::setActive(bool value) { Guarded([&] { SetActive(value); }); }
void TQuadrix::setCursorColor(const QColor& value) {
    Guarded([&] { SetCursorColor(ColorFromQColor(value, cursorColor_)); });
}
void TQuadrix::setSelectedCol(int value) { Guarded([&] { SetSelectedCol(value); }); }
void TQuadrix::setKeyFieldsX(const QStringList& value) { Guarded([&] { SetKeyFields_X(TStringList(value)); }); }
void TQuadrix::setKeyFieldsY(const QStringList& value) { Guarded([&] { SetKeyFields_Y(TStringList(value)); }); }
void TQuadrix::setKeyFieldsZ(const QStringList& value) { Guarded([&] { SetKeyFields_Z(TStringList(value)); }); }
void TQuadrix::setSourceX(TDataSource* value) { Guarded([&] { SetSource_X(value); }); }
void TQuadrix::setSourceY(TDataSource* value) { Guarded([&] { SetSource_Y(value); }); }
void TQuadrix::setSourceZ(TDataSource* value) { Guarded([&] { SetSource_Z(value); }); }
void TQuadrix::setVisibleFieldX(const QString& value) { Guarded([&] { SetVisibleField_X(value); }); }
void TQuadrix::setVisibleFieldY(const QStringList& value) { Guarded([&] { SetVisibleField_Y(TStringList(value)); }); }
void TQuadrix::setVisibleFieldZ(const QString& value) { Guarded([&] { SetVisibleField_Z(value); }); }
void TQuadrix::setColumnCaptions(const QStringList& value) { Guarded([&] { SetColumnCaptions(TStringList(value)); }); }
void TQuadrix::setAggregateZ(Aggregate value) {
    Guarded([&] { SetAggregate_Z(static_cast<TAggregate>(value)); });
}
void TQuadrix::setTotalsColumn(bool value) { Guarded([&] { SetTotalsColumn(value); }); }
void TQuadrix::setTotalsRow(bool value) { Guarded([&] { SetTotalsRow(value); }); }
void TQuadrix::setTotalsCaption(const QString& value) { Guarded([&] { SetTotalsCaption(value); }); }

// ---- the designer's preview -------------------------------------------------

void TQuadrix::SetDesignPreview(bool value) {
    if (value == designPreview_) return;
    designPreview_ = value;
    Invalidate();
}

void TQuadrix::drawPreviewCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) {
    auto named = [](const QString& name, const char* fallback, int n) {
        return (name.isEmpty() ? QString::fromLatin1(fallback) : name) + QLatin1Char(' ') + QString::number(n);
    };
    const int fixedCols = FixedCols(), fixedRows = FixedRows();
    QString text;
    if (ARow == 0 && ACol < fixedCols) {
        if (ACol < columnCaptions_.Count()) text = columnCaptions_[ACol];
        else if (ACol < visibleFieldY_.Count()) text = visibleFieldY_[ACol];
    } else if (ARow == 0) {
        text = named(VisibleField_X(), "X", ACol - fixedCols + 1);
    } else if (ARow < fixedRows) {
        // further fixed rows stay empty, as they do when active
    } else if (ACol < fixedCols) {
        text = named(ACol < visibleFieldY_.Count() ? visibleFieldY_[ACol] : QString(), "Y", ARow - fixedRows + 1);
    } else {
        // A sparse matrix: about two cells in three hold a made-up value.
        const int seed = (ACol - fixedCols) * 7 + (ARow - fixedRows) * 5;
        if (seed % 3 != 2) text = QString::number(seed % 11 * 4 + 3);
    }
    if (!text.isEmpty()) WriteCellText(text, ARect, ACol, ARow, AState);
    if (ACol >= fixedCols && ARow >= fixedRows && AState.Contains(gdFocused)) DrawCursorFrame(ARect);
}
