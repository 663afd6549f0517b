#pragma once
// The on-demand example: parts across, orders down, quantities in the cells,
// over a PostgreSQL database too big to read whole (fill.sql: 1,000 parts,
// 100,000 orders, 10,000,000 items). Parts and orders are ordinary queries;
// the items stay in the database and the grid asks for the cells it shows.

#include <Quadrix/TQuadrix.h>
#include <Quadrix/sql/OnDemandQuery.h>
#include <Quadrix/sql/Query.h>

#include <QWidget>

class TBigShopWindow : public QWidget {
public:
    explicit TBigShopWindow(const QString& alias = "BIGSHOP", QWidget* parent = nullptr);
    ~TBigShopWindow() override;  // closes first: no connection outlives the window

    // Opens the three queries and shows the grid; raises what they raise.
    void Open();
    // Hides the grid's data and closes the queries, which let go of their connections.
    void Close();

    TQuery Parts{"Parts"}, Orders{"Orders"};
    TOnDemandQuery Items{"Items"};
    TDataSource PartSource{&Parts}, OrderSource{&Orders}, ItemSource{&Items};
    TQuadrix* Grid = nullptr;
};
