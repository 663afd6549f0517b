#pragma once
// The grid as assistive technology sees it, through Qt's accessibility
// framework: a table of ColCount x RowCount cells in grid coordinates (row
// r, column c is child r * ColCount + c), the fixed rows as column headers,
// the fixed columns as row headers, each cell named by the grid's ShownText.
//
// Headers: a data cell's are the fixed cells of its row and its column. What
// heads a whole row (a fixed cell's row header, which Qt's AT-SPI bridge
// hands a screen reader as the row's header) is the one fixed cell, or with
// several fixed columns one row-header object named by all their texts,
// space-separated; columns and fixed rows alike.
//
// Identity: a cell's interface is registered once and kept until the shape
// (the four counts) changes, so the cell a focus event names is the one a
// later lookup returns. A cell whose id a client keeps past a change of shape
// answers as gone (invalid, no name, no headers). The current cell is the
// table's focus child.
//
// Size: Qt's interface counts in int. A grid of more than 2^31 - 1 cells
// reports that many children (childCount, selectedCellCount, selectedCells
// stop there); every cell is still found by row and column (cellAt), and an
// event about a cell past the cap names the cell itself instead of its index.
//
// Announcements, made only while accessibility is active:
//   the shape changed           table model reset (the cached cells go)
//   the current cell moved      active descendant changed; focus, when the grid has the focus
//   the selection changed       selection within the table
//   AnnounceCellsChanged        table data changed; name changed, for the current cell in the range
//   the grid gains the focus    focus on the current cell, after Qt's own focus on the grid

#include <Quadrix/ui/DrawGrid.h>

// Makes queryAccessibleInterface answer grids with the table; once per process.
void InstallGridAccessibility();

// What was last announced about one grid, so that only changes are.
struct GridAnnouncement {
    int colCount = -1, rowCount = -1;    // shape
    int fixedCols = -1, fixedRows = -1;  // fixed counts
    int col = -1, row = -1;              // current cell
    TGridRect selection;                 // selected block
};

// Compares the grid with what was announced and announces the differences.
void AnnounceGridChanges(TDrawGrid& grid, GridAnnouncement& last);
// The grid just gained the focus: the current cell is what has it.
void AnnounceGridFocus(TDrawGrid& grid);
