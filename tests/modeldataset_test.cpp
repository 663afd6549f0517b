// A data set over an item model: what only a model brings (header names,
// field types taken from the values, lazy fetching, the model's lifetime).
// The cursor, Locate and edit cases run over a model in dataset_test.
#include "DataSetKinds.h"
#include "TestSupport.h"
#include <Quadrix/data/DataSource.h>

#include <Quadrix/core/ErrorHook.h>

#include <QColor>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QThread>
#include <gtest/gtest.h>

#include <climits>

namespace {

// The errors a data set reports from the model's signals, where no caller can take them.
struct ReportedErrors {
    // Each reported error's text, in the order reported. The project's own Exception gives its
    // Message(); any other std::exception is kept with a prefix, so a foreign exception shows up
    // as such in a failure message.
    QStringList texts;
    // Installs the handler for as long as this object lives. The handler captures this, so the
    // tests declare a ReportedErrors local and read texts before it goes.
    ReportedErrors() {
        SetErrorHandler([this](const std::exception& e) {
            // dynamic_cast separates the project's Exception from any other std::exception that
            // reaches the handler.
            const auto* own = dynamic_cast<const Exception*>(&e);
            texts << (own ? own->Message() : QString("not the project's own: %1").arg(e.what()));
        });
    }
    // Clears the handler. The lambda holds this, so a report after destruction would otherwise
    // write into a dead object.
    ~ReportedErrors() { SetErrorHandler(nullptr); }
};

// Builds a table model: one column per header text, then one row per value list. Values go in
// under EditRole, so each keeps its QVariant type and the data set can type its fields from them.
// Returns the model for use in an expression.
QStandardItemModel* Grid(QStandardItemModel& model, const QStringList& header, const QList<QVariantList>& rows) {
    model.setColumnCount(static_cast<int>(header.size()));
    // QStandardItemModel takes ownership of the header items and of the row items appended below.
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

// Header texts that are blank or repeated must still yield one distinct field name per column.
TEST(ModelDataSet, FieldsAreTheHeaderTextsMadeUnique) {
    QStandardItemModel model;
    Grid(model, {"PartNo", " ", "Qty", "qty", "Qty"}, {{1, 2, 3, 4, 5}});
    TModelDataSet ds("Items");
    ds.SetModel(&model);
    ds.Open();
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i) names << ds.Fields(i)->FieldName();
    // The blank header becomes "2", the column's 1-based position. "qty" clashes with "Qty"
    // regardless of case and becomes "qty_1". The third spelling becomes "Qty_2", so the suffix
    // counts the clashes of that name with case set aside.
    EXPECT_EQ(names, (QStringList{"PartNo", "2", "Qty", "qty_1", "Qty_2"}));
    // The lookup ignores case: "QTY_2" finds "Qty_2", the fifth column, which holds 5.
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
    // One float among integers makes the column Float. A date alone becomes a midnight DateTime.
    // Null values, whether invalid or typed, do not decide the type, and a column of nulls only
    // falls back to String.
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
    // Each case gets its own one-column model "V", with each value in a row of its own. The first
    // record is current after Open.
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
        // The value comparison alone does not settle the kind, so the kind is checked apart from
        // the value.
        EXPECT_EQ(ds.Fields(0)->AsVariant().VarType(), c.first.VarType()) << c.what;
    }
    // A mixed column keeps every value of its own kind.
    QStandardItemModel model;
    // The column is String because its kinds are mixed, yet records 2 and 3 read back as Integer
    // and Boolean: the field type does not convert what is stored.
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
    // The rows the model will give in all.
    int total = 35;         // rows there are
    // The rows rowCount reports; it starts with one chunk already out.
    int fetched = 10;       // rows handed out so far
    // Set when the model should keep claiming more rows while fetchMore adds none. A reader that
    // looped on canFetchMore alone would then never stop.
    bool stuck = false;     // canFetchMore stays true but fetchMore gives nothing
    // Counted on every call, including calls that hand out nothing.
    int fetchCalls = 0;

