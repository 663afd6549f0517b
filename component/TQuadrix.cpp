#include <Quadrix/TQuadrix.h>

#include <Quadrix/ui/Application.h>

#include <algorithm>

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
constexpr int kPrefetchRows = 1000;                  // rows per Z hint while a column is redrawn

// Restores the sync mode it found, however the scope is left: an error inside
// a paint or a selection must not leave the grid deaf to outside moves.
class SyncModeKeeper {
public:
    explicit SyncModeKeeper(TSyncMode& mode) : mode_(mode), saved_(mode) {}
    ~SyncModeKeeper() { mode_ = saved_; }
    SyncModeKeeper(const SyncModeKeeper&) = delete;
    SyncModeKeeper& operator=(const SyncModeKeeper&) = delete;

private:
    TSyncMode& mode_;
    TSyncMode saved_;
};

void showDataError(const QString& text) {
    // The answer does not matter: every check leaves the grid as it was.
    if (Application) Application->MessageBox(text, kDataErrorCaption, MB_OKCANCEL);
}

bool isOpen(const TDataSet* dataSet) { return dataSet && dataSet->Active(); }

}  // namespace

TQuadrix::TQuadrix(QWidget* owner)
    : TDrawGrid(owner),
      xLink_(std::make_unique<TFieldDataLink>()),
      yLink_(std::make_unique<TFieldDataLink>()),
      zLink_(std::make_unique<TFieldDataLink>()) {
    xLink_->OnDataChange = [this](TObject*) { followX(); };
    xLink_->OnActiveChange = [this](TObject*) { checkActive(*xLink_, VisibleField_X()); };
    yLink_->OnDataChange = [this](TObject*) { followY(); };
    yLink_->OnActiveChange = [this](TObject*) {
        checkActive(*yLink_, visibleFieldY_.Count() > 0 ? visibleFieldY_[0] : QString());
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
            link->reset();
        }
    }
}

// ---- settings -------------------------------------------------------------

void TQuadrix::SetKeyFields_X(const TStringList& value) {
    keyFieldsX_.Assign(value);
    CleanKeyList(keyFieldsX_);
}

void TQuadrix::SetKeyFields_Y(const TStringList& value) {
    keyFieldsY_.Assign(value);
    CleanKeyList(keyFieldsY_);
}

void TQuadrix::SetKeyFields_Z(const TStringList& value) {
    keyFieldsZ_.Assign(value);
    CleanKeyList(keyFieldsZ_);
    locateFields_ = JoinKeyList(keyFieldsZ_);
    // A grid configured in code never runs Loaded; without this its first
    // lookup would find no key array.
    keyValues_ = VarArrayCreate(0, keyFieldsZ_.Count() - 1);
}

void TQuadrix::SetVisibleField_X(const QString& value) {
    xLink_->SetFieldName(value);
    SetRowCount(2);
    SetFixedRows(1);
}

