// Variants, string lists and the text helpers.
#include "TestSupport.h"
#include <Quadrix/core/StringList.h>
#include <Quadrix/core/Variant.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Zero-based variant array of the given values; an empty list gives bounds 0 to -1, an array with
// no elements.
Variant Array(std::initializer_list<Variant> items) {
    Variant a = VarArrayCreate(0, static_cast<int>(items.size()) - 1);
    int i = 0;
    for (const Variant& v : items) a.Put(i++, v);
    return a;
}

// Numbers compare by value across integer and float; any other pair must be of the same kind, so
// text and number, boolean and integer, and null and unassigned stay apart. Arrays compare element
// by element under the same rule.
TEST(VariantEquality, ExactButNumbersByValue) {
    struct Case {
        const char* what;
        Variant a, b;
        bool equal;
    };
    // The integer cannot be held exactly by a double, so a comparison that is exact by value keeps
    // them apart rather than rounding the integer.
    const std::vector<Case> cases = {
        {"integer and float of the same value", 5, 5.0, true},
        {"integer and fractional float", 5, 5.5, false},
        {"large integer and the nearest double", std::int64_t{9007199254740993}, 9007199254740992.0, false},
        {"negative zero and zero", 0.0, -0.0, true},
        {"strings differing in case", "Bolt", "bolt", false},
        {"equal strings", "Bolt", QString("Bolt"), true},
        {"number and its text", 5, "5", false},
        {"true and one", true, 1, false},
        {"null and null", Variant::Null(), Variant::Null(), true},
        {"null and unassigned", Variant::Null(), Variant(), false},
        {"null and empty string", Variant::Null(), "", false},
        {"equal date-times", QDateTime(QDate(2026, 5, 1), QTime(9, 30)), QDateTime(QDate(2026, 5, 1), QTime(9, 30)), true},
        {"arrays element by element", Array({1, "a"}), Array({1.0, "a"}), true},
        {"arrays of different length", Array({1}), Array({1, 2}), false},
        {"array and its only element", Array({1}), 1, false},
    };
    for (const Case& c : cases) {
        // Each case is checked in both orders, so the equality must be symmetric.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (reversed)";
    }
}

TEST(VariantArray, StoreAndReadRaiseOnNonArraysAndOutsideTheBounds) {
    struct Case {
        const char* what;
        Variant target;
        int index;
        const char* error;  // nullptr: succeeds
    };
    // An array made with bounds 0 to -1 has no valid index, so even 0 is out of bounds; every
    // non-array, null included, raises the not-an-array text instead.
    const std::vector<Case> cases = {
        {"first element", VarArrayCreate(0, 2), 0, nullptr},
        {"last element", VarArrayCreate(0, 2), 2, nullptr},
        {"past the end", VarArrayCreate(0, 2), 3, "Variant array index out of bounds"},
        {"before the start", VarArrayCreate(0, 2), -1, "Variant array index out of bounds"},
        {"empty array", VarArrayCreate(0, -1), 0, "Variant array index out of bounds"},
        {"unassigned", Variant(), 0, "Variant is not an array"},
        {"null", Variant::Null(), 0, "Variant is not an array"},
        {"integer", Variant(3), 0, "Variant is not an array"},
    };
    for (const Case& c : cases) {
        // A local copy, so a store in one case cannot leak into the next.
        Variant v = c.target;
        // A case that succeeds is checked by reading back what was stored; a case that fails must
        // raise the same text from both Put and Get.
        if (!c.error) {
            v.Put(c.index, "x");
            EXPECT_EQ(v.Get(c.index), Variant("x")) << c.what;
            continue;
        }
        EXPECT_EQ(ErrorText<EVariantError>([&] { v.Put(c.index, 1); }), c.error) << c.what;
        EXPECT_EQ(ErrorText<EVariantError>([&] { (void)v.Get(c.index); }), c.error) << c.what;
    }
}

TEST(VariantArray, BoundsElementsAndDeepCopies) {
    Variant a = VarArrayCreate(0, 2);
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(a.ArrayLowBound(), 0);
    EXPECT_EQ(a.ArrayHighBound(), 2);
    // A newly created element starts unassigned, not null.
    EXPECT_TRUE(a.Get(1).IsUnassigned());
    EXPECT_EQ(VarArrayCreate(0, -1).ArrayHighBound(), -1);
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)Variant(1).ArrayHighBound(); }), "Variant is not an array");

    a.Put(0, Array({"inner"}));
    // copy is changed at element 1 and, through inner, in its nested array; the checks on a then
    // show that neither change reached the original.
    Variant copy = a;
    copy.Put(1, 7);
    Variant inner = copy.Get(0);
    inner.Put(0, "changed");
    copy.Put(0, inner);
    EXPECT_TRUE(a.Get(1).IsUnassigned());
    EXPECT_EQ(a.Get(0).Get(0), Variant("inner"));

    // Storing an element of the array into the array itself.
    a.Put(2, a.Get(0));
    // The source element is read out of the same array that is being written, so the store must
    // not disturb the value it is copying.
    EXPECT_EQ(a.Get(2), a.Get(0));
}

