#pragma once
// An owner-drawn grid: the component library's TDrawGrid on a Qt scroll area.
//
// Coordinates: "client" means viewport pixels (what CellRect returns and
// MouseToCell takes); cells are (ACol, ARow), 0-based, fixed cells included.
// The grid paints into a surface image of its own through Canvas(); the
// viewport shows that image. The surface has the viewport's device pixel
// ratio (fractional too; a paint that finds the ratio changed, as after a move
// to another screen, makes it anew); below a ratio of 1, where a one-pixel
// grid line would fall between device pixels, it stays at 1 and the view shows
// it scaled down. It is as large as the viewport, but never larger than the
// screens can show (a hidden grid may be given any size; cells past the
// surface are laid out, not drawn). Every coordinate here, the
// canvas's included, stays in logical pixels (Canvas.h). Scrolling moves the
// surface's pixels when the distance is a whole number of device pixels and
// repaints the scrolled part otherwise; a vertical scroll moves a window over
// a buffer half again the surface's height instead of the pixels themselves
// (a copy of Surface() kept by a caller stays as it was). A paint cycle (Paint) redraws only what
// was invalidated; drawing on the canvas outside a paint cycle shows at once.
//
// Re-entry. Handlers (and overrides) run inside the grid's own operations and
// may call back into it; two kinds of call-back are never nested:
// - Inside a paint cycle (Paint, and every DrawCell it makes), Repaint paints
//   nothing: what is invalidated meanwhile joins the pending region, which the
//   next paint cycle draws once this one has finished. A handler that
//   invalidates on every paint thus keeps the grid repainting, one cycle after
//   another, but never deeper.
// - While SelectCell runs for a move of the current cell (a click, a key, a
//   drag, a Col or Row write, a shrink bringing the cell back inside), writes of
//   Col, Row and Selection are refused: they change nothing, ask nothing, fire
//   no click event and raise nothing. The move under way decides where the
//   current cell goes.
// Shape changes are allowed inside SelectCell: once it returns, the planned
// target is checked against the shape as it is then, and a target no longer
// inside (no longer a data cell, for a click, key or drag) is not moved to. The
// current cell and the whole selection always lie inside the grid.

#include <Quadrix/ui/Canvas.h>
#include <Quadrix/core/Classes.h>
#include <Quadrix/ui/Graphics.h>
#include <Quadrix/core/Set.h>

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRegion>
#include <exception>
#include <memory>

// gdTotal: a cell that shows a total rather than a record (set by grids that
// compute totals; the base never sets it).
enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed, gdTotal };
using TGridDrawState = TSet<TGridDrawStateItem>;

