#include <Quadrix/ui/DrawGrid.h>

#include <Quadrix/ui/Application.h>
#include <Quadrix/ui/GridAccessible.h>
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

// Where the cells of one axis lie in the viewport for the current scroll position.
struct Axis {
    std::vector<int> pos;  // start pixel of each shown slot: the fixed cells, then first, first + 1, ...
    int fixed = 0;         // fixed count the slots were laid out for
    int first = 0;         // first scrolled index (LeftCol or TopRow)
    int fixedExtent = 0;   // pixel where the scrolling part begins
    int end = 0;           // pixel just after the last shown cell's grid line
    int fullVisible = 0;   // scrolled cells shown in full
    int maxFirst = 0;      // the largest first that still fills the view

    // The slot of index i, or -1 when it is not shown.
    int Slot(int i) const {
        const int s = i < fixed ? i : (i >= first ? fixed + (i - first) : -1);
        return s >= 0 && s < static_cast<int>(pos.size()) ? s : -1;
    }
    int IndexOf(int slot) const { return slot < fixed ? slot : first + (slot - fixed); }
};

Axis Layout(const std::vector<int>& sizes, int fixed, int first, int extent) {
    Axis a;
    a.fixed = fixed;
    a.first = first;
    int p = 0;
    for (int i = 0; i < fixed; ++i) {
        if (p < extent) a.pos.push_back(p);
        p += sizes[i] + 1;
    }
    a.fixedExtent = std::min(p, std::max(extent, 0));
    a.end = std::min(p, extent);
    const int count = static_cast<int>(sizes.size());
    for (int i = first; i < count && p < extent; ++i) {
        a.pos.push_back(p);
        if (p + sizes[i] <= extent) ++a.fullVisible;
        p += sizes[i] + 1;
        a.end = std::min(p, extent);
    }
    int sum = 0, i = count - 1;
    const int avail = extent - a.fixedExtent;
    for (; i >= fixed; --i) {
        sum += sizes[i] + 1;
        if (sum > avail) break;
    }
    a.maxFirst = std::clamp(i + 1, fixed, std::max(fixed, count - 1));
    return a;
}

// The first scrolled index that makes index `target` the last one shown in full.
int FirstShowingLast(const std::vector<int>& sizes, int fixed, int target, int avail) {
    int sum = 0, i = target;
    for (; i >= fixed; --i) {
        sum += sizes[i] + 1;
        if (sum > avail) break;
    }
    return std::min(target, std::max(fixed, i + 1));
}

