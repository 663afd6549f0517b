#include <Quadrix/QuadrixExport.h>

#include <Quadrix/TQuadrix.h>

#include <QIODevice>

#include <algorithm>

namespace {

QString quoted(const QString& text) {
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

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

bool writeLine(QIODevice& device, const QString& line) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    return device.write(bytes) == bytes.size();
}

}  // namespace

bool ExportCsv(const TQuadrix& Grid, QIODevice& Device, const TExportProgress& Progress) {
    const int cols = Grid.ColCount();
    const int firstRow = Grid.FixedRows(), rows = Grid.RowCount();
    const qint64 total = static_cast<qint64>(cols) * (1 + rows - firstRow);
    qint64 done = 0;
    QStringList fields;
    fields.reserve(cols);
    TQuadrix::CellsAhead hint(Grid, {0, 0, cols - 1, rows - 1});
    auto writeRow = [&](int row) {
        hint.Before(row);
        fields.clear();
        for (int col = 0; col < cols; ++col) fields << csvField(Grid.ResolveCell(col, row).Text);
        if (!writeLine(Device, fields.join(QLatin1Char(',')))) return false;
        done += cols;
        return !Progress || Progress(done, total);
    };
    // The item model's header, then its rows.
    if (!writeRow(0)) return false;
    for (int row = firstRow; row < rows; ++row)
        if (!writeRow(row)) return false;
    return true;
}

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
            QString cell = Grid.ResolveCell(col, row).Text.toHtmlEscaped();
            cell.replace(QLatin1Char('\n'), QLatin1String("<br>"));
            html += QLatin1String("<td>") + cell + QLatin1String("</td>");
        }
        html += QLatin1String("</tr>\n");
    }
    return html + QLatin1String("</table>\n");
}
