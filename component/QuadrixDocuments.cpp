/*
 * Turns the grid into documents outside the screen: an XLSX workbook through libxlsxwriter, and
 * paged output on any QPagedPaintDevice, of which PDF is one. Both borrow the grid's own cell
 * drawing through DrawCellOn, which points the grid's canvas at another TCanvasDevice for one
 * cell. The XLSX path draws each cell on a FillRecorder to learn its background, writes rows to a
 * temporary workbook in constant memory, then copies the file to the caller's device. The print
 * path plans pages from column and row bands, repeats the fixed columns and rows on each page, and
 * draws grid lines and cells through PainterDevice. Both report cells done against a precomputed
 * total, and a Progress that returns false stops them with the error "cancelled".
 */
#include <Quadrix/QuadrixDocuments.h>

#include <Quadrix/TQuadrix.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <memory>

// ---- one cell, drawn elsewhere --------------------------------------------

void TQuadrix::DrawCellOn(TCanvasDevice& Device, int ACol, int ARow, TRect ARect) {
    // An empty rectangle draws nothing, and the canvas is then never redirected.
    if (ARect.IsEmpty()) return;
    TCanvas& canvas = Canvas();
    // The canvas goes back to its surface, and the grid to following, however the cell ends.
    struct Lent {
        TCanvas& canvas;
        TCanvasDevice* device;
        TSyncMode& mode;
        TSyncMode saved;
        // The destructor restores the device, an empty clip rectangle and the saved syncMode_ even
        // when DrawCell throws, so the on-screen grid never keeps drawing on an export device.
        ~Lent() {
            canvas.SetDevice(device);
            canvas.SetClipRect({});
            mode = saved;
        }
    } lent{canvas, canvas.Device(), syncMode_, syncMode_};
    canvas.SetDevice(&Device);
    canvas.SetClipRect(ARect);
    const bool fixed = ACol < FixedCols() || ARow < FixedRows();
    TGridDrawState state;
    if (fixed) state.Include(gdFixed);
    // What the grid's paint does around DrawCell, less the selection and the focus.
    if (DefaultDrawing()) {
        canvas.Font().Assign(Font());
        canvas.Brush().SetColor(fixed ? FixedColor() : Color());
        canvas.FillRect(ARect);
    }
    DrawCell(ACol, ARow, ARect, state);
    if (DefaultDrawing() && fixed && Options().Contains(goFixedVertLine) && Options().Contains(goFixedHorzLine)) {
        const TRect& r = ARect;
        const int w = r.Right - r.Left, h = r.Bottom - r.Top;
        Device.Fill(QRect(r.Left, r.Bottom - 1, w, 1), clBtnShadow);
        Device.Fill(QRect(r.Right - 1, r.Top, 1, h), clBtnShadow);
        // The highlight edges stop one pixel short (w - 1, h - 1), so the bottom-right shadow
        // corner drawn just before is not painted over.
        Device.Fill(QRect(r.Left, r.Top, w - 1, 1), clBtnHighlight);
        Device.Fill(QRect(r.Left, r.Top, 1, h - 1), clBtnHighlight);
    }
}

namespace {

// The grid's line colours (DrawGrid.cpp), the palette's as the fills.
constexpr TColor kDataLineColor = cl3DLight;
constexpr TColor kFixedLineColor = cl3DDkShadow;

// Alpha is masked off so colours compare by RGB alone and fit the low 24 bits of a Formats key.
QRgb rgbOf(TColor colour) { return ColorToQColor(colour).rgb() & 0xFFFFFFu; }

// The rows an export writes, in order: the header row, then every data row.
std::vector<int> exportedRows(const TQuadrix& grid) {
    // Only row 0 of the fixed rows is written: with FixedRows 2 and RowCount 5 the list is {0, 2,
    // 3, 4}.
    std::vector<int> rows{0};
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) rows.push_back(r);
    return rows;
}

