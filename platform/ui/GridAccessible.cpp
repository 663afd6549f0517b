#include <Quadrix/ui/GridAccessible.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <limits>
#include <utility>

namespace {

class GridTable;

// The counts a grid's cells are made for; a cell of another shape is gone.
struct GridShape {
    int cols = -1, rows = -1, fixedCols = -1, fixedRows = -1;
    bool operator==(const GridShape&) const = default;
};

// Qt's table interface counts cells and numbers children with int: a grid of
// more cells reports this many, and its cells past it are found only by
// their row and column (cellAt), never by a child index.
constexpr qint64 kMaxChildren = std::numeric_limits<int>::max();

qint64 CellIndex(const TDrawGrid& grid, int row, int col) { return qint64(row) * grid.ColCount() + col; }

// One cell of a grid's table. Registered in Qt's accessibility cache by its
// table, which deletes it with the shape it was made for. A client may hold
// its id past that (the shape changed while accessibility was off): until
// the table next makes a cell, and deletes it, it answers as gone.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCell(const GridTable* table, int col, int row, GridShape shape)
        : table_(table), col_(col), row_(row), shape_(shape) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }  // events name it through the grid and its index
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}  // the grid only shows data
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return col_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    TDrawGrid* grid() const;

    const GridTable* table_;  // owns this cell's registration
    int col_, row_;           // grid coordinates
    GridShape shape_;         // the shape it was made for
};

// The header a screen reader speaks for a whole row (or column) of a grid
// with several fixed columns (rows): Qt 6.4's AT-SPI bridge gives cells no
// table-cell interface, so a screen reader asks the table for a row's header
// and gets the first of the row headers of cellAt(row, 0); this object is it,
// named by all the row's fixed cells. Kept and dropped with the cells.
class GridHeader : public QAccessibleInterface {
public:
    GridHeader(const GridTable* table, Qt::Orientation orientation, int index, GridShape shape)
        : table_(table), orientation_(orientation), index_(index), shape_(shape) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override {
        return orientation_ == Qt::Vertical ? QAccessible::RowHeader : QAccessible::ColumnHeader;
    }
    QAccessible::State state() const override;

private:
    const GridTable* table_;
    Qt::Orientation orientation_;  // Vertical: the header of row index_; Horizontal: of column index_
    int index_;
    GridShape shape_;
};

class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridTable(TDrawGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

    TDrawGrid* grid() const { return static_cast<TDrawGrid*>(widget()); }
    GridShape shapeNow() const {
        const TDrawGrid* g = grid();
        return {g->ColCount(), g->RowCount(), g->FixedCols(), g->FixedRows()};
    }

    // QAccessibleInterface
    int childCount() const override {
        return isValid() ? static_cast<int>(std::min(qint64(grid()->ColCount()) * grid()->RowCount(), kMaxChildren)) : 0;
    }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override {
        return isValid() ? cellAt(grid()->Row(), grid()->Col()) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (isValid() && grid()->Options().Contains(goRangeSelect)) s.extSelectable = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return isValid() ? grid()->ColCount() : 0; }
    int rowCount() const override { return isValid() ? grid()->RowCount() : 0; }
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // The selection is the block between the anchor and the current cell; it
    // moves with the current cell, not on its own.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) dropCells();
    }

    // What heads a fixed cell's row (column): the one fixed cell, or with
    // several one object that names them all.
    QAccessibleInterface* headerOf(Qt::Orientation orientation, int index) const;

protected:
    ~GridTable() override { dropCells(); }

private:
    // The cache belongs to the shape now; cells of another one go.
    void keepShape() const {
        if (cellsShape_ != shapeNow()) {
            dropCells();
            cellsShape_ = shapeNow();
        }
    }
    void dropCells() const {
        // Taken out first: deleting an interface may ask this table again.
        const QList<QAccessible::Id> ids = cells_.values() + headers_.values();
        cells_.clear();
        headers_.clear();
        for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
    }

    mutable QHash<qint64, QAccessible::Id> cells_;    // row * ColCount + column -> registered cell, for cellsShape_
    mutable QHash<qint64, QAccessible::Id> headers_;  // index * 2 + vertical -> registered header
    mutable GridShape cellsShape_;                    // shape the cached cells belong to
};