    // Reports only the rows fetched so far, as a lazy model does. An index that has a parent has
    // no rows, so the table is flat.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : fetched; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Row n, 0-based, holds n + 1, so record k holds k. Locate("N", 35) therefore finds record
        // 35 only if all 35 rows were read.
        return role == Qt::EditRole || role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation, int role) const override {
        return role == Qt::DisplayRole ? QVariant("N") : QVariant();
    }
    // Claims more rows until all total are out, or forever when stuck.
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && (stuck || fetched < total); }
    void fetchMore(const QModelIndex& parent) override {
        ++fetchCalls;
        if (parent.isValid() || stuck) return;
        // Chunks of at most 10: from 10 fetched, the calls bring 20, then 30, then 35.
        const int more = std::min(10, total - fetched);
        // The insert is announced with begin/endInsertRows, as a model must do when its row count
        // grows.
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
    // All 35 rows were fetched during Open, not just the first 10.
    EXPECT_EQ(ds.RecordCount(), 35);
    EXPECT_TRUE(ds.Locate("N", 35));
    EXPECT_EQ(ds.RecNo(), 35);

    ChunkedModel stuck;
    stuck.stuck = true;
    TModelDataSet other;
    other.SetModel(&stuck);
    other.Open();  // returns: a fetch that brings nothing ends the reading
    EXPECT_EQ(other.RecordCount(), 10);
    // Exactly one fetchMore call: the reading stops at the first fetch that adds no rows, even
    // though canFetchMore still says true.
    EXPECT_EQ(stuck.fetchCalls, 1);
}

// QSqlQueryModel hands out rows in batches when the driver cannot report a query's size, as with
// SQLite. Open must still read all of them.
TEST(ModelDataSet, AQueryModelIsReadPastItsFirstBatch) {
    {
        // A named connection, scoped by the braces. QSqlDatabase::removeDatabase expects every
        // QSqlDatabase, query and model of the connection to be gone first, hence the block.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "modeldataset-test");
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE t (n INTEGER, name TEXT)"));
        // One transaction around the thousand inserts, so they make a single commit.
        db.transaction();
        for (int i = 1; i <= 1000; ++i) q.exec(QString("INSERT INTO t VALUES (%1, 'n%1')").arg(i));
        // Row 1001 is all NULL: it checks that nulls are read, and that they do not change the
        // column types.
        q.exec("INSERT INTO t VALUES (NULL, NULL)");
        db.commit();
        QSqlQueryModel model;
        // Ordering by rowid makes record n the n-th insert, so record 1000 is "n1000".
        model.setQuery("SELECT n, name FROM t ORDER BY rowid", db);
        // Holds only while the model has fetched a first batch smaller than the table; without
        // this the test would prove nothing about reading past it.
        ASSERT_LT(model.rowCount(), 1001);  // the model holds back the rest until asked
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        EXPECT_EQ(ds.RecordCount(), 1001);
        // Still Integer: the NULL row at the end does not turn n into text.
        EXPECT_EQ(ds.FieldByName("n")->DataType(), ftInteger);
        ds.SetRecNo(1000);
        EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1000");
        ds.SetRecNo(1001);
        EXPECT_TRUE(ds.FieldByName("n")->IsNull());  // SQL NULL is Null
        EXPECT_TRUE(ds.FieldByName("name")->IsNull());
    }
    QSqlDatabase::removeDatabase("modeldataset-test");
}

// Opening without a model raises EDatabaseError. The message is prefixed with the data set's name,
// and the data set stays closed.
TEST(ModelDataSet, WithoutAModelOpenRaises) {
    TModelDataSet ds("Items");
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.Open(); }), "Items: No model to read");
    EXPECT_FALSE(ds.Active());
}

// A field link to PartNo, attached through a data source, which logs every change of its active
// state. It is used to see that a close caused by the model reaches the links.
struct Logged {
    TDataSource source;
    TFieldDataLink link;
    std::vector<std::string> log;
    explicit Logged(TDataSet& ds) : source(&ds) {
        link.SetFieldName("PartNo");
        // The handler captures this, so a Logged must stay where it was built; the tests declare
        // it as a local.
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
    // Destroying the model must close the data set and clear its Model(). No call on the data set
    // causes this.
    model.reset();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.Model(), nullptr);
    // The link saw the data set open, then close when the model went.
    EXPECT_EQ(watch.log, (std::vector<std::string>{"Active", "Inactive"}));
    EXPECT_FALSE(watch.link.Active());
    // No prefix here: this data set was made without a name, unlike "Items" in the test above.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.Open(); }), "No model to read");

    // A model gone while closed leaves nothing behind either.
    auto later = std::make_unique<QStandardItemModel>();
    // The data set watches for the model's destruction even while closed. Model() turns null when
    // the model goes, so Open can never read a dead model.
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
    // Setting the current model again leaves the data set open; only a different model closes it.
    ds->SetModel(&a);  // the same model: nothing happens
    EXPECT_TRUE(ds->Active());
    ds->SetModel(&b);
    EXPECT_FALSE(ds->Active());
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2);
    // The second Open logged "Active" again: the switch to b closed the data set, and the links
    // saw it.
    EXPECT_EQ(watch.log, (std::vector<std::string>{"Active", "Inactive", "Active"}));
    // The model outlives its data set. The change to b afterwards must not call into the destroyed
    // data set; the test passes if it returns.
    ds.reset();  // the model outlives it without calling back into it
    b.setItem(0, 0, new QStandardItem("x"));
}

