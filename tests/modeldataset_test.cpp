// A data set over an item model: what only a model brings (header names,
// field types taken from the values, lazy fetching, the model's lifetime).
// The cursor, Locate and edit cases run over a model in dataset_test.
#include "DataSetKinds.h"
#include "TestSupport.h"
#include <Quadrix/data/DataSource.h>

#include <QColor>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QStringListModel>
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

// A model of part numbers 100, 200, ... with its data set open on one record;
// records changes and data changes are counted apart.
struct Following : ::testing::Test {
    QStandardItemModel model;
    TModelDataSet ds{"Parts"};
    TDataSource source{&ds};
    TFieldDataLink link;
    int recordsChanges = 0, dataChanges = 0;

    void SetUp() override {
        Grid(model, {"PartNo", "Description"}, {{100, "Bolt"}, {200, "Nut"}, {300, "Gear"}, {400, "Cog"}, {500, "Pin"}});
        link.OnRecordsChange = [this](TObject*) { ++recordsChanges; };
        link.OnDataChange = [this](TObject*) { ++dataChanges; };
        link.SetDataSource(&source);
        ds.SetModel(&model);
        ds.Open();
        ds.SetRecNo(3);  // Gear
        dataChanges = 0;
    }
    int PartNo() { return ds.FieldByName("PartNo")->AsInteger(); }
    std::vector<int> All() {
        std::vector<int> parts;
        for (int r = 1; r <= ds.RecordCount(); ++r) parts.push_back(ds.FieldByName("PartNo")->ValueAt(r).AsInteger());
        return parts;
    }
    QList<QStandardItem*> Row(int partNo, const QString& text) {
        return {new QStandardItem(QString::number(partNo)), new QStandardItem(text)};
    }
};

TEST_F(Following, TheCursorStaysOnItsRecordThroughEveryKindOfChange) {
    struct Case {
        const char* what;
        std::function<void(QStandardItemModel&)> change;
        std::vector<int> parts;  // afterwards
        int current;             // the part the cursor stands on afterwards
        std::vector<int> moved;  // MovedRecNo of the old records 1, 2, ...
    };
    auto item = [](int partNo) {
        auto* i = new QStandardItem;
        i->setData(partNo, Qt::EditRole);
        return QList<QStandardItem*>{i, new QStandardItem("x")};
    };
    const std::vector<Case> cases = {
        {"insert before", [&](QStandardItemModel& m) { m.insertRow(0, item(50)); }, {50, 100, 200, 300, 400, 500}, 300, {2, 3, 4, 5, 6}},
        {"insert after", [&](QStandardItemModel& m) { m.insertRow(4, item(450)); }, {100, 200, 300, 400, 450, 500}, 300, {1, 2, 3, 4, 6}},
        {"remove before", [](QStandardItemModel& m) { m.removeRows(0, 2); }, {300, 400, 500}, 300, {0, 0, 1, 2, 3}},
        {"remove the current: the next takes its place", [](QStandardItemModel& m) { m.removeRows(1, 2); }, {100, 400, 500}, 400, {1, 0, 0, 2, 3}},
        {"remove the current and all after", [](QStandardItemModel& m) { m.removeRows(2, 3); }, {100, 200}, 200, {1, 2, 0, 0, 0}},
        {"sort descending (a layout change)", [](QStandardItemModel& m) { m.sort(0, Qt::DescendingOrder); }, {500, 400, 300, 200, 100}, 300, {5, 4, 3, 2, 1}},
        {"a value changes", [](QStandardItemModel& m) { m.item(2, 0)->setData(333, Qt::EditRole); }, {100, 200, 333, 400, 500}, 333, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        // Each case starts from the five parts with the cursor on Gear.
        model.removeRows(0, model.rowCount());
        for (int p : {100, 200, 300, 400, 500}) model.appendRow(item(p));
        ds.SetRecNo(3);
        ASSERT_EQ(PartNo(), 300);
        recordsChanges = dataChanges = 0;
        c.change(model);
        EXPECT_EQ(All(), c.parts) << c.what;
        EXPECT_EQ(PartNo(), c.current) << c.what;
        EXPECT_EQ(recordsChanges, 1) << c.what;
        EXPECT_EQ(dataChanges, 0) << c.what;
        std::vector<int> moved;
        for (int r = 1; r <= 5; ++r) moved.push_back(ds.MovedRecNo(r));
        EXPECT_EQ(moved, c.moved) << c.what;
        EXPECT_TRUE(ds.Locate("PartNo", c.current)) << c.what;  // the index follows too
    }
    model.removeRows(0, model.rowCount());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.Eof());
    model.appendRow(item(7));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(PartNo(), 7);
}

