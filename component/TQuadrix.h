#pragma once
/// @file
/// TQuadrix: a cross-tab grid over three data sets. Every record of the X data
/// set is a column, every record of the Y data set a row, and each data cell
/// shows the first record of the Z data set whose key fields (KeyFields_Z)
/// equal the X record's KeyFields_X values followed by the Y record's
/// KeyFields_Y values.
///
/// The grid keeps no copy of the data: each repaint positions the X and Y
/// cursors on the cell's records and locates its Z record again, and leaves
/// the cursors on the last cell it resolved. It only reads; it never edits.
///
/// Following: the data links report every cursor move, the grid's own
/// included. SyncMode lets only moves made elsewhere move the current cell:
///   Painting   the grid itself is moving the cursors to draw
///   Following  idle; outside moves of X or Y move the current cell
///   Detached   inactive, or inside a selection's own resolution
///
/// Changing records (a records change of a data set, DataSource.h), while active:
///   Z          the data cells are repainted
///   X or Y     the grid is shaped anew as an activation would shape it (counts,
///              row map) and repainted; the current cell and the highlighted
///              column stay on their X and Y records where those still exist,
///              else at their place within the grid. No check runs, no box shows.
///              A change that arrives while the grid paints or resolves a
///              selection is taken up once that is over, by position. One that
///              a listener of ShapeChanged or CellsChanged makes (a slot on an
///              item model's reset changing a source model) is taken up by
///              record, as when idle, once every listener has heard.

#include <Quadrix/Export.h>
#include <Quadrix/data/DataSet.h>
#include <Quadrix/data/DataSource.h>
#include <Quadrix/ui/DrawGrid.h>
#include <Quadrix/core/StringList.h>
#include <Quadrix/core/Variant.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// Which cursor moves the grid follows (see Following above).
enum class TSyncMode : std::uint8_t {
    Painting = 0,   ///< the grid itself is moving the cursors to draw
    Following = 1,  ///< idle; outside moves of X or Y move the current cell
    Detached = 2,   ///< inactive, or inside a selection's own resolution
};

/// OnFieldSelect: the Z value shown in the current cell (_Value, as text) and
/// the key values it was found with (KeyValues, X keys then Y keys).
using TFieldSelectEvent = std::function<void(TObject* Sender, const QString& _Value, const Variant& KeyValues)>;
/// OnFieldDraw: a data cell with a Z record is about to be drawn; _Value may
/// be changed before the cell's text is written. FieldType is ftSmallint.
using TFieldDrawEvent = std::function<void(TObject* Sender, QString& _Value, TFieldType FieldType, TRect ARect,
                                           int ACol, int Arow, TGridDrawState AState)>;
/// OnFieldXDraw: a header cell of row 0 showing an X record's field; the
/// handler draws it (WriteCellText) or leaves it to the grid.
using TFieldXDrawEvent =
    std::function<void(TObject* Sender, QString& _Value, TRect ARect, int ACol, int ARow, TGridDrawState AState)>;
/// OnFieldYDraw: a fixed-column cell showing a Y record's field; as OnFieldXDraw.
using TFieldYDrawEvent =
    std::function<void(TObject* Sender, QString& _Value, TRect ARect, int ACol, int ARow, TGridDrawState AState)>;
/// OnFieldZDraw: a data cell with a Z record; as OnFieldXDraw.
using TFieldZDrawEvent =
    std::function<void(TObject* Sender, QString& _Value, TRect ARect, int ACol, int Arow, TGridDrawState AState)>;

/// What a cell shows, as the grid resolves it before its drawing events.
struct TCellContent {
    QString Text;   ///< the text the drawing events receive; a caption's text; empty when the cell shows none
    Variant Value;  ///< the value behind it: the shown field's typed value, a caption's text; Null when none
};

/// The cross-tab grid over an X, a Y and a Z data set; see the file's
/// description for what each cell shows, how it follows cursor moves and
/// what a records change does.
class QUADRIX_EXPORT TQuadrix : public TDrawGrid {
    Q_OBJECT
public:
    /// An inactive grid without bindings, the cursor colour clBlue.
    explicit TQuadrix(QWidget* owner = nullptr);
    ~TQuadrix() override;

