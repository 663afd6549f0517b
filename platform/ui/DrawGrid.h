#pragma once
/// @file
/// An owner-drawn grid: the component library's TDrawGrid on a Qt scroll area.
///
/// Coordinates: "client" means viewport pixels (what CellRect returns and
/// MouseToCell takes); cells are (ACol, ARow), 0-based, fixed cells included.
/// The grid paints into a surface image of its own through Canvas(); the
/// viewport shows that image. The surface has the viewport's device pixel
/// ratio (fractional too; a paint that finds the ratio changed, as after a move
/// to another screen, makes it anew), while every coordinate here, the
/// canvas's included, stays in logical pixels (Canvas.h). Scrolling moves the
/// surface's pixels when the distance is a whole number of device pixels and
/// repaints the scrolled part otherwise; a vertical scroll moves a window over
/// a buffer half again the surface's height instead of the pixels themselves
/// (a copy of Surface() kept by a caller stays as it was). A paint cycle (Paint) redraws only what
/// was invalidated; drawing on the canvas outside a paint cycle shows at once.
///
/// Re-entry. Handlers (and overrides) run inside the grid's own operations and
/// may call back into it; two kinds of call-back are never nested:
/// - Inside a paint cycle (Paint, and every DrawCell it makes), Repaint paints
///   nothing: what is invalidated meanwhile joins the pending region, which the
///   next paint cycle draws once this one has finished. A handler that
///   invalidates on every paint thus keeps the grid repainting, one cycle after
///   another, but never deeper.
/// - While SelectCell runs for a move of the current cell (a click, a key, a
///   drag, a Col or Row write, a shrink bringing the cell back inside), writes of
///   Col, Row and Selection are refused: they change nothing, ask nothing, fire
///   no click event and raise nothing. The move under way decides where the
///   current cell goes.
/// Shape changes are allowed inside SelectCell: once it returns, the planned
/// target is checked against the shape as it is then, and a target no longer
/// inside (no longer a data cell, for a click, key or drag) is not moved to. The
/// current cell and the whole selection always lie inside the grid.

#include <Quadrix/Export.h>
#include <Quadrix/ui/Canvas.h>
#include <Quadrix/core/Classes.h>
#include <Quadrix/ui/Graphics.h>
#include <Quadrix/core/Set.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <memory>

/// How a cell is drawn: selected, the focused current cell, a fixed cell.
enum TGridDrawStateItem {
    gdSelected,  ///< inside the selection
    gdFocused,   ///< the current cell while the grid is the active control
    gdFixed,     ///< a fixed (header) cell
};
/// The states a drawing event receives.
using TGridDrawState = TSet<TGridDrawStateItem>;

/// The grid's options.
enum TGridOption {
    goFixedVertLine,  ///< vertical lines between fixed cells
    goFixedHorzLine,  ///< horizontal lines between fixed cells
    goVertLine,       ///< vertical lines between data cells
    goHorzLine,       ///< horizontal lines between data cells
    goRangeSelect,    ///< a drag or Shift with a key selects a block of cells
    goEditing,        ///< a typed key, F2 or Enter opens the in-place editor
};
/// A set of options (Options, SetOptions).
using TGridOptions = TSet<TGridOption>;

/// A block of cells, corners included.
struct TGridRect {
    ///@{
    /// The block's first and last column and row, inclusive.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    ///@}
    bool operator==(const TGridRect&) const = default;  ///< the same four corners
};

/// OnDrawCell: draw cell (ACol, ARow) into Rect on the grid's canvas.
using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
/// OnSelectCell: the current cell is about to move to (ACol, ARow); false in CanSelect keeps it.
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

/// The owner-drawn grid base: shape, sizes, current cell and selection,
/// scrolling, the paint cycle and the in-place editor; see the file's
/// description for coordinates and re-entry.
class QUADRIX_UI_EXPORT TDrawGrid : public QAbstractScrollArea, public TObject {
    Q_OBJECT
public:
    /// Without stored settings: 5 x 5 cells, 1 fixed column and row, cells of
    /// 64 x 24, grid lines and range selection on.
    explicit TDrawGrid(QWidget* owner = nullptr);
    ~TDrawGrid() override;