// A model of part numbers 100, 200, ... with its data set open on one record;
// records changes and data changes are counted apart.
struct Following : ::testing::Test {
    // Members are destroyed in reverse order of declaration: the link, then the source, then the
    // data set, and the model last.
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
        // Zeroed after the setup's own moves, so each test counts only the changes it makes.
        dataChanges = 0;
    }
    int PartNo() { return ds.FieldByName("PartNo")->AsInteger(); }
    std::vector<int> All() {
        std::vector<int> parts;
        // ValueAt reads record r by number. The cases check the cursor's part right after, so this
        // walk must leave the cursor where it was.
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
    // Part numbers go in under EditRole as ints, so they read back as Integer; the second column
    // is a placeholder "x".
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
        // Each model change gives exactly one records change and no data change, even when the
        // current record's own value changes, as with 333.
        EXPECT_EQ(recordsChanges, 1) << c.what;
        EXPECT_EQ(dataChanges, 0) << c.what;
        std::vector<int> moved;
        for (int r = 1; r <= 5; ++r) moved.push_back(ds.MovedRecNo(r));
        EXPECT_EQ(moved, c.moved) << c.what;
        // Locate after the change: an index over the old rows would give the wrong record or none.
        EXPECT_TRUE(ds.Locate("PartNo", c.current)) << c.what;  // the index follows too
    }
    model.removeRows(0, model.rowCount());
    // An emptied model leaves no current record: RecNo 0 and Eof.
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.Eof());
    model.appendRow(item(7));
    // The first row appended to the empty model becomes the current record 1.
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(PartNo(), 7);
}

// Row moves, from a model that has them (QStandardItemModel has none).
TEST(ModelDataSetFollowing, MovedRowsTakeTheCursorAlong) {
    struct Case {
        const char* what;
        // The destination counts rows as they stand before the move. So (0, 2, 4) puts a and b in
        // front of e, giving c, d, a, b, e, and old records 1 and 2 become 3 and 4.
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
        // QStringListModel implements moveRows; QStandardItemModel has no row moves to emit.
        ASSERT_TRUE(model.moveRows({}, c.from, c.count, {}, c.to)) << c.what;
        QStringList all;
        for (int r = 1; r <= ds.RecordCount(); ++r) all << ds.Fields(0)->TextAt(r);
        EXPECT_EQ(all, c.after) << c.what;
        // The cursor follows c wherever it moves.
        EXPECT_EQ(ds.Fields(0)->AsString(), "c") << c.what;
        std::vector<int> moved;
        for (int r = 1; r <= 5; ++r) moved.push_back(ds.MovedRecNo(r));
        EXPECT_EQ(moved, c.moved) << c.what;
    }
}

TEST_F(Following, OnlyValueRolesAndTopLevelRowsCount) {
    // A ForegroundRole change carries no field value, so it must not count as a records change.
    model.item(0, 1)->setData(QColor(Qt::red), Qt::ForegroundRole);
    model.item(0, 0)->appendRow(new QStandardItem("child"));  // a child row is no record
    EXPECT_EQ(recordsChanges, 0);
    EXPECT_EQ(ds.RecordCount(), 5);
    model.item(0, 1)->setText("Hex bolt");
    // setText changes the value roles, and that counts once.
    EXPECT_EQ(recordsChanges, 1);
    EXPECT_EQ(ds.FieldByName("Description")->TextAt(1), "Hex bolt");
}

TEST_F(Following, AnEditOfARecordThatGoesIsCancelled) {
    ds.Edit();
    ds.FieldByName("Description")->SetAsString("Cogwheel");
    // After this, the rows are 100, 200, 300, 500; Gear is still record 3, now followed by Pin.
    model.removeRows(3, 1);  // another record: the edit goes on
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    // Post wrote the edit through, and it reads back on the current record.
    EXPECT_EQ(ds.FieldByName("Description")->AsString(), "Cogwheel");
    EXPECT_EQ(PartNo(), 300);
    ds.Edit();
    model.removeRows(2, 1);
    // Removing the record under edit cancels the edit instead of posting it. The cursor moves to
    // the record that followed, Pin.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(PartNo(), 500);  // Cog went before; the next after Gear is Pin
}

