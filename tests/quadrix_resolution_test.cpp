// Resolving cells to their records, and OnFieldSelect.
#include "QuadrixFixture.h"

namespace {

struct Selected {
    QString value;
    Variant keys;
};

class Resolution : public GridFixture {
protected:
    std::vector<Selected> selected;

    void SetUp() override {
        GridFixture::SetUp();
        grid->OnFieldSelect = [this](TObject* sender, const QString& value, const Variant& keys) {
            EXPECT_EQ(sender, grid.get());
            selected.push_back({value, keys});
        };
    }
    // The cell's Z value after resolving it, or "-" without a Z record.
    QString Resolve(int col, int row) {
        grid->PositionOnCell(col, row);
        return grid->LocateCell() ? data.items.FieldByName("Qty")->AsString() : QString("-");
    }
};

TEST_F(Resolution, EachCellFindsTheFirstMatchingItem) {
    OpenAndActivate();
    const QString expected[3][3] = {{"7", "31", "-"}, {"-", "-", "5"}, {"12", "-", "-"}};
    for (int row = 1; row <= 3; ++row)
        for (int col = 3; col <= 5; ++col)
            EXPECT_EQ(Resolve(col, row), expected[row - 1][col - 3]) << col << "," << row;
    // 100/1001 has two items: the first in the data set's order wins.
    Resolve(3, 1);
    EXPECT_EQ(data.items.RecNo(), 1);
    EXPECT_EQ(grid->KeyValues().Get(0), Variant(100));
    EXPECT_EQ(grid->KeyValues().Get(1), Variant(1001));
}

TEST_F(Resolution, AMissDoesNotMoveTheZCursor) {
    OpenAndActivate();
    data.items.SetRecNo(4);
    EXPECT_EQ(Resolve(5, 1), "-");
    EXPECT_EQ(data.items.RecNo(), 4);
}

TEST_F(Resolution, FixedCellsLeaveTheXCursorWhereItIs) {
    OpenAndActivate();
    data.parts.SetRecNo(2);
    grid->PositionOnCell(1, 3);
    EXPECT_EQ(data.parts.RecNo(), 2);
    EXPECT_EQ(data.orders.RecNo(), 3);
    // The header row leaves the Y cursor alone.
    grid->PositionOnCell(3, 0);
    EXPECT_EQ(data.parts.RecNo(), 1);
    EXPECT_EQ(data.orders.RecNo(), 3);
}

TEST_F(Resolution, KeysMatchCaseSensitively) {
    TMemDataSet x("X"), y("Y"), z("Z");
    x.AddField("Code", ftString);
    x.AppendRecord({"ab"});
    x.AppendRecord({"AB"});
    y.AddField("Id", ftInteger);
    y.AppendRecord({1});
    z.AddField("Code", ftString);
    z.AddField("Id", ftInteger);
    z.AddField("V", ftString);
    z.AppendRecord({"AB", 1, "upper"});
    TDataSource xs(&x), ys(&y), zs(&z);
    TestQuadrix g;
    g.SetKeyFields_X({"Code"});
    g.SetKeyFields_Y({"Id"});
    g.SetKeyFields_Z({"Code", "Id"});
    g.SetSource_X(&xs);
    g.SetSource_Y(&ys);
    g.SetSource_Z(&zs);
    g.SetVisibleField_Z("V");
    x.Open();
    y.Open();
    z.Open();
    g.SetActive(true);
    ASSERT_TRUE(g.Active());
    g.PositionOnCell(1, 1);  // "ab"
    EXPECT_FALSE(g.LocateCell());
    g.PositionOnCell(2, 1);  // "AB"
    EXPECT_TRUE(g.LocateCell());
}

TEST_F(Resolution, NullKeyMeansNoItemAndNoSelectEvent) {
    data.orders.AppendRecord({Variant::Null(), 14, "Delta", ""});
    data.items.AppendRecord({100, Variant::Null(), 1});  // must not match the Null order
    OpenAndActivate();
    selected.clear();
    EXPECT_EQ(Resolve(3, 4), "-");
    grid->NotifyFieldSelect(3, 4);
    EXPECT_TRUE(selected.empty());
}

TEST_F(Resolution, SelectEventOncePerRepaintWithValueAndKeys) {
    OpenAndActivate();
    grid->SetCol(4);  // part 200
    grid->SetRow(1);  // order 1001
    selected.clear();
    grid->Invalidate();
    Paint();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].value, "31");
    ASSERT_TRUE(VarIsArray(selected[0].keys));
    EXPECT_EQ(selected[0].keys.Get(0), Variant(200));
    EXPECT_EQ(selected[0].keys.Get(1), Variant(1001));
    // Afterwards the cursors stand on the current cell's records.
    EXPECT_EQ(data.parts.RecNo(), 2);
    EXPECT_EQ(data.orders.RecNo(), 1);
    EXPECT_EQ(data.items.RecNo(), 2);
}

