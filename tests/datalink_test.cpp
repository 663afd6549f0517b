// Data sources and field data links: which notifications fire, in which
// order, which do not, and what destroying either side leaves behind.
#include "DataSetKinds.h"
#include "TestSupport.h"
#include <Quadrix/data/DataSource.h>
#include <Quadrix/data/MemDataSet.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Log = std::vector<std::string>;

// A link whose notifications are written to a shared log as "name:Event".
struct LoggedLink {
    // The link is a plain member, so it is destroyed with its wrapper. Each handler holds the Log
    // by reference, so the Log must outlive the LoggedLink.
    TFieldDataLink link;
    LoggedLink(const std::string& name, Log& log) {
        // Each handler copies name and appends "name:Event" to the one shared log, so the order of
        // notifications across several links can be compared as a single vector.
        link.OnActiveChange = [&log, name](TObject*) { log.push_back(name + ":Active"); };
        link.OnDataChange = [&log, name](TObject*) { log.push_back(name + ":Data"); };
        link.OnEditingChange = [&log, name](TObject*) { log.push_back(name + ":Editing"); };
        link.OnUpdateData = [&log, name](TObject*) { log.push_back(name + ":Update"); };
        link.OnRecordsChange = [&log, name](TObject*) { log.push_back(name + ":Records"); };
    }
};

// Over each kind of data set that holds its records itself.
struct Links : ::testing::TestWithParam<DataSetKind> {
    // Members initialize in declaration order: records first, then parts refers into it, then
    // source wraps parts, and the links come last. The links are therefore destroyed before the
    // source and records they are bound to.
    std::unique_ptr<Records> records = Records::Make(GetParam(), "Parts");
    TDataSet& parts = records->DataSet();
    TDataSource source{&parts};
    Log log;
    // The cases below show that only this link hears a data change when the data set opens or
    // closes; plain hears Active alone.
    LoggedLink shown{"shown", log};  // has a field name
    LoggedLink plain{"plain", log};  // has none

    // Fields, records and the field name are all set while the data set is closed, so binding here
    // announces nothing. Every test starts from a closed, bound pair.
    void SetUp() override {
        records->AddField("PartNo", ftInteger);
        records->AddField("Description", ftString);
        records->Append({100, "Bolt"});
        records->Append({200, "Nut"});
        shown.link.SetFieldName("Description");
        shown.link.SetDataSource(&source);
        plain.link.SetDataSource(&source);
    }
    // The log is cleared first, so the returned copy holds only what f caused. If f throws, the
    // exception passes through and nothing is returned.
    Log Run(const std::function<void()>& f) {
        log.clear();
        f();
        return log;
    }
};

