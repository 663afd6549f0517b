// Data sets: cursor, field lookup, Locate, the edit state and the column store,
// over every kind of data set that holds its records itself.
#include "DataSetKinds.h"
#include "TestSupport.h"
#include <Quadrix/data/DataSource.h>
#include <Quadrix/data/DataStore.h>
#include <Quadrix/data/MemDataSet.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace {

// Counts the data changes a link sees, to tell moves from non-moves.
struct Watch {
    // source is declared before link, so link is destroyed first and unbinds while the source
    // still exists.
    TDataSource source;
    TFieldDataLink link;
    int dataChanges = 0;  // OnDataChange calls
    explicit Watch(TDataSet& ds) : source(&ds) {
        link.SetDataSource(&source);
        // The handler is installed after binding to the already open data set. The tests compare
        // differences of dataChanges, never its absolute value.
        link.OnDataChange = [this](TObject*) { ++dataChanges; };
    }
};

// items:  PartNo  OrderNo  Qty   Note
//   1     100     1001     7     "Bolt"
//   2     200     1001     Null  "bolt"
//   3     100     1002     5     Null
//   4     100     1001     99    "Bolt"     (a later duplicate key of record 1)
//   5     300     1003     5     "Gear"
struct ItemsTable {
    std::unique_ptr<Records> records;
    TDataSet& items;
    // records is initialized before items, which takes the records' data set; this matches the
    // declaration order.
    explicit ItemsTable(DataSetKind kind) : records(Records::Make(kind, "Items")), items(records->DataSet()) {
        records->AddField("PartNo", ftInteger);
        records->AddField("OrderNo", ftInteger);
        records->AddField("Qty", ftInteger);
        records->AddField("Note", ftString);
        records->Append({100, 1001, 7, "Bolt"});
        records->Append({200, 1001, Variant::Null(), "bolt"});
        records->Append({100, 1002, 5, Variant::Null()});
        records->Append({100, 1001, 99, "Bolt"});
        records->Append({300, 1003, 5, "Gear"});
        // The table is opened here, so every test built on it starts open on record 1.
        items.Open();
    }
};

class Items : public ::testing::TestWithParam<DataSetKind> {
protected:
    // GetParam may be called in a parameterized fixture's member initializers, so each kind builds
    // its own table.
    ItemsTable table{GetParam()};
    TDataSet& items = table.items;
    Records& records = *table.records;
};

auto kindName = [](const auto& info) { return KindName(info.param); };

// The same cases once the records change while the data set is open.
class LiveItems : public Items {};

class EveryKind : public ::testing::TestWithParam<DataSetKind> {};

TEST_P(EveryKind, CursorOpenFirstNextAndEof) {
    // This data set has no name; as the field lookup test shows, its errors then carry no prefix.
    const auto records = Records::Make(GetParam(), {});
    TDataSet& ds = records->DataSet();
    records->AddField("N", ftInteger);
    // A closed data set reports record number 0 and Eof, as an empty open one does below.
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.Eof());
    ds.Open();
    EXPECT_EQ(ds.RecNo(), 0);  // open and empty
    EXPECT_TRUE(ds.Eof());
    ds.First();
    EXPECT_TRUE(ds.Eof());
    ds.Close();

    // Records added while closed are there at the next Open, which lands on record 1.
    for (int n : {1, 2, 3}) records->Append({n});
    ds.Open();
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_FALSE(ds.Eof());
    std::vector<int> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.FieldByName("N")->AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ds.RecNo(), 3);  // Next on the last record stays there
    ds.First();
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_FALSE(ds.Eof());
    ds.Close();
    // A closed data set reports no position and no records, though the records are kept.
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.Open();  // records survive closing
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_P(Items, RecNoWritesMoveOnlyToAnotherExistingRecord) {
    struct Case {
        int write;
        int recNoAfter;
        bool notified;
    };
    // The cases run in sequence from record 1. Writing 3 moves with one data change, and 3 again
    // stays silent. 0, -1 and 6 lie outside 1..5 and are ignored. 5 and then 1 each move.
    const std::vector<Case> cases = {
        {3, 3, true}, {3, 3, false}, {0, 3, false}, {-1, 3, false}, {6, 3, false}, {5, 5, true}, {1, 1, true},
    };
    Watch w(items);
    for (const Case& c : cases) {
        const int before = w.dataChanges;
        items.SetRecNo(c.write);
        EXPECT_EQ(items.RecNo(), c.recNoAfter) << "write " << c.write;
        EXPECT_EQ(w.dataChanges - before, c.notified ? 1 : 0) << "write " << c.write;
    }
    // Next goes from 1 to 2, and writing 2 there is no move, so Eof stays false.
    items.Next();
    items.SetRecNo(2);
    EXPECT_FALSE(items.Eof());
}

