// A data set over an item model: what only a model brings (header names,
// field types taken from the values, lazy fetching, the model's lifetime).
// The cursor, Locate and edit cases run over a model in dataset_test.
#include "DataSetKinds.h"
#include "TestSupport.h"
#include <Quadrix/data/DataSource.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

QStandardItemModel* Grid(QStandardItemModel& model, const QStringList& header, const QList<QVariantList>& rows) {
    model.setColumnCount(static_cast<int>(header.size()));
    for (int c = 0; c < header.size(); ++c) model.setHorizontalHeaderItem(c, new QStandardItem(header[c]));
    for (const QVariantList& values : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : values) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            items.append(item);
        }
        model.appendRow(items);
    }
    return &model;
}

TEST(ModelDataSet, FieldsAreTheHeaderTextsMadeUnique) {
    QStandardItemModel model;
    Grid(model, {"PartNo", " ", "Qty", "qty", "Qty"}, {{1, 2, 3, 4, 5}});
    TModelDataSet ds("Items");
    ds.SetModel(&model);
    ds.Open();
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i) names << ds.Fields(i)->FieldName();
    EXPECT_EQ(names, (QStringList{"PartNo", "2", "Qty", "qty_1", "Qty_2"}));
    EXPECT_EQ(ds.FieldByName("QTY_2")->AsInteger(), 5);
}

TEST(ModelDataSet, FieldTypesFollowTheValues) {
    struct Case {
        const char* what;
        QVariantList values;
        TFieldType type;
        Variant first;  // the first value as read back
    };
    const QDateTime t(QDate(2026, 1, 5), QTime(8, 30));
    const std::vector<Case> cases = {
        {"ints of every width", {QVariant::fromValue<short>(7), QVariant(7u), QVariant(qlonglong(1) << 40)}, ftInteger, 7},
        {"floats", {1.5, QVariant(2.5f)}, ftFloat, 1.5},
        {"integers with a float read as floats", {3, 1.5}, ftFloat, 3.0},
        {"texts", {"Bolt", "Nut"}, ftString, "Bolt"},
        {"dates become midnight", {QDate(2026, 1, 5)}, ftDateTime, QDateTime(QDate(2026, 1, 5), QTime(0, 0))},
        {"date-times", {t, QVariant()}, ftDateTime, t},
        {"booleans", {true, false}, ftBoolean, true},
        {"nulls first", {QVariant(), QVariant(QMetaType(QMetaType::Int)), 4}, ftInteger, Variant::Null()},
        {"nulls only", {QVariant(), QVariant()}, ftString, Variant::Null()},
        {"mixed kinds are text, each value kept", {"lots", 2, true}, ftString, "lots"},
        {"another type reads as its text", {QVariant(QByteArray("ab"))}, ftString, "ab"},
    };
    for (const Case& c : cases) {
        QStandardItemModel model;
        QList<QVariantList> rows;
        for (const QVariant& v : c.values) rows.append({v});
        Grid(model, {"V"}, rows);
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        EXPECT_EQ(ds.Fields(0)->DataType(), c.type) << c.what;
        EXPECT_EQ(ds.Fields(0)->AsVariant(), c.first) << c.what;
        EXPECT_EQ(ds.Fields(0)->AsVariant().VarType(), c.first.VarType()) << c.what;
    }
    // A mixed column keeps every value of its own kind.
    QStandardItemModel model;
    Grid(model, {"V"}, {{"lots"}, {2}, {true}});
    TModelDataSet ds;
    ds.SetModel(&model);
    ds.Open();
    ds.SetRecNo(2);
    EXPECT_EQ(ds.Fields(0)->AsVariant().VarType(), TVarType::Integer);
    ds.SetRecNo(3);
    EXPECT_EQ(ds.Fields(0)->AsVariant().VarType(), TVarType::Boolean);
}

// Hands its rows out in chunks, as a model over a slow source does; can be
// told to keep promising rows it never gives.
class ChunkedModel : public QAbstractTableModel {
public:
    int total = 35;         // rows there are
    int fetched = 10;       // rows handed out so far
    bool stuck = false;     // canFetchMore stays true but fetchMore gives nothing
    int fetchCalls = 0;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : fetched; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::EditRole || role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation, int role) const override {
        return role == Qt::DisplayRole ? QVariant("N") : QVariant();
    }
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && (stuck || fetched < total); }
    void fetchMore(const QModelIndex& parent) override {
        ++fetchCalls;
        if (parent.isValid() || stuck) return;
        const int more = std::min(10, total - fetched);
        beginInsertRows({}, fetched, fetched + more - 1);
        fetched += more;
        endInsertRows();
    }
};

