#include <Quadrix/ui/DrawGrid.h>

#include <Quadrix/ui/Application.h>
#include <Quadrix/ui/GridAccessible.h>
#include <Quadrix/ui/GridAxis.h>
#include <Quadrix/ui/GridSurface.h>
#include <Quadrix/core/Exceptions.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

const QString kIndexOutOfRange = QStringLiteral("Grid index out of range");
constexpr TColor kDataLineColor = cl3DLight;      // the palette's, as the fills
constexpr TColor kFixedLineColor = cl3DDkShadow;
constexpr int kWheelRows = 3;  // rows per wheel notch
constexpr int kSurfaceFloor = 4096;  // logical pixels a surface may always have each way
// Qt's asserts are compiled in (a debug build, or QT_FORCE_ASSERTS): the grid checks its promises after each public operation.
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton) {
    TShiftState s;
    if (mods & Qt::ShiftModifier) s.Include(ssShift);
    if (mods & Qt::AltModifier) s.Include(ssAlt);
    if (mods & Qt::ControlModifier) s.Include(ssCtrl);
    if (buttons & Qt::LeftButton) s.Include(ssLeft);
    if (buttons & Qt::RightButton) s.Include(ssRight);
    if (buttons & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}

bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
    }
}

// The largest logical surface worth making: the desktop of every screen, and
// never less than a large window (the offscreen platform's screen is small).
QSize MaxSurfaceSize() {
    QSize most(kSurfaceFloor, kSurfaceFloor);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) most = most.expandedTo(screen->virtualSize());
    return most;
}

// What the grid is in the middle of. Phases nest (a drawing handler may
// change the shape, which lays the grid out), so the grid keeps a set of them.
enum class Phase {
    LayingOut,         // Relayout runs: a relayout asked for meanwhile runs again after it
    Painting,          // a paint cycle runs: changed pixels are collected, a Repaint waits for the next cycle
    HandingFocusBack,  // the editor gives the focus back: that focus-in is no entry into the grid
};

// What a held left button is doing.
enum class Drag { None, Selecting };

QString MessageOf(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->Message() : QString::fromUtf8(e.what());
}

}  // namespace

struct TDrawGrid::Impl {
    // Keys and focus of the in-place editor.
    struct EditorFilter : QObject {
        Impl* d;  // the grid's state
        explicit EditorFilter(Impl* owner) : d(owner) {}
        bool eventFilter(QObject* watched, QEvent* event) override;
    };

    TDrawGrid* q;                        // the grid
    // The columns and rows: sizes, fixed counts, the first scrolled one
    // shown (LeftCol, TopRow) and where each lies in the viewport.
    TGridAxis cols{5, 64}, rows{5, 24};
    int defaultColWidth = 64;            // width every column starts with
    int defaultRowHeight = 24;           // height every row starts with
    TGridOptions options{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};  // behaviour switches
    bool defaultDrawing = true;          // the paint cycle prepares and fills cells
    TColor color = clWindow;             // data-cell fill
    TColor fixedColor = clBtnFace;       // fixed-cell fill
    TFont font;                          // the grid font
    int col = 1, row = 1;                // current cell
    int anchorCol = 1, anchorRow = 1;    // fixed corner of a range selection
    bool writtenOnFixed = false;         // a Col, Row or Selection write put the current cell or the anchor on a fixed cell
    int operations = 0;                  // public operations under way (nested through handlers)
    TGridSurface surf;                   // what the viewport shows
    QImage& surface = surf.Image();      // the canvas's image; the object stays, its pixels move
    TCanvas canvas;                      // draws into surface
    QRegion dirty;                       // what the next paint cycle redraws
    TSet<Phase> phases;                  // what the grid is in the middle of
    QRegion painted;                     // pixels the running paint changed
    QRegion blitting;                    // the region the running paint event will show anyway
    bool layoutAgain = false;            // the view changed size during relayout
    Drag drag = Drag::None;              // what a held left button is doing
    QLineEdit* editor = nullptr;         // the in-place editor, made on first use
    EditorFilter* editorFilter = nullptr;  // owned by the editor
    bool editorOpen = false;             // the editor is shown over the current cell
    int wheelRemainder = 0;              // angle delta not yet turned into rows
    bool paintReportOpen = false;        // a paint error of this grid waits to be shown or is showing
    int selecting = 0;                   // SelectCells running for a move: writes of Col, Row and Selection are refused
    QSet<QString> paintErrorsReported;   // paint errors shown since the last whole paint that completed
    GridAnnouncement announced;          // what assistive technology was last told
    int noticedCol = 1, noticedRow = 1;  // the current cell currentCellChanged last told of
    int cellBatches = 0;                 // CurrentCellBatch scopes alive: moves wait for the last to end
    int pressedCol = -1, pressedRow = -1;  // the cell a left press went down on, for cellClicked

    explicit Impl(TDrawGrid* grid) : q(grid) {}

    // A public operation: once the outermost one ends (not by an exception),
    // the grid's promises are asserted where asserts are compiled in.
    struct Operation {
        const TDrawGrid& grid;  // the grid operated on
        int exceptions;         // in flight when it began
        explicit Operation(const TDrawGrid& g) : grid(g), exceptions(std::uncaught_exceptions()) { ++g.d_->operations; }
        ~Operation() {
            if (--grid.d_->operations != 0 || std::uncaught_exceptions() != exceptions) return;
            if constexpr (kChecked) {
                const QString broken = grid.CheckInvariants();
                Q_ASSERT_X(broken.isEmpty(), "TDrawGrid", qPrintable(broken));
            }
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
    };
    bool OnFixed(int c, int r) const { return c < cols.Fixed() || r < rows.Fixed(); }
    // After a move: whether a write (which may place them anywhere) left the current cell or the anchor on a fixed cell.
    void NoteFixed(bool byWrite) {
        writtenOnFixed = (OnFixed(col, row) || OnFixed(anchorCol, anchorRow)) && (writtenOnFixed || byWrite);
    }

    // In a phase for a scope; a phase already entered stays entered.
    struct PhaseScope {
        Impl& d;      // the grid's state
        Phase phase;  // the phase entered
        bool was;     // it was entered already
        PhaseScope(Impl& impl, Phase p) : d(impl), phase(p), was(impl.phases.Contains(p)) { d.phases.Include(p); }
        ~PhaseScope() {
            if (!was) d.phases.Exclude(phase);
        }
        PhaseScope(const PhaseScope&) = delete;
        PhaseScope& operator=(const PhaseScope&) = delete;
    };

    // currentCellChanged when the current cell is elsewhere than last told;
    // called wherever the cell may have moved, after the move is complete.
    void NoticeCurrentCell() {
        if (cellBatches > 0 || (col == noticedCol && row == noticedRow)) return;
        const int previousCol = std::exchange(noticedCol, col), previousRow = std::exchange(noticedRow, row);
        q->Guarded([&] { emit q->currentCellChanged(col, row, previousCol, previousRow); });
    }