TEST_P(Links, NotificationsOfEachOperation) {
    struct Case {
        const char* what;
        std::function<void(TDataSet&)> op;
        Log expected;
    };
    // The cases share one data set, and each starts where the last left it. "next on the last
    // record" follows "first" and "next" over two records, so it stays on record 2 silently.
    // "locate hit" finds record 1, where "recno that moves" left the cursor, yet still announces
    // Data, unlike a SetRecNo to the current record. Post tells every link Update, then Data, then
    // Editing.
    const std::vector<Case> cases = {
        {"open", [](TDataSet& ds) { ds.Open(); }, {"shown:Data", "shown:Active", "plain:Active"}},
        {"open again", [](TDataSet& ds) { ds.Open(); }, {}},
        {"first", [](TDataSet& ds) { ds.First(); }, {"shown:Data", "plain:Data"}},
        {"next", [](TDataSet& ds) { ds.Next(); }, {"shown:Data", "plain:Data"}},
        {"next on the last record", [](TDataSet& ds) { ds.Next(); }, {}},
        {"recno to the current record", [](TDataSet& ds) { ds.SetRecNo(2); }, {}},
        {"recno out of range", [](TDataSet& ds) { ds.SetRecNo(3); }, {}},
        {"recno that moves", [](TDataSet& ds) { ds.SetRecNo(1); }, {"shown:Data", "plain:Data"}},
        {"locate hit on the current record", [](TDataSet& ds) { ds.Locate("PartNo", 100); },
         {"shown:Data", "plain:Data"}},
        {"locate miss", [](TDataSet& ds) { ds.Locate("PartNo", 999); }, {}},
        {"edit", [](TDataSet& ds) { ds.Edit(); }, {"shown:Editing", "plain:Editing"}},
        {"edit again", [](TDataSet& ds) { ds.Edit(); }, {}},
        {"post", [](TDataSet& ds) { ds.Post(); },
         {"shown:Update", "plain:Update", "shown:Data", "plain:Data", "shown:Editing", "plain:Editing"}},
        {"cancel in browse state", [](TDataSet& ds) { ds.Cancel(); }, {}},
        {"edit then cancel",
         [](TDataSet& ds) {
             // Cancel after Edit announces Data before Editing, the order of Post without its
             // Update round.
             ds.Edit();
             ds.Cancel();
         },
         {"shown:Editing", "plain:Editing", "shown:Data", "plain:Data", "shown:Editing", "plain:Editing"}},
        {"append while open", [this](TDataSet&) { records->Append({300, "Gear"}); }, {"shown:Records", "plain:Records"}},
        {"clear while open", [this](TDataSet&) { records->Clear(); }, {"shown:Records", "plain:Records"}},
        {"close", [](TDataSet& ds) { ds.Close(); }, {"shown:Active", "shown:Data", "plain:Active"}},
        {"close again", [](TDataSet& ds) { ds.Close(); }, {}},
        {"recno while closed", [](TDataSet& ds) { ds.SetRecNo(1); }, {}},
    };
    // EXPECT rather than ASSERT lets the later cases run after a mismatch, and c.what names the
    // case that failed.
    for (const Case& c : cases) EXPECT_EQ(Run([&] { c.op(parts); }), c.expected) << c.what;
}

TEST_P(Links, PostTellsTheLinksBeforeTheWrite) {
    parts.Open();
    parts.Edit();
    parts.FieldByName("Description")->SetAsString("Washer");
    QString seenAtUpdate;
    // The handler is installed after the field is set, so it runs only for Post and sees the
    // buffer before the record is written.
    shown.link.OnUpdateData = [&](TObject*) { seenAtUpdate = parts.FieldByName("Description")->AsString(); };
    parts.Post();
    EXPECT_EQ(seenAtUpdate, "Washer");  // the handler may still adjust the buffer
    EXPECT_EQ(parts.FieldByName("Description")->AsString(), "Washer");
}

TEST_P(Links, FieldLookupWhileActive) {
    // While the data set is closed no lookup happens, even though the name matches a field.
    EXPECT_EQ(shown.link.Field(), nullptr);
    parts.Open();
    EXPECT_EQ(shown.link.Field(), parts.FieldByName("Description"));
    // Lookup ignores case, and renaming announces one data change to this link alone.
    EXPECT_EQ(Run([&] { shown.link.SetFieldName("partno"); }), Log{"shown:Data"});
    EXPECT_EQ(shown.link.Field(), parts.FieldByName("PartNo"));
    // A name that matches no field raises with the data set's name in front and leaves the link
    // with no field.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { shown.link.SetFieldName("Price"); }), "Parts: Field 'Price' not found");
    EXPECT_EQ(shown.link.Field(), nullptr);
    parts.Close();
    shown.link.SetFieldName("Cost");  // not looked up while closed
    EXPECT_EQ(shown.link.FieldName(), "Cost");
}

TEST_P(Links, OpeningWithAnUnknownFieldRaisesButStaysOpen) {
    shown.link.SetFieldName("Price");
    log.clear();
    // The lookup fails during activation, yet the data set is already active when the error
    // reaches Open's caller.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { parts.Open(); }), "Parts: Field 'Price' not found");
    EXPECT_TRUE(parts.Active());
    EXPECT_EQ(log, Log{"plain:Active"});  // the other link still heard of it
    // The link counts as active without a field, and the log shows none of its handlers was
    // reached.
    EXPECT_TRUE(shown.link.Active());
    EXPECT_EQ(shown.link.Field(), nullptr);
}