// Moves the pixels of `area` by (dx, dy) inside it; what moves out is lost. Device pixels.
void ShiftPixels(QImage& image, const QRect& area, int dx, int dy) {
    const int bpp = 4;
    const int w = area.width() - std::abs(dx);
    if (w <= 0 || area.height() - std::abs(dy) <= 0) return;
    const int srcX = dx >= 0 ? area.left() : area.left() - dx;
    const int dstX = dx >= 0 ? area.left() + dx : area.left();
    auto copyRow = [&](int srcY, int dstY) {
        std::memmove(image.scanLine(dstY) + dstX * bpp, image.constScanLine(srcY) + srcX * bpp, static_cast<size_t>(w) * bpp);
    };
    if (dy <= 0) {
        for (int y = area.top() - dy; y <= area.bottom(); ++y) copyRow(y, y + dy);
    } else {
        for (int y = area.bottom() - dy; y >= area.top(); --y) copyRow(y, y + dy);
    }
}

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
    int colCount = 5, rowCount = 5;      // shape
    int fixedCols = 1, fixedRows = 1;    // fixed counts
    int defaultColWidth = 64;            // width every column starts with
    int defaultRowHeight = 24;           // height every row starts with
    std::vector<int> colWidths;          // per column
    std::vector<int> rowHeights;         // per row
    TGridOptions options{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};  // behaviour switches
    bool defaultDrawing = true;          // the paint cycle prepares and fills cells
    TColor color = clWindow;             // data-cell fill
    TColor fixedColor = clBtnFace;       // fixed-cell fill
    TFont font;                          // the grid font
    int col = 1, row = 1;                // current cell
    int anchorCol = 1, anchorRow = 1;    // fixed corner of a range selection
    int leftCol = 1, topRow = 1;         // first scrolled column and row shown
    Axis cols, rows;                     // where cells lie in the viewport
    QImage surface;                      // what the viewport shows, at the viewport's device pixel ratio
    // The surface is a window of a buffer half again its height, so that a
    // vertical scroll moves the window instead of every pixel (see MoveWindow).
    struct SurfaceBuffer {
        uchar* data = nullptr;  // malloc'd; rows the window never reached stay untouched (no resident pages)
        ~SurfaceBuffer() { std::free(data); }
    };
    std::shared_ptr<SurfaceBuffer> buffer;  // each window made over it holds a share too
    int bufferRows = 0;                  // device rows of the buffer
    int windowRow = 0;                   // the buffer row where the surface starts
    QSize surfaceSize;                   // the surface's logical size (below a ratio of 1 its pixels do not tell)
    TCanvas canvas;                      // draws into surface
    QRegion dirty;                       // what the next paint cycle redraws
    bool painting = false;               // inside Paint: canvas changes are collected, not posted
    QRegion painted;                     // pixels the running paint changed
    QRegion blitting;                    // the region the running paint event will show anyway
    bool inLayout = false;               // relayout is running
    bool layoutAgain = false;            // the view changed size during relayout
    bool dragging = false;               // a mouse range selection is in progress
    QLineEdit* editor = nullptr;         // the in-place editor, made on first use
    EditorFilter* editorFilter = nullptr;  // owned by the editor
    bool editorOpen = false;             // the editor is shown over the current cell
    bool returningFromEditor = false;    // the coming focus-in is the editor handing focus back
    int wheelRemainder = 0;              // angle delta not yet turned into rows
    bool paintReportOpen = false;        // a paint error of this grid waits to be shown or is showing
    bool inPaint = false;                // a paint cycle runs: a Repaint asked for now waits for the next one
    int selecting = 0;                   // SelectCells running for a move: writes of Col, Row and Selection are refused
    QSet<QString> paintErrorsReported;   // paint errors shown since the last whole paint that completed
    GridAnnouncement announced;          // what assistive technology was last told

    explicit Impl(TDrawGrid* grid) : q(grid), colWidths(5, 64), rowHeights(5, 24) {}

    // Runs the pending paint cycle. What it raises is reported, at once or
    // (inside Qt's paint delivery, where no modal box may open) just after.
    void RunPaint(bool reportLater) {
        // Never nested: what a handler invalidated stays pending, and the update
        // its invalidation posted paints it once this cycle is over.
        if (inPaint) return;
        try {
            Sync();
            // Once per paint rather than in every Sync, which the grid's users call per cell.
            if (surface.devicePixelRatio() != q->viewport()->devicePixelRatioF()) EnsureSurface(true);
            if (dirty.isEmpty()) return;
            // A clean paint of a part (the current cell when the focus comes back) says little.
            const bool whole = (QRegion(Bounds()) - dirty).isEmpty();
            inPaint = true;
            const struct Done {
                bool& flag;  // cleared however the paint ends
                ~Done() { flag = false; }
            } done{inPaint};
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
            if (Application) Application->HandleException(Exception(message));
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
        return QRect(cols.pos[cs], rows.pos[rs], colWidths[c] + 1, rowHeights[r] + 1);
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
    QRect Bounds() const { return QRect(QPoint(0, 0), surfaceSize); }
    // The size only: the ratio (which changes when the window moves to another
    // screen) is asked once per paint, in RunPaint, as asking costs a walk to the screen.
    bool SurfaceFits() const { return !surface.isNull() && surfaceSize == q->viewport()->size().expandedTo(QSize(1, 1)); }
    // A surface for the viewport's size and ratio, all of it to paint.
    void NewSurface() {
        canvas.EndPaint();  // its painter must not outlive the image it paints on
        const qreal ratio = q->viewport()->devicePixelRatioF();
        surfaceSize = q->viewport()->size().expandedTo(QSize(1, 1));
        surface = QImage();
        NewBuffer(DeviceRect(QRect(QPoint(0, 0), surfaceSize), ratio).size());
        surface = Window(ratio);
        surface.fill(ColorToQColor(color));
        dirty = QRegion(Bounds());
    }
    // A buffer for a surface of `device` pixels, the window at its top. Half
    // a surface more: each scroll then copies on average twice its distance in
    // rows, and a window that has been everywhere costs half a surface more memory.
    void NewBuffer(QSize device) {
        auto fresh = std::make_shared<SurfaceBuffer>();
        const int pixelRows = device.height() + device.height() / 2;
        const qsizetype bytes = qsizetype(device.width()) * 4 * pixelRows;
        fresh->data = static_cast<uchar*>(std::malloc(static_cast<std::size_t>(bytes)));
        if (!fresh->data) throw std::bad_alloc();
        buffer = std::move(fresh);
        bufferRows = pixelRows;
        windowRow = 0;
    }
    // The surface as a window of the buffer at windowRow. The image holds a
    // share of the buffer, so a copy someone keeps stays valid after we move on.
    QImage Window(qreal ratio) {
        const QSize device = DeviceRect(Bounds(), ratio).size();
        const int w = device.width(), h = device.height();
        const qsizetype stride = qsizetype(w) * 4;
        auto* share = new std::shared_ptr<SurfaceBuffer>(buffer);
        QImage window(buffer->data + windowRow * stride, w, h, stride, QImage::Format_RGB32,
                      [](void* info) { delete static_cast<std::shared_ptr<SurfaceBuffer>*>(info); }, share);
        window.setDevicePixelRatio(ratio);
        return window;
    }
    // The surface still is our window and nobody else sees the buffer: a
    // copy of the surface kept by someone, or an older window, would change
    // under them if we wrote the buffer directly.
    bool WindowIntact() const {
        return buffer && buffer.use_count() == 2 && surface.isDetached() &&
               surface.constBits() == buffer->data + qsizetype(windowRow) * surface.bytesPerLine();
    }
    // Moves the content below device row `top` by `dy` device rows (whole
    // rows of the surface) by moving the window over the buffer: only the
    // rows above `top` (the fixed rows, which stay on screen) are copied.
    // When the window meets an end of the buffer it is first moved whole to
    // the other end. |dy| must not exceed the spare rows of the buffer.
    void MoveWindow(int top, int dy) {
        const qreal ratio = surface.devicePixelRatio();
        if (!WindowIntact()) {
            // Someone shares the pixels: go on in a buffer of our own.
            const QImage pixels = surface;
            surface = QImage();
            NewBuffer(pixels.size());
            surface = Window(ratio);
            for (int y = 0; y < pixels.height(); ++y)
                std::memcpy(surface.scanLine(y), pixels.constScanLine(y), static_cast<std::size_t>(surface.bytesPerLine()));
        }
        const int h = surface.height();
        const qsizetype stride = surface.bytesPerLine();
        uchar* const data = buffer->data;
        int target = windowRow - dy;
        if (target < 0 || target + h > bufferRows) {
            const int end = dy < 0 ? 0 : bufferRows - h;
            std::memmove(data + end * stride, data + windowRow * stride, static_cast<std::size_t>(h * stride));
            windowRow = end;
            target = windowRow - dy;
        }
        std::memmove(data + target * stride, data + windowRow * stride, static_cast<std::size_t>(top * stride));
        windowRow = target;
        surface = QImage();  // the old window's share goes before the new one is counted
        surface = Window(ratio);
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
        if (painting) painted += r;
        else q->viewport()->update(r);
    }

    void Relayout() {
        if (inLayout) {
            layoutAgain = true;
            return;
        }
        inLayout = true;
        for (int pass = 0; pass < 4; ++pass) {
            layoutAgain = false;
            const int w = q->viewport()->width(), h = q->viewport()->height();
            cols = Layout(colWidths, fixedCols, leftCol, w);
            if (leftCol > cols.maxFirst) {
                leftCol = cols.maxFirst;
                cols = Layout(colWidths, fixedCols, leftCol, w);
            }
            rows = Layout(rowHeights, fixedRows, topRow, h);
            if (topRow > rows.maxFirst) {
                topRow = rows.maxFirst;
                rows = Layout(rowHeights, fixedRows, topRow, h);
            }
            UpdateScrollBars();
            if (!layoutAgain) break;
            if (!SurfaceFits()) NewSurface();
        }
        inLayout = false;
        // Every change of the counts comes through here, and every move of the current cell they force.
        AnnounceGridChanges(*q, announced);
    }

    void UpdateScrollBars() {
        QScrollBar* h = q->horizontalScrollBar();
        h->setRange(0, cols.maxFirst - fixedCols);
        h->setPageStep(std::max(1, cols.fullVisible));
        h->setSingleStep(1);
        h->setValue(leftCol - fixedCols);
        QScrollBar* v = q->verticalScrollBar();
        v->setRange(0, rows.maxFirst - fixedRows);
        v->setPageStep(std::max(1, rows.fullVisible));
        v->setSingleStep(1);
        v->setValue(topRow - fixedRows);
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
    void InvalidateRange(const TGridRect& g) {
        QRegion region;
        for (size_t rs = 0; rs < rows.pos.size(); ++rs) {
            const int r = rows.IndexOf(static_cast<int>(rs));
            if (r < g.Top || r > g.Bottom) continue;
            for (size_t cs = 0; cs < cols.pos.size(); ++cs) {
                const int c = cols.IndexOf(static_cast<int>(cs));
                if (c >= g.Left && c <= g.Right) region += Area(c, r);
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
        if (newLeft != leftCol) {
            const int shift = Distance(colWidths, leftCol, newLeft);
            leftCol = newLeft;
            Relayout();
            Shift(QRect(cols.fixedExtent, 0, w - cols.fixedExtent, h), -shift, 0);
        }
        if (newTop != topRow) {
            const int shift = Distance(rowHeights, topRow, newTop);
            topRow = newTop;
            Relayout();
            Shift(QRect(0, rows.fixedExtent, w, h - rows.fixedExtent), 0, -shift);
        }
        if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
    }
    // Pixels from the start of `from` to the start of `to` (negative when going back).
    static int Distance(const std::vector<int>& sizes, int from, int to) {
        int d = 0;
        for (int i = std::min(from, to); i < std::max(from, to); ++i) d += sizes[i] + 1;
        return to > from ? d : -d;
    }
    void Shift(const QRect& area, int dx, int dy) {
        if (area.isEmpty()) return;
        const QRegion pending = dirty.intersected(area);
        dirty -= area;
        // Moved pixels equal a repaint only for a move by whole device pixels, which
        // at a fractional ratio not every distance is: otherwise the area is drawn again.
        const qreal ratio = surface.devicePixelRatio();
        const qreal deviceDx = dx * ratio, deviceDy = dy * ratio;
        const bool whole = deviceDx == std::round(deviceDx) && deviceDy == std::round(deviceDy);
        if (!whole || std::abs(dx) >= area.width() || std::abs(dy) >= area.height()) {
            dirty += area;
        } else {
            const QRect device = DeviceRect(area, ratio);
            // The whole width down to the bottom, and no painter on the surface
            // (one would paint on in the window it began on): move the window.
            if (dx == 0 && device.left() == 0 && device.width() == surface.width() &&
                device.bottom() == surface.height() - 1 && !canvas.Painter() && buffer &&
                std::abs(qRound(deviceDy)) <= bufferRows - surface.height())
                MoveWindow(device.top(), qRound(deviceDy));
            else
                ShiftPixels(surface, device, qRound(deviceDx), qRound(deviceDy));
            dirty += pending.translated(dx, dy).intersected(area);
            if (dx < 0) dirty += QRect(area.right() + 1 + dx, area.top(), -dx, area.height());
            if (dx > 0) dirty += QRect(area.left(), area.top(), dx, area.height());
            if (dy < 0) dirty += QRect(area.left(), area.bottom() + 1 + dy, area.width(), -dy);
            if (dy > 0) dirty += QRect(area.left(), area.top(), area.width(), dy);
        }
        q->viewport()->update(area);
    }

    void EnsureVisible(int c, int r) {
        int newLeft = leftCol, newTop = topRow;
        if (c >= fixedCols && c < colCount) {
            if (c < leftCol) newLeft = c;
            else if (c >= leftCol + cols.fullVisible)
                newLeft = std::max(leftCol, FirstShowingLast(colWidths, fixedCols, c, q->viewport()->width() - cols.fixedExtent));
        }
        if (r >= fixedRows && r < rowCount) {
            if (r < topRow) newTop = r;
            else if (r >= topRow + rows.fullVisible)
                newTop = std::max(topRow, FirstShowingLast(rowHeights, fixedRows, r, q->viewport()->height() - rows.fixedExtent));
        }
        ScrollTo(std::min(newLeft, cols.maxFirst), std::min(newTop, rows.maxFirst));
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
        const int firstCol = dataCell ? fixedCols : 0, firstRow = dataCell ? fixedRows : 0;
        if (c < firstCol || c >= colCount || r < firstRow || r >= rowCount) return false;
        Place(c, r, extend);
        return true;
    }
    void Place(int c, int r, bool extend) {
        if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
        InvalidateRange(SelectionRect());
        col = c;
        row = r;
        if (!extend) {
            anchorCol = c;
            anchorRow = r;
        }
        InvalidateRange(SelectionRect());
        EnsureVisible(c, r);
        AnnounceGridChanges(*q, announced);
    }
    // A move asked for by a user or a Col/Row write: the click event fires whatever SelectCell says.
    void FocusCell(int c, int r, bool extend, bool dataCell) {
        TryMove(c, r, extend, dataCell);
        q->Click();
    }

    void ResetToFirstDataCell() {
        if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
        col = anchorCol = fixedCols;
        row = anchorRow = fixedRows;
        leftCol = fixedCols;
        topRow = fixedRows;
    }

    // After a count shrank: the current cell and the anchor come back inside.
    // What SelectCell raises is returned, to be raised once the grid is whole again.
    std::exception_ptr BringInside() {
        std::exception_ptr failed;
        if (col >= colCount || row >= rowCount) {
            const int c = std::min(col, colCount - 1), r = std::min(row, rowCount - 1);
            // Outside is no place to stay, so the move happens whatever SelectCell answers or raises.
            try {
                AskSelectCell(c, r);
            } catch (...) {
                failed = std::current_exception();
            }
            if (editorOpen) CloseEditor(q->window()->focusWidget() == editor);
            // Its handlers may have shrunk the grid further.
            col = std::min(c, colCount - 1);
            row = std::min(r, rowCount - 1);
        }
        if (anchorCol >= colCount || anchorRow >= rowCount) {
            anchorCol = std::min(anchorCol, colCount - 1);
            anchorRow = std::min(anchorRow, rowCount - 1);
            bool refused = failed != nullptr;
            try {
                refused = refused || (options.Contains(goEditing) && (anchorCol != col || anchorRow != row) &&
                                      !AskSelectCell(anchorCol, anchorRow));
            } catch (...) {
                failed = std::current_exception();
                refused = true;
            }
            if (refused || anchorCol >= colCount || anchorRow >= rowCount) {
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
            returningFromEditor = true;
            q->setFocus(Qt::OtherFocusReason);
            returningFromEditor = false;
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
        const bool fixed = c < fixedCols || r < fixedRows;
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
        painted += inside;
    }

    // Lines and the area past the last cell, for every cell the region meets.
    void PaintLines(const QRegion& region) {
        // Cut to each rectangle of the region rather than clipped to the region as a
        // whole, whose edges a painter at a fractional ratio rounds otherwise.
        auto fill = [&](const QRect& r, QRgb colour) {
            for (const QRect& part : region) FillLogical(surface, r.intersected(part), colour);
        };
        const QRegion outside = region - QRegion(QRect(0, 0, cols.end, rows.end));
        for (const QRect& r : outside) FillLogical(surface, r, ColorToQColor(color).rgb());
        const QRgb dataLine = ColorToQColor(kDataLineColor).rgb(), fixedLine = ColorToQColor(kFixedLineColor).rgb();
        const QRgb dataFill = ColorToQColor(color).rgb(), fixedFill = ColorToQColor(fixedColor).rgb();
        for (size_t rs = 0; rs < rows.pos.size(); ++rs) {
            const int r = rows.IndexOf(static_cast<int>(rs));
            for (size_t cs = 0; cs < cols.pos.size(); ++cs) {
                const int c = cols.IndexOf(static_cast<int>(cs));
                const QRect a = Area(c, r);
                if (!region.intersects(a)) continue;
                const bool fixed = c < fixedCols || r < fixedRows;
                const bool vert = options.Contains(fixed ? goFixedVertLine : goVertLine);
                const bool horz = options.Contains(fixed ? goFixedHorzLine : goHorzLine);
                const QRgb line = fixed ? fixedLine : dataLine;
                const QRgb cellFill = fixed ? fixedFill : dataFill;
                fill(QRect(a.right(), a.top(), 1, a.height()), vert ? line : cellFill);
                fill(QRect(a.left(), a.bottom(), a.width() - 1, 1), horz ? line : cellFill);
            }
        }
        painted += region;
    }

    void PaintBlock(const QRegion& region, bool fixedRowsPart, bool fixedColsPart, bool active) {
        for (size_t rs = 0; rs < rows.pos.size(); ++rs) {
            if ((static_cast<int>(rs) < fixedRows) != fixedRowsPart) continue;
            const int r = rows.IndexOf(static_cast<int>(rs));
            for (size_t cs = 0; cs < cols.pos.size(); ++cs) {
                if ((static_cast<int>(cs) < fixedCols) != fixedColsPart) continue;
                const int c = cols.IndexOf(static_cast<int>(cs));
                const QRect a = Area(c, r);
                if (colWidths[c] > 0 && rowHeights[r] > 0 && region.intersects(a)) PaintCell(c, r, a, active);
            }
        }
    }
};

bool TDrawGrid::Impl::EditorFilter::eventFilter(QObject* watched, QEvent* event) {
    bool handled = false;
    Guarded([&] {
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

int TDrawGrid::ColCount() const { return d_->colCount; }
int TDrawGrid::RowCount() const { return d_->rowCount; }
int TDrawGrid::FixedCols() const { return d_->fixedCols; }
int TDrawGrid::FixedRows() const { return d_->fixedRows; }

void TDrawGrid::SetColCount(int value) {
    value = std::max(1, value);
    if (value == d_->colCount) return;
    if (value <= d_->fixedCols) SetFixedCols(value - 1);
    d_->colCount = value;
    d_->colWidths.resize(static_cast<size_t>(value), d_->defaultColWidth);
    const std::exception_ptr failed = d_->BringInside();
    d_->Relayout();
    d_->InvalidateAll();
    if (failed) std::rethrow_exception(failed);
}

void TDrawGrid::SetRowCount(int value) {
    value = std::max(1, value);
    if (value == d_->rowCount) return;
    if (value <= d_->fixedRows) SetFixedRows(value - 1);
    d_->rowCount = value;
    d_->rowHeights.resize(static_cast<size_t>(value), d_->defaultRowHeight);
    const std::exception_ptr failed = d_->BringInside();
    d_->Relayout();
    d_->InvalidateAll();
    if (failed) std::rethrow_exception(failed);
}

void TDrawGrid::SetFixedCols(int value) {
    if (value == d_->fixedCols) return;
    if (value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
    if (value >= d_->colCount) throw EInvalidGridOperation(QStringLiteral("Fixed column count must be less than column count"));
    d_->fixedCols = value;
    d_->ResetToFirstDataCell();
    d_->Relayout();
    d_->InvalidateAll();
}

void TDrawGrid::SetFixedRows(int value) {
    if (value == d_->fixedRows) return;
    if (value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
    if (value >= d_->rowCount) throw EInvalidGridOperation(QStringLiteral("Fixed row count must be less than row count"));
    d_->fixedRows = value;
    d_->ResetToFirstDataCell();
    d_->Relayout();
    d_->InvalidateAll();
}

int TDrawGrid::DefaultColWidth() const { return d_->defaultColWidth; }
int TDrawGrid::DefaultRowHeight() const { return d_->defaultRowHeight; }

void TDrawGrid::SetDefaultColWidth(int value) {
    value = std::max(0, value);
    if (value == d_->defaultColWidth) return;
    d_->defaultColWidth = value;
    std::fill(d_->colWidths.begin(), d_->colWidths.end(), value);
    d_->Relayout();
    d_->InvalidateAll();
}

void TDrawGrid::SetDefaultRowHeight(int value) {
    value = std::max(0, value);
    if (value == d_->defaultRowHeight) return;
    d_->defaultRowHeight = value;
    std::fill(d_->rowHeights.begin(), d_->rowHeights.end(), value);
    d_->Relayout();
    d_->InvalidateAll();
}

int TDrawGrid::ColWidths(int index) const {
    if (index < 0 || index >= d_->colCount) throw EInvalidGridOperation(kIndexOutOfRange);
    return d_->colWidths[static_cast<size_t>(index)];
}

void TDrawGrid::SetColWidths(int index, int value) {
    if (index < 0 || index >= d_->colCount) throw EInvalidGridOperation(kIndexOutOfRange);
    value = std::max(0, value);
    if (d_->colWidths[static_cast<size_t>(index)] == value) return;
    d_->colWidths[static_cast<size_t>(index)] = value;
    d_->Relayout();
    d_->InvalidateAll();
}

int TDrawGrid::RowHeights(int index) const {
    if (index < 0 || index >= d_->rowCount) throw EInvalidGridOperation(kIndexOutOfRange);
    return d_->rowHeights[static_cast<size_t>(index)];
}

void TDrawGrid::SetRowHeights(int index, int value) {
    if (index < 0 || index >= d_->rowCount) throw EInvalidGridOperation(kIndexOutOfRange);
    value = std::max(0, value);
    if (d_->rowHeights[static_cast<size_t>(index)] == value) return;
    d_->rowHeights[static_cast<size_t>(index)] = value;
    d_->Relayout();
    d_->InvalidateAll();
}

TGridOptions TDrawGrid::Options() const { return d_->options; }

void TDrawGrid::SetOptions(TGridOptions value) {
    if (value == d_->options) return;
    d_->options = value;
    if (!value.Contains(goEditing)) d_->CloseEditor(window()->focusWidget() == d_->editor);
    d_->dragging = d_->dragging && value.Contains(goRangeSelect) && !value.Contains(goEditing);
    d_->InvalidateAll();
}

bool TDrawGrid::DefaultDrawing() const { return d_->defaultDrawing; }

void TDrawGrid::SetDefaultDrawing(bool value) {
    if (value == d_->defaultDrawing) return;
    d_->defaultDrawing = value;
    d_->InvalidateAll();
}

TColor TDrawGrid::Color() const { return d_->color; }

void TDrawGrid::SetColor(TColor value) {
    if (value == d_->color) return;
    d_->color = value;
    d_->InvalidateAll();
}

TColor TDrawGrid::FixedColor() const { return d_->fixedColor; }

void TDrawGrid::SetFixedColor(TColor value) {
    if (value == d_->fixedColor) return;
    d_->fixedColor = value;
    d_->InvalidateAll();
}

TFont& TDrawGrid::Font() { return d_->font; }

int TDrawGrid::Col() const { return d_->col; }
int TDrawGrid::Row() const { return d_->row; }

void TDrawGrid::SetCol(int value) {
    if (d_->selecting || value == d_->col) return;
    if (value < 0 || value >= d_->colCount) throw EInvalidGridOperation(kIndexOutOfRange);
    d_->FocusCell(value, d_->row, false, false);
}

void TDrawGrid::SetRow(int value) {
    if (d_->selecting || value == d_->row) return;
    if (value < 0 || value >= d_->rowCount) throw EInvalidGridOperation(kIndexOutOfRange);
    d_->FocusCell(d_->col, value, false, false);
}

TGridRect TDrawGrid::Selection() const { return d_->SelectionRect(); }

void TDrawGrid::SetSelection(const TGridRect& value) {
    if (d_->selecting) return;
    if (value == d_->SelectionRect() && d_->anchorCol == value.Left && d_->anchorRow == value.Top) return;
    if (value.Left < 0 || value.Top < 0 || value.Left > value.Right || value.Top > value.Bottom ||
        value.Right >= d_->colCount || value.Bottom >= d_->rowCount)
        throw EInvalidGridOperation(kIndexOutOfRange);
    d_->InvalidateRange(d_->SelectionRect());
    d_->anchorCol = value.Left;
    d_->anchorRow = value.Top;
    d_->col = value.Right;
    d_->row = value.Bottom;
    d_->InvalidateRange(d_->SelectionRect());
    AnnounceGridChanges(*this, d_->announced);
}

int TDrawGrid::LeftCol() const { return d_->leftCol; }

void TDrawGrid::SetLeftCol(int value) {
    d_->Sync();
    value = std::clamp(value, d_->fixedCols, d_->cols.maxFirst);
    if (value == d_->leftCol) return;
    d_->ScrollTo(value, d_->topRow);
}

int TDrawGrid::TopRow() const { return d_->topRow; }

void TDrawGrid::SetTopRow(int value) {
    d_->Sync();
    value = std::clamp(value, d_->fixedRows, d_->rows.maxFirst);
    if (value == d_->topRow) return;
    d_->ScrollTo(d_->leftCol, value);
}

int TDrawGrid::VisibleColCount() const {
    d_->Sync();
    return d_->cols.fullVisible;
}
int TDrawGrid::VisibleRowCount() const {
    d_->Sync();
    return d_->rows.fullVisible;
}

TRect TDrawGrid::CellRect(int ACol, int ARow) const {
    d_->SyncUnlessDrawing();
    if (ACol < 0 || ACol >= d_->colCount || ARow < 0 || ARow >= d_->rowCount) return {};
    const QRect a = d_->Area(ACol, ARow);
    if (a.isEmpty()) return {};
    return Rect(a.left(), a.top(), a.right(), a.bottom());
}

void TDrawGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
    d_->Sync();
    auto find = [](const Axis& axis, const std::vector<int>& sizes, int p) {
        for (size_t s = 0; s < axis.pos.size(); ++s) {
            const int i = axis.IndexOf(static_cast<int>(s));
            if (p >= axis.pos[s] && p <= axis.pos[s] + sizes[static_cast<size_t>(i)]) return i;
        }
        return -1;
    };
    const int c = find(d_->cols, d_->colWidths, X), r = find(d_->rows, d_->rowHeights, Y);
    ACol = c >= 0 && r >= 0 ? c : -1;
    ARow = c >= 0 && r >= 0 ? r : -1;
}

void TDrawGrid::Invalidate() { d_->InvalidateAll(); }

void TDrawGrid::InvalidateCell(int ACol, int ARow) {
    d_->Sync();
    if (ACol < 0 || ACol >= d_->colCount || ARow < 0 || ARow >= d_->rowCount) return;
    d_->InvalidateArea(d_->Area(ACol, ARow));
}

void TDrawGrid::Repaint() {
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
            d.painting = true;
            d.painted = QRegion();
            d.canvas.BeginPaint();  // one painter for the whole cycle
        }
        ~Cycle() {
            d.canvas.EndPaint();
            d.canvas.SetClipRect({});
            d.painting = false;
            const QRegion rest = d.painted - d.blitting;
            if (!rest.isEmpty()) d.q->viewport()->update(rest);
            d.painted = QRegion();
        }
    } cycle(d);

    const bool active = IsActiveControl();
    d.PaintLines(region);
    d.PaintBlock(region, true, true, active);    // fixed corner
    d.PaintBlock(region, true, false, active);   // header rows
    d.PaintBlock(region, false, true, active);   // fixed columns
    d.PaintBlock(region, false, false, active);  // data area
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
        if (c >= d_->fixedCols && r >= d_->fixedRows) {
            const bool mouseRange = d_->options.Contains(goRangeSelect) && !d_->options.Contains(goEditing);
            if (c != d_->col || r != d_->row) {
                d_->FocusCell(c, r, mouseRange && Shift.Contains(ssShift), true);
            } else {
                if (!Shift.Contains(ssShift)) d_->Place(c, r, false);
                if (d_->options.Contains(goEditing)) d_->OpenEditor(QChar());
            }
            d_->dragging = mouseRange;
        }
    }
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TDrawGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) d_->dragging = false;
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TDrawGrid::Click() {
    if (OnClick) OnClick(this);
}

void TDrawGrid::KeyDown(int& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    if (Key == 0) return;
    Impl& d = *d_;
    const int firstCol = d.fixedCols, firstRow = d.fixedRows;
    const int lastCol = d.colCount - 1, lastRow = d.rowCount - 1;
    const int page = std::max(1, d.rows.fullVisible);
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
    p.setClipRegion(event->region());
    p.drawImage(QPointF(0, 0), d_->surface);
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
    Guarded([&] {
        QAbstractScrollArea::resizeEvent(event);
        d_->EnsureSurface();
    });
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
    Guarded([&] {
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) return;
        const QPoint p = event->position().toPoint();
        MouseDown(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* event) {
    Guarded([&] {
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) return;
        const QPoint p = event->position().toPoint();
        MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event) {
    Guarded([&] {
        const QPoint p = event->position().toPoint();
        if (d_->dragging && (event->buttons() & Qt::LeftButton)) {
            int c, r;
            MouseToCell(p.x(), p.y(), c, r);
            if (c >= d_->fixedCols && r >= d_->fixedRows && (c != d_->col || r != d_->row)) d_->TryMove(c, r, true, true);
        }
        if (OnMouseMove) OnMouseMove(this, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void TDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    Guarded([&] {
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) return;
        const QPoint p = event->position().toPoint();
        MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) + TShiftState{ssDouble}, p.x(), p.y());
        if (OnDblClick) OnDblClick(this);
    });
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
    Guarded([&] {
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
        int key = event->key();
        if (OnKeyUp) OnKeyUp(this, key, ShiftOf(event->modifiers()));
    });
}

void TDrawGrid::wheelEvent(QWheelEvent* event) {
    Guarded([&] {
        d_->wheelRemainder += event->angleDelta().y();
        const int notches = d_->wheelRemainder / 120;
        d_->wheelRemainder -= notches * 120;
        if (notches != 0) SetTopRow(d_->topRow - notches * kWheelRows);
        event->accept();
    });
}

void TDrawGrid::focusInEvent(QFocusEvent* event) {
    Guarded([&] {
        QAbstractScrollArea::focusInEvent(event);
        d_->InvalidateCell();
        AnnounceGridFocus(*this);
        if (!d_->returningFromEditor && OnEnter) OnEnter(this);
    });
}

void TDrawGrid::focusOutEvent(QFocusEvent* event) {
    Guarded([&] {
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
        if (d_->inLayout) return;
        SetLeftCol(horizontalScrollBar()->value() + d_->fixedCols);
        SetTopRow(verticalScrollBar()->value() + d_->fixedRows);
    });
}

void TDrawGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        d_->InvalidateAll();
}

bool TDrawGrid::focusNextPrevChild(bool next) {
    bool result = false;
    Guarded([&] {
        if (d_->editorOpen) d_->CloseEditor(true);
        result = QAbstractScrollArea::focusNextPrevChild(next);
    });
    return result;
}