// ---- the table --------------------------------------------------------------

QAccessibleInterface* GridTable::cellAt(int row, int column) const {
    if (!isValid() || row < 0 || column < 0 || row >= grid()->RowCount() || column >= grid()->ColCount()) return nullptr;
    // Also when no model reset reached us (accessibility was off meanwhile).
    keepShape();
    const qint64 key = CellIndex(*grid(), row, column);
    const auto found = cells_.constFind(key);
    if (found != cells_.constEnd()) return QAccessible::accessibleInterface(found.value());
    auto* cell = new GridCell(this, column, row, cellsShape_);
    cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QAccessibleInterface* GridTable::child(int index) const {
    if (!isValid() || index < 0 || index >= childCount()) return nullptr;
    const int cols = grid()->ColCount();
    return cellAt(index / cols, index % cols);
}

QAccessibleInterface* GridTable::headerOf(Qt::Orientation orientation, int index) const {
    const bool vertical = orientation == Qt::Vertical;
    const int fixed = vertical ? grid()->FixedCols() : grid()->FixedRows();
    if (fixed <= 0 || index < 0 || index >= (vertical ? grid()->RowCount() : grid()->ColCount())) return nullptr;
    if (fixed == 1) return vertical ? cellAt(index, 0) : cellAt(0, index);
    keepShape();
    const qint64 key = qint64(index) * 2 + vertical;
    const auto found = headers_.constFind(key);
    if (found != headers_.constEnd()) return QAccessible::accessibleInterface(found.value());
    auto* header = new GridHeader(this, orientation, index, cellsShape_);
    headers_.insert(key, QAccessible::registerAccessibleInterface(header));
    return header;
}

int GridTable::indexOfChild(const QAccessibleInterface* child) const {
    if (!isValid() || !child || !child->isValid()) return -1;
    auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    if (!cell || cell->table() != this) return -1;
    const qint64 index = CellIndex(*grid(), cell->rowIndex(), cell->columnIndex());
    return index < kMaxChildren ? static_cast<int>(index) : -1;
}

QAccessibleInterface* GridTable::childAt(int x, int y) const {
    if (!isValid()) return nullptr;
    const QPoint p = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    int col = -1, row = -1;
    grid()->MouseToCell(p.x(), p.y(), col, row);
    return col >= 0 ? cellAt(row, col) : nullptr;
}

int GridTable::selectedCellCount() const {
    if (!isValid()) return 0;
    const TGridRect s = grid()->Selection();
    return static_cast<int>(std::min(qint64(s.Right - s.Left + 1) * (s.Bottom - s.Top + 1), kMaxChildren));
}

QList<QAccessibleInterface*> GridTable::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    if (!isValid()) return cells;
    const TGridRect s = grid()->Selection();
    for (int r = s.Top; r <= s.Bottom; ++r)
        for (int c = s.Left; c <= s.Right && cells.size() < kMaxChildren; ++c) cells.append(cellAt(r, c));
    return cells;
}

// A column counts as selected when all its data rows are, a row when all its
// data columns are: the fixed columns never take the current cell.
QList<int> GridTable::selectedColumns() const {
    QList<int> columns;
    if (!isValid()) return columns;
    const TGridRect s = grid()->Selection();
    if (s.Top <= grid()->FixedRows() && s.Bottom == grid()->RowCount() - 1)
        for (int c = s.Left; c <= s.Right; ++c) columns.append(c);
    return columns;
}

QList<int> GridTable::selectedRows() const {
    QList<int> rows;
    if (!isValid()) return rows;
    const TGridRect s = grid()->Selection();
    if (s.Left <= grid()->FixedCols() && s.Right == grid()->ColCount() - 1)
        for (int r = s.Top; r <= s.Bottom; ++r) rows.append(r);
    return rows;
}

