#pragma once
/// @file
/// The matrix as documents: an XLSX workbook for spreadsheets, and pages for
/// a printer or a PDF file. Both hold the same cells as the CSV export (the
/// header row, then every data row, fixed columns first).
///
/// The XLSX export reads the cells as ResolveCell gives them; the pages, and
/// the XLSX fills when asked for, are drawn as the grid draws its cells
/// (TQuadrix::DrawCellOn): the drawing events run for every cell, so the X and
/// Y cursors move as in a paint, and what the events raise is raised here.

#include <Quadrix/Export.h>
#include <Quadrix/QuadrixExport.h>

#include <QPageLayout>
#include <QString>

#include <vector>

class QIODevice;
class QPagedPaintDevice;
class TQuadrix;

/// How ExportXlsx writes.
struct TXlsxOptions {
    /// Each cell filled with the colour its drawing chose, where that differs
    /// from the grid's plain colour for it (Color, FixedColor): the demo's
    /// red and green quantities, the highlighted column. Draws every cell, so
    /// it takes longer.
    bool Fills = false;
    QString SheetName = QStringLiteral("Matrix");  ///< the sheet's name
};

/// Writes the matrix to Device as an XLSX workbook of one sheet: numbers
/// (integer and floating fields) as numbers, dates and times as dates, texts
/// as texts, empty cells blank; the header row and the fixed columns frozen;
/// each column as wide as in the grid. The workbook is made in a temporary
/// file and copied to Device once complete. False when Progress cancelled,
/// the workbook could not be made or Device refused a write; Error (when
/// given) then says why. Raises what the cells raise.
QUADRIX_DOCUMENTS_EXPORT bool ExportXlsx(TQuadrix& Grid, QIODevice& Device, const TXlsxOptions& Options = {},
                                         const TExportProgress& Progress = {}, QString* Error = nullptr);

/// How PrintMatrix and ExportPdf print.
struct TPrintOptions {
    /// The grid's pixels are printed at 96 to the inch, times this.
    double Scale = 1.0;
    /// "Page n of N" under each page's cells.
    bool PageNumbers = true;
    /// The page ExportPdf writes (PrintMatrix takes the device's own).
    QPageLayout Layout{QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter};
};

/// The data columns and data rows one page shows, beside the fixed ones.
struct TPrintPage {
    ///@{
    /// The page's first and last data column and row, inclusive.
    int FirstCol = 0, LastCol = 0, FirstRow = 0, LastRow = 0;
    ///@}
    bool operator==(const TPrintPage&) const = default;  ///< the same columns and rows
};

/// How the matrix is cut into pages whose area for cells is Width x Height of
/// the grid's pixels: as many whole data columns beside the fixed columns as
/// fit (at least one, cut at the edge when wider), as many whole data rows
/// under the fixed rows; the pages go across, then down.
QUADRIX_DOCUMENTS_EXPORT std::vector<TPrintPage> PlanPages(const TQuadrix& Grid, int Width, int Height);

/// Prints the matrix on Device (a QPrinter, a QPdfWriter), page by page as
/// PlanPages cuts it for the device's paintable area: the fixed rows and
/// columns repeated on every page, each cell drawn as the grid draws it, with
/// its grid lines; page numbers under the cells. False when Progress
/// cancelled (the pages so far are printed) or the device could not be
/// painted on; Error (when given) says why.
QUADRIX_DOCUMENTS_EXPORT bool PrintMatrix(TQuadrix& Grid, QPagedPaintDevice& Device, const TPrintOptions& Options = {},
                                          const TExportProgress& Progress = {}, QString* Error = nullptr);

/// PrintMatrix onto a PDF written to Device with Options.Layout. False as
/// PrintMatrix, or when Device refused a write.
QUADRIX_DOCUMENTS_EXPORT bool ExportPdf(TQuadrix& Grid, QIODevice& Device, const TPrintOptions& Options = {},
                                        const TExportProgress& Progress = {}, QString* Error = nullptr);