    /// Activation checks the three bindings, the open state of the data sets
    /// and the key counts (a failed check shows a "Data Error" box and leaves
    /// the grid inactive), then sizes the grid to the record counts.
    /// The check's errors are reported, not raised: in order, "Data Error"
    /// boxes (through the application) name an unbound source, a closed data
    /// set or a key count of KeyFields_Z other than those of X and Y together.
    ///@{
    bool Active() const { return active_; }
    void SetActive(bool Value);
    ///@}

    ///@{
    /// The colour of the frame drawn around the current cell.
    TColor CursorColor() const { return cursorColor_; }
    void SetCursorColor(TColor value) { cursorColor_ = value; }
    ///@}
    /// The highlighted column; only values above 0 highlight. A plain stored
    /// value: writing it changes the colours at the next paint.
    ///@{
    int SelectedCol() const { return selectedCol_; }
    void SetSelectedCol(int value) { selectedCol_ = value; }
    ///@}

    /// List settings return the grid's own list. Restoring stored settings may
    /// fill them directly, then call Loaded; the setters copy and clean.
    ///@{
    /// The key fields of the X records (the columns); the setter drops blank entries.
    TStringList& KeyFields_X() { return keyFieldsX_; }
    void SetKeyFields_X(const TStringList& value);
    ///@}
    ///@{
    /// The key fields of the Y records (the rows); the setter drops blank entries.
    TStringList& KeyFields_Y() { return keyFieldsY_; }
    void SetKeyFields_Y(const TStringList& value);
    ///@}
    ///@{
    /// The key fields of the Z records: the X keys' counterparts first, then
    /// the Y keys'. The setter drops blank entries and joins the rest for
    /// Locate (LocateFields).
    TStringList& KeyFields_Z() { return keyFieldsZ_; }
    void SetKeyFields_Z(const TStringList& value);
    ///@}

    /// Replacing a source while its data set is open (by nil, another source,
    /// or a second source over the same data set) detaches that axis as a
    /// close would: when its shown field is set the grid turns inactive,
    /// keeping its shape, without a repaint. Binding closed data sets is silent.
    ///@{
    /// The source of the X data set (the columns).
    TDataSource* Source_X() const { return xLink_->DataSource(); }
    void SetSource_X(TDataSource* value) { xLink_->SetDataSource(value); }
    ///@}
    ///@{
    /// The source of the Y data set (the rows).
    TDataSource* Source_Y() const { return yLink_->DataSource(); }
    void SetSource_Y(TDataSource* value) { yLink_->SetDataSource(value); }
    ///@}
    ///@{
    /// The source of the Z data set (the cells).
    TDataSource* Source_Z() const { return zLink_->DataSource(); }
    void SetSource_Z(TDataSource* value) { zLink_->SetDataSource(value); }
    ///@}

    /// Shown X field in the header row; setting it (to any value) reshapes the
    /// grid to 2 rows, 1 of them fixed.
    ///@{
    const QString& VisibleField_X() const { return xLink_->FieldName(); }
    void SetVisibleField_X(const QString& value);
    ///@}
    /// Shown Y fields, entry i in fixed column i; setting them reshapes the grid
    /// to count + 1 columns, count of them fixed.
    ///@{
    TStringList& VisibleField_Y() { return visibleFieldY_; }
    void SetVisibleField_Y(const TStringList& value);
    ///@}
    /// Shown Z field in the data cells.
    ///@{
    const QString& VisibleField_Z() const { return zLink_->FieldName(); }
    void SetVisibleField_Z(const QString& value);
    ///@}
    /// Header texts of the fixed columns.
    ///@{
    TStringList& ColumnCaptions() { return columnCaptions_; }
    void SetColumnCaptions(const TStringList& value);
    ///@}

