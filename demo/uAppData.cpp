/*
 * Builds the demo's data module, which holds three named queries, each pointed at the DBDEMOS
 * database with fixed SQL, plus one data source over each query. The unique_ptr members own every
 * object, while the public raw pointers are the names the rest of the demo uses. Queries are
 * created and configured before the sources that wrap them, and the destructor tears them down in
 * the reverse order. No query is opened here.
 */
#include "demo/uAppData.h"

TAppData* AppData = nullptr;

TAppData::TAppData()
    : partQuery_(std::make_unique<TQuery>("PartQuery")),
      orderQuery_(std::make_unique<TQuery>("OrderQuery")),
      itemQuery_(std::make_unique<TQuery>("ItemQuery")) {
    // The public pointers alias the owned objects; they stay valid exactly as long as this module
    // does.
    PartQuery = partQuery_.get();
    OrderQuery = orderQuery_.get();
    ItemQuery = itemQuery_.get();

    PartQuery->SetDatabaseName("DBDEMOS");
    PartQuery->SetSQL(TStringList{
        "SELECT PartNo, VendorNo, Description, OnHand, OnOrder, Cost, ListPrice",
        "FROM \"parts.db\" Parts",
    });

    OrderQuery->SetDatabaseName("DBDEMOS");
    // Rows come back sorted by company, so the grid's rows follow the customer name rather than
    // the order number.
    OrderQuery->SetSQL(TStringList{
        "SELECT Orders.OrderNo, Orders.CustNo, Orders.SaleDate, Orders.ShipDate, Orders.EmpNo, "
        "Orders.ShipToContact, Orders.ShipToAddr1, Orders.ShipToAddr2, Orders.ShipToCity, Orders.ShipToState, "
        "Orders.ShipToZip, Orders.ShipToCountry, Orders.ShipToPhone, Orders.ShipVIA, Orders.PO, Orders.Terms, "
        "Orders.PaymentMethod, Orders.ItemsTotal, Orders.TaxRate, Orders.Freight, Orders.AmountPaid, "
        "Customer.CustNo, Customer.Company",
        "FROM \"orders.db\" Orders",
        "   INNER JOIN \"customer.db\" Customer",
        "   ON  (Orders.CustNo = Customer.CustNo)  ",
        "",
        "order by Customer.Company",
    });

    ItemQuery->SetDatabaseName("DBDEMOS");
    ItemQuery->SetSQL(TStringList{
        "SELECT OrderNo, ItemNo, PartNo, Qty, Discount",
        "FROM \"items.db\" Items",
    });

    // Each source is built over an already configured query, which is why the queries are set up
    // first.
    partSource_ = std::make_unique<TDataSource>(PartQuery);
    itemSource_ = std::make_unique<TDataSource>(ItemQuery);
    orderSource_ = std::make_unique<TDataSource>(OrderQuery);
    PartSource = partSource_.get();
    ItemSource = itemSource_.get();
    OrderSource = orderSource_.get();
}

TAppData::~TAppData() {
    // Sources before queries, so no link ever sees a source with a freed data set.
    orderSource_.reset();
    itemSource_.reset();
    partSource_.reset();
    itemQuery_.reset();
    orderQuery_.reset();
    partQuery_.reset();
}