    // Runs the pending paint cycle. What it raises is reported, at once or
    // (inside Qt's paint delivery, where no modal box may open) just after.
    void RunPaint(bool reportLater) {
        // Never nested: what a handler invalidated stays pending, and the update
        // its invalidation posted paints it once this cycle is over.
        if (phases.Contains(Phase::Painting)) return;
        try {
            Sync();
            // Once per paint rather than in every Sync, which the grid's users call per cell.
            if (surface.devicePixelRatio() != SurfaceRatio()) EnsureSurface(true);
            if (dirty.isEmpty()) return;
            // A clean paint of a part (the current cell when the focus comes back) says little.
            const bool whole = (QRegion(Bounds()) - dirty).isEmpty();
            const PhaseScope scope(*this, Phase::Painting);
            painted = QRegion();
            const struct Shown {
                Impl& d;  // the grid's state
                // What the paint changed outside the region Qt's paint event shows anyway.
                ~Shown() {
                    const QRegion rest = d.painted - d.blitting;
                    if (!rest.isEmpty()) d.q->viewport()->update(rest);
                    d.painted = QRegion();
                }
            } shown{*this};
            q->Paint();
            if (whole) paintErrorsReported.clear();
        } catch (const std::exception& e) {
            ReportPaintError(MessageOf(e), reportLater);
        }
    }

    // An error raised by every repaint must not become an endless series of
    // modal boxes (each box's close exposes the grid, which raises again):
    // while one report of this grid waits or shows, the others are dropped,
    // and a message already shown is not shown again until a paint of the
    // whole grid completes.
    void ReportPaintError(const QString& message, bool later) {
        if (paintReportOpen || paintErrorsReported.contains(message)) return;
        paintErrorsReported.insert(message);
        paintReportOpen = true;
        // qApp as the context: the report is shown even if the grid goes meanwhile.
        auto show = [grid = QPointer<TDrawGrid>(q), message] {
            if (grid)
                grid->ReportGridError(Exception(message));
            else
                ReportException(Exception(message));
            if (grid) grid->d_->paintReportOpen = false;
        };
        if (later)
            QTimer::singleShot(0, qApp, show);
        else
            show();
    }

    TGridRect SelectionRect() const {
        return {std::min(anchorCol, col), std::min(anchorRow, row), std::max(anchorCol, col), std::max(anchorRow, row)};
    }
    bool Selected(int c, int r) const {
        const TGridRect s = SelectionRect();
        return c >= s.Left && c <= s.Right && r >= s.Top && r <= s.Bottom;
    }
    // The cell with its grid lines, or an empty rect when not shown.
    QRect Area(int c, int r) const {
        const int cs = cols.Slot(c), rs = rows.Slot(r);
        if (cs < 0 || rs < 0) return {};
        return QRect(cols.Pos(cs), rows.Pos(rs), cols.Size(c) + 1, rows.Size(r) + 1);
    }

    // A hidden grid hears of a resize only when shown; callers asking about the view need it now.
    void Sync() {
        if (q->testAttribute(Qt::WA_PendingResizeEvent)) {
            q->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resize(q->size(), QSize());
            QCoreApplication::sendEvent(q, &resize);
        }
        EnsureSurface();
    }
    // While a painter is open on the surface it was synced when the painter
    // began, and a new surface ends that painter first. A grid drawing a whole
    // column asks for its canvas and cell rectangles on every row.
    void SyncUnlessDrawing() {
        if (!canvas.Painter()) Sync();
    }

    // The surface in logical pixels: the coordinates of everything but its own pixels.
    QRect Bounds() const { return surf.Bounds(); }
    // The size only: the ratio (which changes when the window moves to another
    // screen) is asked once per paint, in RunPaint, as asking costs a walk to the screen.
    bool SurfaceFits() const { return !surf.IsNull() && surf.LogicalSize() == WantedSize(); }
    // The viewport, but no more than the screens can show at once: a hidden
    // grid may be given any size, and a surface for all of it may not fit in
    // memory. Cells past the surface are laid out, never drawn.
    QSize WantedSize() const {
        const QSize view = q->viewport()->size().expandedTo(QSize(1, 1));
        // Asked on every cell rectangle: the screens only when the view is large.
        if (view.width() <= kSurfaceFloor && view.height() <= kSurfaceFloor) return view;
        return view.boundedTo(MaxSurfaceSize());
    }
    // The viewport's ratio, but never below 1. Below 1 a device pixel is
    // larger than a logical one: a grid line of one logical pixel would cover
    // no device pixel at every other edge. There the grid draws at ratio 1,
    // scrolls as at 1, and the view shows the picture scaled down.
    qreal SurfaceRatio() const { return std::max<qreal>(1.0, q->viewport()->devicePixelRatioF()); }
    // A surface for the viewport's size and ratio, all of it to paint.
    void NewSurface() {
        canvas.EndPaint();  // its painter must not outlive the image it paints on
        surf.Make(WantedSize(), SurfaceRatio(), ColorToQColor(color).rgb());
        dirty = QRegion(Bounds());
    }

    // newRatio: the viewport's ratio is no longer the surface's.
    void EnsureSurface(bool newRatio = false) {
        if (SurfaceFits() && !newRatio) return;
        NewSurface();
        canvas.SetSurface(&surface, [this](const QRect& changed) { Changed(changed); });
        Relayout();
        q->viewport()->update();
    }

    void Changed(const QRect& r) {
        if (phases.Contains(Phase::Painting)) painted += r;
        else q->viewport()->update(r);
    }

    void Relayout() {
        if (phases.Contains(Phase::LayingOut)) {
            layoutAgain = true;
            return;
        }
        {
            const PhaseScope scope(*this, Phase::LayingOut);
            for (int pass = 0; pass < 4; ++pass) {
                layoutAgain = false;
                cols.Layout(q->viewport()->width());
                rows.Layout(q->viewport()->height());
                UpdateScrollBars();
                if (!layoutAgain) break;
                if (!SurfaceFits()) NewSurface();
            }
        }
        // A new width or height moves the current cell: the editor goes with it, or closes when the cell leaves the view.
        if (editorOpen) {
            const QRect over = Area(col, row).adjusted(0, 0, -1, -1);
            if (over.isEmpty())
                CloseEditor(q->window()->focusWidget() == editor);
            else
                editor->setGeometry(over);
        }
        // Every change of the counts comes through here, and every move of the current cell they force.
        AnnounceGridChanges(*q, announced);
        NoticeCurrentCell();
    }

    void UpdateScrollBars() {
        QScrollBar* h = q->horizontalScrollBar();
        h->setRange(0, cols.MaxFirst() - cols.Fixed());
        h->setPageStep(std::max(1, cols.FullVisible()));
        h->setSingleStep(1);
        h->setValue(cols.First() - cols.Fixed());
        QScrollBar* v = q->verticalScrollBar();
        v->setRange(0, rows.MaxFirst() - rows.Fixed());
        v->setPageStep(std::max(1, rows.FullVisible()));
        v->setSingleStep(1);
        v->setValue(rows.First() - rows.Fixed());
    }

