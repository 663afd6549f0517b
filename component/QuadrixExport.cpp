/*
 * Turns the grid's resolved cells into text: CSV streamed to a device, and tab-separated or HTML
 * strings for a range. Each exporter walks its rows top to bottom, calls the CellsAhead hint
 * before each row so the Z lookups come in batches, then reads every cell through ResolveCell. CSV
 * lines pass through BlockWriter, which buffers them as UTF-8 and writes once the buffer reaches
 * 64 KiB; a final Flush must follow to send the rest. The CSV and tab formats share the quoting,
 * and differ only in which separator forces it.
 */
#include <Quadrix/QuadrixExport.h>

#include <Quadrix/TQuadrix.h>

#include <QIODevice>

#include <algorithm>

namespace {

// Each quote is doubled, then the whole is wrapped: He said "hi" becomes "He said ""hi""".
QString quoted(const QString& text) {
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A field a spreadsheet would take for a formula.
bool looksLikeFormula(const QString& text) {
    if (text.isEmpty()) return false;
    switch (text.front().unicode()) {
    case '=': case '+': case '-': case '@': case '\t': case '\r': return true;
    default: return false;
    }
}

bool isNumber(const Variant& value) {
    return value.VarType() == TVarType::Integer || value.VarType() == TVarType::Float;
}

// Text without a comma, quote or line break goes out unchanged, so a plain field costs no copy.
QString csvField(const QString& text) {
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                             text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    return needsQuotes ? quoted(text) : text;
}

QString tabField(const QString& text) {
    const bool needsQuotes = text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('"')) ||
                             text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    return needsQuotes ? quoted(text) : text;
}

// Collects lines and hands them to the device a block at a time: one write
// per line would cost a system call per row on a file.
class BlockWriter {
public:
    static constexpr qsizetype kBlock = 64 * 1024;
    // The extra 4 KiB reserved lets a line under that size cross the threshold without the buffer
    // growing.
    explicit BlockWriter(QIODevice& device) : device_(device) { pending_.reserve(kBlock + 4096); }
    bool Line(const QString& line) {
        pending_ += line.toUtf8();
        pending_ += "\r\n";
        // Writes only once the buffer reaches kBlock; until then every line reports success.
        return pending_.size() < kBlock || Flush();
    }
    // Every byte accepted, or false.
    bool Flush() {
        // An empty buffer counts as whole (0 equals 0). The buffer is cleared even after a short
        // write, so the bytes the device refused are dropped.
        const qint64 n = pending_.isEmpty() ? 0 : device_.write(pending_);
        const bool whole = n == pending_.size();
        pending_.clear();
        return whole;
    }

private:
    QIODevice& device_;
    QByteArray pending_;
};

}  // namespace

bool ExportCsv(const TQuadrix& Grid, QIODevice& Device, const TExportProgress& Progress) {
    return ExportCsv(Grid, Device, TCsvOptions{}, Progress);
}

bool ExportCsv(const TQuadrix& Grid, QIODevice& Device, const TCsvOptions& Options, const TExportProgress& Progress) {
    const int cols = Grid.ColCount();
    const int firstRow = Grid.FixedRows(), rows = Grid.RowCount();
    // The header row plus every data row, each of cols cells: 5 columns, 1 fixed row and 11 rows
    // give 5 x (1 + 10) = 55.
    const qint64 total = static_cast<qint64>(cols) * (1 + rows - firstRow);
    qint64 done = 0;
    QStringList fields;
    fields.reserve(cols);
    // The hint spans the whole grid; CellsAhead clips it to the data rows, so the header row's
    // Before does nothing.
    TQuadrix::CellsAhead hint(Grid, {0, 0, cols - 1, rows - 1});
    BlockWriter out(Device);
    auto writeRow = [&](int row) {
        hint.Before(row);
        fields.clear();
        for (int col = 0; col < cols; ++col) {
            TCellContent cell = Grid.ResolveCell(col, row);
            // Only text starting with a formula character whose value is no Integer or Float gets
            // the apostrophe: -5 stays as it is, -abc becomes '-abc.
            if (Options.GuardFormulas && looksLikeFormula(cell.Text) && !isNumber(cell.Value))
                cell.Text.prepend(QLatin1Char('\''));
            fields << csvField(cell.Text);
        }
        const QString line = fields.size() == 1 && fields.front().isEmpty() ? QStringLiteral("\"\"")
                                                                             : fields.join(QLatin1Char(','));
        if (!out.Line(line)) return false;
        done += cols;
        if (!Progress || Progress(done, total)) return true;
        out.Flush();  // a cancelled export leaves the rows it made on the device, as it always did
        return false;
    };
    // The item model's header, then its rows.
    if (!writeRow(0)) return false;
    for (int row = firstRow; row < rows; ++row)
        if (!writeRow(row)) return false;
    // Without this last flush, whatever remained under 64 KiB would never reach the device.
    return out.Flush();
}

// Every line ends in a lone LF, the last one too. The range is taken as given; cells outside the
// grid come back empty from ResolveCell.
QString RangeAsTabText(const TQuadrix& Grid, const TGridRect& Range) {
    QString text;
    TQuadrix::CellsAhead hint(Grid, Range);
    for (int row = Range.Top; row <= Range.Bottom; ++row) {
        hint.Before(row);
        QStringList fields;
        for (int col = Range.Left; col <= Range.Right; ++col) fields << tabField(Grid.ResolveCell(col, row).Text);
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QString RangeAsHtml(const TQuadrix& Grid, const TGridRect& Range) {
    QString html = QStringLiteral("<meta charset=\"utf-8\"><table>\n");
    TQuadrix::CellsAhead hint(Grid, Range);
    for (int row = Range.Top; row <= Range.Bottom; ++row) {
        hint.Before(row);
        html += QLatin1String("<tr>");
        for (int col = Range.Left; col <= Range.Right; ++col) {
            // Escaped before line breaks become <br>, so the inserted tags themselves are not
            // escaped.
            QString cell = Grid.ResolveCell(col, row).Text.toHtmlEscaped();
            cell.replace(QLatin1Char('\n'), QLatin1String("<br>"));
            html += QLatin1String("<td>") + cell + QLatin1String("</td>");
        }
        html += QLatin1String("</tr>\n");
    }
    return html + QLatin1String("</table>\n");
}