// Remembers the last colour that covered the whole cell: what its drawing chose.
class FillRecorder : public TCanvasDevice {
public:
    explicit FillRecorder(const QRect& cell) : cell_(cell) {}
    void Fill(const QRect& area, TColor colour) override {
        // A fill counts only when it covers the whole cell, and a later such fill replaces an
        // earlier one, so text rectangles and partial fills never decide the colour.
        if (area.contains(cell_)) colour_ = colour, filled_ = true;
    }
    void Text(const QRect&, int, int, const QString&, const QFont&, TColor) override {}
    bool Filled() const { return filled_; }
    TColor Colour() const { return colour_; }

private:
    QRect cell_;
    TColor colour_ = clWhite;
    bool filled_ = false;
};

// Draws on a painter in the grid's pixels. A fill that repeats the one
// before it on the same pixels (the grid fills a cell, then its text's
// rectangle) is left out, so a page holds one rectangle per fill seen.
class PainterDevice : public TCanvasDevice {
public:
    explicit PainterDevice(QPainter& painter) : painter_(painter) {}
    void Fill(const QRect& area, TColor colour) override {
        if (area == last_ && colour == lastColour_) return;
        last_ = area;
        lastColour_ = colour;
        painter_.fillRect(area, ColorToQColor(colour));
    }
    void Text(const QRect& clip, int x, int baseline, const QString& text, const QFont& font, TColor colour) override {
        painter_.save();
        painter_.setClipRect(clip);
        painter_.setFont(font);
        painter_.setPen(ColorToQColor(colour));
        painter_.drawText(QPoint(x, baseline), text);
        painter_.restore();
        // Forgetting the last fill after text makes a fill that repeats it on the same pixels draw
        // again, since it may now be meant to cover the text.
        last_ = QRect();
    }

private:
    QPainter& painter_;
    QRect last_;
    TColor lastColour_ = 0;
};

