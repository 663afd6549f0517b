#pragma once
// The demo window in-process over a database that the test writes itself.
//
// DemoDatabase holds the demo's four tables as rows; every value is stored as
// given, so a test can store Null keys or a Qty text that is no integer, leave
// a table out, or add bulk rows with SQL of its own.

#include "QuadrixFixture.h"
#include "demo/uAppData.h"
#include "demo/uMain.h"

#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <ostream>
#include <utility>
#include <vector>

// Failure messages show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct DemoDatabase {
    struct Part {
        QVariant partNo;      // Null for a part without a number
        QString description;  // the column header
    };
    struct Customer {
        int custNo;       // joined with the orders
        QString company;  // the orders' sort key
    };
    struct Order {
        QVariant orderNo;  // Null for an order without a number
        int custNo;        // the customer it belongs to
        QString shipDate;  // shown in the third fixed column
    };
    struct Item {
        QVariant orderNo;  // key of the order
        QVariant partNo;   // key of the part
        QVariant qty;      // the cell text; any value
    };

    std::vector<Part> parts;          // rows of "parts.db"
    std::vector<Customer> customers;  // rows of "customer.db"
    std::vector<Order> orders;        // rows of "orders.db"
    std::vector<Item> items;          // rows of "items.db"
    QStringList leftOut;              // tables not created at all, e.g. "items.db"
    QStringList moreSql;              // statements run after the rows, for bulk data

    // Parts 1 to 5 ("Part 1", ...) in grid columns 3 to 7; orders 101 to 105,
    // one customer each, whose company order differs from the order numbers:
    // grid rows 1 to 5 show orders 102, 105, 103, 104, 101.
    static DemoDatabase Small(std::vector<Item> items = {}) {
        DemoDatabase db;
        for (int p = 1; p <= 5; ++p) db.parts.push_back({p, QString("Part %1").arg(p)});
        db.customers = {{1, "Zephyr Rigging"}, {2, "Anchor & Co"}, {3, "Mariner Supply"}, {4, "Tidewater Chandlers"},
                        {5, "Breakwater Marine"}};
        for (int o = 1; o <= 5; ++o) db.orders.push_back({100 + o, o, QString("2026-05-0%1").arg(o)});
        db.items = std::move(items);
        return db;
    }

    // Fails the test (fatally, so wrap it in ASSERT_NO_FATAL_FAILURE) when SQLite refuses.
    void Write(const QString& path) const {
        const QString name = "fixture-" + path;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            auto exec = [&](const QString& sql) { ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString(); };
            auto insert = [&](const QString& sql, const QVariantList& values) {
                ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
                for (const QVariant& v : values) q.addBindValue(v);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            };
            const bool withParts = !leftOut.contains("parts.db"), withCustomers = !leftOut.contains("customer.db");
            const bool withOrders = !leftOut.contains("orders.db"), withItems = !leftOut.contains("items.db");
            ASSERT_TRUE(db.transaction());
            if (withParts)
                exec(R"(CREATE TABLE "parts.db" (PartNo INTEGER, VendorNo INTEGER, Description TEXT, OnHand INTEGER,
                        OnOrder INTEGER, Cost REAL, ListPrice REAL))");
            if (withCustomers) exec(R"(CREATE TABLE "customer.db" (CustNo INTEGER, Company TEXT))");
            if (withOrders)
                exec(R"(CREATE TABLE "orders.db" (OrderNo INTEGER, CustNo INTEGER, SaleDate DATETIME, ShipDate DATETIME,
                        EmpNo INTEGER, ShipToContact TEXT, ShipToAddr1 TEXT, ShipToAddr2 TEXT, ShipToCity TEXT,
                        ShipToState TEXT, ShipToZip TEXT, ShipToCountry TEXT, ShipToPhone TEXT, ShipVIA TEXT, PO TEXT,
                        Terms TEXT, PaymentMethod TEXT, ItemsTotal REAL, TaxRate REAL, Freight REAL, AmountPaid REAL))");
            if (withItems)
                exec(R"(CREATE TABLE "items.db" (OrderNo INTEGER, ItemNo INTEGER, PartNo INTEGER, Qty INTEGER,
                        Discount REAL))");
            for (const Part& p : withParts ? parts : std::vector<Part>{})
                insert(R"(INSERT INTO "parts.db" VALUES (?, 1, ?, 0, 0, 1.5, 2.5))", {p.partNo, p.description});
            for (const Customer& c : withCustomers ? customers : std::vector<Customer>{})
                insert(R"(INSERT INTO "customer.db" VALUES (?, ?))", {c.custNo, c.company});
            for (const Order& o : withOrders ? orders : std::vector<Order>{})
                insert(R"(INSERT INTO "orders.db" (OrderNo, CustNo, ShipDate) VALUES (?, ?, ?))",
                       {o.orderNo, o.custNo, o.shipDate});
            int itemNo = 0;
            for (const Item& it : withItems ? items : std::vector<Item>{})
                insert(R"(INSERT INTO "items.db" VALUES (?, ?, ?, ?, 0))", {it.orderNo, ++itemNo, it.partNo, it.qty});
            for (const QString& sql : moreSql) exec(sql);
            ASSERT_TRUE(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// The demo's window and data module, created as the program entry creates
// them, at a known size, with every dialog recorded and answered OK.
class DemoWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DialogRecorder dialogs{mrOk};
    QByteArray savedConfig = qgetenv("QUADRIX_ENGINE_CONFIG");

    // Points the alias at path (which need not exist).
    void UseDatabase(const QString& path) {
        const QString ini = dir.filePath("engine.ini");
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Aliases]\nDBDEMOS=" + path + "\n").toUtf8());
        f.close();
        qputenv("QUADRIX_ENGINE_CONFIG", ini.toUtf8());
    }
    // Writes db under name in the test's folder and points the alias at it.
    void UseDatabase(const DemoDatabase& db, const QString& name) {
        const QString path = dir.filePath(name);
        ASSERT_NO_FATAL_FAILURE(db.Write(path));
        UseDatabase(path);
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        FMain = new TFMain;
        AppData = new TAppData;
        FMain->BindDataModule(*AppData);
        FMain->setWindowState(Qt::WindowNoState);  // a known size instead of the screen's
        FMain->resize(1040, 720);
        FMain->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete AppData;
        AppData = nullptr;
        delete FMain;
        FMain = nullptr;
        if (savedConfig.isEmpty())
            qunsetenv("QUADRIX_ENGINE_CONFIG");
        else
            qputenv("QUADRIX_ENGINE_CONFIG", savedConfig);
    }

    TQuadrix& Grid() { return *FMain->Quadrix1; }
    void Open() {
        FMain->Button1->click();
        Grid().viewport()->repaint();
        QApplication::processEvents();
    }
    void Close() {
        FMain->Button2->click();
        Grid().viewport()->repaint();
        QApplication::processEvents();
    }
    std::vector<DialogRequest> Errors() const {
        std::vector<DialogRequest> errors;
        for (const DialogRequest& r : dialogs.requests)
            if (r.icon == DialogIcon::Stop) errors.push_back(r);
        return errors;
    }
    // The grid cell showing order orderNo and part partNo. Moves the cursors,
    // and with them the current cell.
    std::pair<int, int> CellOf(int orderNo, int partNo) {
        TQuery& parts = *AppData->PartQuery;
        TQuery& orders = *AppData->OrderQuery;
        int col = -1, row = -1;
        for (int r = 1; r <= parts.RecordCount(); ++r) {
            parts.SetRecNo(r);
            if (parts.FieldByName("PartNo")->AsInteger() == partNo) col = r + Grid().FixedCols() - 1;
        }
        for (int r = 1; r <= orders.RecordCount(); ++r) {
            orders.SetRecNo(r);
            if (orders.FieldByName("OrderNo")->AsInteger() == orderNo) row = Grid().RowOfRecNo(r);
        }
        return {col, row};
    }
    QRgb Background(int col, int row) {
        const TRect r = Grid().CellRect(col, row);
        return Grid().Surface().pixel(r.Left + 3, r.Top + 3);
    }
};