    /// The current cell's Z value and keys, each time the focused current cell
    /// is painted (start-up, resize, a data change and a click alike) and when
    /// a click or key selects a data cell; not for a cell without a Z record.
    TFieldSelectEvent OnFieldSelect;
    /// Before OnFieldZDraw, for every data cell with a Z record.
    TFieldDrawEvent OnFieldDraw;
    /// Draws the header cells of the X records; without it the grid writes the text.
    TFieldXDrawEvent OnFieldXDraw;
    /// Draws the fixed-column cells of the Y records; without it the grid writes the text.
    TFieldYDrawEvent OnFieldYDraw;
    /// Draws the data cells with a Z record, after OnFieldDraw; without it the grid writes the text.
    TFieldZDrawEvent OnFieldZDraw;

    /// Completes a grid restored from stored settings: cleans KeyFields_Z and
    /// prepares the key lookup.
    void Loaded() override;

    /// Writes Text into ARect with the grid's alignment rule (columns 0 to 2
    /// left-aligned 3 pixels in; further columns right-aligned 5 pixels in, or
    /// centred in row 0) and the highlight of SelectedCol, in the canvas's
    /// current brush and font. Drawing handlers finish their cells with it.
    void WriteCellText(const QString& Text, TRect ARect, int ACol, int ARow, TGridDrawState AState);

    /// Cell (ACol, ARow) resolved as DrawCell resolves it, without its side
    /// effects: no cursor moves, no link hears anything, no event fires and a
    /// pending edit stays pending, so it may be called from anywhere at any
    /// time (item models, copying, export, accessibility). Every cell of an
    /// inactive grid, and any cell outside the grid, shows nothing. Raises
    /// what the paint would raise (an unknown field name).
    TCellContent ResolveCell(int ACol, int ARow) const;

    /// A hint that the cells of Range are about to be resolved by ResolveCell:
    /// the Z data set gets the keys of its data cells at once, so one that
    /// asks a database fetches them in one round trip. Give about
    /// PrefetchCellsPerHint cells at a time (a band of rows). Moves no cursor,
    /// tells no link; what it raises is dropped (ResolveCell raises it again).
    void PrefetchCells(const TGridRect& Range) const;
    static constexpr int PrefetchCellsPerHint = 1000;  ///< about this many cells per PrefetchCells

    /// A reader about to resolve the cells of a range row by row, top down,
    /// tells the grid so before each row (Before). The grid then prepares its
    /// Z data set at the pace that suits it: one that asks a database gets the
    /// keys of a band of about PrefetchCellsPerHint cells at once, one that
    /// holds its records has its Locate index warmed a few rows ahead. Moves
    /// no cursor, tells no link, raises nothing (the cells raise it again).
    class CellsAhead {
    public:
        CellsAhead(const TQuadrix& grid, const TGridRect& range);  ///< for the cells of range in grid
        void Before(int ARow);  ///< row ARow of the range is resolved next
        void All();             ///< every cell of the range is resolved next

    private:
        static constexpr int kAheadKeys = 8;  ///< in memory: keys hinted at once, and the least distance ahead
        void hintBand(int firstRow, int lastRow);
        void warmRows(int firstRow, int lastRow);
        const TQuadrix& grid_;
        int left_ = 0, right_ = -1, top_ = 0, bottom_ = -1;  ///< the data cells of the range
        bool database_ = false;  ///< the Z data set takes key hints
        bool off_ = true;        ///< nothing to prepare (inactive, no data cells, an unknown key field)
        int rowsPerStep_ = 1;    ///< rows hinted at once
        int next_ = 0;           ///< the first row not hinted yet
        std::vector<Variant> keys_;  ///< one per column with keys: its X keys in slots 0 to nX - 1
        std::vector<Variant> warm_;  ///< in memory: the keys of a step's rows, reused
    };

    /// Puts the selected cells on the clipboard as tab-separated text
    /// (text/plain) and as an HTML table (text/html), the texts ResolveCell
    /// gives. The grid's Copy key (QKeySequence::Copy, Ctrl+C) calls it.
    void CopyToClipboard();

