#pragma once
/// @file
/// The grid's matrix as a read-only Qt table model, for a QTableView beside
/// the grid, copying, export or any tool that reads item models.
///
///   columns      the grid's columns: the fixed ones first, then one per X
///                record; model column c is the grid's ACol c
///   rows         one per data row; model row r is the grid's ARow r + FixedRows
///   headerData   horizontal, DisplayRole: row 0's texts (captions, X shown field)
///   data         DisplayRole: the cell's text as the grid resolves it before
///                its drawing events; EditRole: the typed value (invalid for Null)
///
/// Reading goes through TQuadrix::ResolveCell and so never disturbs the grid
/// or its data sets. The model resets when the grid's shape may have changed
/// and reports every cell changed when their contents may have; a grid that
/// goes away leaves an empty model. A cell whose resolution raises (an
/// unknown field name, which the grid's paint reports) reads as invalid.
/// A view asks cell by cell, so the first cell read of each tile of
/// TileRows x TileCols cells hints the whole tile to the grid's Z
/// (TQuadrix::PrefetchCells): a Z that asks a database then answers a
/// screen of a view in a few statements instead of one per cell.

#include <Quadrix/Export.h>

#include <QAbstractTableModel>
#include <QPointer>

#include <deque>

class TQuadrix;

/// The grid's matrix as a read-only table model; see the file's description
/// for its columns, rows, roles and notifications.
class QUADRIX_EXPORT TQuadrixModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// A model of grid, following its ShapeChanged and CellsChanged signals.
    explicit TQuadrixModel(TQuadrix* grid, QObject* parent = nullptr);
    ~TQuadrixModel() override;

    TQuadrix* Grid() const { return grid_.data(); }  ///< the grid; nullptr once it is gone

    /// A tile's cells fit one hint of TQuadrix::PrefetchCellsPerHint, so an
    /// on-demand Z answers a tile in one statement.
    ///@{
    static constexpr int TileCols = 32;
    static constexpr int TileRows = 31;
    ///@}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;     ///< the grid's data rows
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;  ///< the grid's columns
    /// DisplayRole: the cell's text; EditRole: its typed value; invalid for other roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Horizontal, DisplayRole: row 0's texts; vertical: the row numbers.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;  ///< enabled and selectable, never editable

private:
    void reshape();        ///< a reset around taking the grid's counts anew
    void cellsChanged();   ///< every cell and the header changed in place
    void hintTile(int ACol, int ARow) const;  ///< the tile of the grid's cell, once
    QPointer<TQuadrix> grid_;  ///< not owned
    int rows_ = 0;             ///< data rows as of the last reset
    int cols_ = 0;             ///< columns as of the last reset
    /// The tiles hinted lately, newest last: few enough that their cells
    /// still fit the on-demand cache together.
    mutable std::deque<long long> hintedTiles_;
};
