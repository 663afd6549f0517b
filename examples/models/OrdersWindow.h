#pragma once
// The item-model example: order items in a QTableView, editable, beside a
// grid that reads the same models through TModelDataSets. Editing a quantity
// recolours its grid cell at once; adding an order adds a grid row.

#include <Quadrix/TQuadrix.h>
#include <Quadrix/data/ModelDataSet.h>

#include <QSettings>
#include <QStandardItemModel>
#include <QWidget>

class QPushButton;
class QTableView;

class TOrdersWindow : public QWidget {
public:
    explicit TOrdersWindow(QWidget* parent = nullptr);
    ~TOrdersWindow() override;  // the grid goes first, before the data it reads

    // Appends an order with the next order number; the grid shows it as a new row.
    void AddOrder();

    // Where the grid's layout (widths, heights, order) is kept between runs:
    // an ini file in the user's settings folder, under kLayoutKey.
    static QSettings Settings();
    static constexpr const char* kLayoutKey = "grid/layout";

    QStandardItemModel Parts, Orders, Items;  // the application's data
    TModelDataSet PartSet{"Parts"}, OrderSet{"Orders"}, ItemSet{"Items"};
    TDataSource PartSource{&PartSet}, OrderSource{&OrderSet}, ItemSource{&ItemSet};

    TQuadrix* Grid = nullptr;            // parts across, orders down, quantities in the cells
    QTableView* OrderView = nullptr;     // the orders, editable
    QTableView* ItemView = nullptr;      // the order items, editable
    QPushButton* AddOrderButton = nullptr;
};
