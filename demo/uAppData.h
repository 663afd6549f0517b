#pragma once
// The demo's data module: the three queries over the sample database and the
// data sources the grid reads them through. Everything starts closed.

#include <Quadrix/data/DataSource.h>
#include <Quadrix/sql/Query.h>

#include <memory>

class TAppData : public TObject {
public:
    TAppData();
    ~TAppData() override;  // the sources go first, then the queries
    TAppData(const TAppData&) = delete;
    TAppData& operator=(const TAppData&) = delete;

    TQuery* PartQuery;         // parts: the grid's columns
    TQuery* OrderQuery;        // orders with their customer, in company order: the rows
    TQuery* ItemQuery;         // order items: the cells
    TDataSource* PartSource;   // DataSet = PartQuery
    TDataSource* ItemSource;   // DataSet = ItemQuery
    TDataSource* OrderSource;  // DataSet = OrderQuery

private:
    std::unique_ptr<TQuery> partQuery_, orderQuery_, itemQuery_;              // owned behind PartQuery, ...
    std::unique_ptr<TDataSource> partSource_, itemSource_, orderSource_;      // owned behind PartSource, ...
};

// The application's data module (nullptr before it is created).
extern TAppData* AppData;