TEST_P(Links, AttachingAndDetachingSources) {
    TMemDataSet other("Other");
    other.AddField("Description", ftString);
    other.AppendRecord({"x"});
    TDataSource otherSource(&other);

    // While closed nothing is announced.
    EXPECT_EQ(Run([&] { plain.link.SetDataSource(&otherSource); }), Log{});
    EXPECT_EQ(plain.link.DataSet(), &other);
    plain.link.SetDataSource(&source);

    parts.Open();
    other.Open();
    // With both data sets open, leaving parts gives Active then Data, as a close does, and joining
    // other gives Data then Active, as an open does.
    EXPECT_EQ(Run([&] { shown.link.SetDataSource(&otherSource); }),
              (Log{"shown:Active", "shown:Data", "shown:Data", "shown:Active"}));
    EXPECT_EQ(shown.link.Field(), other.FieldByName("Description"));
    // Unbinding from an open data set gives only the leave pair.
    EXPECT_EQ(Run([&] { shown.link.SetDataSource(nullptr); }), (Log{"shown:Active", "shown:Data"}));
    EXPECT_EQ(shown.link.DataSet(), nullptr);
    EXPECT_FALSE(shown.link.Active());

    // A source's data set changing reaches every link of the source.
    EXPECT_EQ(Run([&] { source.SetDataSet(&other); }), (Log{"plain:Active", "plain:Active"}));
    EXPECT_EQ(Run([&] { source.SetDataSet(nullptr); }), Log{"plain:Active"});
    EXPECT_EQ(plain.link.DataSet(), nullptr);
    EXPECT_EQ(Run([&] { parts.First(); }), Log{});  // unbound now
    // parts is still open, so rebinding the source makes plain join it at once.
    EXPECT_EQ(Run([&] { source.SetDataSet(&parts); }), Log{"plain:Active"});
}

// Changing what a link is bound to, with the data sets open or closed. Each
// announcement is logged with what the link reports of itself at that moment:
// it leaves a data set while still referring to it, inactive already, exactly
// as when that data set closes; then it joins the new one.
TEST_P(Links, RebindingLeavesTheOldDataSetBeforeJoiningTheNew) {
    TMemDataSet other("Other");
    other.AddField("Description", ftString);
    other.AppendRecord({"x"});
    TDataSource otherSource(&other);
    // Switching to this source counts as a change even though the data set stays the same; its
    // case expects a leave and a rejoin of Parts.
    TDataSource second(&parts);  // a second source over the same data set
    TDataSource* const none = nullptr;

    TFieldDataLink link;
    link.SetFieldName("Description");
    Log seen;
    // The log records what the link reports of itself inside the handler, not after the call
    // returns.
    link.OnActiveChange = [&](TObject*) {
        seen.push_back((link.Active() ? "on " : "off ") + (link.DataSet() ? link.DataSet()->Name() : "none").toStdString());
    };

    struct Case {
        const char* what;
        TDataSource* from;
        bool partsOpen, otherOpen;
        std::function<void()> op;
        Log expected;
    };
    // "open: the same source" expects silence, because rebinding to the current source changes
    // nothing.
    const std::vector<Case> cases = {
        {"closed: another source", &source, false, false, [&] { link.SetDataSource(&otherSource); }, {}},
        {"closed: a second source", &source, false, false, [&] { link.SetDataSource(&second); }, {}},
        {"closed: nil", &source, false, false, [&] { link.SetDataSource(nullptr); }, {}},
        {"closed: the source's data set", &source, false, false, [&] { source.SetDataSet(&other); }, {}},
        {"open: the same source", &source, true, true, [&] { link.SetDataSource(&source); }, {}},
        {"open: another source", &source, true, true, [&] { link.SetDataSource(&otherSource); },
         {"off Parts", "on Other"}},
        {"open: a second source", &source, true, true, [&] { link.SetDataSource(&second); },
         {"off Parts", "on Parts"}},
        {"open: nil", &source, true, true, [&] { link.SetDataSource(nullptr); }, {"off Parts"}},
        {"open: from nil", none, true, true, [&] { link.SetDataSource(&source); }, {"on Parts"}},
        {"open to closed", &source, true, false, [&] { link.SetDataSource(&otherSource); }, {"off Parts"}},
        {"closed to open", &source, false, true, [&] { link.SetDataSource(&otherSource); }, {"on Other"}},
        {"open: the source's data set", &source, true, true, [&] { source.SetDataSet(&other); },
         {"off Parts", "on Other"}},
        {"open: the source loses its data set", &source, true, true, [&] { source.SetDataSet(nullptr); },
         {"off Parts"}},
    };
    // Setup for each case binds the link to c.from and points source back at parts in case an
    // earlier case moved it. It then sets the open states and clears the log, so setup
    // announcements are not counted.
    for (const Case& c : cases) {
        link.SetDataSource(c.from);
        source.SetDataSet(&parts);
        parts.SetActive(c.partsOpen);
        other.SetActive(c.otherOpen);
        seen.clear();
        c.op();
        EXPECT_EQ(seen, c.expected) << c.what;
        // In every case the link ends up active exactly when it has a data set and that data set
        // is active.
        EXPECT_EQ(link.Active(), link.DataSet() && link.DataSet()->Active()) << c.what;
        link.SetDataSource(nullptr);
        parts.Close();
        other.Close();
    }
}

