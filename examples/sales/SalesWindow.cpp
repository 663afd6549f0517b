#include "SalesWindow.h"

#include <QFile>
#include <QTextStream>
#include <QVBoxLayout>

#include <set>

namespace {

void AppendRow(QStandardItemModel& model, const QVariantList& values) {
    QList<QStandardItem*> row;
    for (const QVariant& v : values) {
        auto* item = new QStandardItem;
        item->setData(v, Qt::EditRole);
        row.append(item);
    }
    model.appendRow(row);
}

// The rows of the CSV into Sales; false when the file cannot be read.
bool ReadSales(const QString& path, QStandardItemModel& sales) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&file);
    in.readLine();  // the header
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(',');
        if (f.size() != 4) continue;  // a blank or broken line adds nothing
        AppendRow(sales, {f[0], f[1], f[2].toInt(), f[3].toDouble()});
    }
    return true;
}

}  // namespace

TSalesWindow::TSalesWindow(const QString& CsvPath, QWidget* parent) : QWidget(parent) {
    setWindowTitle("Revenue per product and month");
    Sales.setHorizontalHeaderLabels({"Month", "Product", "Units", "Revenue"});
    if (!ReadSales(CsvPath, Sales)) setWindowTitle("Cannot read " + CsvPath);
    // The grid's columns and rows: each product and month once.
    std::set<QString> products, months;
    for (int r = 0; r < Sales.rowCount(); ++r) {
        months.insert(Sales.item(r, 0)->data(Qt::EditRole).toString());
        products.insert(Sales.item(r, 1)->data(Qt::EditRole).toString());
    }
    Products.setHorizontalHeaderLabels({"Product"});
    for (const QString& p : products) AppendRow(Products, {p});
    Months.setHorizontalHeaderLabels({"Month"});
    for (const QString& m : months) AppendRow(Months, {m});

    // README sales begin
    SaleSet.SetModel(&Sales);
    ProductSet.SetModel(&Products);
    MonthSet.SetModel(&Months);

    Grid = new TQuadrix(this);
    Grid->SetKeyFields_X({"Product"});
    Grid->SetKeyFields_Y({"Month"});
    Grid->SetKeyFields_Z({"Product", "Month"});
    Grid->SetSource_X(&ProductSource);
    Grid->SetSource_Y(&MonthSource);
    Grid->SetSource_Z(&SaleSource);
    Grid->SetVisibleField_X("Product");
    Grid->SetVisibleField_Y({"Month"});
    Grid->SetVisibleField_Z("Revenue");
    Grid->SetColumnCaptions({"Month"});
    Grid->SetAggregate_Z(agSum);  // every sale of a product in a month, summed
    Grid->SetTotalsColumn(true);  // per month
    Grid->SetTotalsRow(true);     // per product, and the grand total
    Grid->SetDefaultColWidth(84);
    Grid->OnFieldZDraw = [this](TObject*, QString& sum, TRect rect, int col, int row, TGridDrawState state) {
        const double revenue = sum.toDouble();
        TColor fill = revenue >= 2000 ? BigMonth : revenue < 200 ? SmallMonth : clWhite;
        if (state.Contains(gdTotal)) fill = TotalFill;  // a total asks for its own colour
        Grid->Canvas().Brush().SetColor(fill);
        Grid->Canvas().FillRect(rect);
        Grid->WriteCellText(sum, rect, col, row, state);
    };
    SaleSet.Open();
    ProductSet.Open();
    MonthSet.Open();
    Grid->SetActive(true);
    // README sales end

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid);
    resize(720, 300);
}