TEST_P(Items, ValueAtReadsAnyRecordWithoutMoving) {
    Watch w(items);
    items.SetRecNo(2);
    TField* qty = items.FieldByName("Qty");
    const int before = w.dataChanges;
    // ValueAt reads record 1 while the cursor stays on 2.
    EXPECT_EQ(qty->ValueAt(1), Variant(7));
    EXPECT_TRUE(VarIsNull(qty->ValueAt(2)));
    EXPECT_EQ(items.FieldByName("Note")->TextAt(5), "Gear");
    // Record numbers outside 1..5 read as Null and as empty text, without raising.
    for (int outside : {0, -1, 6}) {
        EXPECT_TRUE(VarIsNull(qty->ValueAt(outside))) << outside;
        EXPECT_EQ(qty->TextAt(outside), "") << outside;
    }
    items.Edit();
    qty->SetAsVariant(8);
    EXPECT_EQ(qty->ValueAt(2), Variant(8));  // the current record reads its edit buffer
    EXPECT_EQ(qty->TextAt(2), "8");
    // Other records still read their stored values while the current one is being edited.
    EXPECT_EQ(qty->ValueAt(4), Variant(99));
    EXPECT_EQ(items.State(), dsEdit);  // nothing was posted
    EXPECT_EQ(items.RecNo(), 2);
    // Neither these reads nor the edit counted as a move.
    EXPECT_EQ(w.dataChanges, before);
    items.Cancel();
    items.Close();
    // After Close every record reads Null, even one that held a value.
    EXPECT_TRUE(VarIsNull(qty->ValueAt(1)));
}

TEST_P(Items, FieldLookupIsCaseInsensitiveAndNamesTheDataSet) {
    // Matching ignores case, and the first field sits at index 0.
    EXPECT_EQ(items.FieldByName("partno"), items.Fields(0));
    EXPECT_EQ(items.FindField("QTY")->Index(), 2);
    EXPECT_EQ(items.FindField("Price"), nullptr);
    // The message starts with the data set's name and a colon; the unnamed data set below gets no
    // prefix.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { items.FieldByName("Price"); }), "Items: Field 'Price' not found");
    const auto unnamed = Records::Make(GetParam(), {});
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { unnamed->DataSet().FieldByName("Price"); }), "Field 'Price' not found");
}

TEST_P(Items, FieldIndexOutsideTheListRaises) {
    // The list holds 4 fields, so 4 is one past the end. The raised message carries the index
    // exactly as given.
    for (const int index : {-1, 4, std::numeric_limits<int>::max()})
        EXPECT_EQ(ErrorText<EListError>([&] { items.Fields(index); }), QString("List index out of bounds (%1)").arg(index));
    EXPECT_EQ(items.Fields(3)->FieldName(), "Note");
}

TEST_P(Items, FieldsReadTheCurrentRecord) {
    items.SetRecNo(2);
    TField* qty = items.FieldByName("Qty");
    // A Null integer field reads as empty text and as 0, without raising.
    EXPECT_TRUE(qty->IsNull());
    EXPECT_EQ(qty->AsString(), "");
    EXPECT_TRUE(VarIsNull(qty->AsVariant()));
    EXPECT_EQ(qty->AsInteger(), 0);
    EXPECT_EQ(items.FieldByName("Note")->AsString(), "bolt");
    EXPECT_EQ(items.Fields(0)->AsVariant(), Variant(200));
    EXPECT_EQ(qty->DataType(), ftInteger);
    EXPECT_EQ(static_cast<int>(ftSmallint), 2);
    items.Close();
    EXPECT_TRUE(items.FieldByName("PartNo")->IsNull());  // closed reads as Null
    EXPECT_EQ(items.FieldByName("PartNo")->AsString(), "");
}

// Every Locate case runs against the hash index and the linear scan.
class LocateBoth : public ::testing::TestWithParam<std::tuple<DataSetKind, bool>> {
protected:
    ItemsTable table{std::get<0>(GetParam())};
    TDataSet& items = table.items;
    Records& records = *table.records;
    // The lookup mode is chosen after the table's constructor has opened the data set.
    void SetUp() override { items.SetIndexedLocate(std::get<1>(GetParam())); }
};