// The first six are the classic set; the rest are off unless asked for:
// - goColSizing, goRowSizing: the line after a column (row) is dragged within
//   the fixed rows (fixed columns) to size it, with the resize cursor over it;
//   the picture follows the drag; no cell is made narrower than
//   MinCellSize(); a double click on the line sizes the column (row) to the
//   widest (tallest) ShownText of its cells in view, the fixed ones included.
//   OnColumnResized (OnRowResized) fires once the drag or the double click
//   has changed the size.
// - goColMoving, goRowMoving: a scrolled column's cell in a fixed row (a
//   scrolled row's cell in a fixed column) is dragged to move that column
//   (row) to where it is dropped, with a mark at the drop place while
//   dragging; see MoveColumn.
// - goTabs: Tab and Shift+Tab move the current cell to the next (previous)
//   data cell, row after row, from the last back to the first, instead of the
//   focus to the next control.
// - goRowSelect: the current row is selected whole (its data cells, or the
//   rows from the anchor's to the current one with a range selection): every
//   cell of it is drawn selected and focused, one focus ring goes around the
//   row, Left and Right scroll a column, Home and End go to the first and the
//   last row, and the in-place editor never opens.
// - goAlwaysShowEditor: with goEditing, the in-place editor is open whenever
//   the grid has the focus, over the current cell wherever it goes; Return
//   and Escape leave it open.
// - goThumbTracking: the cells follow a scroll bar's thumb while it is dragged;
//   without it they move to where the thumb was let go.
enum TGridOption {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goEditing,
    goRowSizing, goColSizing, goRowMoving, goColMoving, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TSet<TGridOption>;

// A block of cells, corners included.
struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;
using TResizedEvent = std::function<void(TObject* Sender, int Index, int Size)>;

// The Qt face. Beside the settings above and below (ColCount, SetColCount ...),
// each user setting is a Qt property under Qt's naming with a setX setter that
// calls the setting's own setter: colCount, rowCount, fixedCols, fixedRows,
// defaultColWidth, defaultRowHeight, colWidths, rowHeights, options,
// defaultDrawing, color, fixedColor, font (the grid font: QWidget::setFont sets
// it too), fontColor, and the current cell col and row. So setProperty,
// stylesheets' qproperty-, uic, Qt Designer and a loop over the meta-object
// (QSettings) all work. The setX setters never raise: what the setting's
// setter raises is reported as the grid reports errors (errorOccurred, then
// ReportException, Application.h), and the setting stays as it was.
// Colours as QColor: a system colour reads as the palette shows it now, and
// writing the colour it shows keeps the system colour (a settings round trip
// keeps following the palette).
//
// Signals, beside the events:
//   currentCellChanged  once per move of the current cell, after it moved (a
//                       click, a key, a drag, a Col or Row write, a shape change
//                       pushing it back inside or resetting it); never by a
//                       repaint, a resize, or scrolling
//   cellClicked         a left-button press and release on the same cell, fixed cells included
//   errorOccurred       every error the grid reports instead of raising (a
//                       paint, an event handler, a Qt-style setter), with its text
// A slot that raises does not stop the grid: what it raises is reported the same way.
class TDrawGrid : public QAbstractScrollArea, public TObject {
    Q_OBJECT
    Q_PROPERTY(int colCount READ ColCount WRITE setColCount)
    Q_PROPERTY(int rowCount READ RowCount WRITE setRowCount)
    Q_PROPERTY(int fixedCols READ FixedCols WRITE setFixedCols)
    Q_PROPERTY(int fixedRows READ FixedRows WRITE setFixedRows)
    Q_PROPERTY(int defaultColWidth READ DefaultColWidth WRITE setDefaultColWidth)
    Q_PROPERTY(int defaultRowHeight READ DefaultRowHeight WRITE setDefaultRowHeight)
    Q_PROPERTY(QList<int> colWidths READ colWidths WRITE setColWidths DESIGNABLE false)
    Q_PROPERTY(QList<int> rowHeights READ rowHeights WRITE setRowHeights DESIGNABLE false)
    Q_PROPERTY(GridOptions options READ options WRITE setOptions)
    Q_PROPERTY(bool defaultDrawing READ DefaultDrawing WRITE setDefaultDrawing)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor fixedColor READ fixedColor WRITE setFixedColor)
    Q_PROPERTY(QFont font READ gridFont WRITE setFont)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(int col READ Col WRITE setCol NOTIFY currentCellChanged STORED false DESIGNABLE false)
    Q_PROPERTY(int row READ Row WRITE setRow NOTIFY currentCellChanged STORED false DESIGNABLE false)
public:
    // The options as Qt flags: bit i is TGridOption i.
    enum GridOption {
        FixedVertLine = 1 << goFixedVertLine,
        FixedHorzLine = 1 << goFixedHorzLine,
        VertLine = 1 << goVertLine,
        HorzLine = 1 << goHorzLine,
        RangeSelect = 1 << goRangeSelect,
        Editing = 1 << goEditing,
        RowSizing = 1 << goRowSizing,
        ColSizing = 1 << goColSizing,
        RowMoving = 1 << goRowMoving,
        ColMoving = 1 << goColMoving,
        Tabs = 1 << goTabs,
        RowSelect = 1 << goRowSelect,
        AlwaysShowEditor = 1 << goAlwaysShowEditor,
        ThumbTracking = 1 << goThumbTracking,
    };
    Q_DECLARE_FLAGS(GridOptions, GridOption)
    Q_FLAG(GridOptions)

    // Without stored settings: 5 x 5 cells, 1 fixed column and row, cells of
    // 64 x 24, grid lines and range selection on.
    explicit TDrawGrid(QWidget* owner = nullptr);
    ~TDrawGrid() override;

    // Shape. A count below 1 becomes 1; a count not above the fixed count first
    // lowers the fixed count to count - 1; shrinking moves the current cell
    // back inside through SelectCell, and what SelectCell raises is raised
    // once the grid has its new shape.
    int ColCount() const;
    void SetColCount(int value);
    int RowCount() const;
    void SetRowCount(int value);
    // Raise "Fixed column count must be less than column count" (resp. row)
    // unless below the count; reset the current cell to the first data cell
    // without asking SelectCell.
    int FixedCols() const;
    void SetFixedCols(int value);
    int FixedRows() const;
    void SetFixedRows(int value);