// Copies a finished file to the device; false with Error set when a write fails.
bool copyTo(const QString& path, QIODevice& device, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    QByteArray block;
    // Reading 64 KiB at a time, an empty block ends the loop either at the end of the file or on a
    // read error; the error() check after the loop tells the two apart.
    while (!(block = file.read(1 << 16)).isEmpty()) {
        if (device.write(block) != block.size()) {
            if (error) *error = device.errorString();
            return false;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

// Passes writes on to a device and remembers whether one was refused: Qt's
// PDF writer does not look at what its writes return.
class CheckedDevice : public QIODevice {
public:
    // Opened here so the QIODevice base accepts writes at all; after one refusal every later write
    // returns -1 without reaching the target.
    explicit CheckedDevice(QIODevice& target) : target_(target) { open(QIODevice::WriteOnly); }
    bool Refused() const { return refused_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (refused_) return -1;
        if (target_.write(data, size) != size) {
            refused_ = true;
            setErrorString(target_.errorString());
            return -1;
        }
        return size;
    }

private:
    QIODevice& target_;
    bool refused_ = false;
};

// ---- XLSX -----------------------------------------------------------------

// A workbook's formats, one per kind of value and fill colour, made as met.
class Formats {
public:
    enum Kind { Plain, Date, DateTime, Kinds };
    explicit Formats(lxw_workbook* book) : book_(book) {}
    // Null for a plain cell without a fill.
    lxw_format* Get(Kind kind, bool filled, QRgb fill) {
        if (kind == Plain && !filled) return nullptr;
        // The kind sits above bit 32, bit 24 marks a fill and the low 24 bits hold its RGB: an
        // unfilled Date gets 1 << 32, a Date filled with 0xFF0000 gets (1 << 32) | (1 << 24) |
        // 0xFF0000.
        const quint64 key = (static_cast<quint64>(kind) << 32) | (filled ? (1ull << 24) | fill : 0);
        if (const auto it = made_.constFind(key); it != made_.cend()) return *it;
        lxw_format* f = workbook_add_format(book_);
        if (kind == Date) format_set_num_format(f, "yyyy-mm-dd");
        if (kind == DateTime) format_set_num_format(f, "yyyy-mm-dd hh:mm:ss");
        if (filled) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, static_cast<lxw_color_t>(fill));
        }
        made_.insert(key, f);
        return f;
    }

private:
    lxw_workbook* book_;
    QHash<quint64, lxw_format*> made_;
};

// Closes the workbook however the export ends: libxlsxwriter frees it there.
struct WorkbookCloser {
    lxw_workbook* book;
    lxw_error Close() {
        lxw_workbook* b = book;
        // The pointer is cleared before closing, so a Close called by the export and then by the
        // destructor closes the workbook once.
        book = nullptr;
        return b ? workbook_close(b) : LXW_NO_ERROR;
    }
    ~WorkbookCloser() { Close(); }
};

lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const TCellContent& cell, Formats& formats,
                    bool filled, QRgb fill) {
    const Variant& v = cell.Value;
    switch (v.VarType()) {
    case TVarType::Integer:
    case TVarType::Float:
        // Integers are written as doubles, since an XLSX number cell holds only a double.
        return worksheet_write_number(sheet, row, col, v.AsFloat(), formats.Get(Formats::Plain, filled, fill));
    case TVarType::Boolean:
        return worksheet_write_boolean(sheet, row, col, v.AsBoolean(), formats.Get(Formats::Plain, filled, fill));
    case TVarType::DateTime: {
        const QDateTime t = v.AsDateTime();
        // An invalid date falls through and the cell is written as its text, like a string value.
        if (!t.isValid()) break;
        const QDate d = t.date();
        const QTime c = t.time();
        lxw_datetime when{d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second() + c.msec() / 1000.0};
        // A value at exactly midnight is shown with the date-only format; any other time keeps
        // hours, minutes and seconds.
        const bool midnight = c == QTime(0, 0);
        return worksheet_write_datetime(sheet, row, col, &when,
                                        formats.Get(midnight ? Formats::Date : Formats::DateTime, filled, fill));
    }
    case TVarType::Unassigned:
    case TVarType::Null:
    case TVarType::String:
    case TVarType::Array: break;
    }
    if (!cell.Text.isEmpty()) {
        const QByteArray utf8 = cell.Text.toUtf8();
        return worksheet_write_string(sheet, row, col, utf8.constData(), formats.Get(Formats::Plain, filled, fill));
    }
    // An empty cell is written only when it carries a fill, as a blank that holds the fill's
    // format.
    if (filled) return worksheet_write_blank(sheet, row, col, formats.Get(Formats::Plain, true, fill));
    return LXW_NO_ERROR;
}

// libxlsxwriter writes a constant-memory sheet's rows to a temporary file
// and does not look at what those writes return: on a full disk it would
// make a workbook cut short and call it complete. The file's error flag
// tells; errno is the write's own reason when looked at right after it.
bool sheetFileFailed(lxw_worksheet* sheet, bool flush, int& error) {
    // Only a constant-memory sheet has this temporary file; without one there is nothing to check.
    FILE* rows = sheet->optimize_tmpfile;
    if (!rows) return false;
    // Errno is cleared before the flush so a non-zero value afterwards belongs to this flush;
    // without a flush, or when errno is 0, EIO stands in as the reason.
    if (flush) errno = 0;
    if ((flush && std::fflush(rows) != 0) || std::ferror(rows)) {
        error = errno ? errno : EIO;
        return true;
    }
    return false;
}

}  // namespace