TEST_P(LocateBoth, FindsTheFirstMatchOrChangesNothing) {
    struct Case {
        const char* what;
        QString fields;
        Variant values;
        int found;  // record number, 0 for a miss
    };
    // Builds a two-element array indexed 0 and 1, the form that a key over several fields takes.
    auto pair = [](Variant a, Variant b) {
        Variant v = VarArrayCreate(0, 1);
        v.Put(0, a);
        v.Put(1, b);
        return v;
    };
    auto single = [](Variant a) {
        Variant v = VarArrayCreate(0, 0);
        v.Put(0, a);
        return v;
    };
    // Records 1 and 4 share 100/1001, so the first of them is found. Field names are trimmed and
    // an empty trailing name is ignored. 200.0 matches the integer 200, but 200.5 and the text
    // "200" match nothing. Qty 5 sits at records 3 and 5, which gives 3. A Null key matches
    // nothing, not even record 2's Null Qty.
    const std::vector<Case> cases = {
        {"two keys, first of two matches", "PartNo;OrderNo", pair(100, 1001), 1},
        {"two keys, trailing separator and blanks", " PartNo ; OrderNo ;", pair(100, 1002), 3},
        {"two keys, no match", "PartNo;OrderNo", pair(300, 1001), 0},
        {"one key, bare value", "OrderNo", 1003, 5},
        {"one key, one-element array", "OrderNo", single(1002), 3},
        {"one key, trailing separator", "OrderNo;", 1001, 1},
        {"float key equals integer field", "PartNo", 200.0, 2},
        {"fractional float key", "PartNo", 200.5, 0},
        {"text key for an integer field", "PartNo", "200", 0},
        {"case-sensitive text", "Note", "bolt", 2},
        {"text of another case only", "Note", "GEAR", 0},
        {"text prefix is no match", "Note", "Gea", 0},
        {"null key never matches a null", "Qty", Variant::Null(), 0},
        {"null key among others", "PartNo;Qty", pair(200, Variant::Null()), 0},
        {"unassigned key", "Qty", Variant(), 0},
        {"first of equal values in a later column", "Qty", 5, 3},
        {"empty field list", ";", 1, 0},
    };
    Watch w(items);
    for (const Case& c : cases) {
        // Each case starts on record 4, which duplicates record 1's key, so finding 1 shows the
        // search starts at the first record rather than at the cursor.
        items.SetRecNo(4);
        const int before = w.dataChanges;
        items.PrefetchLocate(c.fields, c.values);  // a hint only: no move, no answer changed
        // FindRecNo answers with a record number without moving the cursor.
        EXPECT_EQ(items.FindRecNo(c.fields, c.values), c.found) << c.what;
        items.PrefetchLocate(c.fields, c.values);  // now with the index of these fields built
        // An unassigned value in the middle of the block must not disturb the other two.
        const Variant block[] = {c.values, Variant(), c.values};
        items.PrefetchLocate(c.fields, block, 3);  // the same, several at once
        EXPECT_EQ(items.RecNo(), 4) << c.what;
        EXPECT_EQ(w.dataChanges, before) << c.what;
        // Locate moves only on a hit, with one data change; a miss leaves the cursor on record 4.
        EXPECT_EQ(items.Locate(c.fields, c.values), c.found != 0) << c.what;
        EXPECT_EQ(items.RecNo(), c.found ? c.found : 4) << c.what;
        EXPECT_EQ(w.dataChanges - before, c.found ? 1 : 0) << c.what;
    }
}

TEST_P(LocateBoth, OptionsForTextKeys) {
    // "GEAR" ignoring case finds Gear at 5. "bo" as a prefix ignoring case finds Bolt at 1. The
    // same prefix with case kept skips Bolt and finds bolt at 2.
    EXPECT_TRUE(items.Locate("Note", "GEAR", {loCaseInsensitive}));
    EXPECT_EQ(items.RecNo(), 5);
    EXPECT_TRUE(items.Locate("Note", "bo", {loPartialKey, loCaseInsensitive}));
    EXPECT_EQ(items.RecNo(), 1);
    EXPECT_TRUE(items.Locate("Note", "bo", {loPartialKey}));
    EXPECT_EQ(items.RecNo(), 2);
    EXPECT_FALSE(items.Locate("Note", "x", {loPartialKey}));
}

