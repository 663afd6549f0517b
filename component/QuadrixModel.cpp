#include <Quadrix/QuadrixModel.h>

#include <Quadrix/TQuadrix.h>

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
    rows_ = grid_ ? std::max(0, grid_->RowCount() - grid_->FixedRows()) : 0;
    cols_ = grid_ ? grid_->ColCount() : 0;
    endResetModel();
}

void TQuadrixModel::cellsChanged() {
    if (cols_ == 0) return;
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

int TQuadrixModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TQuadrixModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant TQuadrixModel::data(const QModelIndex& index, int role) const {
    if (!grid_ || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    try {
        const TCellContent cell = grid_->ResolveCell(index.column(), index.row() + grid_->FixedRows());
        return role == Qt::DisplayRole ? QVariant(cell.Text) : ToQVariant(cell.Value);
    } catch (const std::exception&) {
        return {};
    }
}

QVariant TQuadrixModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (!grid_ || section < 0 || section >= cols_) return {};
    try {
        return grid_->ResolveCell(section, 0).Text;
    } catch (const std::exception&) {
        return {};
    }
}

Qt::ItemFlags TQuadrixModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