bool ExportXlsx(TQuadrix& Grid, QIODevice& Device, const TXlsxOptions& Options, const TExportProgress& Progress,
                QString* Error) {
    auto fail = [&](const QString& why) {
        if (Error) *Error = why;
        return false;
    };
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/quadrix-XXXXXX.xlsx"));
    if (!file.open()) return fail(file.errorString());
    // The handle is closed but the QTemporaryFile object stays alive, so the file keeps its name
    // and is removed when the export returns.
    file.close();  // libxlsxwriter writes it by name
    const QByteArray path = QFile::encodeName(file.fileName());
    // Row by row, so a matrix of millions of cells costs no memory for them.
    lxw_workbook_options bookOptions{};
    // In constant-memory mode libxlsxwriter takes rows in ascending order only, which is why the
    // loop below writes each row fully before the next.
    bookOptions.constant_memory = LXW_TRUE;
    bookOptions.use_zip64 = LXW_TRUE;
    WorkbookCloser book{workbook_new_opt(path.constData(), &bookOptions)};
    if (!book.book) return fail(QStringLiteral("cannot make a workbook"));
    const QByteArray sheetName = Options.SheetName.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book.book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!sheet) return fail(QStringLiteral("cannot add the sheet '%1'").arg(Options.SheetName));
    Formats formats(book.book);

    const int cols = Grid.ColCount();
    for (int c = 0; c < cols; ++c)
        worksheet_set_column_pixels(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), Grid.ColWidths(c),
                                    nullptr);
    // The first written row, the header, and the fixed columns stay in view while scrolling.
    worksheet_freeze_panes(sheet, 1, static_cast<lxw_col_t>(Grid.FixedCols()));

    const std::vector<int> rows = exportedRows(Grid);
    const qint64 total = static_cast<qint64>(cols) * static_cast<qint64>(rows.size());
    qint64 done = 0;
    // The sheet row is the index i, not the grid row, so skipped fixed rows leave no empty rows in
    // the sheet.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        if (i % 16 == 0) {
            // Prefetches 16 rows at a time, clamped to the last row: with 40 rows the calls start
            // at i = 0, 16 and 32, the last covering indexes 32 to 39.
            const int last = rows[std::min(rows.size() - 1, i + 15)];
            Grid.PrefetchCells({0, row, cols - 1, last});
        }
        for (int c = 0; c < cols; ++c) {
            const TCellContent cell = Grid.ResolveCell(c, row);
            bool filled = false;
            QRgb fill = 0;
            if (Options.Fills) {
                const QRect shape(0, 0, Grid.ColWidths(c), Grid.RowHeights(row));
                FillRecorder drawn(shape);
                Grid.DrawCellOn(drawn, c, row, TRect::FromQRect(shape));
                const bool fixed = c < Grid.FixedCols() || row < Grid.FixedRows();
                fill = rgbOf(drawn.Colour());
                // A cell counts as filled only when its recorded colour differs from the grid's
                // plain background for that kind of cell, so ordinary cells get no format.
                filled = drawn.Filled() && fill != rgbOf(fixed ? Grid.FixedColor() : Grid.Color());
            }
            if (const lxw_error e = writeCell(sheet, static_cast<lxw_row_t>(i), static_cast<lxw_col_t>(c), cell, formats,
                                              filled, fill);
                e != LXW_NO_ERROR)
                return fail(QString::fromUtf8(lxw_strerror(e)));
        }
        // Checked after every row so a full disk stops the export at the first failed row instead
        // of at the end.
        if (int error = 0; sheetFileFailed(sheet, false, error)) return fail(QString::fromLocal8Bit(std::strerror(error)));
        done += cols;
        if (Progress && !Progress(done, total)) return fail(QStringLiteral("cancelled"));
    }
    // The final flush pushes out buffered rows before closing, so a write that fails only then is
    // still reported.
    if (int error = 0; sheetFileFailed(sheet, true, error)) return fail(QString::fromLocal8Bit(std::strerror(error)));
    // Cleared so that errno after the close holds only the close's own reason, which is appended
    // to libxlsxwriter's message.
    errno = 0;
    if (const lxw_error e = book.Close(); e != LXW_NO_ERROR) {
        const int error = errno;
        return fail(QString::fromUtf8(lxw_strerror(e)) +
                    (error ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error))) : QString()));
    }
    // The temporary file is copied only after the workbook has been closed and is complete.
    return copyTo(file.fileName(), Device, Error);
}

// ---- pages ----------------------------------------------------------------