TEST_P(LocateBoth, ErrorsForFieldsAndKeyValues) {
    // An unknown field raises before the values are looked at.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { items.Locate("PartNo;Price", VarArrayCreate(0, 1)); }),
              "Items: Field 'Price' not found");
    // A key over several fields needs an array. Three fields over a two-element array run past its
    // end.
    EXPECT_EQ(ErrorText<EVariantError>([&] { items.Locate("PartNo;OrderNo", 100); }), "Variant is not an array");
    EXPECT_EQ(ErrorText<EVariantError>([&] { items.Locate("PartNo;OrderNo;Qty", VarArrayCreate(0, 1)); }),
              "Variant array index out of bounds");
    // The Locate hint raises nothing where Locate raises, and moves nothing.
    ASSERT_TRUE(items.Locate("PartNo;OrderNo;Qty", [] {
        Variant v = VarArrayCreate(0, 2);
        v.Put(0, 100);
        v.Put(1, 1002);
        v.Put(2, 5);
        return v;
    }()));
    // The three wrong inputs are a bare value, an array that is too short, and an unassigned
    // value.
    const Variant wrongs[] = {Variant(100), VarArrayCreate(0, 1), Variant()};
    for (const Variant& wrong : wrongs) {
        EXPECT_NO_THROW(items.PrefetchLocate("PartNo;OrderNo;Qty", wrong));
        EXPECT_NO_THROW(items.PrefetchLocate("PartNo;Price", wrong));
    }
    EXPECT_NO_THROW(items.PrefetchLocate("PartNo;OrderNo;Qty", wrongs, 3));
    EXPECT_EQ(items.RecNo(), 3);
    items.Close();
    // The hint stays quiet on a closed data set, where Locate raises.
    EXPECT_NO_THROW(items.PrefetchLocate("PartNo", 100));
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { items.Locate("PartNo", 100); }),
              "Items: Cannot perform this operation on a closed dataset");
}

TEST_P(LiveItems, LocateSeesEveryChangeOfTheData) {
    ASSERT_TRUE(items.Locate("PartNo;OrderNo", [] {
        Variant v = VarArrayCreate(0, 1);
        v.Put(0, 100);
        v.Put(1, 1002);
        return v;
    }()));
    // Post: record 3 moves to another key, record 1 takes the one it had.
    items.Edit();
    items.FieldByName("OrderNo")->SetAsVariant(4444);
    items.Post();
    // After Post the old key is no longer found and the new one leads to record 3, so lookup
    // follows the edit.
    EXPECT_FALSE(items.Locate("OrderNo", 1002));
    EXPECT_TRUE(items.Locate("OrderNo", 4444));
    EXPECT_EQ(items.RecNo(), 3);
    // Appending while open.
    records.Append({400, 5555, 1, "Nut"});
    EXPECT_TRUE(items.Locate("OrderNo", 5555));
    EXPECT_EQ(items.RecNo(), 6);
    // Clearing, then reopening with other records.
    records.Clear();
    // Clearing an open data set leaves no current record.
    EXPECT_EQ(items.RecNo(), 0);
    EXPECT_FALSE(items.Locate("OrderNo", 5555));
    items.Close();
    records.Append({1, 2, 3, "x"});
    items.Open();
    EXPECT_TRUE(items.Locate("PartNo", 1));
    // Reopened over one new record, the data set no longer finds any of the old keys.
    EXPECT_FALSE(items.Locate("PartNo", 100));
}

INSTANTIATE_TEST_SUITE_P(IndexedAndLinear, LocateBoth, ::testing::Combine(QUADRIX_EVERY_DATA_SET_KIND, ::testing::Bool()),
                         [](const auto& p) {
                             // The name joins the kind with the lookup mode, such as the kind
                             // followed by "Indexed".
                             return KindName(std::get<0>(p.param)) + (std::get<1>(p.param) ? "Indexed" : "Linear");
                         });