    /// Draws cell (ACol, ARow) onto Device at ARect (the device's logical
    /// pixels) as a paint draws it: the grid's colours and font, the drawing
    /// events, the column highlight, the raised edge of fixed cells; never the
    /// selection, the focus or the cursor frame, which belong to the screen.
    /// Moves the X and Y cursors as a paint does (the grid follows no move it
    /// makes) and raises what a paint raises. For printing and exports
    /// (QuadrixDocuments.h); defined there.
    void DrawCellOn(TCanvasDevice& Device, int ACol, int ARow, TRect ARect);

    /// The text the cell shows as DrawCell resolves it, before any drawing
    /// event: the shown field of its Z, X or Y record, a caption, or "" (no Z
    /// record, inactive grid). Asked by assistive technology at any time, it
    /// reads as ResolveCell does: it moves no cursor and fires no event. While
    /// a data set is being edited only the current cell is named, as
    /// RedrawCurrentCell shows it (the edit buffer, which ResolveCell does not read).
    QString ShownText(int ACol, int ARow) override;

    /// The Y record number shown in data row Index (1-based); 0 outside the rows.
    int RecNoOfRow(int Index) const {
        return Index < 1 || Index > RowMapCount() ? 0 : rowMap_[static_cast<std::size_t>(Index - 1)];
    }
    /// The first data row showing Y record RecNo; 0 if none.
    int RowOfRecNo(int RecNo) const;
    int RowMapCount() const { return static_cast<int>(rowMap_.size()); }  ///< the number of data rows mapped

    TSyncMode SyncMode() const { return syncMode_; }  ///< which cursor moves the grid follows now
    /// The key values of the last cell located: an array, X keys then Y keys.
    const Variant& KeyValues() const { return keyValues_; }
    /// KeyFields_Z joined for Locate: "PartNo;OrderNo;".
    const QString& LocateFields() const { return locateFields_; }
    int HighlightedCol() const { return highlightedCol_; }  ///< the column a header click highlighted; 0 for none

    /// Removes the blank entries of a name list in place; the others stay as they are.
    static void CleanKeyList(TStringList& List);
    /// The non-blank, trimmed entries, each followed by ";".
    static QString JoinKeyList(const TStringList& List);

signals:
    /// What ResolveCell gives may differ anywhere, the counts included:
    /// activation, deactivation, the shown fields or the records changed.
    void ShapeChanged();
    /// Cell contents may differ; the counts stay.
    void CellsChanged();

protected:
    void Paint() override;
    void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) override;
    bool SelectCell(int ACol, int ARow) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Click() override;
    void KeyPress(QChar& Key) override;
    void KeyDown(int& Key, TShiftState Shift) override;  ///< the base's keys, then Copy

    /// Maps the data rows to the Y records in their order (every Y record a row).
    void BuildRowMap();
    /// Moves the X and Y cursors to the cell's records; numbers outside a data
    /// set (fixed cells, rows past the data) leave that cursor where it is.
    void PositionOnCell(int ACol, int ARow);
    /// Stores the current X and Y key values into KeyValues and locates the Z
    /// record with them. False when inactive, on a Null key, or without a match.
    bool LocateCell();
    /// Resolves the cell and reports its Z value through OnFieldSelect.
    void NotifyFieldSelect(int ACol, int ARow);
    void DrawCursorFrame(TRect ARect);  ///< the current cell's frame in CursorColor
    /// Draws the current cell again at once, as a paint would (OnFieldSelect included).
    void RedrawCurrentCell();
    /// A header click: highlights column ACol, or removes the highlight it has.
    void ToggleColumnHighlight(int ACol);
    void ClearColumnHighlight();  ///< no column highlighted