    void InvalidateAll() {
        dirty = QRegion(Bounds());
        q->viewport()->update();
    }
    void InvalidateArea(const QRect& r) {
        if (r.isEmpty()) return;
        dirty += r;
        q->viewport()->update(r);
    }
    // The pixels of the cells of g that are shown: at most four blocks, the
    // fixed and the scrolled parts of each direction.
    void InvalidateRange(const TGridRect& g) {
        QRegion region;
        for (const TGridAxis::SlotRange& rs : rows.SlotsOf(g.Top, g.Bottom)) {
            if (rs.Empty()) continue;
            for (const TGridAxis::SlotRange& cs : cols.SlotsOf(g.Left, g.Right)) {
                if (cs.Empty()) continue;
                region += QRect(QPoint(cols.Pos(cs.first), rows.Pos(rs.first)),
                                QPoint(cols.SlotEnd(cs.last) - 1, rows.SlotEnd(rs.last) - 1));
            }
        }
        if (region.isEmpty()) return;
        dirty += region;
        q->viewport()->update(region);
    }

    // Scrolls so that the first scrolled column is `first`, moving the pixels already
    // drawn and leaving only the uncovered strip for the next paint cycle.
    void ScrollTo(int newLeft, int newTop) {
        const int w = Bounds().width(), h = Bounds().height();
        if (newLeft != cols.First()) {
            const int shift = cols.Distance(cols.First(), newLeft);
            cols.SetFirst(newLeft);
            Relayout();
            Shift(QRect(cols.FixedExtent(), 0, w - cols.FixedExtent(), h), -shift, 0);
        }
        if (newTop != rows.First()) {
            const int shift = rows.Distance(rows.First(), newTop);
            rows.SetFirst(newTop);
            Relayout();
            Shift(QRect(0, rows.FixedExtent(), w, h - rows.FixedExtent()), 0, -shift);
        }
        if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
    }
    void Shift(const QRect& area, int dx, int dy) {
        if (area.isEmpty()) return;
        const QRegion pending = dirty.intersected(area);
        dirty -= area;
        // Moved pixels equal a repaint only for a move by whole device pixels, which
        // at a fractional ratio not every distance is: otherwise the area is drawn again.
        if (!surf.MovesWhole(dx, dy) || std::abs(dx) >= area.width() || std::abs(dy) >= area.height()) {
            dirty += area;
        } else {
            surf.Move(area, dx, dy, canvas.Painter() != nullptr);
            dirty += pending.translated(dx, dy).intersected(area);
            if (dx < 0) dirty += QRect(area.right() + 1 + dx, area.top(), -dx, area.height());
            if (dx > 0) dirty += QRect(area.left(), area.top(), dx, area.height());
            if (dy < 0) dirty += QRect(area.left(), area.bottom() + 1 + dy, area.width(), -dy);
            if (dy > 0) dirty += QRect(area.left(), area.top(), area.width(), dy);
        }
        q->viewport()->update(area);
    }

    void EnsureVisible(int c, int r) {
        int newLeft = cols.First(), newTop = rows.First();
        if (c >= cols.Fixed() && c < cols.Count()) {
            if (c < cols.First()) newLeft = c;
            else if (c >= cols.First() + cols.FullVisible())
                newLeft = std::max(cols.First(), cols.FirstShowingLast(c));
        }
        if (r >= rows.Fixed() && r < rows.Count()) {
            if (r < rows.First()) newTop = r;
            else if (r >= rows.First() + rows.FullVisible())
                newTop = std::max(rows.First(), rows.FirstShowingLast(r));
        }
        ScrollTo(std::min(newLeft, cols.MaxFirst()), std::min(newTop, rows.MaxFirst()));
    }

    // SelectCell for a move of the current cell; while it runs, the current cell is not to be moved.
    bool AskSelectCell(int c, int r) {
        ++selecting;
        const struct Done {
            int& depth;  // restored however SelectCell ends
            ~Done() { --depth; }
        } done{selecting};
        return q->SelectCell(c, r);
    }
    // Moves the current cell after SelectCell agrees; extend keeps the anchor. SelectCell's
    // handlers may have changed the shape: a target no longer inside (a data cell, for the
    // user's moves) is not moved to, and the current cell stays where the change left it.
    bool TryMove(int c, int r, bool extend, bool dataCell) {
        if (!AskSelectCell(c, r)) return false;
        const int firstCol = dataCell ? cols.Fixed() : 0, firstRow = dataCell ? rows.Fixed() : 0;
        if (c < firstCol || c >= cols.Count() || r < firstRow || r >= rows.Count()) return false;
        Place(c, r, extend, !dataCell);
        return true;
    }
    void Place(int c, int r, bool extend, bool byWrite = false) {
        if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
        InvalidateRange(SelectionRect());
        col = c;
        row = r;
        if (!extend) {
            anchorCol = c;
            anchorRow = r;
        }
        NoteFixed(byWrite);
        InvalidateRange(SelectionRect());
        EnsureVisible(c, r);
        AnnounceGridChanges(*q, announced);
        NoticeCurrentCell();
    }
    // A move asked for by a user or a Col/Row write: the click event fires whatever SelectCell says.
    void FocusCell(int c, int r, bool extend, bool dataCell) {
        TryMove(c, r, extend, dataCell);
        q->Click();
    }

    void ResetToFirstDataCell() {
        if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
        col = anchorCol = cols.Fixed();
        row = anchorRow = rows.Fixed();
        writtenOnFixed = false;
        cols.SetFirst(cols.Fixed());
        rows.SetFirst(rows.Fixed());
    }

    // After a count shrank: the current cell and the anchor come back inside.
    // What SelectCell raises is returned, to be raised once the grid is whole again.
    std::exception_ptr BringInside() {
        std::exception_ptr failed;
        if (col >= cols.Count() || row >= rows.Count()) {
            const int c = std::min(col, cols.Count() - 1), r = std::min(row, rows.Count() - 1);
            // Outside is no place to stay, so the move happens whatever SelectCell answers or raises.
            try {
                AskSelectCell(c, r);
            } catch (...) {
                failed = std::current_exception();
            }
            if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
            // Its handlers may have shrunk the grid further.
            col = std::min(c, cols.Count() - 1);
            row = std::min(r, rows.Count() - 1);
        }
        if (anchorCol >= cols.Count() || anchorRow >= rows.Count()) {
            anchorCol = std::min(anchorCol, cols.Count() - 1);
            anchorRow = std::min(anchorRow, rows.Count() - 1);
            bool refused = failed != nullptr;
            try {
                refused = refused || (options.Contains(goEditing) && (anchorCol != col || anchorRow != row) &&
                                      !AskSelectCell(anchorCol, anchorRow));
            } catch (...) {
                failed = std::current_exception();
                refused = true;
            }
            if (refused || anchorCol >= cols.Count() || anchorRow >= rows.Count()) {
                anchorCol = col;
                anchorRow = row;
            }
        }
        return failed;
    }