// Row moves, from a model that has them (QStandardItemModel has none).
TEST(ModelDataSetFollowing, MovedRowsTakeTheCursorAlong) {
    struct Case {
        const char* what;
        int from, count, to;      // moveRows(from, count, to)
        QStringList after;
        std::vector<int> moved;
    };
    const std::vector<Case> cases = {
        {"the current to the front", 2, 1, 0, {"c", "a", "b", "d", "e"}, {2, 3, 1, 4, 5}},
        {"two before it past it", 0, 2, 4, {"c", "d", "a", "b", "e"}, {3, 4, 1, 2, 5}},
    };
    for (const Case& c : cases) {
        QStringListModel model({"a", "b", "c", "d", "e"});
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        ds.SetRecNo(3);
        ASSERT_TRUE(model.moveRows({}, c.from, c.count, {}, c.to)) << c.what;
        QStringList all;
        for (int r = 1; r <= ds.RecordCount(); ++r) all << ds.Fields(0)->TextAt(r);
        EXPECT_EQ(all, c.after) << c.what;
        EXPECT_EQ(ds.Fields(0)->AsString(), "c") << c.what;
        std::vector<int> moved;
        for (int r = 1; r <= 5; ++r) moved.push_back(ds.MovedRecNo(r));
        EXPECT_EQ(moved, c.moved) << c.what;
    }
}

TEST_F(Following, OnlyValueRolesAndTopLevelRowsCount) {
    model.item(0, 1)->setData(QColor(Qt::red), Qt::ForegroundRole);
    model.item(0, 0)->appendRow(new QStandardItem("child"));  // a child row is no record
    EXPECT_EQ(recordsChanges, 0);
    EXPECT_EQ(ds.RecordCount(), 5);
    model.item(0, 1)->setText("Hex bolt");
    EXPECT_EQ(recordsChanges, 1);
    EXPECT_EQ(ds.FieldByName("Description")->TextAt(1), "Hex bolt");
}

TEST_F(Following, AnEditOfARecordThatGoesIsCancelled) {
    ds.Edit();
    ds.FieldByName("Description")->SetAsString("Cogwheel");
    model.removeRows(3, 1);  // another record: the edit goes on
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Description")->AsString(), "Cogwheel");
    EXPECT_EQ(PartNo(), 300);
    ds.Edit();
    model.removeRows(2, 1);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(PartNo(), 500);  // Cog went before; the next after Gear is Pin
}

// A table whose owner replaces all of it at once.
class ResettingModel : public QStandardItemModel {
public:
    void Replace(const QList<int>& parts) {
        beginResetModel();
        blockSignals(true);
        removeRows(0, rowCount());
        for (int p : parts) appendRow({new QStandardItem(QString::number(p)), new QStandardItem("r")});
        blockSignals(false);
        endResetModel();
    }
};

TEST(ModelDataSetFollowing, AResetReadsAnewAndKeepsThePosition) {
    ResettingModel model;
    Grid(model, {"PartNo", "Description"}, {{100, "a"}, {200, "b"}, {300, "c"}});
    TModelDataSet ds;
    ds.SetModel(&model);
    ds.Open();
    ds.SetRecNo(2);
    TField* partNo = ds.FieldByName("PartNo");
    model.Replace({7, 8, 9, 10});
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(partNo->AsString(), "8");
    EXPECT_EQ(ds.FieldByName("PartNo"), partNo);  // the same fields
    model.Replace({1});
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST(ModelDataSetFollowing, ChangedColumnsReopenTheDataSet) {
    QStandardItemModel model;
    Grid(model, {"PartNo"}, {{100}, {200}});
    TModelDataSet ds;
    ds.SetModel(&model);
    TDataSource source(&ds);
    TFieldDataLink link;
    std::vector<bool> active;
    link.OnActiveChange = [&](TObject*) { active.push_back(link.Active()); };
    link.SetDataSource(&source);
    ds.Open();
    model.insertColumn(1, {new QStandardItem("x"), new QStandardItem("y")});
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 2);
    model.setHorizontalHeaderItem(1, new QStandardItem("Note"));
    EXPECT_EQ(ds.FieldByName("Note")->AsString(), "x");
    EXPECT_EQ(active, (std::vector<bool>{true, false, true, false, true}));
}

TEST(ModelDataSetFollowing, AQueryModelRunAgainIsReadWhole) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "modeldataset-reset");
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.exec("CREATE TABLE t (n INTEGER)");
        db.transaction();
        for (int i = 1; i <= 600; ++i) q.exec(QString("INSERT INTO t VALUES (%1)").arg(i));
        db.commit();
        QSqlQueryModel model;
        model.setQuery("SELECT n FROM t", db);
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        ASSERT_EQ(ds.RecordCount(), 600);
        q.exec("DELETE FROM t WHERE n > 500");
        model.setQuery("SELECT n FROM t", db);  // a reset, with the first batch fetched only
        EXPECT_EQ(ds.RecordCount(), 500);
        EXPECT_TRUE(ds.Locate("n", 500));
    }
    QSqlDatabase::removeDatabase("modeldataset-reset");
}

}  // namespace