// A handler that rebinds while the link or its source is leaving a data set
// has the last word; nothing is left registered where it does not belong.
TEST_P(Links, ARebindingHandlerWhileLeavingHasTheLastWord) {
    TMemDataSet other("Other"), third("Third");
    for (TMemDataSet* ds : {&other, &third}) {
        ds->AddField("Description", ftString);
        ds->AppendRecord({"x"});
        ds->Open();
    }
    TDataSource otherSource(&other), thirdSource(&third);
    parts.Open();

    TFieldDataLink link;
    int heard = 0;
    link.OnDataChange = [&](TObject*) { ++heard; };
    // The link is bound before the rebinding handler exists, so this first join runs no handler.
    link.SetDataSource(&source);
    // The handler fires while the link leaves parts, when the link is inactive but still refers to
    // parts, and redirects it. The nested rebind, not the outer call with otherSource, decides
    // where the link ends.
    link.OnActiveChange = [&](TObject*) {
        if (!link.Active() && link.DataSet() == &parts) link.SetDataSource(&thirdSource);
    };
    link.SetDataSource(&otherSource);
    EXPECT_EQ(link.DataSource(), &thirdSource);
    EXPECT_TRUE(link.Active());
    heard = 0;
    // No registration may remain with other: moving its cursor reaches no handler, while moving
    // third's cursor reaches one.
    other.First();
    EXPECT_EQ(heard, 0);
    third.First();
    EXPECT_EQ(heard, 1);

    // The same when a handler points the source elsewhere while its links leave.
    link.SetDataSource(&source);
    link.OnActiveChange = [&](TObject*) {
        // This time the source itself is redirected while its links leave parts.
        if (!link.Active() && link.DataSet() == &parts) source.SetDataSet(&third);
    };
    source.SetDataSet(&other);
    EXPECT_EQ(source.DataSet(), &third);
    EXPECT_EQ(link.DataSet(), &third);
    EXPECT_TRUE(link.Active());
    heard = 0;
    other.First();
    // Moving parts' cursor reaches nothing either, so nothing is left registered on the old data
    // set.
    parts.First();
    EXPECT_EQ(heard, 0);
    third.First();
    EXPECT_EQ(heard, 1);
}

// Every bound link hears each notification even when an earlier handler
// raised; the first error is raised once all have heard it.
TEST_P(Links, ARaisingHandlerDoesNotSilenceTheOthers) {
    parts.Open();
    // shown was bound before plain, and its error is the one expected at the caller.
    shown.link.OnDataChange = [](TObject*) { throw EDatabaseError("first"); };
    plain.link.OnDataChange = [&](TObject*) {
        log.push_back("plain:Data");
        throw EDatabaseError("second");
    };
    log.clear();
    // Next reports the first handler's error only after plain's handler has also run.
    EXPECT_EQ(ErrorText<EDatabaseError>([&] { parts.Next(); }), "first");
    EXPECT_EQ(log, Log{"plain:Data"});
    // The cursor moved even though the handlers raised.
    EXPECT_EQ(parts.RecNo(), 2);
}