// The texts of the fixed cells that head a column or a row, space-separated.
QString GridTable::columnDescription(int column) const {
    QStringList parts;
    if (!isValid() || column < 0 || column >= grid()->ColCount()) return {};
    for (int r = 0; r < grid()->FixedRows(); ++r)
        if (QAccessibleInterface* cell = cellAt(r, column)) parts.append(cell->text(QAccessible::Name));
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

QString GridTable::rowDescription(int row) const {
    QStringList parts;
    if (!isValid() || row < 0 || row >= grid()->RowCount()) return {};
    for (int c = 0; c < grid()->FixedCols(); ++c)
        if (QAccessibleInterface* cell = cellAt(row, c)) parts.append(cell->text(QAccessible::Name));
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// ---- a cell -----------------------------------------------------------------

TDrawGrid* GridCell::grid() const { return table_->grid(); }

bool GridCell::isValid() const { return table_->isValid() && table_->shapeNow() == shape_; }

QWindow* GridCell::window() const { return table_->window(); }

QAccessibleInterface* GridCell::parent() const { return const_cast<GridTable*>(table_); }

QString GridCell::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) return {};
    try {
        return grid()->ShownText(col_, row_);
    } catch (const std::exception&) {
        // The next paint of the cell reports the same error to the user; a
        // screen reader's question must not open a message box.
        return {};
    }
}

QRect GridCell::rect() const {
    if (!isValid()) return {};
    const TRect r = grid()->CellRect(col_, row_);
    if (r.IsEmpty()) return {};
    return QRect(grid()->viewport()->mapToGlobal(QPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()));
}

QAccessible::Role GridCell::role() const {
    if (!isValid()) return QAccessible::Cell;
    if (row_ < grid()->FixedRows()) return QAccessible::ColumnHeader;
    if (col_ < grid()->FixedCols()) return QAccessible::RowHeader;
    return QAccessible::Cell;
}

QAccessible::State GridCell::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    const TDrawGrid& g = *grid();
    // The current cell never moves into a fixed column.
    s.focusable = s.selectable = col_ >= g.FixedCols();
    s.focused = g.hasFocus() && col_ == g.Col() && row_ == g.Row();
    s.selected = isSelected();
    s.disabled = !g.isEnabled();
    s.invisible = s.offscreen = g.CellRect(col_, row_).IsEmpty();
    return s;
}

bool GridCell::isSelected() const {
    if (!isValid()) return false;
    const TGridRect s = grid()->Selection();
    return col_ >= s.Left && col_ <= s.Right && row_ >= s.Top && row_ <= s.Bottom;
}

// A cell's headers are the fixed cells of its column (resp. row); a fixed
// cell's are what heads its column (row) as a whole (GridTable::headerOf):
// Qt's AT-SPI bridge finds a column's header as the first header of
// cellAt(0, column), a row's as the first of cellAt(row, 0).
QList<QAccessibleInterface*> GridCell::columnHeaderCells() const {
    QList<QAccessibleInterface*> cells;
    if (!isValid()) return cells;
    if (row_ < grid()->FixedRows()) {
        cells.append(table_->headerOf(Qt::Horizontal, col_));
        return cells;
    }
    for (int r = 0; r < grid()->FixedRows(); ++r) cells.append(table_->cellAt(r, col_));
    return cells;
}

QList<QAccessibleInterface*> GridCell::rowHeaderCells() const {
    QList<QAccessibleInterface*> cells;
    if (!isValid()) return cells;
    if (col_ < grid()->FixedCols()) {
        cells.append(table_->headerOf(Qt::Vertical, row_));
        return cells;
    }
    for (int c = 0; c < grid()->FixedCols(); ++c) cells.append(table_->cellAt(row_, c));
    return cells;
}

// ---- a whole row's or column's header ---------------------------------------

bool GridHeader::isValid() const { return table_->isValid() && table_->shapeNow() == shape_; }

QWindow* GridHeader::window() const { return table_->window(); }

QAccessibleInterface* GridHeader::parent() const { return const_cast<GridTable*>(table_); }

QString GridHeader::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) return {};
    return orientation_ == Qt::Vertical ? table_->rowDescription(index_) : table_->columnDescription(index_);
}