    ///@{
    /// Number of columns, fixed ones included. Shape: a count below 1 becomes
    /// 1; a count not above the fixed count first lowers the fixed count to
    /// count - 1; shrinking moves the current cell back inside through SelectCell.
    int ColCount() const;
    void SetColCount(int value);
    ///@}
    ///@{
    /// Number of rows, fixed ones included; as ColCount.
    int RowCount() const;
    void SetRowCount(int value);
    ///@}
    ///@{
    /// Fixed (header) columns at the left. The setter raises
    /// EInvalidGridOperation "Fixed column count must be less than column
    /// count" unless below the count, and resets the current cell to the
    /// first data cell without asking SelectCell.
    int FixedCols() const;
    void SetFixedCols(int value);
    ///@}
    ///@{
    /// Fixed (header) rows at the top; as FixedCols ("Fixed row count must be
    /// less than row count").
    int FixedRows() const;
    void SetFixedRows(int value);
    ///@}

    ///@{
    /// Width of a column that has none of its own (64).
    int DefaultColWidth() const;
    void SetDefaultColWidth(int value);  ///< resets every column to it
    ///@}
    ///@{
    /// Height of a row that has none of its own (24); the setter resets every row to it.
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int value);
    ///@}
    ///@{
    /// Width of column index, in logical pixels.
    int ColWidths(int index) const;
    void SetColWidths(int index, int value);
    ///@}
    ///@{
    /// Height of row index, in logical pixels.
    int RowHeights(int index) const;
    void SetRowHeights(int index, int value);
    ///@}
    /// Width of a grid line: 1.
    int GridLineWidth() const { return 1; }

    ///@{
    /// The grid's options (lines, range selection, editing).
    TGridOptions Options() const;
    void SetOptions(TGridOptions value);
    ///@}
    ///@{
    /// Whether the paint cycle fills each cell before DrawCell (true by default).
    bool DefaultDrawing() const;
    void SetDefaultDrawing(bool value);
    ///@}
    ///@{
    /// Data-cell colour, clWindow by default.
    TColor Color() const;
    void SetColor(TColor value);
    ///@}
    ///@{
    /// Fixed-cell colour, clBtnFace by default.
    TColor FixedColor() const;
    void SetFixedColor(TColor value);
    ///@}
    TFont& Font();  ///< the grid font; the paint cycle sets the canvas font to it

    /// The current cell. A different value is checked against 0 <= value <
    /// count ("Grid index out of range"), SelectCell is asked, the cell moves
    /// if accepted (and still inside); the click event fires either way.
    /// Refused while SelectCell runs for a move (see Re-entry above).
    /// SetCol raises EInvalidGridOperation "Grid index out of range".
    ///@{
    int Col() const;
    void SetCol(int value);
    ///@}
    ///@{
    /// The current cell's row; as Col.
    int Row() const;
    void SetRow(int value);
    ///@}
    ///@{
    /// The selected block, the current cell one of its corners; refused as Col.
    TGridRect Selection() const;
    void SetSelection(const TGridRect& value);
    ///@}

    ///@{
    /// Scrolling: the first data column shown after the fixed ones.
    int LeftCol() const;
    void SetLeftCol(int value);
    ///@}
    ///@{
    /// Scrolling: the first data row shown after the fixed ones.
    int TopRow() const;
    void SetTopRow(int value);
    ///@}
    int VisibleColCount() const;  ///< data columns fully visible
    int VisibleRowCount() const;  ///< data rows fully visible

    /// The cell's rectangle in client coordinates without its grid line;
    /// (0, 0, 0, 0) when the cell is out of view.
    TRect CellRect(int ACol, int ARow) const;
    /// The cell under a client point (the grid line after a cell belongs to
    /// it); -1, -1 outside every cell.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;

    /// Requests a full repaint (asynchronous, as a paint cycle).
    void Invalidate();
    /// Requests a repaint of one cell (asynchronous, as a paint cycle).
    void InvalidateCell(int ACol, int ARow);
    /// Runs the pending paint cycle now; what it raises goes to the application's error reporting.
    /// Inside a paint cycle it does nothing: the pending region waits for the next cycle.
    /// Paint errors (here, and in Qt's paints, where they are reported just after the paint) are
    /// reported once: while a report of this grid waits or shows, further ones are dropped, and a
    /// message shown once is not shown again until a paint cycle of the whole grid completes.
    void Repaint();
    ///@{
    /// Whether the grid takes input (QWidget's enabled state).
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }
    ///@}
    /// The grid is its window's active control: the focused cell is drawn with gdFocused.
    bool IsActiveControl() const;
    bool EditorMode() const;  ///< the in-place editor is open

    /// The canvas drawing events draw on: the surface, in logical pixels.
    TCanvas& Canvas();
    const QImage& Surface() const;  ///< what the grid shows, in device pixels, for tests and snapshots

    /// Called once at the end of restoring the grid from stored settings.
    virtual void Loaded();

    /// The text a cell shows, for assistive technology (the grid is an
    /// accessible table, see GridAccessible.h). The base draws through
    /// OnDrawCell and knows no texts: "". An override must leave the grid and
    /// its data as they were: asked at any time, it is no paint.
    virtual QString ShownText(int ACol, int ARow);

    /// A click on a cell, or a move of the current cell by a key or by Col, Row.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;  ///< a double click on the grid
    TNotifyEvent OnEnter;     ///< the grid got the focus
    TNotifyEvent OnExit;      ///< the grid lost the focus
    TKeyEvent OnKeyDown;      ///< a key went down; setting Key to 0 takes it from the grid
    TKeyPressEvent OnKeyPress;  ///< a character was typed; setting it to 0 takes it from the grid
    TKeyEvent OnKeyUp;          ///< a key went up
    TMouseEvent OnMouseDown;    ///< a mouse button went down, in client coordinates
    TMouseMoveEvent OnMouseMove;  ///< the mouse moved, in client coordinates
    TMouseEvent OnMouseUp;        ///< a mouse button went up, in client coordinates
    TDrawCellEvent OnDrawCell;    ///< draws a cell; DrawCell fires it
    TSelectCellEvent OnSelectCell;  ///< asked before the current cell moves; SelectCell fires it