TEST_P(LiveItems, EditPostAndCancel) {
    items.SetRecNo(1);
    TField* qty = items.FieldByName("Qty");
    // Writing a field in browse state raises.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { qty->SetAsVariant(8); }), "Items: Dataset not in edit mode");
    items.Edit();
    EXPECT_EQ(items.State(), dsEdit);
    // The text is converted for the integer field, and the buffer reads back 8 before any Post.
    qty->SetAsString("8");
    EXPECT_EQ(qty->AsInteger(), 8);  // the edit buffer reads back
    // Cancel drops the buffer, and the stored 7 returns.
    items.Cancel();
    EXPECT_EQ(items.State(), dsBrowse);
    EXPECT_EQ(qty->AsInteger(), 7);

    items.Edit();
    qty->SetAsString("12");
    items.FieldByName("Note")->SetAsVariant(Variant::Null());
    items.Post();
    EXPECT_EQ(qty->AsVariant(), Variant(12));
    EXPECT_TRUE(items.FieldByName("Note")->IsNull());

    items.Edit();
    EXPECT_EQ(ErrorText<EConvertError>([&] { qty->SetAsString("lots"); }), "'lots' is not a valid integer value");
    // Empty text stores Null, as the read after moving back shows.
    qty->SetAsString("");
    items.Next();  // moving writes the pending edit
    EXPECT_EQ(items.State(), dsBrowse);
    items.SetRecNo(1);
    EXPECT_TRUE(qty->IsNull());

    // Post needs edit state, which the Next above already left.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { items.Post(); }), "Items: Dataset not in edit mode");
    records.Clear();
    // An open data set with no records cannot enter edit state; a closed one reports being closed
    // instead.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { items.Edit(); }), "Items: Cannot edit an empty dataset");
    items.Close();
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { items.Edit(); }),
              "Items: Cannot perform this operation on a closed dataset");
}

TEST(MemDataSet, FieldsOnlyWhileClosedAndRowsOfTheRightWidth) {
    TMemDataSet ds("Mem");
    ds.AddField("A", ftInteger);
    ds.AppendRecord({1});
    ds.AddField("B", ftString);  // existing rows read the new field as Null
    // The duplicate check ignores case, so "b" clashes with "B", and the message quotes the name
    // as given.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.AddField("b", ftString); }), "Mem: Duplicate field name 'b'");
    // Each row needs one value per field, which is two since B was added.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.AppendRecord({1}); }), "Mem: 1 values given for 2 fields");
    ds.Open();
    EXPECT_TRUE(ds.FieldByName("B")->IsNull());
    // Fields can be added only while the data set is closed.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { ds.AddField("C", ftString); }), "Mem: Cannot add a field to an open dataset");
    TField* a = ds.FieldByName("A");
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.FieldByName("A"), a);  // field objects survive Close and Open
}

// The store keeps each value exactly, whatever width or kind it needs.
TEST_P(EveryKind, ColumnStoreValuesRoundTrip) {
    struct Case {
        const char* what;
        TFieldType type;
        std::vector<Variant> values;
    };
    // The second date-time has milliseconds, so sub-second parts must survive.
    const QDateTime t1(QDate(2026, 5, 1), QTime(0, 0));
    const QDateTime t2(QDate(1901, 2, 3), QTime(4, 5, 6, 789));
    // The integer case grows from values fitting a byte up to the int64 limits, so earlier values
    // must survive each widening. An integer field also stores text, a float, a bool and a
    // date-time exactly as given.
    const std::vector<Case> cases = {
        {"integers widening", ftInteger, {1, -128, 300, 70000, std::int64_t{5000000000}, std::int64_t{INT64_MIN}}},
        {"floats needing all 64 bits after some that fit in 32", ftFloat, {0.5, 2.0, 0.1, -0.0, 1e300}},
        {"strings repeated and distinct", ftString, {"Bolt", "Nut", "Bolt", "", QString::fromUtf8("Öse")}},
        {"date-times", ftDateTime, {t1, t2}},
        {"booleans", ftBoolean, {true, false}},
        {"values of another kind than the field's", ftInteger, {"lots", 2.5, true, t1}},
        {"nulls between values", ftFloat, {Variant::Null(), 1.5, Variant::Null()}},
    };
    for (const Case& c : cases) {
        const auto records = Records::Make(GetParam(), {});
        TDataSet& ds = records->DataSet();
        records->AddField("V", c.type);
        for (const Variant& v : c.values) records->Append({v});
        ds.Open();
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            ds.SetRecNo(static_cast<int>(i) + 1);
            const Variant got = ds.Fields(0)->AsVariant();
            EXPECT_EQ(got, c.values[i]) << c.what << " #" << i;
            // The kind must round-trip too, so 2.5 stored in an integer field may not come back as
            // an integer.
            EXPECT_EQ(got.VarType(), c.values[i].VarType()) << c.what << " #" << i;
            EXPECT_EQ(ds.Fields(0)->AsString(), c.values[i].AsString()) << c.what << " #" << i;
        }
    }
    // -0.0 keeps its sign.
    const auto records = Records::Make(GetParam(), {});
    TDataSet& ds = records->DataSet();
    records->AddField("V", ftFloat);
    records->Append({-0.0});
    ds.Open();
    EXPECT_TRUE(std::signbit(ds.Fields(0)->AsVariant().AsFloat()));
}