// A value moved into an element replaces whatever kind the element held: the
// scalar shortcut must not leave a text or an array behind, nor drop one.
TEST(VariantArray, MovedValuesReplaceElementsOfEveryKind) {
    // One value of each kind; the nested loop stores every kind over every kind, 64 pairs in all.
    const std::vector<Variant> kinds = {Variant(),  Variant::Null(), Variant(7),  Variant(2.5), Variant(true),
                                        Variant("text"), Variant(QDateTime(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC)),
                                        Array({"inner", 3})};
    for (const Variant& before : kinds)
        for (const Variant& after : kinds) {
            Variant a = VarArrayCreate(0, 1);
            a.Put(0, before);
            // The neighbour shows that storing into element 0 leaves element 1 alone.
            a.Put(1, Variant("neighbour"));
            Variant moved = after;
            a.Put(0, std::move(moved));
            EXPECT_EQ(a.Get(0), after) << static_cast<int>(before.VarType()) << " -> " << static_cast<int>(after.VarType());
            EXPECT_EQ(a.Get(0).VarType(), after.VarType());
            // An array is checked through its inner element, since AsString raises on arrays.
            if (after.IsArray())
                EXPECT_EQ(a.Get(0).Get(0), Variant("inner"));
            else
                EXPECT_EQ(a.Get(0).AsString(), after.AsString());
            EXPECT_EQ(a.Get(1), Variant("neighbour"));
        }
}

TEST(VariantNull, OnlyNullIsNull) {
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    // Unassigned, zero, empty text, false and a one-element array are all not null.
    for (const Variant& v : {Variant(), Variant(0), Variant(""), Variant(false), VarArrayCreate(0, 0)})
        EXPECT_FALSE(VarIsNull(v)) << static_cast<int>(v.VarType());
}

TEST(VariantConversion, ReadsAcrossKinds) {
    // Date-times come back as wall clocks in UTC, whatever the machine's zone.
    const QDateTime noon(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* what;
        Variant v;
        QString text;
    };
    const std::vector<Case> texts = {
        {"unassigned", Variant(), ""},
        {"null", Variant::Null(), ""},
        {"integer", std::int64_t{-9000000000}, "-9000000000"},
        {"float", 2.5, "2.5"},
        {"float without digits lost", 0.1, "0.1"},
        {"boolean", true, "True"},
        {"date only", QDateTime(QDate(2026, 5, 1), QTime(0, 0)), "2026-05-01"},
        {"date and time", noon, "2026-05-01 12:00:00"},
        {"milliseconds", QDateTime(QDate(2026, 5, 1), QTime(12, 0, 0, 250)), "2026-05-01 12:00:00.250"},
        {"before 1970", QDateTime(QDate(1, 2, 3), QTime(4, 5, 6)), "0001-02-03 04:05:06"},
        {"invalid", QDateTime(), ""},
        {"beyond QDateTime's range", QDateTime(QDate(300000000, 1, 1), QTime(0, 0)), ""},
    };
    // An invalid date-time and one past QDateTime's range both give empty text, as unassigned and
    // null do.
    for (const Case& c : texts) EXPECT_EQ(c.v.AsString(), c.text) << c.what;

    EXPECT_EQ(Variant("42").AsInteger(), 42);
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // halves go to the even neighbour
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(" 1.25 ").AsFloat(), 1.25);
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_EQ(Variant("2026-05-01 12:00:00").AsDateTime(), noon);
    // A float is read as days from dayZero below: 1.5 is one day and twelve hours past it, so noon
    // of the next day.
    EXPECT_EQ(Variant(1.5).AsDateTime(), QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC));
    // Kept as the clock's milliseconds: each reads back whole, and an invalid one stays invalid.
    for (const QDateTime& t : {noon, QDateTime(QDate(1, 2, 3), QTime(4, 5, 6, 7)), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))}) {
        EXPECT_EQ(Variant(t).AsDateTime(), QDateTime(t.date(), t.time(), Qt::UTC)) << t.toString(Qt::ISODateWithMs).toStdString();
        const QDateTime dayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
        // The float is milliseconds since dayZero divided by the 86,400,000 milliseconds of a day.
        EXPECT_EQ(Variant(t).AsFloat(), static_cast<double>(dayZero.msecsTo(QDateTime(t.date(), t.time(), Qt::UTC))) / 86400000.0);
    }
    EXPECT_FALSE(Variant(QDateTime(QDate(300000000, 1, 1), QTime(0, 0))).AsDateTime().isValid());
    // A date-time beyond QDateTime's range is stored as invalid, so it equals a default QDateTime.
    EXPECT_EQ(Variant(QDateTime(QDate(300000000, 1, 1), QTime(0, 0))), Variant(QDateTime()));

    // Failed conversions raise EVariantError, and the message names both the source type and the
    // target type.
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)Variant::Null().AsInteger(); }),
              "Could not convert variant of type (Null) into type (Integer)");
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)Variant("lots").AsFloat(); }),
              "Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)VarArrayCreate(0, 0).AsString(); }),
              "Could not convert variant of type (Array Variant) into type (String)");
}