    void OpenEditor(QChar first) {
        if (!options.Contains(goEditing) || editorOpen) return;
        EnsureVisible(col, row);
        const TRect r = q->CellRect(col, row);
        if (r.IsEmpty()) return;
        if (!editor) {
            editor = new QLineEdit(q->viewport());
            editor->setFrame(false);
            editorFilter = new EditorFilter(this);
            editorFilter->setParent(editor);
            editor->installEventFilter(editorFilter);
        }
        editorOpen = true;
        editor->setFont(font.ToQFont());
        editor->setGeometry(r.ToQRect());
        editor->clear();
        if (!first.isNull()) editor->setText(QString(first));
        editor->show();
        editor->setFocus(Qt::OtherFocusReason);
        InvalidateCell();
    }
    // The text typed is dropped: nothing here takes it.
    void CloseEditor(bool refocusGrid) {
        if (!editorOpen) return;
        editorOpen = false;
        if (refocusGrid) {
            const PhaseScope scope(*this, Phase::HandingFocusBack);
            q->setFocus(Qt::OtherFocusReason);
        }
        editor->hide();
        editor->clear();
        InvalidateCell();
    }
    void InvalidateCell() { InvalidateArea(Area(col, row)); }

    void PaintCell(int c, int r, const QRect& area, bool active) {
        const TRect rect = Rect(area.left(), area.top(), area.right(), area.bottom());  // line excluded
        if (rect.IsEmpty()) return;
        if (editorOpen && c == col && r == row) return;
        TGridDrawState state;
        const bool fixed = c < cols.Fixed() || r < rows.Fixed();
        if (fixed) state.Include(gdFixed);
        const bool focused = active && c == col && r == row;
        if (focused) state.Include(gdFocused);
        const bool selected = Selected(c, r);
        if (selected) state.Include(gdSelected);

        canvas.SetClipRect(rect);
        if (defaultDrawing) {
            canvas.Font().Assign(font);
            if (selected && !focused) {
                canvas.Brush().SetColor(clHighlight);
                canvas.Font().SetColor(clHighlightText);
            } else {
                canvas.Brush().SetColor(fixed ? fixedColor : color);
            }
            canvas.FillRect(rect);
        }
        q->DrawCell(c, r, rect, state);
        if (defaultDrawing) {
            if (fixed && options.Contains(goFixedVertLine) && options.Contains(goFixedHorzLine)) RaisedEdge(rect);
            if (focused) canvas.DrawFocusRect(rect);
        }
    }

    // Our own drawing on the surface writes its device pixels directly
    // (FillLogical, logical rectangles as the canvas's), beside the canvas's
    // painter if a paint cycle holds one: each logical edge lands on the device
    // pixel the canvas's own fills and the painter's clip round it to.

    void RaisedEdge(const TRect& r) {
        QRect inside = r.ToQRect().intersected(Bounds());
        if (inside.isEmpty()) return;
        const QRgb light = ColorToQColor(clBtnHighlight).rgb(), dark = ColorToQColor(clBtnShadow).rgb();
        FillLogical(surface, QRect(r.Left, r.Bottom - 1, r.Width(), 1).intersected(inside), dark);
        FillLogical(surface, QRect(r.Right - 1, r.Top, 1, r.Height()).intersected(inside), dark);
        FillLogical(surface, QRect(r.Left, r.Top, r.Width() - 1, 1).intersected(inside), light);
        FillLogical(surface, QRect(r.Left, r.Top, 1, r.Height() - 1).intersected(inside), light);
        Changed(inside);
    }

    // The shown cells a damaged region meets, each once: the slots each of
    // its rectangles covers, marked in one table over their bounding ranges.
    struct Damage {
        TGridAxis::SlotRange cols, rows;  // the bounding slot ranges
        std::vector<char> hit;            // per slot pair inside them, row by row; empty: every pair
        bool Hit(int cs, int rs) const {
            if (cs < cols.first || cs > cols.last || rs < rows.first || rs > rows.last) return false;
            return hit.empty() || hit[Index(cs, rs)];
        }
        size_t Index(int cs, int rs) const {
            return size_t(rs - rows.first) * size_t(cols.last - cols.first + 1) + size_t(cs - cols.first);
        }
    };
    Damage Cover(const QRegion& region) const {
        Damage d;
        const QRect box = region.boundingRect();
        d.cols = cols.SlotsCovering(box.left(), box.right());
        d.rows = rows.SlotsCovering(box.top(), box.bottom());
        if (region.rectCount() <= 1 || d.cols.Empty() || d.rows.Empty()) return d;
        d.hit.assign(d.Index(d.cols.last, d.rows.last) + 1, 0);
        for (const QRect& r : region) {
            const TGridAxis::SlotRange cs = cols.SlotsCovering(r.left(), r.right());
            const TGridAxis::SlotRange rs = rows.SlotsCovering(r.top(), r.bottom());
            for (int y = rs.first; y <= rs.last; ++y)
                for (int x = cs.first; x <= cs.last; ++x) d.hit[d.Index(x, y)] = 1;
        }
        return d;
    }

    // Lines and the area past the last cell, for every cell the region meets.
    void PaintLines(const QRegion& region, const Damage& damage) {
        // Cut to each rectangle of the region rather than clipped to the region as a
        // whole, whose edges a painter at a fractional ratio rounds otherwise.
        auto fill = [&](const QRect& r, QRgb colour) {
            for (const QRect& part : region) FillLogical(surface, r.intersected(part), colour);
        };
        const QRegion outside = region - QRegion(QRect(0, 0, cols.End(), rows.End()));
        for (const QRect& r : outside) FillLogical(surface, r, ColorToQColor(color).rgb());
        const QRgb dataLine = ColorToQColor(kDataLineColor).rgb(), fixedLine = ColorToQColor(kFixedLineColor).rgb();
        const QRgb dataFill = ColorToQColor(color).rgb(), fixedFill = ColorToQColor(fixedColor).rgb();
        for (int rs = damage.rows.first; rs <= damage.rows.last; ++rs) {
            const int r = rows.IndexOf(rs);
            for (int cs = damage.cols.first; cs <= damage.cols.last; ++cs) {
                if (!damage.Hit(cs, rs)) continue;
                const int c = cols.IndexOf(cs);
                const QRect a = Area(c, r);
                const bool fixed = c < cols.Fixed() || r < rows.Fixed();
                const bool vert = options.Contains(fixed ? goFixedVertLine : goVertLine);
                const bool horz = options.Contains(fixed ? goFixedHorzLine : goHorzLine);
                const QRgb line = fixed ? fixedLine : dataLine;
                const QRgb cellFill = fixed ? fixedFill : dataFill;
                fill(QRect(a.right(), a.top(), 1, a.height()), vert ? line : cellFill);
                fill(QRect(a.left(), a.bottom(), a.width() - 1, 1), horz ? line : cellFill);
            }
        }
        for (const QRect& r : region) Changed(r);
    }