    int DefaultColWidth() const;
    void SetDefaultColWidth(int value);  // resets every column to it
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int value);
    // An index outside the columns (rows) raises EInvalidGridOperation "Grid index out of range".
    int ColWidths(int index) const;
    void SetColWidths(int index, int value);
    int RowHeights(int index) const;
    void SetRowHeights(int index, int value);
    int GridLineWidth() const { return 1; }
    // The narrowest column and lowest row a drag or a double click makes.
    static constexpr int MinCellSize() { return 6; }

    // Moves a scrolled column (row) from one place to another, the others
    // between closing up, as a drag with goColMoving (goRowMoving) does: its
    // width (height) goes with it, so do the current cell and the anchor, and
    // ColumnMoved (RowMoved) is called. Cells are always addressed by where
    // they are shown; LogicalCol tells which column, counted as made (before
    // any move), is shown at ACol, VisualCol the inverse. Fixed columns do not
    // move: an index below FixedCols or not below ColCount raises "Grid index
    // out of range". A new count keeps the order of the columns that stay and
    // adds the new ones at the end.
    void MoveColumn(int FromIndex, int ToIndex);
    void MoveRow(int FromIndex, int ToIndex);
    int LogicalCol(int ACol) const;
    int VisualCol(int Logical) const;
    int LogicalRow(int ARow) const;
    int VisualRow(int Logical) const;

    // The widths, heights and the order of the columns and rows (and the
    // current cell, LeftCol, TopRow), to store and restore, as
    // QHeaderView::saveState does. A blob carries its own version: a newer or
    // older one restores what it knows that still fits (sizes of columns the
    // grid still has, an order of the same count), and one that is no layout
    // (truncated, foreign, empty) is refused whole: RestoreLayout returns
    // false and the grid stays as it was.
    QByteArray SaveLayout() const;
    bool RestoreLayout(const QByteArray& layout);
    QByteArray saveState() const { return SaveLayout(); }
    bool restoreState(const QByteArray& state) { return RestoreLayout(state); }

    TGridOptions Options() const;
    void SetOptions(TGridOptions value);
    bool DefaultDrawing() const;
    void SetDefaultDrawing(bool value);
    TColor Color() const;  // data-cell colour, clWindow by default
    void SetColor(TColor value);
    TColor FixedColor() const;  // clBtnFace by default
    void SetFixedColor(TColor value);
    TFont& Font();  // the grid font; the paint cycle sets the canvas font to it

    // The current cell. A different value is checked against 0 <= value <
    // count (EInvalidGridOperation "Grid index out of range"), SelectCell is
    // asked (what it raises is raised), the cell moves if accepted (and still
    // inside); the click event fires either way.
    // Refused while SelectCell runs for a move (see Re-entry above).
    int Col() const;
    void SetCol(int value);
    int Row() const;
    void SetRow(int value);
    TGridRect Selection() const;
    // A block not inside the grid raises EInvalidGridOperation "Grid index out of range".
    void SetSelection(const TGridRect& value);

    // Scrolling: the first data column and row shown after the fixed ones.
    int LeftCol() const;
    void SetLeftCol(int value);
    int TopRow() const;
    void SetTopRow(int value);
    int VisibleColCount() const;  // data columns fully visible
    int VisibleRowCount() const;

    // The cell's rectangle in client coordinates without its grid line;
    // (0, 0, 0, 0) when the cell is out of view.
    TRect CellRect(int ACol, int ARow) const;
    // The cell under a client point (the grid line after a cell belongs to
    // it); -1, -1 outside every cell.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;

    // Requests a full repaint (asynchronous, as a paint cycle).
    void Invalidate();
    void InvalidateCell(int ACol, int ARow);
    // Runs the pending paint cycle now; what it raises goes to the application's error reporting.
    // Inside a paint cycle it does nothing: the pending region waits for the next cycle.
    // Paint errors (here, and in Qt's paints, where they are reported just after the paint) are
    // reported once: while a report of this grid waits or shows, further ones are dropped, and a
    // message shown once is not shown again until a paint cycle of the whole grid completes.
    void Repaint();
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }
    // The grid is its window's active control: the focused cell is drawn with gdFocused.
    bool IsActiveControl() const;
    bool EditorMode() const;  // the in-place editor is open

    TCanvas& Canvas();
    const QImage& Surface() const;  // what the grid shows, in device pixels, for tests and snapshots

    // Called once at the end of restoring the grid from stored settings.
    virtual void Loaded();

    // The grid's own promises, checked: the counts above the fixed counts;
    // the current cell and the selection's anchor inside the grid and outside
    // the fixed cells (unless a Col, Row or Selection write put them there,
    // which the grid allows); LeftCol and TopRow among the scrolled cells and
    // no further than the view can be filled; an open editor over the current
    // cell. Returns what is broken, "" when all hold. Where Qt's asserts are
    // compiled in, each public operation asserts it on its way out (the
    // outermost one, once handlers called from it are done).
    QString CheckInvariants() const;

    // The text a cell shows, for assistive technology (the grid is an
    // accessible table, see GridAccessible.h). The base draws through
    // OnDrawCell and knows no texts: "". An override must leave the grid and
    // its data as they were: asked at any time, it is no paint.
    virtual QString ShownText(int ACol, int ARow);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;
    TResizedEvent OnColumnResized;  // after a drag or a double click changed a width (goColSizing)
    TResizedEvent OnRowResized;