TEST_P(Links, DestroyingASourceDetachesItsLinks) {
    parts.Open();
    auto extra = std::make_unique<TDataSource>(&parts);
    LoggedLink l("extra", log);
    l.link.SetDataSource(extra.get());
    // Destroying the source announces the leave to its own link only. l has no field name, so
    // Active is its whole log.
    EXPECT_EQ(Run([&] { extra.reset(); }), Log{"extra:Active"});
    EXPECT_EQ(l.link.DataSource(), nullptr);
    EXPECT_EQ(l.link.DataSet(), nullptr);
    // The links of the other source keep working, and the destroyed source's former link hears
    // nothing.
    EXPECT_EQ(Run([&] { parts.Next(); }), (Log{"shown:Data", "plain:Data"}));
}

TEST_P(Links, ARecordsChangeIsNoMoveToALinkThatTellsThemApart) {
    parts.Open();
    parts.SetRecNo(2);
    plain.link.OnRecordsChange = nullptr;  // a link of before: hears a data change instead
    // shown is told the records changed. plain has no handler for that and hears a data change
    // instead.
    EXPECT_EQ(Run([&] { records->Append({300, "Gear"}); }), (Log{"shown:Records", "plain:Data"}));
    // The append leaves the cursor where it was.
    EXPECT_EQ(parts.RecNo(), 2);
    EXPECT_EQ(parts.RecordCount(), 3);
    // Post and Cancel stay data changes.
    parts.Edit();
    EXPECT_EQ(Run([&] { parts.Cancel(); }), (Log{"shown:Data", "plain:Data", "shown:Editing", "plain:Editing"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Links, QUADRIX_EVERY_DATA_SET_KIND, [](const auto& p) { return KindName(p.param); });

TEST(LinkLifetime, DestroyingAnOpenDataSetClosesAndUnbindsFirst) {
    Log log;
    auto ds = std::make_unique<TMemDataSet>("Gone");
    ds->AddField("N", ftInteger);
    ds->AppendRecord({1});
    TDataSource source(ds.get());
    LoggedLink l("l", log);
    l.link.SetFieldName("N");
    l.link.SetDataSource(&source);
    ds->Open();
    log.clear();
    bool activeInHandler = true;
    l.link.OnActiveChange = [&](TObject*) {
        activeInHandler = l.link.Active();
        log.push_back("l:Active");
    };
    // Destroying the open data set closes it first. The link hears Active while already inactive,
    // then Data, and both source and link are left without a data set.
    ds.reset();
    EXPECT_EQ(log, (Log{"l:Active", "l:Data"}));
    EXPECT_FALSE(activeInHandler);
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(l.link.DataSet(), nullptr);
    EXPECT_EQ(l.link.Field(), nullptr);
}

TEST(LinkLifetime, HandlersMayUnbindOrDestroyOtherLinksMidNotification) {
    TMemDataSet ds;
    ds.AddField("N", ftInteger);
    ds.AppendRecord({1});
    ds.AppendRecord({2});
    // Two sources over one data set: first and moved are bound through a, victim through b.
    TDataSource a(&ds), b(&ds);
    auto victim = std::make_unique<TFieldDataLink>();
    TFieldDataLink first, moved;
    int victimCalls = 0, movedCalls = 0;
    first.SetDataSource(&a);
    moved.SetDataSource(&a);
    victim->SetDataSource(&b);
    victim->OnDataChange = [&](TObject*) { ++victimCalls; };
    moved.OnDataChange = [&](TObject*) { ++movedCalls; };
    // This handler destroys victim and unbinds moved in the middle of a notification round.
    first.OnDataChange = [&](TObject*) {
        victim.reset();
        moved.SetDataSource(nullptr);
    };
    ds.Open();
    // Both counts can stay zero only if first's handler runs before moved and victim are reached.
    // The round must then skip the destroyed link and the unbound one.
    ds.Next();
    EXPECT_EQ(victimCalls, 0);
    EXPECT_EQ(movedCalls, 0);
    // The handler runs again here. Resetting the now empty pointer and unbinding the already
    // unbound link must both be harmless.
    ds.First();  // the remaining link still works
    EXPECT_EQ(first.DataSet(), &ds);
}

}  // namespace
