#pragma once
/// @file
/// Getting the grid's matrix out: as CSV for files, and as tab-separated text
/// and an HTML table for the clipboard. Every text is the one the grid's
/// item model gives (TQuadrix::ResolveCell), so nothing here disturbs the
/// grid or its data sets.

#include <Quadrix/Export.h>
#include <Quadrix/ui/DrawGrid.h>

#include <QString>
#include <functional>

class QIODevice;
class TQuadrix;

/// Told after each row; returning false cancels the export.
using TExportProgress = std::function<bool(qint64 CellsDone, qint64 CellsTotal)>;

/// How ExportCsv writes.
struct TCsvOptions {
    /// A spreadsheet opening the file evaluates a field that begins with =, +,
    /// -, @, a tab or a CR as a formula (which can start programs). With this
    /// set such a field is written with a ' in front, which spreadsheets show
    /// as text. Off by default: it changes the data every other reader gets.
    /// Cells whose value is a number are left alone: a number is no formula.
    bool GuardFormulas = false;
};

/// Writes the whole matrix to Device as CSV by RFC 4180: the header row (row
/// 0's texts), then every data row, fixed columns first; fields quoted where
/// they hold a comma, a quote or a line break, quotes doubled, lines ended by
/// CR LF, UTF-8 without a byte order mark. A line whose only field is empty
/// (a one-column matrix) is written as "", since readers drop empty lines.
/// Bytes go to the device in blocks of about 64 KiB. False when Progress
/// cancelled or the device refused a write (Device.errorString() then says
/// why; what was written stays: hand in a device that commits only a whole
/// file to keep a half-written one from its target). Raises what
/// ResolveCell raises.
///@{
QUADRIX_EXPORT bool ExportCsv(const TQuadrix& Grid, QIODevice& Device, const TExportProgress& Progress = {});
QUADRIX_EXPORT bool ExportCsv(const TQuadrix& Grid, QIODevice& Device, const TCsvOptions& Options,
                              const TExportProgress& Progress = {});
///@}

/// The cells of Range as tab-separated lines, as spreadsheets paste them: a
/// field holding a tab, a line break or a quote is quoted, quotes doubled.
QUADRIX_EXPORT QString RangeAsTabText(const TQuadrix& Grid, const TGridRect& Range);
/// The cells of Range as an HTML table, one <td> per cell, texts escaped.
QUADRIX_EXPORT QString RangeAsHtml(const TQuadrix& Grid, const TGridRect& Range);