void TQuadrix::SetVisibleField_Y(const TStringList& value) {
    const int count = value.Count();  // read first: value may be our own list
    visibleFieldY_.Assign(value);
    SetColCount(count + 1);
    SetFixedCols(count);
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

int TQuadrix::RecNoOfRow(int Index) const {
    if (Index < 1 || Index > RowMapCount()) return 0;
    return rowMap_[static_cast<size_t>(Index - 1)];
}

int TQuadrix::RowOfRecNo(int RecNo) const {
    for (int i = 0; i < RowMapCount(); ++i)
        if (rowMap_[static_cast<size_t>(i)] == RecNo) return i + 1;
    return 0;
}

void TQuadrix::followX() {
    if (!active_ || syncMode_ != TSyncMode::Following || !isOpen(xDataSet())) return;
    const int r = xDataSet()->RecNo();
    if (r >= 1 && r <= ColCount() - FixedCols()) SetCol(r + FixedCols() - 1);
}

void TQuadrix::followY() {
    if (!active_ || syncMode_ != TSyncMode::Following || !isOpen(yDataSet())) return;
    const int i = RowOfRecNo(yDataSet()->RecNo());
    if (i > 0) SetRow(i + FixedRows() - 1);
}

void TQuadrix::checkActive(TFieldDataLink& link, const QString& shownField) {
    if (shownField.isEmpty() || !active_) return;
    // The link's announced state, not its data set's: a link leaving an open
    // data set for another source still refers to it while it says so.
    if (link.Active()) return;
    syncMode_ = TSyncMode::Detached;
    active_ = false;
}

// ---- cell resolution ------------------------------------------------------

void TQuadrix::PositionOnCell(int ACol, int ARow) {
    if (TDataSet* x = xDataSet()) x->SetRecNo(ACol - FixedCols() + 1);
    if (TDataSet* y = yDataSet()) y->SetRecNo(RecNoOfRow(ARow - FixedRows() + 1));
}

bool TQuadrix::LocateCell() {
    if (!active_ || !dataSetsBound()) return false;
    const int nX = keyFieldsX_.Count();
    for (int i = 0; i < nX; ++i) {
        const Variant v = xDataSet()->FieldByName(keyFieldsX_[i])->AsVariant();
        if (VarIsNull(v)) return false;
        keyValues_.Put(i, v);
    }
    for (int j = 0; j < keyFieldsY_.Count(); ++j) {
        const Variant v = yDataSet()->FieldByName(keyFieldsY_[j])->AsVariant();
        if (VarIsNull(v)) return false;
        keyValues_.Put(nX + j, v);
    }
    return zDataSet()->Locate(locateFields_, keyValues_);
}

void TQuadrix::NotifyFieldSelect(int ACol, int ARow) {
    if (!active_ || !Enabled() || !dataSetsBound()) return;
    PositionOnCell(ACol, ARow);
    if (!LocateCell() || VisibleField_Z().isEmpty()) return;
    const QString value = zDataSet()->FieldByName(VisibleField_Z())->AsString();
    if (OnFieldSelect) OnFieldSelect(this, value, keyValues_);
}

void TQuadrix::Paint() {
    if (!active_) {
        TDrawGrid::Paint();
        return;
    }
    SyncModeKeeper keeper(syncMode_);
    syncMode_ = TSyncMode::Painting;
    prefetchZ(LeftCol(), LeftCol() + VisibleColCount(), TopRow(), TopRow() + VisibleRowCount());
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
    if (ACol >= FixedCols() && ARow >= FixedRows()) {
        if (LocateCell()) {
            if (!VisibleField_Z().isEmpty()) {
                QString text = zDataSet()->FieldByName(VisibleField_Z())->AsString();
                if (OnFieldDraw) OnFieldDraw(this, text, ftSmallint, ARect, ACol, ARow, AState);
                if (OnFieldZDraw)
                    OnFieldZDraw(this, text, ARect, ACol, ARow, AState);
                else
                    WriteCellText(text, ARect, ACol, ARow, AState);
            }
        } else if (selectedCol_ > 0 && ACol == selectedCol_) {
            canvas.Brush().SetColor(kHighlightWithoutValue);
            canvas.FillRect(ARect);
        }
        if (AState.Contains(gdFocused)) DrawCursorFrame(ARect);
        return;
    }
    if (ACol >= FixedCols() && ARow == 0 && !VisibleField_X().isEmpty()) {
        QString text = xDataSet()->FieldByName(VisibleField_X())->AsString();
        if (OnFieldXDraw)
            OnFieldXDraw(this, text, ARect, ACol, ARow, AState);
        else
            WriteCellText(text, ARect, ACol, ARow, AState);
        return;
    }
    if (ARow >= FixedRows() && ACol < FixedCols() && ACol < visibleFieldY_.Count() &&
        !visibleFieldY_[ACol].isEmpty() && yDataSet()->RecordCount() > 0) {
        QString text = yDataSet()->FieldByName(visibleFieldY_[ACol])->AsString();
        if (OnFieldYDraw)
            OnFieldYDraw(this, text, ARect, ACol, ARow, AState);
        else
            WriteCellText(text, ARect, ACol, ARow, AState);
        return;
    }
    if (ARow == 0 && ACol < FixedCols() && columnCaptions_.Count() >= FixedCols()) {
        WriteCellText(columnCaptions_[ACol], ARect, ACol, ARow, AState);
    }
}

void TQuadrix::WriteCellText(const QString& Text, TRect ARect, int ACol, int ARow, TGridDrawState) {
    TCanvas& canvas = Canvas();
    const int width = ARect.Right - ARect.Left;
    int d;
    if (ACol >= 0 && ACol <= 2)
        d = 3;
    else if (ARow != 0)
        d = width - canvas.TextWidth(Text) - 5;
    else
        d = (width - canvas.TextWidth(Text)) / 2;  // truncates toward zero, as intended
    if (ARow > 0 && selectedCol_ > 0 && ACol == selectedCol_) canvas.Brush().SetColor(kHighlightWithValue);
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

void TQuadrix::redrawColumn(int ACol, bool wipe) {
    // DrawCell switches to Painting; outside a paint that would stop the
    // grid following for good.
    SyncModeKeeper keeper(syncMode_);
    TCanvas& canvas = Canvas();
    for (int row = 1; row < RowCount(); ++row) {
        if ((row - 1) % kPrefetchRows == 0) {
            syncMode_ = TSyncMode::Painting;  // the hint moves the cursors too
            prefetchZ(ACol, ACol, row, row + kPrefetchRows - 1);
        }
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

void TQuadrix::prefetchZ(int firstCol, int lastCol, int firstRow, int lastRow) {
    if (!active_ || !dataSetsBound()) return;
    try {
        collectAndPrefetch(firstCol, lastCol, firstRow, lastRow);
    } catch (const std::exception&) {
        // Only a hint: the cells resolve one by one and raise the same
        // failure there, in the order the paint meets it.
    }
}

void TQuadrix::collectAndPrefetch(int firstCol, int lastCol, int firstRow, int lastRow) {
    TDataSet* x = xDataSet();
    TDataSet* y = yDataSet();
    firstCol = std::max(firstCol, FixedCols());
    lastCol = std::min(lastCol, ColCount() - 1);
    firstRow = std::max(firstRow, FixedRows());
    lastRow = std::min(lastRow, RowCount() - 1);
    const int nX = keyFieldsX_.Count();
    const int nY = keyFieldsY_.Count();
    // The key values of each column and row once, as LocateCell reads them;
    // an axis position without a record or with a Null key resolves nothing.
    auto keysOf = [](TDataSet* d, const TStringList& fields, std::vector<Variant>& out) {
        for (int i = 0; i < fields.Count(); ++i) {
            Variant v = d->FieldByName(fields[i])->AsVariant();
            if (VarIsNull(v)) return false;
            out.push_back(std::move(v));
        }
        return true;
    };
    std::vector<std::vector<Variant>> colKeys, rowKeys;
    for (int c = firstCol; c <= lastCol; ++c) {
        const int recNo = c - FixedCols() + 1;
        if (recNo > x->RecordCount()) break;
        x->SetRecNo(recNo);
        std::vector<Variant> k;
        if (keysOf(x, keyFieldsX_, k)) colKeys.push_back(std::move(k));
    }
    for (int r = firstRow; r <= lastRow; ++r) {
        const int recNo = RecNoOfRow(r - FixedRows() + 1);
        if (recNo < 1) continue;
        y->SetRecNo(recNo);
        std::vector<Variant> k;
        if (keysOf(y, keyFieldsY_, k)) rowKeys.push_back(std::move(k));
    }
    std::vector<Variant> keys;
    keys.reserve(colKeys.size() * rowKeys.size());
    for (const auto& ck : colKeys)
        for (const auto& rk : rowKeys) {
            Variant k = VarArrayCreate(0, nX + nY - 1);
            for (int i = 0; i < nX; ++i) k.Put(i, ck[static_cast<size_t>(i)]);
            for (int j = 0; j < nY; ++j) k.Put(nX + j, rk[static_cast<size_t>(j)]);
            keys.push_back(std::move(k));
        }
    zDataSet()->PrefetchKeys(locateFields_, keys);
}
