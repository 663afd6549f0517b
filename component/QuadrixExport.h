#pragma once
// Getting the grid's matrix out: as CSV for files, and as tab-separated text
// and an HTML table for the clipboard. Every text is the one the grid's
// item model gives (TQuadrix::ResolveCell), so nothing here disturbs the
// grid or its data sets.

#include <Quadrix/ui/DrawGrid.h>

#include <QString>
#include <functional>

class QIODevice;
class TQuadrix;

// Told after each row; returning false cancels the export.
using TExportProgress = std::function<bool(qint64 CellsDone, qint64 CellsTotal)>;

// Writes the whole matrix to Device as CSV by RFC 4180: the header row (row
// 0's texts), then every data row, fixed columns first; fields quoted where
// they hold a comma, a quote or a line break, quotes doubled, lines ended by
// CR LF, UTF-8 without a byte order mark. False when Progress cancelled or
// the device refused a write (what was written stays: hand in a QSaveFile to
// keep a half-written file from its target). Raises what ResolveCell raises.
bool ExportCsv(const TQuadrix& Grid, QIODevice& Device, const TExportProgress& Progress = {});

// The cells of Range as tab-separated lines, as spreadsheets paste them: a
// field holding a tab, a line break or a quote is quoted, quotes doubled.
QString RangeAsTabText(const TQuadrix& Grid, const TGridRect& Range);
// The cells of Range as an HTML table, one <td> per cell, texts escaped.
QString RangeAsHtml(const TQuadrix& Grid, const TGridRect& Range);