QRect GridHeader::rect() const {
    if (!isValid()) return {};
    const TDrawGrid& g = *table_->grid();
    const bool vertical = orientation_ == Qt::Vertical;
    const int fixed = vertical ? g.FixedCols() : g.FixedRows();
    QRect all;
    for (int i = 0; i < fixed; ++i) {
        const TRect r = vertical ? g.CellRect(i, index_) : g.CellRect(index_, i);
        if (!r.IsEmpty()) all |= QRect(g.viewport()->mapToGlobal(QPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()));
    }
    return all;
}

QAccessible::State GridHeader::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.readOnly = true;
    s.disabled = !table_->grid()->isEnabled();
    s.invisible = s.offscreen = rect().isEmpty();
    return s;
}

// ---- announcements ----------------------------------------------------------

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className != QLatin1String("TDrawGrid")) return nullptr;
    auto* grid = qobject_cast<TDrawGrid*>(object);
    return grid ? new GridTable(grid) : nullptr;
}

// An event about the current cell: by its child index where Qt's int can
// hold that, else by the cell itself.
void SendCurrent(TDrawGrid& grid, QAccessible::Event type) {
    const qint64 index = CellIndex(grid, grid.Row(), grid.Col());
    if (index < kMaxChildren) {
        QAccessibleEvent event(&grid, type);
        event.setChild(static_cast<int>(index));
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    QAccessibleInterface* cell = table && table->tableInterface() ? table->tableInterface()->cellAt(grid.Row(), grid.Col()) : nullptr;
    if (!cell) return;
    QAccessibleEvent event(cell, type);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void InstallGridAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void AnnounceGridChanges(TDrawGrid& grid, GridAnnouncement& last) {
    const GridAnnouncement now{grid.ColCount(), grid.RowCount(), grid.FixedCols(), grid.FixedRows(),
                               grid.Col(),      grid.Row(),      grid.Selection()};
    const GridAnnouncement before = std::exchange(last, now);
    if (!QAccessible::isActive()) return;
    const bool reshaped = now.colCount != before.colCount || now.rowCount != before.rowCount ||
                          now.fixedCols != before.fixedCols || now.fixedRows != before.fixedRows;
    if (reshaped) {
        QAccessibleTableModelChangeEvent event(&grid, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    // After a reset the current cell is a new object, even where it stayed.
    if (reshaped || now.col != before.col || now.row != before.row) {
        // Qt 6.4's AT-SPI bridge drops the active descendant; focus is what a screen reader follows.
        SendCurrent(grid, QAccessible::ActiveDescendantChanged);
        if (grid.hasFocus()) SendCurrent(grid, QAccessible::Focus);
    }
    if (!(now.selection == before.selection)) {
        QAccessibleEvent event(&grid, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
    }
}

void AnnounceGridFocus(TDrawGrid& grid) {
    if (!QAccessible::isActive()) return;
    // Qt announces the grid itself once the focus-in is delivered; the cell comes after it.
    QTimer::singleShot(0, &grid, [g = QPointer<TDrawGrid>(&grid)] {
        if (g && g->hasFocus() && QAccessible::isActive()) SendCurrent(*g, QAccessible::Focus);
    });
}

// ---- the grid's side --------------------------------------------------------

QString TDrawGrid::ShownText(int ACol, int ARow) {
    (void)ACol;  // the base draws through OnDrawCell and knows no texts
    (void)ARow;
    return {};
}

void TDrawGrid::AnnounceCellsChanged(const TGridRect& cells) {
    if (!QAccessible::isActive()) return;
    QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
    event.setFirstRow(cells.Top);
    event.setFirstColumn(cells.Left);
    event.setLastRow(cells.Bottom);
    event.setLastColumn(cells.Right);
    QAccessible::updateAccessibility(&event);
    // A screen reader rereads the object it stands on when its name changes.
    if (Col() >= cells.Left && Col() <= cells.Right && Row() >= cells.Top && Row() <= cells.Bottom)
        SendCurrent(*this, QAccessible::NameChanged);
}
