#include <Quadrix/TQuadrix.h>

#include <Quadrix/QuadrixExport.h>
#include <Quadrix/ui/Application.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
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

void showDataError(const QString& text) {
    // The answer does not matter: every check leaves the grid as it was.
    if (Application) Application->MessageBox(text, kDataErrorCaption, MB_OKCANCEL);
}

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
    xLink_->OnDataChange = [this](TObject*) { followX(); };
    xLink_->OnActiveChange = [this](TObject*) { checkActive(*xLink_, VisibleField_X()); };
    yLink_->OnDataChange = [this](TObject*) { followY(); };
    yLink_->OnActiveChange = [this](TObject*) {
        checkActive(*yLink_, visibleFieldY_.Count() > 0 ? visibleFieldY_[0] : QString());
    };
    xLink_->OnRecordsChange = [this](TObject*) { followRecords(true); };
    yLink_->OnRecordsChange = [this](TObject*) { followRecords(false); };
    zLink_->OnRecordsChange = [this](TObject*) {
        if (!active_) return;
        Invalidate();
        tell(&TQuadrix::CellsChanged);
    };
    zLink_->OnEditingChange = [this](TObject*) { RedrawCurrentCell(); };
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
    keyFieldsX_.Assign(value);
    CleanKeyList(keyFieldsX_);
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetKeyFields_Y(const TStringList& value) {
    keyFieldsY_.Assign(value);
    CleanKeyList(keyFieldsY_);
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetKeyFields_Z(const TStringList& value) {
    keyFieldsZ_.Assign(value);
    CleanKeyList(keyFieldsZ_);
    locateFields_ = JoinKeyList(keyFieldsZ_);
    // A grid configured in code never runs Loaded; without this its first
    // lookup would find no key array.
    keyValues_ = VarArrayCreate(0, keyFieldsZ_.Count() - 1);
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetVisibleField_X(const QString& value) {
    xLink_->SetFieldName(value);
    SetRowCount(2);
    SetFixedRows(1);
    tell(&TQuadrix::ShapeChanged);
}

void TQuadrix::SetVisibleField_Y(const TStringList& value) {
    const int count = value.Count();  // read first: value may be our own list
    visibleFieldY_.Assign(value);
    SetColCount(count + 1);
    SetFixedCols(count);
    tell(&TQuadrix::ShapeChanged);
}

void TQuadrix::SetVisibleField_Z(const QString& value) {
    zLink_->SetFieldName(value);
    tell(&TQuadrix::CellsChanged);
}

void TQuadrix::SetColumnCaptions(const TStringList& value) {
    columnCaptions_.Assign(value);
    tell(&TQuadrix::CellsChanged);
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
    // However the checks end, a model of the matrix hears what became of it.
    struct Announce {
        TQuadrix* grid;
        bool before;
        ~Announce() {
            if (grid->active_ != before) grid->tell(&TQuadrix::ShapeChanged);
        }
    } announce{this, active_};
    // Checked before Value, so deactivation is refused too.
    if (!Source_X() || !Source_Y() || !Source_Z()) {
        showDataError(kSourceMissingText);
        return;
    }
    if (!dataSetsBound()) return;

    if (!Value) {
        active_ = false;
        syncMode_ = TSyncMode::Detached;
        SetColCount(FixedCols() + 1);
        SetRowCount(2);
        AnnounceCellsChanged(wholeGrid(*this));
    } else if (!isOpen(xDataSet()) || !isOpen(yDataSet()) || !isOpen(zDataSet())) {
        showDataError(kDataSetClosedText);
    } else if (keyFieldsX_.Count() + keyFieldsY_.Count() != keyFieldsZ_.Count()) {
        showDataError(kKeyCountText);
    } else {
        const int nX = xDataSet()->RecordCount();
        SetColCount(nX > 0 ? nX + FixedCols() : FixedCols() + 1);
        const int nY = yDataSet()->RecordCount();
        SetRowCount(nY > 0 ? nY + FixedRows() : FixedRows() + 1);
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
            if (!active_ || !isOpen(xDataSet()) || !isOpen(yDataSet())) return;
            const RecordsAt at = recordsNow();
            reshape(at.x, at.y, at.highlight);
        },
        Qt::QueuedConnection);
}

void TQuadrix::tell(void (TQuadrix::*signal)()) {
    ++telling_;
    try {
        (this->*signal)();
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

void TQuadrix::reshape(int xRecNo, int yRecNo, int highlightRecNo) {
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
    SetColCount(nX > 0 ? nX + FixedCols() : FixedCols() + 1);
    SetRowCount(nY > 0 ? nY + FixedRows() : FixedRows() + 1);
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
        selectedCol_ = highlightRecNo >= 1 && highlightRecNo <= nX ? highlightRecNo + FixedCols() - 1
                                                                   : std::min(selectedCol_, ColCount() - 1);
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
    tell(&TQuadrix::ShapeChanged);
    AnnounceCellsChanged(wholeGrid(*this));
}

// ---- cell resolution ------------------------------------------------------

TQuadrix::CellAddress TQuadrix::addressOf(int ACol, int ARow) const {
    CellAddress at{CellKind::None, xRecNoOf(ACol), yRecNoOf(ARow), ACol};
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
    return XRecNo >= 1 && XRecNo <= ColCount() - FixedCols() ? XRecNo + FixedCols() - 1 : -1;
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
        if (!VisibleField_Z().isEmpty()) out.Text = z->FieldByName(VisibleField_Z())->AsString();
        return true;
    }
    // Read in place there is nothing to show without a shown field.
    if (VisibleField_Z().isEmpty() || !readXKeys(xRecNo, Keys) || !readYKeys(yRecNo, Keys)) return false;
    return z->Lookup(locateFields_, Keys, VisibleField_Z(), out.Text, out.Value);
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
    PositionOnCell(ACol, ARow);
    TCellContent cell;
    if (!resolveZ(xDataSet()->RecNo(), yDataSet()->RecNo(), Reading::AtCursors, keyValues_, cell) ||
        VisibleField_Z().isEmpty())
        return;
    if (OnFieldSelect) OnFieldSelect(this, cell.Text, keyValues_);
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
    if (!active_ || !dataSetsBound()) return;
    // Left set on purpose: callers that draw outside a paint restore it.
    syncMode_ = TSyncMode::Painting;
    PositionOnCell(ACol, ARow);

    TCanvas& canvas = Canvas();
    TCellContent cell;
    QString& text = cell.Text;
    switch (resolve(addressOf(ACol, ARow), Reading::AtCursors, keyValues_, cell)) {
    case CellRule::Value:
        if (OnFieldDraw) OnFieldDraw(this, text, ftSmallint, ARect, ACol, ARow, AState);
        if (OnFieldZDraw)
            OnFieldZDraw(this, text, ARect, ACol, ARow, AState);
        else
            WriteCellText(text, ARect, ACol, ARow, AState);
        break;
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
    // The Z record where the cursor stands now: whoever started the edit put it there.
    const QString text = zDataSet()->FieldByName(VisibleField_Z())->AsString();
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
    right_ = std::min(range.Right, grid.ColCount() - 1);
    top_ = std::max(range.Top, grid.FixedRows());
    bottom_ = std::min(range.Bottom, grid.RowCount() - 1);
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