// A table whose owner replaces all of it at once.
class ResettingModel : public QStandardItemModel {
public:
    // Replaces every row within a single reset. blockSignals keeps the row removals and inserts in
    // between from being announced, so the data set sees only the reset. beginResetModel has
    // already emitted before the block, and endResetModel emits after it.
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
    // Record 2 stays current after the reset, as the new table still has a second row; the field
    // now reads that row's "8".
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(partNo->AsString(), "8");
    EXPECT_EQ(ds.FieldByName("PartNo"), partNo);  // the same fields
    model.Replace({1});
    // With one row left, position 2 cannot be kept, and the cursor comes to record 1.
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
    // A new column changes the fields, so the data set closes and opens again; the links see
    // false, then true.
    model.insertColumn(1, {new QStandardItem("x"), new QStandardItem("y")});
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 2);
    model.setHorizontalHeaderItem(1, new QStandardItem("Note"));
    // Setting the header makes a second reopen, so the field is now named "Note". The log holds
    // the first Open, then two close-open pairs.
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
        // setQuery resets the model and fetches only a first batch. The data set must read the
        // remaining rows too, since it reports 500 and finds the last.
        model.setQuery("SELECT n FROM t", db);  // a reset, with the first batch fetched only
        EXPECT_EQ(ds.RecordCount(), 500);
        EXPECT_TRUE(ds.Locate("n", 500));
    }
    QSqlDatabase::removeDatabase("modeldataset-reset");
}