private:
    /// Where a cell stands: which of DrawCell's rules it falls under, and the
    /// X and Y record numbers its column and row show (0 or less, or past the
    /// records: none, and PositionOnCell leaves that cursor where it is).
    enum class CellKind { Data, Header, FixedField, Caption, None };
    struct CellAddress {
        CellKind kind;
        int xRecNo;
        int yRecNo;
        int col;  ///< the grid column: a fixed column's field and caption go by it
    };
    CellAddress addressOf(int ACol, int ARow) const;
    int xRecNoOf(int ACol) const { return ACol - FixedCols() + 1; }
    int yRecNoOf(int ARow) const { return RecNoOfRow(ARow - FixedRows() + 1); }
    /// The inverse: the grid column showing X record XRecNo, the grid row
    /// showing Y record YRecNo; -1 when none does.
    int colOfRecNo(int XRecNo) const;
    int rowOfYRecNo(int YRecNo) const;
    /// The key values of X record XRecNo (slots 0 to nX - 1 of Keys) or of Y
    /// record YRecNo (slots nX onwards), read in place. False at the first
    /// Null; the slots before it keep what was put.
    bool readXKeys(int XRecNo, Variant& Keys) const;
    bool readYKeys(int YRecNo, Variant& Keys) const;
    /// The one rule of what a cell shows. Paint: the X and Y records are the
    /// ones the cursors stand on (PositionOnCell ran) and the Z cursor moves to
    /// the cell's record (LocateCell), Keys being KeyValues. Otherwise all is
    /// read in place at the address's records, into Keys of the grid's own.
    enum class CellRule { Value, NoRecord, Header, RowField, Caption, Nothing };
    enum class Reading { AtCursors, InPlace };
    CellRule resolve(const CellAddress& at, Reading reading, Variant& Keys, TCellContent& out) const;
    /// The Z part of it: false without a Z record; Text/Value are left empty
    /// when the shown field is.
    bool resolveZ(int xRecNo, int yRecNo, Reading reading, Variant& Keys, TCellContent& out) const;
    void followX();
    void followY();
    void followRecords(bool xChanged);  ///< an X or Y records change
    /// The X and Y record numbers of the current cell and the highlighted
    /// column (0: none) that a reshape puts them back on.
    struct RecordsAt {
        int x = 0, y = 0, highlight = 0;
    };
    RecordsAt recordsNow() const;
    void reshapeLater();  ///< once the running paint or selection is over, by position
    /// Emits one of the two signals. An X or Y records change that a listener
    /// makes meanwhile is kept and taken up once every listener has heard.
    void tell(void (TQuadrix::*signal)());
    void reshape(int xRecNo, int yRecNo, int highlightRecNo);  ///< counts and row map anew, current cell on these records
    void checkActive(TFieldDataLink& link, const QString& shownField);
    void redrawColumn(int ACol, bool wipe);
    TDataSet* xDataSet() const { return xLink_->DataSet(); }
    TDataSet* yDataSet() const { return yLink_->DataSet(); }
    TDataSet* zDataSet() const { return zLink_->DataSet(); }
    bool dataSetsBound() const { return xDataSet() && yDataSet() && zDataSet(); }

    bool active_ = false;                        ///< True between a successful activation and the next deactivation or detach
    TSyncMode syncMode_ = TSyncMode::Detached;   ///< feedback guard for cursor moves
    TColor cursorColor_ = clRed;                 ///< colour of the focused data cell's frame
    int selectedCol_ = 0;                        ///< highlighted column; > 0 highlights
    int highlightedCol_ = 0;                     ///< column the toggle painted last
    int telling_ = 0;                            ///< nesting of tell()
    std::optional<RecordsAt> pendingRecords_;    ///< a records change heard while telling
    std::vector<int> rowMap_;                    ///< Y record number of data row i at index i - 1
    Variant keyValues_;                          ///< key values of the last resolved cell: X keys, then Y keys
    QString locateFields_;                       ///< KeyFields_Z joined for Locate, "A;B;"
    std::unique_ptr<TFieldDataLink> xLink_;      ///< to Source_X; field name is VisibleField_X
    std::unique_ptr<TFieldDataLink> yLink_;      ///< to Source_Y; never has a field name
    std::unique_ptr<TFieldDataLink> zLink_;      ///< to Source_Z; field name is VisibleField_Z
    TStringList keyFieldsX_;                     ///< key fields of the X data set
    TStringList keyFieldsY_;                     ///< key fields of the Y data set
    TStringList keyFieldsZ_;                     ///< the same keys in the Z data set, X keys first
    TStringList visibleFieldY_;                  ///< Y fields shown in the fixed columns
    TStringList columnCaptions_;                 ///< header texts of the fixed columns
};