TEST_F(Resolution, ARepaintMovesTheCursorsOnlyThroughTheCellsItDraws) {
    // The current cell in the header row reports with whatever Y record the
    // drawn cells left: cells that are not drawn must leave no trace on Y.
    struct Case {
        const char* name;
        void (*repaint)(TestQuadrix& g);
    };
    const Case cases[] = {
        {"OnlyTheHeaderCellRepainted", [](TestQuadrix& g) { g.InvalidateCell(5, 0); }},
        {"TheDataRowsHaveNoHeight",
         [](TestQuadrix& g) {
             for (int row = 1; row < g.RowCount(); ++row) g.SetRowHeights(row, 0);
         }},
    };
    OpenAndActivate();
    for (const Case& c : cases) {
        grid->SetCol(5);          // part 300
        grid->SetRow(1);
        data.orders.SetRecNo(2);  // order 1002, followed into row 2
        grid->SetRow(0);          // the header row leaves Y on 1002
        Paint();
        ASSERT_EQ(grid->Row(), 0) << c.name;
        ASSERT_EQ(data.orders.RecNo(), 2) << c.name;
        selected.clear();
        c.repaint(*grid);
        Paint();
        EXPECT_EQ(data.orders.RecNo(), 2) << c.name;
        QStringList values;
        for (const Selected& s : selected) values << s.value;
        EXPECT_EQ(values.join(" | ").toStdString(), "5") << c.name;  // 300/1002, reported once
        for (int row = 1; row < grid->RowCount(); ++row) grid->SetRowHeights(row, grid->DefaultRowHeight());
        Paint();
    }
}

TEST_F(Resolution, NoSelectEventForACellWithoutItem) {
    OpenAndActivate();
    grid->SetCol(5);
    grid->SetRow(1);
    selected.clear();
    grid->Invalidate();
    Paint();
    EXPECT_TRUE(selected.empty());
}

TEST_F(Resolution, NoSelectEventWhileDisabledButCellsStillResolve) {
    OpenAndActivate();
    grid->SetEnabled(false);
    selected.clear();
    grid->Invalidate();
    Paint();
    EXPECT_TRUE(selected.empty());
    EXPECT_GT(grid->drawCells, 0);
}

TEST_F(Resolution, NoSelectEventWithoutShownZField) {
    grid->SetVisibleField_Z("");
    OpenAndActivate();
    selected.clear();
    grid->Invalidate();
    Paint();
    grid->SetCol(4);
    EXPECT_TRUE(selected.empty());
}

TEST_F(Resolution, SingleKeyFieldWorks) {
    // One Y key and no X key: the whole one-element key array is the value.
    grid->SetKeyFields_X({});
    grid->SetKeyFields_Z({"OrderNo"});
    OpenAndActivate();
    grid->PositionOnCell(3, 2);  // order 1002: its first item is part 300
    ASSERT_TRUE(grid->LocateCell());
    EXPECT_EQ(data.items.FieldByName("Qty")->AsString(), "5");
}

TEST_F(Resolution, UnknownKeyFieldRaisesOutOfPaintAndTheGridStillFollows) {
    OpenAndActivate();
    grid->SetKeyFields_X({"PartNumber"});
    DialogRecorder dialogs;
    grid->Invalidate();
    Paint();
    ASSERT_FALSE(dialogs.requests.empty());
    EXPECT_EQ(dialogs.requests[0].text, "Parts: Field 'PartNumber' not found.");
    EXPECT_EQ(dialogs.requests[0].icon, DialogIcon::Stop);
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
    grid->SetKeyFields_X({"PartNo"});
    data.orders.SetRecNo(3);
    EXPECT_EQ(grid->Row(), 3);
}

TEST_F(Resolution, MissingAndShortKeyArrays) {
    // A grid restored without Loaded has no key array yet; one with a short array overflows.
    struct Case {
        const char* name;
        bool callLoaded;
        QString error;
    };
    for (const Case& c : {Case{"NoArray", false, "Variant is not an array"},
                          Case{"ShortArray", true, "Variant array index out of bounds"}}) {
        PartsOrders d;
        TestQuadrix g;
        g.KeyFields_X().Add("PartNo");
        g.KeyFields_Y().Add("OrderNo");
        g.KeyFields_Z().Add("PartNo");
        if (c.callLoaded) g.Loaded();  // one slot for two keys
        g.KeyFields_Z().Add("OrderNo");  // filled directly: no rebuild
        g.SetSource_X(&d.partSource);
        g.SetSource_Y(&d.orderSource);
        g.SetSource_Z(&d.itemSource);
        d.OpenAll();
        g.SetActive(true);
        ASSERT_TRUE(g.Active()) << c.name;
        g.PositionOnCell(g.FixedCols(), 1);
        try {
            g.LocateCell();
            ADD_FAILURE() << c.name << ": expected an error";
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.Message(), c.error) << c.name;
        }
    }
}

}  // namespace