TEST(StrToInt, DecimalIntegersOnly) {
    struct Case {
        QString text;
        int value;
    };
    // Leading blanks, a sign and leading zeros are accepted, and the whole int range, from
    // -2147483648 up, is read.
    for (const Case& c : std::vector<Case>{{"12", 12}, {"  7", 7}, {"-3", -3}, {"+4", 4}, {"007", 7},
                                            {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}})
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text.toStdString();
    // Trailing blanks, fractions, a lone sign, empty text and values just outside the int range
    // all raise, and the message quotes the text as given.
    for (const QString& bad : {QString(""), QString(" "), QString("lots"), QString("12a"), QString("1.5"),
                               QString("7 "), QString("-"), QString("2147483648"), QString("-2147483649"),
                               QString("99999999999999999999")})
        EXPECT_EQ(ErrorText<EConvertError>([&] { StrToInt(bad); }), "'" + bad + "' is not a valid integer value")
            << bad.toStdString();
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    struct Case {
        QString in, out;
    };
    // Blanks and control characters come off both ends only; the no-break space is kept, as the
    // last case shows.
    for (const Case& c : std::vector<Case>{{"  Part No \t", "Part No"},
                                            {QString("\x01\x1F") + "x" + "\r\n", "x"},
                                            {"inner  blanks", "inner  blanks"},
                                            {" \t ", ""},
                                            {"", ""},
                                            {QString::fromUtf8("\xC2\xA0nbsp"), QString::fromUtf8("\xC2\xA0nbsp")}})
        EXPECT_EQ(Trim(c.in), c.out) << c.in.toStdString();
}

TEST(StringList, AssignDeleteAndText) {
    TStringList a{"PartNo", "OrderNo", ""};
    TStringList b;
    // Assign makes an independent copy, as the next check shows; assigning a list to itself keeps
    // its count.
    b.Assign(a);
    EXPECT_EQ(b, a);
    a.SetStrings(0, "Changed");
    EXPECT_EQ(b[0], "PartNo");  // a copy, not shared
    b.Delete(1);
    EXPECT_EQ(b.Count(), 2);
    // After Delete(1), b holds "PartNo" and an empty string, and its text is "PartNo\n".
    EXPECT_EQ(b.Text(), "PartNo\n");
    b.Assign(b);
    EXPECT_EQ(b.Count(), 2);
}

// Qt's lists check an index only in its debug builds: outside the list each
// call raises, and leaves the list as it was.
TEST(StringList, IndexOutsideTheListRaises) {
    const std::function<void(TStringList&, int)> calls[] = {
        [](TStringList& l, int i) { (void)l.Strings(i); },
        [](TStringList& l, int i) { (void)l[i]; },
        [](TStringList& l, int i) { l.SetStrings(i, "X"); },
        [](TStringList& l, int i) { l.Delete(i); },
    };
    // Every call gets a fresh two-element list, and the message carries the index as given, int's
    // minimum included.
    for (const int index : {-1, 2, 3, std::numeric_limits<int>::min()}) {
        for (const auto& call : calls) {
            TStringList list{"PartNo", "OrderNo"};
            EXPECT_EQ(ErrorText<EStringListError>([&] { call(list, index); }),
                      QString("List index out of bounds (%1)").arg(index));
            EXPECT_EQ(list, TStringList({"PartNo", "OrderNo"}));
        }
    }
}

}  // namespace