TEST(ModelDataSet, ALazyModelIsReadWholeOnOpen) {
    ChunkedModel model;
    TModelDataSet ds;
    ds.SetModel(&model);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 35);
    EXPECT_TRUE(ds.Locate("N", 35));
    EXPECT_EQ(ds.RecNo(), 35);

    ChunkedModel stuck;
    stuck.stuck = true;
    TModelDataSet other;
    other.SetModel(&stuck);
    other.Open();  // returns: a fetch that brings nothing ends the reading
    EXPECT_EQ(other.RecordCount(), 10);
    EXPECT_EQ(stuck.fetchCalls, 1);
}

TEST(ModelDataSet, AQueryModelIsReadPastItsFirstBatch) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "modeldataset-test");
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE t (n INTEGER, name TEXT)"));
        db.transaction();
        for (int i = 1; i <= 1000; ++i) q.exec(QString("INSERT INTO t VALUES (%1, 'n%1')").arg(i));
        q.exec("INSERT INTO t VALUES (NULL, NULL)");
        db.commit();
        QSqlQueryModel model;
        model.setQuery("SELECT n, name FROM t ORDER BY rowid", db);
        ASSERT_LT(model.rowCount(), 1001);  // the model holds back the rest until asked
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        EXPECT_EQ(ds.RecordCount(), 1001);
        EXPECT_EQ(ds.FieldByName("n")->DataType(), ftInteger);
        ds.SetRecNo(1000);
        EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1000");
        ds.SetRecNo(1001);
        EXPECT_TRUE(ds.FieldByName("n")->IsNull());  // SQL NULL is Null
        EXPECT_TRUE(ds.FieldByName("name")->IsNull());
    }
    QSqlDatabase::removeDatabase("modeldataset-test");
}

TEST(ModelDataSet, WithoutAModelOpenRaises) {
    TModelDataSet ds("Items");
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.Open(); }), "Items: No model to read");
    EXPECT_FALSE(ds.Active());
}

struct Logged {
    TDataSource source;
    TFieldDataLink link;
    std::vector<std::string> log;
    explicit Logged(TDataSet& ds) : source(&ds) {
        link.SetFieldName("PartNo");
        link.OnActiveChange = [this](TObject*) { log.push_back(link.Active() ? "Active" : "Inactive"); };
        link.SetDataSource(&source);
    }
};

TEST(ModelDataSet, ADestroyedModelClosesTheDataSet) {
    auto model = std::make_unique<QStandardItemModel>();
    Grid(*model, {"PartNo"}, {{100}, {200}});
    TModelDataSet ds;
    ds.SetModel(model.get());
    Logged watch(ds);
    ds.Open();
    ds.SetRecNo(2);
    model.reset();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.Model(), nullptr);
    EXPECT_EQ(watch.log, (std::vector<std::string>{"Active", "Inactive"}));
    EXPECT_FALSE(watch.link.Active());
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.Open(); }), "No model to read");

    // A model gone while closed leaves nothing behind either.
    auto later = std::make_unique<QStandardItemModel>();
    ds.SetModel(later.get());
    later.reset();
    EXPECT_EQ(ds.Model(), nullptr);
}

TEST(ModelDataSet, AnotherModelClosesFirstAndTheDataSetMayGoBeforeItsModel) {
    QStandardItemModel a, b;
    Grid(a, {"PartNo"}, {{100}});
    Grid(b, {"PartNo"}, {{200}, {300}});
    auto ds = std::make_unique<TModelDataSet>();
    ds->SetModel(&a);
    Logged watch(*ds);
    ds->Open();
    ds->SetModel(&a);  // the same model: nothing happens
    EXPECT_TRUE(ds->Active());
    ds->SetModel(&b);
    EXPECT_FALSE(ds->Active());
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(watch.log, (std::vector<std::string>{"Active", "Inactive", "Active"}));
    ds.reset();  // the model outlives it without calling back into it
    b.setItem(0, 0, new QStandardItem("x"));
}

}  // namespace