    // One block of the paint order (fixed corner, header rows, fixed columns,
    // data area): its damaged cells row by row, left to right.
    void PaintBlock(const Damage& damage, bool fixedRowsPart, bool fixedColsPart, bool active) {
        for (int rs = damage.rows.first; rs <= damage.rows.last; ++rs) {
            if ((rs < rows.Fixed()) != fixedRowsPart) continue;
            const int r = rows.IndexOf(rs);
            for (int cs = damage.cols.first; cs <= damage.cols.last; ++cs) {
                if ((cs < cols.Fixed()) != fixedColsPart || !damage.Hit(cs, rs)) continue;
                const int c = cols.IndexOf(cs);
                if (cols.Size(c) > 0 && rows.Size(r) > 0) PaintCell(c, r, Area(c, r), active);
            }
        }
    }
};

bool TDrawGrid::Impl::EditorFilter::eventFilter(QObject* watched, QEvent* event) {
    bool handled = false;
    d->q->Guarded([&] {
        if (watched != d->editor || !d->editorOpen) return;
        if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            switch (ke->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                d->CloseEditor(true);
                handled = true;
                break;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                d->CloseEditor(true);
                int key = ke->key();
                d->q->KeyDown(key, ShiftOf(ke->modifiers()));
                handled = true;
                break;
            }
            default: break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            d->CloseEditor(false);
        }
    });
    return handled;
}

TDrawGrid::TDrawGrid(QWidget* owner) : QAbstractScrollArea(owner), d_(std::make_unique<Impl>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setMouseTracking(true);
    InstallGridAccessibility();
    d_->EnsureSurface();
}

TDrawGrid::~TDrawGrid() {
    // The editor would outlive this destructor as a child widget. Deleting it
    // moves the focus away, and that focus-out reaches the editor's filter
    // while the QLineEdit part is already gone: take it out of our state first.
    QLineEdit* editor = std::exchange(d_->editor, nullptr);
    d_->editorOpen = false;
    delete editor;
}

int TDrawGrid::ColCount() const { return d_->cols.Count(); }
int TDrawGrid::RowCount() const { return d_->rows.Count(); }
int TDrawGrid::FixedCols() const { return d_->cols.Fixed(); }
int TDrawGrid::FixedRows() const { return d_->rows.Fixed(); }

void TDrawGrid::SetColCount(int value) {
    const Impl::Operation operation(*this);
    value = std::max(1, value);
    if (value == d_->cols.Count()) return;
    if (value <= d_->cols.Fixed()) SetFixedCols(value - 1);
    d_->cols.SetCount(value, d_->defaultColWidth);
    const std::exception_ptr failed = d_->BringInside();
    d_->Relayout();
    d_->InvalidateAll();
    if (failed) std::rethrow_exception(failed);
}

void TDrawGrid::SetRowCount(int value) {
    const Impl::Operation operation(*this);
    value = std::max(1, value);
    if (value == d_->rows.Count()) return;
    if (value <= d_->rows.Fixed()) SetFixedRows(value - 1);
    d_->rows.SetCount(value, d_->defaultRowHeight);
    const std::exception_ptr failed = d_->BringInside();
    d_->Relayout();
    d_->InvalidateAll();
    if (failed) std::rethrow_exception(failed);
}