TEST_F(Following, ChangesUnderAParentAreNoChanges) {
    // Failures inside the data set's signal handlers cannot reach the test as exceptions, so they
    // are collected here and checked at the end.
    ReportedErrors errors;
    struct Case {
        const char* what;
        std::function<void(QStandardItemModel&)> change;
    };
    // The cases run one after another on the same model, so each builds on the last. Sorting adds
    // "a" next to "e", the renamed "c", and the removal then takes both child rows.
    const std::vector<Case> cases = {
        {"a first child row (its columns come with it)", [](QStandardItemModel& m) { m.item(0, 0)->appendRow(new QStandardItem("c")); }},
        {"a child column", [](QStandardItemModel& m) { m.item(0, 0)->insertColumn(1, {new QStandardItem("d")}); }},
        {"a child value", [](QStandardItemModel& m) { m.item(0, 0)->child(0, 0)->setText("e"); }},
        {"child rows sorted", [](QStandardItemModel& m) {
             m.item(0, 0)->appendRow(new QStandardItem("a"));
             m.item(0, 0)->sortChildren(0);
         }},
        {"a child column removed", [](QStandardItemModel& m) { m.item(0, 0)->removeColumn(1); }},
        {"child rows removed", [](QStandardItemModel& m) { m.item(0, 0)->removeRows(0, 2); }},
        {"a child of another record's second column", [](QStandardItemModel& m) { m.item(3, 1)->appendRow({new QStandardItem("f"), new QStandardItem("g")}); }},
    };
    std::vector<bool> active;
    link.OnActiveChange = [&](TObject*) { active.push_back(link.Active()); };
    TField* partNo = ds.FieldByName("PartNo");
    for (const Case& c : cases) {
        c.change(model);
        // A child row, child column or child value changes no field and no record: there is no
        // reopen, no records change, and the same field objects stay.
        EXPECT_TRUE(active.empty()) << c.what;
        EXPECT_EQ(recordsChanges, 0) << c.what;
        EXPECT_EQ(All(), (std::vector<int>{100, 200, 300, 400, 500})) << c.what;
        EXPECT_EQ(ds.FieldCount(), 2) << c.what;
        EXPECT_EQ(ds.FieldByName("PartNo"), partNo) << c.what;
        EXPECT_EQ(PartNo(), 300) << c.what;
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
}

TEST_F(Following, AModelClearedAndRefilledWithTheSameFieldsStaysOpen) {
    ReportedErrors errors;
    struct Case {
        const char* what;
        std::function<void(QStandardItemModel&)> refill;
    };
    // Refills the two rows 7 Axle and 8 Hub, under the same two header names as before.
    auto rows = [](QStandardItemModel& m) {
        for (auto [p, d] : {std::pair{7, "Axle"}, std::pair{8, "Hub"}})
            m.appendRow({new QStandardItem(QString::number(p)), new QStandardItem(d)});
    };
    const std::vector<Case> cases = {
        {"clear, header, rows", [&](QStandardItemModel& m) {
             // clear() also drops the header and the columns, so for a moment the model has no
             // fields at all.
             m.clear();
             m.setHorizontalHeaderLabels({"PartNo", "Description"});
             rows(m);
         }},
        {"clear, rows, then the header", [&](QStandardItemModel& m) {
             m.clear();
             rows(m);
             m.setHorizontalHeaderLabels({"PartNo", "Description"});
         }},
        {"every column and row removed, then put back", [&](QStandardItemModel& m) {
             // Columns go before rows here, so there is a moment with rows but no columns before
             // the table is emptied.
             m.removeColumns(0, m.columnCount());
             m.removeRows(0, m.rowCount());
             m.setColumnCount(2);
             m.setHorizontalHeaderItem(0, new QStandardItem("PartNo"));
             m.setHorizontalHeaderItem(1, new QStandardItem("Description"));
             rows(m);
         }},
    };
    std::vector<bool> active;
    link.OnActiveChange = [&](TObject*) { active.push_back(link.Active()); };
    TField* partNo = ds.FieldByName("PartNo");
    for (const Case& c : cases) {
        c.refill(model);
        // A turn of the event loop, where any postponed check of the fields would run.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ds.Active()) << c.what;
        EXPECT_TRUE(active.empty()) << c.what;  // the links never saw it go
        // The same field object as before: the data set took the refill as new records under the
        // old fields, not as new fields.
        EXPECT_EQ(ds.FieldByName("PartNo"), partNo) << c.what;
        EXPECT_EQ(All(), (std::vector<int>{7, 8})) << c.what;
        // It follows on.
        recordsChanges = 0;
        // It still follows changes after a refill: one value change gives one records change.
        model.item(1, 0)->setText("9");
        EXPECT_EQ(All(), (std::vector<int>{7, 9})) << c.what;
        EXPECT_EQ(recordsChanges, 1) << c.what;
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
}

TEST_F(Following, AModelRefilledWithOtherFieldsReopensAtTheEventLoop) {
    ReportedErrors errors;
    std::vector<bool> active;
    link.OnActiveChange = [&](TObject*) { active.push_back(link.Active()); };
    model.clear();
    // A model left empty keeps its old two fields and stays open; there is nothing yet to build
    // new fields from.
    QCoreApplication::processEvents();  // still empty: the fields wait
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldCount(), 2);
    model.setHorizontalHeaderLabels({"Code", "Name"});
    model.appendRow({new QStandardItem("A1"), new QStandardItem("Axle")});
    EXPECT_TRUE(active.empty());  // a refill may still be under way
    QCoreApplication::processEvents();
    // At the event loop the new header "Code, Name" differs from the old fields, so the data set
    // closes and opens again, once.
    EXPECT_EQ(active, (std::vector<bool>{false, true}));
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Axle");
    // The old fields are gone: PartNo is no longer found.
    EXPECT_EQ(ds.FindField("PartNo"), nullptr);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
}

// The linear rule gives what the rule over every earlier name gives.
TEST(ModelDataSetNames, UniqueNamesAsTheRuleOverEarlierNames) {
    // Rows in which a suffixed name is already given as a header text, and empty names, where the
    // incremental rule and the full rule could part.
    const std::vector<QStringList> rows = {
        {"Qty", "Qty", "Qty", "qty", "QTY"},
        {"Qty", "Qty_1", "Qty", "Qty", "Qty_3", "Qty"},
        {"Qty", "Qty", "Qty_1", "Qty_1", "Qty_1_1"},
        {"a_1", "a", "a", "A", "a_2", "a"},
        {"", "", "x"},
    };
    for (const QStringList& row : rows) {
        std::vector<std::pair<QString, TFieldType>> defs;
        TUniqueNames names;
        for (const QString& name : row) {
            // The expected name comes from the rule over every earlier result; each result is
            // added to defs, so the next call sees them all.
            const QString expected = UniqueColumnName(defs, name);
            // Take is fed the same raw names in order and must give the same results.
            EXPECT_EQ(names.Take(name), expected) << row.join(",").toStdString();
            defs.emplace_back(expected, ftString);
        }
    }
}

// A row of columns whose header texts come from a function, and a value in the last one.
class WideModel : public QAbstractTableModel {
public:
    // One row of columns whose header texts come from header.
    WideModel(int columns, std::function<QString(int)> header) : columns_(columns), header_(std::move(header)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(header_(section)) : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::EditRole && role != Qt::DisplayRole) return {};
        // Only the last column holds a value; every other cell reads as null.
        return index.column() == columns_ - 1 ? QVariant("last") : QVariant();
    }
    // Announces a header change without changing any text.
    void HeaderSetAgain(int section) { emit headerDataChanged(Qt::Horizontal, section, section); }

private:
    int columns_;
    std::function<QString(int)> header_;
};

