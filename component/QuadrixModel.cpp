/*
 * Presents the grid as a read-only table model, keeping its row and column counts as of the last
 * reset and resolving each requested cell through ResolveCell. Model row r is grid row r +
 * FixedRows, and the header comes from grid row 0. The grid's ShapeChanged drives reshape, a full
 * reset, and CellsChanged drives cellsChanged, which reports every cell; both forget the hinted
 * tiles so later reads hint them again. Reading a data cell first hints its tile, so the grid can
 * batch its Z lookups.
 */
#include <Quadrix/QuadrixModel.h>

#include <Quadrix/TQuadrix.h>

#include <algorithm>

TQuadrixModel::TQuadrixModel(TQuadrix* grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
    if (grid) {
        connect(grid, &TQuadrix::ShapeChanged, this, &TQuadrixModel::reshape);
        connect(grid, &TQuadrix::CellsChanged, this, &TQuadrixModel::cellsChanged);
        // A widget says it goes before the pointer to it reads null.
        connect(grid, &QObject::destroyed, this, [this] {
            grid_ = nullptr;
            reshape();
        });
    }
    reshape();
}

TQuadrixModel::~TQuadrixModel() = default;

void TQuadrixModel::reshape() {
    beginResetModel();
    hintedTiles_.clear();
    // Never negative: RowCount 2 with FixedRows 1 gives one data row; no grid gives none.
    rows_ = grid_ ? std::max(0, grid_->RowCount() - grid_->FixedRows()) : 0;
    cols_ = grid_ ? grid_->ColCount() : 0;
    endResetModel();
}

void TQuadrixModel::cellsChanged() {
    hintedTiles_.clear();
    // With no columns index(0, 0) would be invalid; with columns but no rows only the header is
    // reported.
    if (cols_ == 0) return;
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

int TQuadrixModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TQuadrixModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant TQuadrixModel::data(const QModelIndex& index, int role) const {
    // The root holds no data; item views and Qt's model tester ask it all the time.
    if (!grid_ || !index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    try {
        const int row = index.row() + grid_->FixedRows();
        if (row >= grid_->FixedRows() && index.column() >= grid_->FixedCols()) hintTile(index.column(), row);
        const TCellContent cell = grid_->ResolveCell(index.column(), row);
        return role == Qt::DisplayRole ? QVariant(cell.Text) : ToQVariant(cell.Value);
    } catch (const std::exception&) {
        return {};
    }
}

// 32 x 31 = 992 cells, so a tile fits one prefetch hint.
static_assert(TQuadrixModel::TileRows * TQuadrixModel::TileCols <= TQuadrix::PrefetchCellsPerHint);

void TQuadrixModel::hintTile(int ACol, int ARow) const {
    const int tileCol = ACol / TileCols, tileRow = ARow / TileRows;
    // Tile row in the high 32 bits, tile column in the low: column 70, row 40 give tile column 2,
    // tile row 1, key (1 << 32) | 2.
    const long long tile = (static_cast<long long>(tileRow) << 32) | static_cast<unsigned>(tileCol);
    if (std::find(hintedTiles_.begin(), hintedTiles_.end(), tile) != hintedTiles_.end()) return;
    constexpr std::size_t kTilesKept = 16;  // 16 x 992 keys, inside the default cache of 20,000
    // The oldest tile is dropped, so the list never holds more than 16.
    if (hintedTiles_.size() == kTilesKept) hintedTiles_.pop_front();
    hintedTiles_.push_back(tile);
    // Clipped to the grid: tile column 2 covers columns 64 to 95, and with ColCount 80 its right
    // edge is 79.
    const TGridRect tileRect{tileCol * TileCols, tileRow * TileRows, std::min(grid_->ColCount(), (tileCol + 1) * TileCols) - 1,
                             std::min(grid_->RowCount(), (tileRow + 1) * TileRows) - 1};
    grid_->PrefetchCells(tileRect);
}

QVariant TQuadrixModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Sections outside the column count of the last reset read as invalid.
    if (!grid_ || section < 0 || section >= cols_) return {};
    try {
        return grid_->ResolveCell(section, 0).Text;
    } catch (const std::exception&) {
        return {};
    }
}

Qt::ItemFlags TQuadrixModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
