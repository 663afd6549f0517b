/*
 * Builds the item-model example. Three QStandardItemModels are filled with sample parts, orders
 * and items, read through the member data sets and sources, and shown both in a grid and in two
 * editable table views over the same models. The data sets are opened and the grid activated only
 * after everything is bound and laid out. The saved layout is restored last, so it overrides the
 * widths set in code. The destructor saves that layout and deletes the grid before the members it
 * reads are destroyed.
 */
#include "OrdersWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each value is stored under EditRole, so the views show and edit the value itself and the key
// fields read it back; the model takes ownership of the items.
void AppendRow(QStandardItemModel& model, const QVariantList& values) {
    QList<QStandardItem*> row;
    for (const QVariant& v : values) {
        auto* item = new QStandardItem;
        item->setData(v, Qt::EditRole);
        row.append(item);
    }
    model.appendRow(row);
}

}  // namespace

TOrdersWindow::TOrdersWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Quadrix over item models");
    Parts.setHorizontalHeaderLabels({"PartNo", "Description"});
    for (const QVariantList& p : QList<QVariantList>{{100, "Bolt"}, {200, "Nut"}, {300, "Washer"}, {400, "Gear"}})
        AppendRow(Parts, p);
    Orders.setHorizontalHeaderLabels({"OrderNo", "Company"});
    for (const QVariantList& o : QList<QVariantList>{{1001, "Harbour Marine"}, {1002, "Kestrel Boats"}, {1003, "Tidewater"}})
        AppendRow(Orders, o);
    Items.setHorizontalHeaderLabels({"OrderNo", "PartNo", "Qty"});
    for (const QVariantList& i : QList<QVariantList>{
             {1001, 100, 40}, {1001, 300, 12}, {1002, 200, 3}, {1002, 400, 8}, {1003, 100, 5}, {1003, 200, 33}})
        AppendRow(Items, i);

    // README models begin
    // The data sets read the models and follow every change made to them.
    PartSet.SetModel(&Parts);
    OrderSet.SetModel(&Orders);
    ItemSet.SetModel(&Items);

    Grid = new TQuadrix(this);
    Grid->SetKeyFields_X({"PartNo"});
    Grid->SetKeyFields_Y({"OrderNo"});
    Grid->SetKeyFields_Z({"PartNo", "OrderNo"});
    Grid->SetSource_X(&PartSource);
    Grid->SetSource_Y(&OrderSource);
    Grid->SetSource_Z(&ItemSource);
    Grid->SetVisibleField_X("Description");
    Grid->SetVisibleField_Y({"OrderNo", "Company"});
    Grid->SetVisibleField_Z("Qty");
    Grid->SetColumnCaptions({"Order", "Customer"});
    Grid->SetDefaultColWidth(70);
    // Uses the same colour bands as the demo: Qty 40 is red, 12 is green, and 3 is white. There is
    // no empty check, so toInt gives 0 for an empty value and that cell is filled white.
    Grid->OnFieldZDraw = [this](TObject*, QString& qty, TRect rect, int col, int row, TGridDrawState state) {
        const int n = qty.toInt();
        Grid->Canvas().Brush().SetColor(n > 30 ? clRed : n >= 6 ? clGreen : clWhite);
        Grid->Canvas().FillRect(rect);
        Grid->WriteCellText(qty, rect, col, row, state);
    };
    // README models end
    // The columns are the user's to size; the layout restored below keeps their widths.
    Grid->SetOptions(Grid->Options() + TGridOptions{goColSizing});

    OrderView = new QTableView(this);
    OrderView->setModel(&Orders);
    ItemView = new QTableView(this);
    ItemView->setModel(&Items);
    for (QTableView* view : {OrderView, ItemView}) view->horizontalHeader()->setStretchLastSection(true);
    AddOrderButton = new QPushButton("Add order", this);
    connect(AddOrderButton, &QPushButton::clicked, this, [this] { AddOrder(); });

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Orders", this));
    left->addWidget(OrderView);
    left->addWidget(AddOrderButton);
    left->addWidget(new QLabel("Order items (edit a Qty)", this));
    left->addWidget(ItemView, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addWidget(Grid, 3);
    resize(1000, 420);

    // Opened after the grid is bound and before SetActive; column 1's width is set after
    // activation.
    PartSet.Open();
    OrderSet.Open();
    ItemSet.Open();
    Grid->SetActive(true);
    Grid->SetColWidths(1, 120);
    // The widths a user dragged, as the last run left them; a layout from
    // another version or none at all leaves the grid as made above.
    Grid->RestoreLayout(Settings().value(kLayoutKey).toByteArray());
}

// The layout is saved while the grid still exists. Deleting the grid here, rather than leaving it
// to QWidget's teardown, removes it before the member models, data sets and sources, which are
// destroyed after this body.
TOrdersWindow::~TOrdersWindow() {
    Settings().setValue(kLayoutKey, Grid->SaveLayout());
    delete Grid;
}

QSettings TOrdersWindow::Settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quadrix", "models-example");
}

void TOrdersWindow::AddOrder() {
    int next = 1001;
    // Takes one past the largest OrderNo, never below 1001, so orders 1001 to 1003 give 1004 and
    // an empty model gives 1001.
    for (int r = 0; r < Orders.rowCount(); ++r) next = std::max(next, Orders.item(r, 0)->data(Qt::EditRole).toInt() + 1);
    AppendRow(Orders, {next, QString("New customer %1").arg(next)});
}