void TDrawGrid::SetFixedCols(int value) {
    const Impl::Operation operation(*this);
    if (value == d_->cols.Fixed()) return;
    if (value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
    if (value >= d_->cols.Count()) throw EInvalidGridOperation(QStringLiteral("Fixed column count must be less than column count"));
    d_->cols.SetFixed(value);
    d_->ResetToFirstDataCell();
    d_->Relayout();
    d_->InvalidateAll();
}

void TDrawGrid::SetFixedRows(int value) {
    const Impl::Operation operation(*this);
    if (value == d_->rows.Fixed()) return;
    if (value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
    if (value >= d_->rows.Count()) throw EInvalidGridOperation(QStringLiteral("Fixed row count must be less than row count"));
    d_->rows.SetFixed(value);
    d_->ResetToFirstDataCell();
    d_->Relayout();
    d_->InvalidateAll();
}

int TDrawGrid::DefaultColWidth() const { return d_->defaultColWidth; }
int TDrawGrid::DefaultRowHeight() const { return d_->defaultRowHeight; }

void TDrawGrid::SetDefaultColWidth(int value) {
    const Impl::Operation operation(*this);
    value = std::max(0, value);
    if (value == d_->defaultColWidth) return;
    d_->defaultColWidth = value;
    d_->cols.Fill(value);
    d_->Relayout();
    d_->InvalidateAll();
}

void TDrawGrid::SetDefaultRowHeight(int value) {
    const Impl::Operation operation(*this);
    value = std::max(0, value);
    if (value == d_->defaultRowHeight) return;
    d_->defaultRowHeight = value;
    d_->rows.Fill(value);
    d_->Relayout();
    d_->InvalidateAll();
}

int TDrawGrid::ColWidths(int index) const {
    if (index < 0 || index >= d_->cols.Count()) throw EInvalidGridOperation(kIndexOutOfRange);
    return d_->cols.Size(index);
}

void TDrawGrid::SetColWidths(int index, int value) {
    const Impl::Operation operation(*this);
    if (index < 0 || index >= d_->cols.Count()) throw EInvalidGridOperation(kIndexOutOfRange);
    value = std::max(0, value);
    if (d_->cols.Size(index) == value) return;
    d_->cols.SetSize(index, value);
    d_->Relayout();
    d_->InvalidateAll();
}

int TDrawGrid::RowHeights(int index) const {
    if (index < 0 || index >= d_->rows.Count()) throw EInvalidGridOperation(kIndexOutOfRange);
    return d_->rows.Size(index);
}

void TDrawGrid::SetRowHeights(int index, int value) {
    const Impl::Operation operation(*this);
    if (index < 0 || index >= d_->rows.Count()) throw EInvalidGridOperation(kIndexOutOfRange);
    value = std::max(0, value);
    if (d_->rows.Size(index) == value) return;
    d_->rows.SetSize(index, value);
    d_->Relayout();
    d_->InvalidateAll();
}

TGridOptions TDrawGrid::Options() const { return d_->options; }

void TDrawGrid::SetOptions(TGridOptions value) {
    const Impl::Operation operation(*this);
    if (value == d_->options) return;
    d_->options = value;
    if (!value.Contains(goEditing)) d_->CloseEditor(window()->focusWidget() == d_->editor);
    if (d_->drag == Drag::Selecting && (!value.Contains(goRangeSelect) || value.Contains(goEditing))) d_->drag = Drag::None;
    d_->InvalidateAll();
}

bool TDrawGrid::DefaultDrawing() const { return d_->defaultDrawing; }

void TDrawGrid::SetDefaultDrawing(bool value) {
    const Impl::Operation operation(*this);
    if (value == d_->defaultDrawing) return;
    d_->defaultDrawing = value;
    d_->InvalidateAll();
}

TColor TDrawGrid::Color() const { return d_->color; }

void TDrawGrid::SetColor(TColor value) {
    const Impl::Operation operation(*this);
    if (value == d_->color) return;
    d_->color = value;
    d_->InvalidateAll();
}

TColor TDrawGrid::FixedColor() const { return d_->fixedColor; }

void TDrawGrid::SetFixedColor(TColor value) {
    const Impl::Operation operation(*this);
    if (value == d_->fixedColor) return;
    d_->fixedColor = value;
    d_->InvalidateAll();
}

TFont& TDrawGrid::Font() { return d_->font; }

int TDrawGrid::Col() const { return d_->col; }
int TDrawGrid::Row() const { return d_->row; }

void TDrawGrid::SetCol(int value) {
    const Impl::Operation operation(*this);
    if (d_->selecting || value == d_->col) return;
    if (value < 0 || value >= d_->cols.Count()) throw EInvalidGridOperation(kIndexOutOfRange);
    d_->FocusCell(value, d_->row, false, false);
}

void TDrawGrid::SetRow(int value) {
    const Impl::Operation operation(*this);
    if (d_->selecting || value == d_->row) return;
    if (value < 0 || value >= d_->rows.Count()) throw EInvalidGridOperation(kIndexOutOfRange);
    d_->FocusCell(d_->col, value, false, false);
}

TGridRect TDrawGrid::Selection() const { return d_->SelectionRect(); }

void TDrawGrid::SetSelection(const TGridRect& value) {
    const Impl::Operation operation(*this);
    if (d_->selecting) return;
    if (value == d_->SelectionRect() && d_->anchorCol == value.Left && d_->anchorRow == value.Top) return;
    if (value.Left < 0 || value.Top < 0 || value.Left > value.Right || value.Top > value.Bottom ||
        value.Right >= d_->cols.Count() || value.Bottom >= d_->rows.Count())
        throw EInvalidGridOperation(kIndexOutOfRange);
    // The editor belongs to the current cell: it does not stay over a cell the current one left.
    if (d_->editorOpen && (value.Right != d_->col || value.Bottom != d_->row))
        d_->CloseEditor(window()->focusWidget() == d_->editor);
    d_->InvalidateRange(d_->SelectionRect());
    d_->anchorCol = value.Left;
    d_->anchorRow = value.Top;
    d_->col = value.Right;
    d_->row = value.Bottom;
    d_->NoteFixed(true);
    d_->InvalidateRange(d_->SelectionRect());
    AnnounceGridChanges(*this, d_->announced);
    d_->NoticeCurrentCell();
}

int TDrawGrid::LeftCol() const { return d_->cols.First(); }

void TDrawGrid::SetLeftCol(int value) {
    const Impl::Operation operation(*this);
    d_->Sync();
    value = std::clamp(value, d_->cols.Fixed(), d_->cols.MaxFirst());
    if (value == d_->cols.First()) return;
    d_->ScrollTo(value, d_->rows.First());
}

int TDrawGrid::TopRow() const { return d_->rows.First(); }

void TDrawGrid::SetTopRow(int value) {
    const Impl::Operation operation(*this);
    d_->Sync();
    value = std::clamp(value, d_->rows.Fixed(), d_->rows.MaxFirst());
    if (value == d_->rows.First()) return;
    d_->ScrollTo(d_->cols.First(), value);
}

int TDrawGrid::VisibleColCount() const {
    d_->Sync();
    return d_->cols.FullVisible();
}
int TDrawGrid::VisibleRowCount() const {
    d_->Sync();
    return d_->rows.FullVisible();
}

TRect TDrawGrid::CellRect(int ACol, int ARow) const {
    d_->SyncUnlessDrawing();
    if (ACol < 0 || ACol >= d_->cols.Count() || ARow < 0 || ARow >= d_->rows.Count()) return {};
    const QRect a = d_->Area(ACol, ARow);
    if (a.isEmpty()) return {};
    return Rect(a.left(), a.top(), a.right(), a.bottom());
}

void TDrawGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
    d_->Sync();
    const int c = d_->cols.IndexAt(X), r = d_->rows.IndexAt(Y);
    ACol = c >= 0 && r >= 0 ? c : -1;
    ARow = c >= 0 && r >= 0 ? r : -1;
}

void TDrawGrid::Invalidate() {
    const Impl::Operation operation(*this);
    d_->InvalidateAll();
}

void TDrawGrid::InvalidateCell(int ACol, int ARow) {
    const Impl::Operation operation(*this);
    d_->Sync();
    if (ACol < 0 || ACol >= d_->cols.Count() || ARow < 0 || ARow >= d_->rows.Count()) return;
    d_->InvalidateArea(d_->Area(ACol, ARow));
}

void TDrawGrid::Repaint() {
    const Impl::Operation operation(*this);
    // A paint cycle like any other: what it raises goes to the error reporting, not to the caller.
    d_->RunPaint(false);
}

bool TDrawGrid::IsActiveControl() const {
    const QWidget* w = window();
    return (w && w->focusWidget() == this) || hasFocus();
}

bool TDrawGrid::EditorMode() const { return d_->editorOpen; }

TCanvas& TDrawGrid::Canvas() {
    d_->SyncUnlessDrawing();
    return d_->canvas;
}

const QImage& TDrawGrid::Surface() const {
    d_->Sync();
    return d_->surface;
}

void TDrawGrid::Loaded() {}

QString TDrawGrid::CheckInvariants() const {
    const Impl& d = *d_;
    const TGridAxis* axes[] = {&d.cols, &d.rows};
    const char* names[] = {"column", "row"};
    for (int a = 0; a < 2; ++a) {
        const TGridAxis& x = *axes[a];
        if (x.Count() < 1 || x.Fixed() < 0 || x.Fixed() >= x.Count())
            return QStringLiteral("%1 count %2 with %3 fixed").arg(names[a]).arg(x.Count()).arg(x.Fixed());
        if (x.First() < x.Fixed() || x.First() >= x.Count() || x.First() > std::max(x.Fixed(), x.MaxFirst()))
            return QStringLiteral("first %1 %2 outside %3..%4")
                .arg(names[a])
                .arg(x.First())
                .arg(x.Fixed())
                .arg(std::max(x.Fixed(), x.MaxFirst()));
    }
    const struct {
        const char* what;
        int c, r;
    } cells[] = {{"current cell", d.col, d.row}, {"anchor", d.anchorCol, d.anchorRow}};
    for (const auto& cell : cells) {
        if (cell.c < 0 || cell.c >= d.cols.Count() || cell.r < 0 || cell.r >= d.rows.Count())
            return QStringLiteral("%1 (%2, %3) outside the grid").arg(cell.what).arg(cell.c).arg(cell.r);
        if (!d.writtenOnFixed && (cell.c < d.cols.Fixed() || cell.r < d.rows.Fixed()))
            return QStringLiteral("%1 (%2, %3) on a fixed cell").arg(cell.what).arg(cell.c).arg(cell.r);
    }
    if (d.editorOpen) {
        const QRect over = d.Area(d.col, d.row).adjusted(0, 0, -1, -1);
        if (!d.editor || over.isEmpty() || d.editor->geometry() != over)
            return QStringLiteral("the open editor is not over the current cell (%1, %2)").arg(d.col).arg(d.row);
    }
    return {};
}

void TDrawGrid::Paint() {
    Impl& d = *d_;
    d.Sync();
    // Taken before drawing, so a cell that throws is not drawn again and again.
    const QRegion region = d.dirty.intersected(d.Bounds());
    d.dirty = QRegion();
    if (region.isEmpty()) return;

    struct Cycle {
        Impl& d;  // the grid's state
        explicit Cycle(Impl& impl) : d(impl) {
            d.canvas.BeginPaint();  // one painter for the whole cycle
        }
        ~Cycle() {
            d.canvas.EndPaint();
            d.canvas.SetClipRect({});
        }
    } cycle(d);

    const bool active = IsActiveControl();
    const Impl::Damage damage = d.Cover(region);
    d.PaintLines(region, damage);
    d.PaintBlock(damage, true, true, active);    // fixed corner
    d.PaintBlock(damage, true, false, active);   // header rows
    d.PaintBlock(damage, false, true, active);   // fixed columns
    d.PaintBlock(damage, false, false, active);  // data area
}

void TDrawGrid::DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) {
    if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TDrawGrid::SelectCell(int ACol, int ARow) {
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

void TDrawGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (Button == mbLeft && !Shift.Contains(ssDouble)) {
        int c, r;
        MouseToCell(X, Y, c, r);
        if (c >= d_->cols.Fixed() && r >= d_->rows.Fixed()) {
            const bool mouseRange = d_->options.Contains(goRangeSelect) && !d_->options.Contains(goEditing);
            if (c != d_->col || r != d_->row) {
                d_->FocusCell(c, r, mouseRange && Shift.Contains(ssShift), true);
            } else {
                if (!Shift.Contains(ssShift)) d_->Place(c, r, false);
                if (d_->options.Contains(goEditing)) d_->OpenEditor(QChar());
            }
            d_->drag = mouseRange ? Drag::Selecting : Drag::None;
        }
    }
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TDrawGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) d_->drag = Drag::None;
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TDrawGrid::Click() {
    if (OnClick) OnClick(this);
}

void TDrawGrid::KeyDown(int& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    if (Key == 0) return;
    Impl& d = *d_;
    const int firstCol = d.cols.Fixed(), firstRow = d.rows.Fixed();
    const int lastCol = d.cols.Count() - 1, lastRow = d.rows.Count() - 1;
    const int page = std::max(1, d.rows.FullVisible());
    int c = d.col, r = d.row;
    switch (Key) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_PageUp: r -= page; break;
    case Qt::Key_PageDown: r += page; break;
    case Qt::Key_Home:
        c = firstCol;
        if (Shift.Contains(ssCtrl)) r = firstRow;
        break;
    case Qt::Key_End:
        c = lastCol;
        if (Shift.Contains(ssCtrl)) r = lastRow;
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        d.OpenEditor(QChar());
        return;
    default: return;
    }
    c = std::clamp(c, firstCol, lastCol);
    r = std::clamp(r, firstRow, lastRow);
    if (c == d.col && r == d.row) return;
    d.FocusCell(c, r, Shift.Contains(ssShift) && d.options.Contains(goRangeSelect), true);
}