namespace {

// Splits the data indexes first..count-1 into bands whose sizes (each plus
// its grid line) fit in room; a band holds at least one.
std::vector<std::pair<int, int>> bands(int first, int count, int room, const std::function<int(int)>& size) {
    std::vector<std::pair<int, int>> out;
    int start = first, used = 0;
    for (int i = first; i < count; ++i) {
        // Each index costs its size plus one pixel of grid line: with room 100 and sizes of 30,
        // indexes 0 to 2 use 93, index 3 would reach 124, so the band {0, 2} closes and 3 starts
        // the next.
        const int s = size(i) + 1;
        // The i > start test lets a band keep an index larger than the whole room, so every index
        // lands on some page.
        if (i > start && used + s > room) {
            out.push_back({start, i - 1});
            start = i;
            used = 0;
        }
        used += s;
    }
    if (start < count) out.push_back({start, count - 1});
    return out;
}

int fixedExtent(int fixed, const std::function<int(int)>& size) {
    int sum = 0;
    for (int i = 0; i < fixed; ++i) sum += size(i) + 1;
    return sum;
}

}  // namespace

std::vector<TPrintPage> PlanPages(const TQuadrix& Grid, int Width, int Height) {
    const auto width = [&](int c) { return Grid.ColWidths(c); };
    const auto height = [&](int r) { return Grid.RowHeights(r); };
    // The room for the scrolling columns and rows is what the fixed ones leave, since each page
    // repeats them.
    const auto colBands = bands(Grid.FixedCols(), Grid.ColCount(), Width - fixedExtent(Grid.FixedCols(), width), width);
    const auto rowBands = bands(Grid.FixedRows(), Grid.RowCount(), Height - fixedExtent(Grid.FixedRows(), height), height);
    std::vector<TPrintPage> pages;
    for (const auto& rb : rowBands)
        for (const auto& cb : colBands) pages.push_back({cb.first, cb.second, rb.first, rb.second});
    return pages;
}

