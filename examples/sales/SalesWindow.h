#pragma once
// Revenue per product and month from raw sales rows: a CSV read into a
// QStandardItemModel, and a grid that sums it, with a totals column and row.

#include <Quadrix/TQuadrix.h>
#include <Quadrix/data/DataSource.h>
#include <Quadrix/data/ModelDataSet.h>

#include <QStandardItemModel>
#include <QString>
#include <QWidget>

class TSalesWindow : public QWidget {
public:
    // Reads CsvPath (Month,Product,Units,Revenue with a header line); a file
    // that cannot be read leaves the grid empty and says so in the title.
    explicit TSalesWindow(const QString& CsvPath, QWidget* parent = nullptr);

    // The raw rows, and the products and months found in them (sorted).
    QStandardItemModel Sales, Products, Months;
    TModelDataSet SaleSet, ProductSet, MonthSet;
    TDataSource SaleSource{&SaleSet}, ProductSource{&ProductSet}, MonthSource{&MonthSet};
    TQuadrix* Grid = nullptr;

    static constexpr TColor BigMonth = 0x7FC7FF;    // revenue of 2,000 or more in a cell: amber
    static constexpr TColor SmallMonth = 0xF0F0F0;  // under 200: grey
    static constexpr TColor TotalFill = 0xFFE8D0;   // the totals: pale blue
};