protected:
    /// The paint cycle over the invalidated area: grid lines, then each cell
    /// that meets it (fixed corner, header rows, fixed columns, data area; row
    /// by row, left to right): canvas prepared, cell filled, DrawCell, then the
    /// raised edge of fixed cells and the focus rectangle of the focused cell.
    virtual void Paint();
    /// Fires OnDrawCell.
    virtual void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState);
    /// Asked immediately before the current cell moves; fires OnSelectCell. It may
    /// change the shape, not the current cell (see Re-entry above).
    virtual bool SelectCell(int ACol, int ARow);
    /// Tells assistive technology that the texts of these cells changed.
    void AnnounceCellsChanged(const TGridRect& cells);
    /// A button went down: picks the cell (and starts a drag) then fires OnMouseDown.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    /// A button went up: ends a drag, then fires OnMouseUp.
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    /// Fires OnClick.
    virtual void Click();
    /// Fires OnKeyDown, then moves the current cell for arrows, pages, Home,
    /// End (Ctrl for the corners), or opens the editor for F2 and Enter.
    virtual void KeyDown(int& Key, TShiftState Shift);
    /// Fires OnKeyPress, then opens the editor with the character (goEditing).
    virtual void KeyPress(QChar& Key);

    ///@{
    /// Qt's side; each catches our exceptions and hands them to the application.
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
    ///@}
    /// A new palette repaints everything: system colours resolve as they are drawn.
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
