#include "BigShopWindow.h"

#include <QVBoxLayout>

TBigShopWindow::TBigShopWindow(const QString& alias, QWidget* parent) : QWidget(parent) {
    setWindowTitle("Quadrix: ten million items on demand");
    Parts.SetDatabaseName(alias);
    Parts.SetSQL({"SELECT PartNo, Description FROM \"parts.db\" ORDER BY PartNo"});
    // Simpler than the demo's orders query: the demo reads every column of
    // its few orders and sorts them by company; here 100,000 orders stay in
    // memory, so only the two shown columns are read, in order-number order,
    // which the primary key gives without a sort.
    Orders.SetDatabaseName(alias);
    Orders.SetSQL({"SELECT o.OrderNo, c.Company FROM \"orders.db\" o JOIN \"customer.db\" c ON c.CustNo = o.CustNo",
                   "ORDER BY o.OrderNo"});
    // No ORDER BY: it would make the server number the whole result on every round trip.
    Items.SetDatabaseName(alias);
    Items.SetSQL({"SELECT PartNo, OrderNo, Qty FROM \"items.db\""});

    Grid = new TQuadrix(this);
    Grid->SetDefaultColWidth(90);
    Grid->SetKeyFields_X({"PartNo"});
    Grid->SetKeyFields_Y({"OrderNo"});
    Grid->SetKeyFields_Z({"PartNo", "OrderNo"});
    Grid->SetSource_X(&PartSource);
    Grid->SetSource_Y(&OrderSource);
    Grid->SetSource_Z(&ItemSource);
    Grid->SetVisibleField_X("Description");
    Grid->SetVisibleField_Y({"OrderNo", "Company"});
    Grid->SetVisibleField_Z("Qty");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid);
    resize(1000, 640);
}

TBigShopWindow::~TBigShopWindow() {
    Close();
    delete Grid;  // before the sources it links to
    Grid = nullptr;
}

void TBigShopWindow::Open() {
    Parts.Open();
    Orders.Open();
    Items.Open();
    Grid->SetActive(true);
}

void TBigShopWindow::Close() {
    if (Grid) Grid->SetActive(false);
    Items.Close();
    Orders.Close();
    Parts.Close();
}
