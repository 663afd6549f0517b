#pragma once
// An owner-drawn grid: the component library's TDrawGrid on a Qt scroll area.
//
// Coordinates: "client" means viewport pixels (what CellRect returns and
// MouseToCell takes); cells are (ACol, ARow), 0-based, fixed cells included.
// The grid paints into a surface image of its own through Canvas(); the
// viewport shows that image. The surface has the viewport's device pixel
// ratio (fractional too; a paint that finds the ratio changed, as after a move
// to another screen, makes it anew), while every coordinate here, the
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

#include <Quadrix/Export.h>
#include <Quadrix/ui/Canvas.h>
#include <Quadrix/core/Classes.h>
#include <Quadrix/ui/Graphics.h>
#include <Quadrix/core/Set.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <memory>

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateItem>;

enum TGridOption { goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goEditing };
using TGridOptions = TSet<TGridOption>;

// A block of cells, corners included.
struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

class QUADRIX_UI_EXPORT TDrawGrid : public QAbstractScrollArea, public TObject {
    Q_OBJECT
public:
    // Without stored settings: 5 x 5 cells, 1 fixed column and row, cells of
    // 64 x 24, grid lines and range selection on.
    explicit TDrawGrid(QWidget* owner = nullptr);
    ~TDrawGrid() override;

    // Shape. A count below 1 becomes 1; a count not above the fixed count first
    // lowers the fixed count to count - 1; shrinking moves the current cell
    // back inside through SelectCell.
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
    int ColWidths(int index) const;
    void SetColWidths(int index, int value);
    int RowHeights(int index) const;
    void SetRowHeights(int index, int value);
    int GridLineWidth() const { return 1; }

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
    // count ("Grid index out of range"), SelectCell is asked, the cell moves
    // if accepted (and still inside); the click event fires either way.
    // Refused while SelectCell runs for a move (see Re-entry above).
    int Col() const;
    void SetCol(int value);
    int Row() const;
    void SetRow(int value);
    TGridRect Selection() const;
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

protected:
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
    // Tells assistive technology that the texts of these cells changed.
    void AnnounceCellsChanged(const TGridRect& cells);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void KeyDown(int& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);

    // Qt's side; each catches our exceptions and hands them to the application.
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
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