signals:
    // Beside OnColumnResized.
    void columnResized(int index, int size);

public:
    // The Qt face (see above the class); none of these raises.
    void setColCount(int value);
    void setRowCount(int value);
    void setFixedCols(int value);
    void setFixedRows(int value);
    void setDefaultColWidth(int value);
    void setDefaultRowHeight(int value);
    QList<int> colWidths() const;
    void setColWidths(const QList<int>& widths);  // column i gets entry i; entries past ColCount are dropped
    QList<int> rowHeights() const;
    void setRowHeights(const QList<int>& heights);
    GridOptions options() const;
    void setOptions(GridOptions value);
    void setDefaultDrawing(bool value);
    QColor color() const;
    void setColor(const QColor& value);
    QColor fixedColor() const;
    void setFixedColor(const QColor& value);
    QFont gridFont() const;  // Font() as a QFont
    QColor fontColor() const;
    void setFontColor(const QColor& value);
    void setCol(int value);
    void setRow(int value);

signals:
    void currentCellChanged(int col, int row, int previousCol, int previousRow);
    void cellClicked(int col, int row);
    void errorOccurred(const QString& message);

protected:
    // Runs f where Qt calls into the grid (its events, the Qt-style setters,
    // queued calls): what f raises is reported as the grid reports errors
    // (ReportGridError) and goes no further. Inside the grid's member functions
    // this one, not the free Guarded of Application.h, is meant.
    template <typename F>
    void Guarded(F&& f) noexcept {
        try {
            f();
        } catch (const std::exception& e) {
            ReportGridError(e);
        }
    }
    // errorOccurred with the error's text, then ReportException (Application.h).
    void ReportGridError(const std::exception& e) noexcept;
    // errorOccurred with Text, then ReportMessage (Application.h); answers what that answers.
    int ReportGridMessage(const QString& Text, const QString& Caption, int Flags) noexcept;
    // Moves of the current cell while one of these lives announce themselves
    // once, when the outermost ends, and only if the cell ended elsewhere: for
    // an operation that takes the current cell away and back (a reshape).
    class CurrentCellBatch {
    public:
        explicit CurrentCellBatch(TDrawGrid& grid);
        ~CurrentCellBatch();
        CurrentCellBatch(const CurrentCellBatch&) = delete;
        CurrentCellBatch& operator=(const CurrentCellBatch&) = delete;

    private:
        TDrawGrid& grid_;
    };

    // The paint cycle over the invalidated area: grid lines, then each cell
    // that meets it (fixed corner, header rows, fixed columns, data area; row
    // by row, left to right): canvas prepared, cell filled, DrawCell, then the
    // raised edge of fixed cells and the focus rectangle of the focused cell.
    virtual void Paint();
    // Fires OnDrawCell.
    virtual void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState);
    // Asked immediately before the current cell moves; fires OnSelectCell. It may
    // change the shape, not the current cell (see Re-entry above).
    virtual bool SelectCell(int ACol, int ARow);
    // After a move of a column (row): fire OnColumnMoved (OnRowMoved). A
    // grid that draws its columns from something of its own overrides them
    // to follow the new order (LogicalCol tells it).
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex);
    // The named lists of a layout blob: a grid that keeps more in its layout
    // (a highlighted column, say) adds its own lists to the base's and takes
    // them back; a list a blob lacks is not there to take.
    using TLayoutItems = QMap<QString, QList<int>>;
    virtual void SaveLayoutItems(TLayoutItems& items) const;
    virtual void RestoreLayoutItems(const TLayoutItems& items);
    // Tells assistive technology that the texts of these cells changed.
    void AnnounceCellsChanged(const TGridRect& cells);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void KeyDown(int& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);

    // Qt's side; each catches our exceptions and hands them to the application.
    bool event(QEvent* event) override;  // Tab and Shift+Tab stay in the grid with goTabs
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    // A new palette repaints everything: system colours resolve as they are drawn.
    // A font set on the widget (QWidget::setFont, uic, Designer) becomes the grid font.
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDrawGrid::GridOptions)