// A float column changes form as values come (a byte per value while it
// holds at most 16 distinct bit patterns, then floats, then doubles) and
// each value reads back with every bit, written at the open or by an edit.
TEST_P(EveryKind, FloatColumnKeepsEveryBitPatternInEachForm) {
    // Compares bit patterns, because == treats -0.0 and 0.0 as equal and a NaN as unequal to
    // itself.
    auto bits = [](double v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::vector<double> sixteen;
    // 14 multiples of 2.5 plus -0.0 and a NaN give exactly 16 distinct bit patterns.
    for (int k = 0; k < 14; ++k) sixteen.push_back(k * 2.5);  // 0.0 among them
    sixteen.push_back(-0.0);
    sixteen.push_back(std::numeric_limits<double>::quiet_NaN());
    std::vector<double> sixteenWithDouble = sixteen;
    // Swapping 7.5 for 0.1 keeps 16 distinct patterns, one of which now needs a double.
    sixteenWithDouble[3] = 0.1;  // needs all 64 bits
    // Builds three rounds of distinct[(k*7+round) % n]. With n = 16, 7 is coprime to 16, so each
    // round visits every value once in a new order; round 0 starts 0, 7, 14. The tail follows.
    auto repeated = [](const std::vector<double>& distinct, std::vector<double> tail) {
        std::vector<double> v;
        for (int round = 0; round < 3; ++round)
            for (std::size_t k = 0; k < distinct.size(); ++k) v.push_back(distinct[(k * 7 + round) % distinct.size()]);
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    struct Case {
        const char* what;
        std::vector<double> values;
        double edit;  // written over the first record afterwards
    };
    // The first new value in a tail is the 17th distinct pattern. In "an edit adds the 17th value"
    // only the edit to 1e300 brings it.
    const std::vector<Case> cases = {
        {"-0.0 after 0.0, coded", {0.0, -0.0, 0.0, -0.0, 5.0}, -0.0},
        {"16 distinct values, coded", repeated(sixteen, {}), 0.0},
        {"a 17th value that fits a float", repeated(sixteen, {0.375, -0.0}), 0.1},
        {"a 17th value that needs a double", repeated(sixteen, {0.1, -0.0, 0.0}), 0.2},
        {"a double among 16, then a 17th that fits a float", repeated(sixteenWithDouble, {0.375}), 0.5},
        {"an edit adds the 17th value", repeated(sixteen, {}), 1e300},
        {"a double from the start", {1e300, -0.0, 0.0, 1e300}, -0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = Records::Make(GetParam(), "Floats");
        TDataSet& ds = records->DataSet();
        records->AddField("V", ftFloat);
        for (const double v : c.values) records->Append({v});
        ds.Open();
        std::vector<double> expected = c.values;
        // Pass 0 checks the values as appended. The edit of record 1 then goes in, and pass 1
        // checks every record again. The edit made after pass 1 is not read back.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ds.SetRecNo(static_cast<int>(i) + 1);
                // ASSERT stops the test at the first wrong bit pattern.
                ASSERT_EQ(bits(ds.Fields(0)->AsVariant().AsFloat()), bits(expected[i])) << "pass " << pass << " #" << i;
            }
            ds.SetRecNo(1);
            ds.Edit();
            ds.Fields(0)->SetAsVariant(c.edit);
            ds.Post();
            expected[0] = c.edit;
        }
    }
}

// A text column of mostly distinct values leaves its shared dictionary for
// one buffer of characters (a byte each while Latin-1, two once a wider one
// comes); every value reads back exactly, Locate finds each value's first
// record, indexed and linear, and an edited record reads and locates anew.
TEST_P(EveryKind, MostlyDistinctTextsReadBackInEachForm) {
    struct Case {
        const char* what;
        int widerFrom;  // first record whose text has a character beyond Latin-1; -1: none
    };
    const Case cases[] = {
        {"Latin-1 throughout", -1},
        {"a wider character long after the dictionary was left", 2500},
        {"wider characters from the start", 0},
    };
    constexpr int kRecords = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Variant> values;
        for (int i = 0; i < kRecords; ++i) {
            // The first 300 records repeat five shared texts; the rest are distinct, numbered by
            // index.
            QString text = i < 300 ? QString("shared %1").arg(i % 5) : QString::fromUtf8("Zürich %1").arg(i);
            if (c.widerFrom >= 0 && i >= c.widerFrom) text += QString::fromUtf8(" Ω");
            // Every 97th record from index 5 is Null and every 89th from index 7 is empty text,
            // with Null taking precedence. For example, index 5 is Null and index 7 is empty.
            values.push_back(i % 97 == 5 ? Variant::Null() : i % 89 == 7 ? Variant("") : Variant(text));
        }
        const auto records = Records::Make(GetParam(), "Texts");
        TDataSet& ds = records->DataSet();
        records->AddField("T", ftString);
        for (const Variant& v : values) records->Append({v});
        ds.Open();
        // Checks the type, value and text of every record through ValueAt and TextAt, which take
        // 1-based record numbers.
        auto readsBack = [&] {
            for (int i = 0; i < kRecords; ++i) {
                const Variant got = ds.Fields(0)->ValueAt(i + 1);
                ASSERT_EQ(got.VarType(), values[static_cast<std::size_t>(i)].VarType()) << "#" << i;
                ASSERT_EQ(got, values[static_cast<std::size_t>(i)]) << "#" << i;
                ASSERT_EQ(ds.Fields(0)->TextAt(i + 1), values[static_cast<std::size_t>(i)].AsString()) << "#" << i;
            }
        };
        // Computes the expected answer: the 1-based number of the first non-Null equal value, or 0
        // if there is none.
        auto first = [&](const Variant& key) {
            for (std::size_t i = 0; i < values.size(); ++i)
                if (!VarIsNull(values[i]) && values[i] == key) return static_cast<int>(i) + 1;
            return 0;
        };
        auto locatesEach = [&](const std::vector<Variant>& keys) {
            for (const bool indexed : {true, false}) {
                ds.SetIndexedLocate(indexed);
                // Each key is looked up both indexed and linear.
                for (const Variant& key : keys) ASSERT_EQ(ds.FindRecNo("T", key), first(key)) << key.AsString().toStdString();
            }
        };
        // Besides stored texts and the empty one, the keys test exact matching. "Zürich 1234 Ω"
        // exists only when wider characters start at 0, and the lower-case variant must not match.
        // "Zürich 12" is a prefix of stored texts but equals none, since index 12 holds a shared
        // text.
        const std::vector<Variant> keys = {values[3], values[1234], values[2999], Variant(""),
                                           Variant(QString::fromUtf8("Zürich 1234 Ω")), Variant("zürich 1234"),
                                           Variant(QString::fromUtf8("Zürich 12"))};
        ASSERT_NO_FATAL_FAILURE(readsBack());
        ASSERT_NO_FATAL_FAILURE(locatesEach(keys));
        const Variant old = values[1500];
        // Record 1501 holds values[1500].
        ds.SetRecNo(1501);
        ds.Edit();
        ds.Fields(0)->SetAsString(QString::fromUtf8("edited ∑"));
        ds.Post();
        values[1500] = Variant(QString::fromUtf8("edited ∑"));
        ASSERT_NO_FATAL_FAILURE(readsBack());
        // The old text was unique, so it must now be a miss, while its neighbours must still be
        // found.
        ASSERT_NO_FATAL_FAILURE(locatesEach({values[1500], old, values[1499], values[1501]}));
    }
}