void TDrawGrid::KeyPress(QChar& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
    if (!Key.isNull() && Key.isPrint()) d_->OpenEditor(Key);
}

bool TDrawGrid::viewportEvent(QEvent* event) {
    bool result = false;
    Guarded([&] {
        if (event->type() == QEvent::Resize) d_->EnsureSurface();
        result = QAbstractScrollArea::viewportEvent(event);
    });
    return result;
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
    d_->blitting = event->region();
    d_->RunPaint(true);
    d_->blitting = QRegion();
    // The surface has the viewport's ratio, so drawn whole at the origin it is
    // shown pixel for pixel; the clip keeps the drawing to what the event asks for.
    QPainter p(viewport());
    const qreal viewRatio = viewport()->devicePixelRatioF();
    ApplyRatio(p, viewRatio);
    p.setClipRegion(event->region());
    if (viewRatio < d_->surface.devicePixelRatio()) p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(0, 0), d_->surface);
    // A view larger than any screen: what lies past the surface is never seen, but not left undefined.
    const QRegion beyond = event->region() - d_->Bounds();
    for (const QRect& r : beyond) p.fillRect(r, ColorToQColor(d_->color));
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        QAbstractScrollArea::resizeEvent(event);
        d_->EnsureSurface();
    });
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) return;
        const QPoint p = event->position().toPoint();
        // Where the press went down, before the handlers can change the shape.
        if (button == mbLeft) MouseToCell(p.x(), p.y(), d_->pressedCol, d_->pressedRow);
        MouseDown(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) return;
        const QPoint p = event->position().toPoint();
        MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
        if (button != mbLeft) return;
        const int pressedCol = std::exchange(d_->pressedCol, -1), pressedRow = std::exchange(d_->pressedRow, -1);
        int c, r;
        MouseToCell(p.x(), p.y(), c, r);
        if (c >= 0 && c == pressedCol && r == pressedRow) emit cellClicked(c, r);
    });
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        const QPoint p = event->position().toPoint();
        if (d_->drag == Drag::Selecting && (event->buttons() & Qt::LeftButton)) {
            int c, r;
            MouseToCell(p.x(), p.y(), c, r);
            if (c >= d_->cols.Fixed() && r >= d_->rows.Fixed() && (c != d_->col || r != d_->row)) d_->TryMove(c, r, true, true);
        }
        if (OnMouseMove) OnMouseMove(this, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void TDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) return;
        d_->pressedCol = d_->pressedRow = -1;  // the release ends a double click, not a click
        const QPoint p = event->position().toPoint();
        MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) + TShiftState{ssDouble}, p.x(), p.y());
        if (OnDblClick) OnDblClick(this);
    });
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        int key = event->key();
        KeyDown(key, ShiftOf(event->modifiers()));
        const QString text = event->text();
        if (!text.isEmpty()) {
            QChar ch = text.front();
            KeyPress(ch);
        }
    });
}

void TDrawGrid::keyReleaseEvent(QKeyEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        int key = event->key();
        if (OnKeyUp) OnKeyUp(this, key, ShiftOf(event->modifiers()));
    });
}