// Before, a model of thousands of columns did not open in minutes: each
// column's name was checked against every earlier one, over and over.
TEST(ModelDataSetNames, AModelOfManyColumnsOpens) {
    struct Case {
        const char* what;
        int columns;
        std::function<QString(int)> header;
        // With 3,000 copies of "Value", column c is named "Value_c" and column 0 keeps the plain
        // name.
        std::function<QString(int)> field;  // the field name of column c
    };
    const std::vector<Case> cases = {
        {"3,000 of one name", 3000, [](int) { return QString("Value"); },
         [](int c) { return c ? QString("Value_%1").arg(c) : QString("Value"); }},
        {"100,000 distinct", 100000, [](int c) { return QString("V%1").arg(c); }, [](int c) { return QString("V%1").arg(c); }},
    };
    for (const Case& c : cases) {
        WideModel model(c.columns, c.header);
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        ASSERT_EQ(ds.FieldCount(), c.columns) << c.what;
        // Samples the first, second, middle and last columns, where a wrong suffix count would
        // show.
        for (int col : {0, 1, c.columns / 2, c.columns - 1}) EXPECT_EQ(ds.Fields(col)->FieldName(), c.field(col)) << c.what;
        EXPECT_EQ(ds.Fields(c.columns - 1)->AsString(), "last") << c.what;
        // A header announced as changed is compared with every field, and changes nothing.
        TDataSource source(&ds);
        TFieldDataLink link;
        int activeChanges = 0;
        link.OnActiveChange = [&](TObject*) { ++activeChanges; };
        link.SetDataSource(&source);
        // Zeroed after SetDataSource, so only a reopen caused by the announcement would count.
        activeChanges = 0;
        model.HeaderSetAgain(c.columns - 1);
        // The header text is unchanged, so the field names match and the data set is not reopened.
        EXPECT_EQ(activeChanges, 0) << c.what;
        EXPECT_EQ(ds.Fields(c.columns - 1)->FieldName(), c.field(c.columns - 1)) << c.what;
    }
}

// A model whose data() announces changes: of the cell being read, of an
// earlier cell (whose value it changes), or of the other of a pair of cells.
class AnnouncingModel : public QAbstractTableModel {
public:
    // Quiet announces nothing. ItsOwnCell announces the cell it is reading. AnEarlierCell changes
    // cell 0 once while cell 3 is read. PingPong announces the other cell of its pair on every
    // read.
    enum Kind { Quiet, ItsOwnCell, AnEarlierCell, PingPong };
    Kind kind = Quiet;
    int values[4] = {10, 20, 30, 40};  // one column
    int reads = 0;
    // depth counts data() calls in progress; deepest keeps its highest value. A deepest above 1
    // means data() ran inside data().
    int depth = 0, deepest = 0;  // nesting of data() calls

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant headerData(int, Qt::Orientation, int role) const override {
        return role == Qt::DisplayRole ? QVariant("N") : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::EditRole && role != Qt::DisplayRole) return {};
        auto* self = const_cast<AnnouncingModel*>(this);
        ++self->reads;
        ++self->depth;
        self->deepest = std::max(deepest, depth);
        const int row = index.row();
        if (depth < 500) {  // a stack overflow ends the test anyway; this keeps a failure readable
            if (kind == ItsOwnCell) emit self->dataChanged(index, index);
            // Fires only once: the first read of row 3 changes 10 to 11, and after that values[0]
            // is no longer 10.
            if (kind == AnEarlierCell && row == 3 && values[0] == 10) {
                self->values[0] = 11;
                emit self->dataChanged(this->index(0, 0), this->index(0, 0));
            }
            // row ^ 1 pairs rows 0 with 1 and 2 with 3. A reread prompted by one cell's
            // announcement makes its partner announce, so answering every announcement would never
            // settle.
            if (kind == PingPong) emit self->dataChanged(this->index(row ^ 1, 0), this->index(row ^ 1, 0));
        }
        --self->depth;
        return values[row];
    }
    // An ordinary change of one value, announced as a model should.
    void Set(int row, int value) {
        values[row] = value;
        emit dataChanged(index(row, 0), index(row, 0));
    }
};