TEST_P(EveryKind, TextThatIsNoIntegerRaisesFromAsInteger) {
    const auto records = Records::Make(GetParam(), {});
    TDataSet& ds = records->DataSet();
    records->AddField("Qty", ftInteger);
    records->Append({"lots"});
    ds.Open();
    // An integer field that holds text reads it back as text.
    EXPECT_EQ(ds.Fields(0)->AsString(), "lots");
    EXPECT_EQ(ErrorText<EConvertError>([&] { ds.Fields(0)->AsInteger(); }), "'lots' is not a valid integer value");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Items, QUADRIX_EVERY_DATA_SET_KIND, kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, LiveItems, QUADRIX_EVERY_DATA_SET_KIND, kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, QUADRIX_EVERY_DATA_SET_KIND, kindName);

// The developer and sanitizer builds (and Debug) compile the asserts, a
// release build leaves them out. In the first kind an internal write outside
// a column stops at the library's assert instead of writing past its end.
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
TEST(AssertsDeathTest, AWriteOutsideAColumnStopsAtTheLibrarysAssert) {
    // The threadsafe style re-runs the test binary for the child, so the death test does not
    // depend on this process's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Setting index 1 of a one-element column trips the assert on i < size_, and its message must
    // appear in the dying child's output.
    EXPECT_DEATH(
        {
            TPackedInts ints;
            ints.Append(1);
            ints.Set(1, 2);
        },
        "ASSERT: \"i < size_\"");
}
#else
TEST(Asserts, LeftOutOfAReleaseBuild) {
    Q_ASSERT(false);  // would abort here if a release build compiled it
    SUCCEED();
}
#endif

}  // namespace