void TDrawGrid::wheelEvent(QWheelEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        // Wide, then clamped: a synthetic event may carry any delta, and a
        // turn of more notches than the grid has rows scrolls no further.
        const qint64 sum = qint64(d_->wheelRemainder) + event->angleDelta().y();
        const qint64 notches = std::clamp<qint64>(sum / 120, -d_->rows.Count(), d_->rows.Count());
        // What is left of a turn past the grid's end is no fraction of a notch to keep.
        d_->wheelRemainder = notches == sum / 120 ? static_cast<int>(sum % 120) : 0;
        if (notches != 0)
            SetTopRow(static_cast<int>(std::clamp<qint64>(d_->rows.First() - notches * kWheelRows, 0, d_->rows.Count())));
        event->accept();
    });
}

void TDrawGrid::focusInEvent(QFocusEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        QAbstractScrollArea::focusInEvent(event);
        d_->InvalidateCell();
        AnnounceGridFocus(*this);
        if (!d_->phases.Contains(Phase::HandingFocusBack) && OnEnter) OnEnter(this);
    });
}

void TDrawGrid::focusOutEvent(QFocusEvent* event) {
    Guarded([&] {
        const Impl::Operation operation(*this);
        QAbstractScrollArea::focusOutEvent(event);
        d_->InvalidateCell();
        if (d_->editor && QApplication::focusWidget() == d_->editor) return;  // still ours
        if (OnExit) OnExit(this);
    });
}

void TDrawGrid::scrollContentsBy(int dx, int dy) {
    (void)dx;  // the bars count cells, not pixels: their values say where to go
    (void)dy;
    Guarded([&] {
        if (d_->phases.Contains(Phase::LayingOut)) return;
        SetLeftCol(horizontalScrollBar()->value() + d_->cols.Fixed());
        SetTopRow(verticalScrollBar()->value() + d_->rows.Fixed());
    });
}

void TDrawGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        d_->InvalidateAll();
    // Only a font set on this grid: one inherited from the window leaves the grid font alone.
    if (event->type() == QEvent::FontChange && testAttribute(Qt::WA_SetFont)) {
        Guarded([&] {
            const QFont f = QWidget::font();
            TFont grid = d_->font;
            grid.SetName(f.family());
            const int pixels = f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * logicalDpiY() / 72.0);
            grid.SetHeight(-std::max(1, pixels));
            TFontStyles style;
            if (f.bold()) style.Include(fsBold);
            if (f.italic()) style.Include(fsItalic);
            if (f.underline()) style.Include(fsUnderline);
            if (f.strikeOut()) style.Include(fsStrikeOut);
            grid.SetStyle(style);
            if (grid == d_->font) return;
            d_->font = grid;
            d_->InvalidateAll();
        });
    }
}

bool TDrawGrid::focusNextPrevChild(bool next) {
    bool result = false;
    Guarded([&] {
        if (d_->editorOpen) d_->CloseEditor(true);
        result = QAbstractScrollArea::focusNextPrevChild(next);
    });
    return result;
}

// ---- the Qt face ----------------------------------------------------------

void TDrawGrid::ReportGridError(const std::exception& e) noexcept {
    try {
        emit errorOccurred(MessageOf(e));
    } catch (const std::exception& inner) {
        ReportException(inner);  // a slot of errorOccurred raised: reported, not repeated
    }
    ReportException(e);
}

int TDrawGrid::ReportGridMessage(const QString& Text, const QString& Caption, int Flags) noexcept {
    try {
        emit errorOccurred(Text);
    } catch (const std::exception& inner) {
        ReportException(inner);
    }
    return ReportMessage(Text, Caption, Flags);
}

TDrawGrid::CurrentCellBatch::CurrentCellBatch(TDrawGrid& grid) : grid_(grid) { ++grid_.d_->cellBatches; }

TDrawGrid::CurrentCellBatch::~CurrentCellBatch() {
    if (--grid_.d_->cellBatches == 0) grid_.d_->NoticeCurrentCell();
}

void TDrawGrid::setColCount(int value) { Guarded([&] { SetColCount(value); }); }
void TDrawGrid::setRowCount(int value) { Guarded([&] { SetRowCount(value); }); }
void TDrawGrid::setFixedCols(int value) { Guarded([&] { SetFixedCols(value); }); }
void TDrawGrid::setFixedRows(int value) { Guarded([&] { SetFixedRows(value); }); }
void TDrawGrid::setDefaultColWidth(int value) { Guarded([&] { SetDefaultColWidth(value); }); }
void TDrawGrid::setDefaultRowHeight(int value) { Guarded([&] { SetDefaultRowHeight(value); }); }

QList<int> TDrawGrid::colWidths() const {
    QList<int> widths;
    for (int i = 0; i < ColCount(); ++i) widths.append(ColWidths(i));
    return widths;
}

void TDrawGrid::setColWidths(const QList<int>& widths) {
    Guarded([&] {
        for (int i = 0; i < std::min(static_cast<int>(widths.size()), ColCount()); ++i) SetColWidths(i, widths[i]);
    });
}

QList<int> TDrawGrid::rowHeights() const {
    QList<int> heights;
    for (int i = 0; i < RowCount(); ++i) heights.append(RowHeights(i));
    return heights;
}

void TDrawGrid::setRowHeights(const QList<int>& heights) {
    Guarded([&] {
        for (int i = 0; i < std::min(static_cast<int>(heights.size()), RowCount()); ++i) SetRowHeights(i, heights[i]);
    });
}

TDrawGrid::GridOptions TDrawGrid::options() const {
    GridOptions flags;
    for (int i = 0; i < 32; ++i)
        if (d_->options.Contains(static_cast<TGridOption>(i))) flags |= GridOption(1 << i);
    return flags;
}

void TDrawGrid::setOptions(GridOptions value) {
    TGridOptions set;
    for (int i = 0; i < 32; ++i)
        if (value.testFlag(GridOption(1 << i))) set.Include(static_cast<TGridOption>(i));
    Guarded([&] { SetOptions(set); });
}

void TDrawGrid::setDefaultDrawing(bool value) { Guarded([&] { SetDefaultDrawing(value); }); }

QColor TDrawGrid::color() const { return ColorToQColor(d_->color); }
void TDrawGrid::setColor(const QColor& value) { Guarded([&] { SetColor(ColorFromQColor(value, d_->color)); }); }
QColor TDrawGrid::fixedColor() const { return ColorToQColor(d_->fixedColor); }
void TDrawGrid::setFixedColor(const QColor& value) {
    Guarded([&] { SetFixedColor(ColorFromQColor(value, d_->fixedColor)); });
}

QFont TDrawGrid::gridFont() const { return d_->font.ToQFont(); }
QColor TDrawGrid::fontColor() const { return ColorToQColor(d_->font.Color()); }

void TDrawGrid::setFontColor(const QColor& value) {
    Guarded([&] {
        const TColor c = ColorFromQColor(value, d_->font.Color());
        if (c == d_->font.Color()) return;
        d_->font.SetColor(c);
        d_->InvalidateAll();
    });
}

void TDrawGrid::setCol(int value) { Guarded([&] { SetCol(value); }); }
void TDrawGrid::setRow(int value) { Guarded([&] { SetRow(value); }); }