TEST(ModelDataSetHostile, ChangesAnnouncedWhileReadingAreTakenUpAfterTheRead) {
    ReportedErrors errors;
    struct Case {
        const char* what;
        AnnouncingModel::Kind kind;
        std::vector<int> values;  // afterwards
        bool settles;             // a turn of the event loop then reads nothing more
    };
    const std::vector<Case> cases = {
        {"its own cell", AnnouncingModel::ItsOwnCell, {10, 21, 30, 40}, true},
        {"an earlier cell, changed while a later one is read", AnnouncingModel::AnEarlierCell, {11, 21, 30, 40}, true},
        {"two cells announcing each other", AnnouncingModel::PingPong, {10, 21, 30, 40}, false},
    };
    for (const Case& c : cases) {
        AnnouncingModel model;
        model.kind = c.kind;
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        // A turn of the event loop takes up whatever was announced during Open.
        QCoreApplication::processEvents();
        model.Set(1, 21);
        QCoreApplication::processEvents();
        std::vector<int> values;
        for (int r = 1; r <= ds.RecordCount(); ++r) values.push_back(ds.Fields(0)->ValueAt(r).AsInteger());
        EXPECT_EQ(values, c.values) << c.what;
        // Announcements made inside data() are held until the read in progress ends, never
        // answered by a nested read.
        EXPECT_EQ(model.deepest, 1) << c.what;  // no read inside a read
        // What a turn of the event loop costs: a few rounds over the model at most.
        model.reads = 0;
        QCoreApplication::processEvents();
        if (c.settles) {
            EXPECT_EQ(model.reads, 0) << c.what;
        } else {
            EXPECT_GT(model.reads, 0) << c.what;
            // Five rounds over the model's four rows at most; PingPong keeps announcing, but each
            // turn of the event loop stays bounded.
            EXPECT_LE(model.reads, 5 * 4) << c.what;
        }
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
}

// Host code that closes the data set, or gives it another model, from the model's data().
TEST(ModelDataSetHostile, HostCodeInTheModelMayCloseTheDataSet) {
    struct Case {
        const char* what;
        std::function<void(TModelDataSet&, QStandardItemModel&)> act;
        bool open;  // afterwards
    };
    const std::vector<Case> cases = {
        {"closes it", [](TModelDataSet& ds, QStandardItemModel&) { ds.Close(); }, false},
        {"closes and opens it again", [](TModelDataSet& ds, QStandardItemModel&) {
             ds.Close();
             ds.Open();
         }, true},
        {"gives it another model", [](TModelDataSet& ds, QStandardItemModel& other) { ds.SetModel(&other); }, false},
    };
    class Model : public QStandardItemModel {
    public:
        std::function<void()> onRead;
        QVariant data(const QModelIndex& index, int role) const override {
            if (onRead && index.row() == 1 && index.column() == 0) {
                // onRead is cleared before the call, so the action runs once, even though the act
                // (Open) reads row 1 again.
                const auto call = std::exchange(const_cast<Model*>(this)->onRead, nullptr);
                call();
            }
            return QStandardItemModel::data(index, role);
        }
    };
    ReportedErrors errors;
    for (const Case& c : cases) {
        Model model;
        QStandardItemModel other;
        Grid(model, {"PartNo", "Description"}, {{100, "Bolt"}, {200, "Nut"}, {300, "Gear"}});
        Grid(other, {"PartNo"}, {{1}});
        TModelDataSet ds;
        ds.SetModel(&model);
        ds.Open();
        model.onRead = [&] { c.act(ds, other); };
        // A change of all the values: the handler calls data() for each cell.
        emit model.dataChanged(model.index(0, 0), model.index(2, 1));
        // Whatever the host code did inside the read decides the state afterwards: closed, open
        // again, or closed by the new model.
        EXPECT_EQ(ds.Active(), c.open) << c.what;
        if (c.open) {
            EXPECT_EQ(ds.RecordCount(), 3) << c.what;
        }
        // A value change and a row change after it find nothing broken.
        model.item(0, 1)->setText("x");
        model.appendRow(new QStandardItem("400"));
        if (c.open) {
            EXPECT_EQ(ds.RecordCount(), 4) << c.what;
        }
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
}

TEST(ModelDataSetHostile, AModelOfAnotherThreadIsRefused) {
    QThread worker;
    worker.start();
    ReportedErrors errors;
    {
        // A model moved to the worker thread before SetModel is given: the refusal names its
        // class, and Model() stays null.
        auto* model = new QStandardItemModel;
        Grid(*model, {"PartNo"}, {{100}, {200}});
        model->setObjectName("remote");
        model->moveToThread(&worker);
        TModelDataSet ds("Parts");
        EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.SetModel(model); }),
                  "Parts: The model QStandardItemModel lives in another thread; a data set reads its model in its own "
                  "thread only");
        EXPECT_EQ(ds.Model(), nullptr);
        // The model is deleted in the worker thread that now owns it, with this thread blocked
        // until that is done.
        QMetaObject::invokeMethod(model, [model] { delete model; }, Qt::BlockingQueuedConnection);
    }
    // Moved there while open: its queued signals find it gone, or in the other thread.
    for (bool deleted : {true, false}) {
        auto* model = new QStandardItemModel;
        Grid(*model, {"PartNo"}, {{100}, {200}});
        TModelDataSet ds("Parts");
        ds.SetModel(model);
        ds.Open();
        // Moved while open: from here on, its signals reach the data set queued across threads.
        model->moveToThread(&worker);
        QMetaObject::invokeMethod(
            model,
            [model, deleted] {
                // The changes are made in the worker thread. The blocking call returns once they
                // are made, but their signals wait in this thread's queue.
                model->item(0, 0)->setText("101");
                model->appendRow(new QStandardItem("300"));
                if (deleted) delete model;
            },
            Qt::BlockingQueuedConnection);
        QCoreApplication::processEvents();  // the queued signals arrive
        // The data set is closed in both cases. It reports an error only when the model still
        // exists in the other thread; when the model is deleted, it closes without a report.
        EXPECT_FALSE(ds.Active()) << deleted;
        if (!deleted) {
            EXPECT_EQ(errors.texts.value(0),
                      "Parts: The model QStandardItemModel moved to another thread; the data set closed");
            QMetaObject::invokeMethod(model, [model] { delete model; }, Qt::BlockingQueuedConnection);
        }
    }
    // One error in all: the one from the model that moved while it still existed.
    EXPECT_EQ(errors.texts.size(), 1);
    // The thread is stopped and waited for before the QThread object goes out of scope.
    worker.quit();
    worker.wait();
}