// An integer column of slowly rising values (order numbers over items read
// in order) takes a byte per value above a base per block once complete;
// every value reads back, a write inside its block's range stays framed,
// one outside or an appended row widens the column with every value kept.
TEST(PackedInts, FramedColumnsKeepEveryValue) {
    // 3000 rows span several blocks and leave a short last one.
    constexpr std::size_t kRows = 3000;
    struct Case {
        const char* what;
        std::function<std::int64_t(std::size_t)> value;
        bool framed;
    };
    const Case cases[] = {
        {"order numbers past 32767, seven items each", [](std::size_t i) { return 40000 + std::int64_t(i / 7); }, true},
        {"falling and rising inside each block", [](std::size_t i) { return 70000 - std::int64_t(i % 256); }, true},
        {"8-byte values near the bottom of the range", [](std::size_t i) { return INT64_MIN + std::int64_t(i / 3); }, true},
        {"a block whose values span 256", [](std::size_t i) { return 1000 + std::int64_t(i == 1500 ? 256 + 1536 : i); },
         false},
        {"both ends of the range in one block", [](std::size_t i) { return i == 9 ? INT64_MAX : INT64_MIN; }, false},
        {"already a byte each", [](std::size_t i) { return std::int64_t(i % 100); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPackedInts ints;
        std::vector<std::int64_t> want;
        for (std::size_t i = 0; i < kRows; ++i) {
            want.push_back(c.value(i));
            ints.Append(want.back());
        }
        // The column is shrunk first, so plain measures the unframed column.
        ints.ShrinkToFit();
        const std::size_t plain = ints.Bytes();
        // Frame decides for itself whether to frame; Framed reports the outcome, which must match
        // the case.
        ints.Frame();
        ASSERT_EQ(ints.Framed(), c.framed);
        if (c.framed) {
            // A framed column must take under half its unframed size, plus one byte.
            EXPECT_LT(ints.Bytes(), plain / 2 + 1) << "a byte per value and a base per block";
        }
        auto readsBack = [&] {
            for (std::size_t i = 0; i < kRows; ++i) {
                ASSERT_EQ(ints.Get(i), want[i]) << "value " << i;
            }
        };
        ASSERT_NO_FATAL_FAILURE(readsBack());
        // Only framed columns go on to the write checks.
        if (!c.framed) continue;
        const std::size_t last = kRows - 1;  // the short last block
        for (std::size_t i : {std::size_t{0}, std::size_t{257}, last}) {
            // The mask gives a block's first row when FrameRows is a power of two. Taking the
            // minimum with that row's value writes either the existing value or the block's first
            // value, both inside the block's range. For row 0 the value is unchanged.
            const std::int64_t lo = ints.Get(i & ~(TPackedInts::FrameRows - 1));
            want[i] = std::min(want[i], lo);
            ints.Set(i, want[i]);
        }
        EXPECT_TRUE(ints.Framed()) << "writes inside their blocks' ranges";
        ASSERT_NO_FATAL_FAILURE(readsBack());
        // Adding 1000 takes the value out of its block's range, so the column leaves the framed
        // form with every value kept.
        want[300] = want[300] + 1000;
        ints.Set(300, want[300]);
        EXPECT_FALSE(ints.Framed());
        ASSERT_NO_FATAL_FAILURE(readsBack());
        ints.Frame();
        // Appending to a framed column unframes it, and the new row reads back at index kRows.
        ints.Append(want[0]);
        EXPECT_FALSE(ints.Framed());
        ASSERT_NO_FATAL_FAILURE(readsBack());
        EXPECT_EQ(ints.Get(kRows), want[0]);
    }
}