bool PrintMatrix(TQuadrix& Grid, QPagedPaintDevice& Device, const TPrintOptions& Options,
                 const TExportProgress& Progress, QString* Error) {
    auto fail = [&](const QString& why) {
        if (Error) *Error = why;
        return false;
    };
    const int dpi = Device.logicalDpiX();
    const QSize paintable = Device.pageLayout().paintRectPixels(dpi).size();
    // Grid pixels are taken as 96 per inch, times the user's scale, so Width and Height are page
    // sizes in grid pixels.
    const double scale = dpi / 96.0 * (Options.Scale > 0 ? Options.Scale : 1.0);
    const QFont footerFont = Grid.Font().ToQFont();
    const int footer = Options.PageNumbers ? QFontMetrics(footerFont).height() + 8 : 0;
    const int width = static_cast<int>(std::floor(paintable.width() / scale));
    // The footer's height comes out of the room for rows, and the page-number text is drawn in
    // that strip below them.
    const int height = static_cast<int>(std::floor(paintable.height() / scale)) - footer;
    if (width <= 0 || height <= 0) return fail(QStringLiteral("the page has no room for cells"));
    const std::vector<TPrintPage> pages = PlanPages(Grid, width, height);

    // Each page's columns and rows, fixed ones first, with where they start.
    auto spans = [](int fixed, int first, int last, const std::function<int(int)>& size) {
        std::vector<std::pair<int, int>> at;  // index, offset
        int offset = 0;
        auto add = [&](int i) {
            if (size(i) > 0) at.push_back({i, offset});
            // The offset grows even for a zero-size index, which is left out of the list and so is
            // never drawn.
            offset += size(i) + 1;
        };
        for (int i = 0; i < fixed; ++i) add(i);
        for (int i = first; i <= last; ++i) add(i);
        return at;
    };
    const auto colWidth = [&](int c) { return Grid.ColWidths(c); };
    const auto rowHeight = [&](int r) { return Grid.RowHeights(r); };
    qint64 total = 0;
    // The total is counted over the same spans the pages draw, so done reaches total on the last
    // page.
    for (const TPrintPage& p : pages)
        total += static_cast<qint64>(spans(Grid.FixedCols(), p.FirstCol, p.LastCol, colWidth).size()) *
                 static_cast<qint64>(spans(Grid.FixedRows(), p.FirstRow, p.LastRow, rowHeight).size());

    QPainter painter;
    if (!painter.begin(&Device)) return fail(QStringLiteral("cannot print on the device"));
    // Scaling the painter lets all later drawing use the grid's own pixel coordinates.
    painter.scale(scale, scale);
    PainterDevice device(painter);
    const TGridOptions options = Grid.Options();
    const bool dataVert = options.Contains(goVertLine), dataHorz = options.Contains(goHorzLine);
    const bool fixedVert = options.Contains(goFixedVertLine), fixedHorz = options.Contains(goFixedHorzLine);
    qint64 done = 0;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const TPrintPage& page = pages[n];
        if (n > 0 && !Device.newPage()) return painter.end(), fail(QStringLiteral("cannot start a new page"));
        const auto cols = spans(Grid.FixedCols(), page.FirstCol, page.LastCol, colWidth);
        const auto rows = spans(Grid.FixedRows(), page.FirstRow, page.LastRow, rowHeight);
        Grid.PrefetchCells({page.FirstCol, page.FirstRow, page.LastCol, page.LastRow});
        for (const auto& [r, y] : rows) {
            const int h = Grid.RowHeights(r);
            for (const auto& [c, x] : cols) {
                const int w = Grid.ColWidths(c);
                const bool fixed = c < Grid.FixedCols() || r < Grid.FixedRows();
                // The grid's lines: the right and the bottom edge of each cell, in
                // the cell's colour where that kind of line is off.
                const TColor line = fixed ? kFixedLineColor : kDataLineColor;
                const TColor cellColour = fixed ? Grid.FixedColor() : Grid.Color();
                // The vertical line spans h + 1 pixels, so it also covers the corner where it
                // meets the bottom line.
                device.Fill(QRect(x + w, y, 1, h + 1), (fixed ? fixedVert : dataVert) ? line : cellColour);
                device.Fill(QRect(x, y + h, w, 1), (fixed ? fixedHorz : dataHorz) ? line : cellColour);
                // Lines are drawn before the cell; DrawCellOn clips to the cell's rectangle, which
                // leaves the lines just outside it untouched.
                Grid.DrawCellOn(device, c, r, TRect::FromQRect(QRect(x, y, w, h)));
            }
        }
        if (Options.PageNumbers) {
            painter.setFont(footerFont);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, height, width, footer), Qt::AlignCenter,
                             QStringLiteral("Page %1 of %2").arg(n + 1).arg(pages.size()));
        }
        done += static_cast<qint64>(cols.size()) * static_cast<qint64>(rows.size());
        if (Progress && !Progress(done, total)) {
            // The painter is ended before returning, so the device is not left with an open
            // painter.
            painter.end();
            return fail(QStringLiteral("cancelled"));
        }
    }
    if (!painter.end()) return fail(QStringLiteral("the printing did not finish"));
    return true;
}

bool ExportPdf(TQuadrix& Grid, QIODevice& Device, const TPrintOptions& Options, const TExportProgress& Progress,
               QString* Error) {
    CheckedDevice checked(Device);
    bool printed = false;
    {
        // The writer is scoped so it is destroyed before Refused is read, and every write the PDF
        // needs has reached the checked device by then.
        QPdfWriter writer(&checked);
        writer.setCreator(QStringLiteral("Quadrix"));
        writer.setPageLayout(Options.Layout);
        printed = PrintMatrix(Grid, writer, Options, Progress, Error);
    }  // the writer finishes the file as it goes
    // A refused write fails the export even when PrintMatrix itself returned true, and its error
    // replaces any error set before.
    if (checked.Refused()) {
        if (Error) *Error = checked.errorString();
        return false;
    }
    return printed;
}