// Counts that cannot be right.
class LyingModel : public QAbstractTableModel {
public:
    // The count rowCount gives, changed freely by the methods below so that it can disagree with
    // what they announce.
    int rows = 3;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant headerData(int, Qt::Orientation, int role) const override {
        return role == Qt::DisplayRole ? QVariant("N") : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::EditRole || role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    }
    // Announces rows first to last as inserted but adds only added rows, so the announced range
    // and the real count can differ.
    void Insert(int first, int last, int added) {
        beginInsertRows({}, first, last);
        rows += added;
        endInsertRows();
    }
    void Reset(int now) {
        beginResetModel();
        rows = now;
        endResetModel();
    }
    void Remove(int first, int last, int removed) {
        beginRemoveRows({}, first, last);
        rows -= removed;
        endRemoveRows();
    }
};

TEST(ModelDataSetHostile, CountsThatCannotBeRightAreClampedAndReported) {
    LyingModel negative;
    negative.rows = -1;
    negative.setObjectName("orders");
    TModelDataSet ds("Items");
    ds.SetModel(&negative);
    // A negative count at Open is refused. The message names the model's class and object name,
    // and the data set stays closed.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.Open(); }), "Items: model QAbstractTableModel 'orders' reports -1 rows");
    EXPECT_FALSE(ds.Active());

    struct Case {
        const char* what;
        std::function<void(LyingModel&)> lie;
        int records;    // afterwards: what the model has
        QString error;  // reported
    };
    const std::vector<Case> cases = {
        {"rows 0 to INT_MAX inserted", [](LyingModel& m) { m.Insert(0, INT_MAX, 1); }, 4,
         "Items: model QAbstractTableModel announced rows 0 to 2147483647 inserted into 3 rows, and has 4"},
        {"rows inserted far past the end", [](LyingModel& m) { m.Insert(INT_MAX, INT_MAX, 1); }, 4,
         "Items: model QAbstractTableModel announced rows 2147483647 to 2147483647 inserted into 3 rows, and has 4"},
        {"rows INT_MIN to INT_MAX removed", [](LyingModel& m) { m.Remove(INT_MIN, INT_MAX, 1); }, 2,
         "Items: model QAbstractTableModel announced rows -2147483648 to 2147483647 removed from 3 rows, and has 2"},
        {"-1 rows after a reset", [](LyingModel& m) { m.Reset(-1); }, 0, "Items: model QAbstractTableModel reports -1 rows"},
        {"one row inserted, two came: no complaint, read anew", [](LyingModel& m) { m.Insert(3, 3, 2); }, 5, ""},
    };
    for (const Case& c : cases) {
        ReportedErrors errors;
        LyingModel model;
        TModelDataSet items("Items");
        items.SetModel(&model);
        items.Open();
        c.lie(model);
        EXPECT_TRUE(items.Active()) << c.what;
        EXPECT_EQ(items.RecordCount(), c.records) << c.what;
        // Record r holds r, as data() returns row + 1, so every record was read from the model and
        // none is stale or invented.
        for (int r = 1; r <= c.records; ++r) EXPECT_EQ(items.Fields(0)->ValueAt(r).AsInteger(), r) << c.what;
        // Exactly the expected error, or none at all, for each case.
        EXPECT_EQ(errors.texts, c.error.isEmpty() ? QStringList() : QStringList{c.error}) << c.what;
    }
}

}  // namespace
