// Moving the current cell, and the column highlight a header click switches.
#include "QuadrixFixture.h"

namespace {

const QRgb kGreyWithValue = qRgb(0xA0, 0xA0, 0xA0);
const QRgb kGreyWithout = qRgb(0xD0, 0xD0, 0xD0);

class Selection : public GridFixture {
protected:
    int clicks = 0;
    std::vector<QString> selected;
    bool throwOnSelect = false;

    void SetUp() override {
        GridFixture::SetUp();
        grid->OnClick = [this](TObject*) { ++clicks; };
        grid->OnFieldSelect = [this](TObject*, const QString& v, const Variant&) {
            if (throwOnSelect) {
                throwOnSelect = false;
                throw Exception("Selection refused by the host");
            }
            selected.push_back(v);
        };
    }
    QPoint Centre(int col, int row) const {
        const TRect r = grid->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void ClickCell(int col, int row, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(grid->viewport(), button, {}, Centre(col, row));
        QApplication::processEvents();
    }
    // The colour of a cell's background, away from where its text stands.
    QRgb Background(int col, int row) const { return PixelIn(col, row, 3, 2); }
};

TEST_F(Selection, MovesIntoFixedColumnsAreRefusedAfterResolving) {
    OpenAndActivate();
    grid->SetRow(1);
    grid->SetCol(4);  // leaves the X cursor on part 200
    selected.clear();
    clicks = 0;
    grid->SetCol(0);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(clicks, 1);
    // Resolved with the X cursor where it stood (part 200) and order 1001.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], "31");
}

TEST_F(Selection, TheHeaderRowIsAccepted) {
    OpenAndActivate();
    grid->SetRow(0);
    EXPECT_EQ(grid->Row(), 0);
}

TEST_F(Selection, MovesResolveAndReportTheNewCell) {
    OpenAndActivate();
    grid->setFocus();
    grid->SetCol(3);
    grid->SetRow(1);
    selected.clear();
    QTest::keyClick(grid.get(), Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 4);
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.front(), "31");
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
}

TEST_F(Selection, ClickOnTheCurrentCellAsksNothing) {
    grid->SetOptions(grid->Options().Exclude(goEditing));
    OpenAndActivate();
    grid->SetCol(4);
    grid->SetRow(2);
    grid->selectCells = 0;
    selected.clear();
    ClickCell(4, 2);
    EXPECT_EQ(grid->selectCells, 0);
    EXPECT_TRUE(selected.empty());
}

TEST_F(Selection, ErrorInTheResolutionAbandonsTheMoveAndKeepsFollowing) {
    OpenAndActivate();
    grid->setFocus();
    grid->SetCol(3);
    grid->SetRow(2);
    DialogRecorder dialogs;
    throwOnSelect = true;
    QTest::keyClick(grid.get(), Qt::Key_Down);  // onto part 100 / order 1003, which has an item
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, "Selection refused by the host.");
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
    data.orders.SetRecNo(1);  // the failed resolution left the Y cursor on record 3
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(Selection, HeaderClickTogglesTheColumn) {
    OpenAndActivate();
    const QRgb header = Background(4, 0);
    const QRgb plain = Background(4, 2);
    ClickCell(4, 0);
    EXPECT_EQ(grid->SelectedCol(), 4);
    EXPECT_EQ(grid->HighlightedCol(), 4);
    EXPECT_EQ(Background(4, 1), kGreyWithValue);  // 31
    EXPECT_EQ(Background(4, 2), kGreyWithout);
    EXPECT_EQ(Background(4, 3), kGreyWithout);
    EXPECT_EQ(Background(4, 0), header);  // row 0 untouched
    EXPECT_EQ(Background(3, 1), plain);   // other columns untouched

    ClickCell(4, 0);
    EXPECT_EQ(grid->SelectedCol(), -1);
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(Background(4, row), qRgb(255, 255, 255)) << row;
}

TEST_F(Selection, AnyButtonToggles) {
    OpenAndActivate();
    ClickCell(5, 0, Qt::RightButton);
    EXPECT_EQ(grid->SelectedCol(), 5);
    EXPECT_EQ(Background(5, 2), kGreyWithValue);
}

TEST_F(Selection, ColumnThreeNeverToggles) {
    OpenAndActivate();
    ClickCell(4, 0);
    ClickCell(3, 0);
    EXPECT_EQ(grid->SelectedCol(), -1);  // cleared instead
    EXPECT_NE(Background(3, 1), kGreyWithValue);
    EXPECT_NE(Background(4, 2), kGreyWithout);
}

TEST_F(Selection, ADataCellClickClearsTheHighlight) {
    OpenAndActivate();
    ClickCell(4, 0);
    ASSERT_EQ(Background(4, 2), kGreyWithout);
    ClickCell(5, 3);
    EXPECT_EQ(grid->SelectedCol(), -1);
    EXPECT_NE(Background(4, 2), kGreyWithout);
    EXPECT_NE(Background(4, 1), kGreyWithValue);
}

TEST_F(Selection, AHandlerThatFillsFirstStillEndsGrey) {
    grid->OnFieldZDraw = [this](TObject*, QString& v, TRect r, int c, int row, TGridDrawState s) {
        grid->Canvas().Brush().SetColor(clRed);
        grid->Canvas().FillRect(r);
        grid->WriteCellText(v, r, c, row, s);
    };
    OpenAndActivate();
    EXPECT_EQ(Background(4, 1), Rgb(clRed));
    ClickCell(4, 0);
    EXPECT_EQ(Background(4, 1), kGreyWithValue);
    // And a full repaint keeps it.
    grid->Invalidate();
    Paint();
    EXPECT_EQ(Background(4, 1), kGreyWithValue);
}

TEST_F(Selection, AHighlightSetWhileInactiveShowsAfterActivation) {
    grid->ToggleColumnHighlight(4);
    EXPECT_EQ(grid->SelectedCol(), 4);
    EXPECT_EQ(grid->HighlightedCol(), 4);
    OpenAndActivate();
    EXPECT_EQ(Background(4, 1), kGreyWithValue);
    EXPECT_EQ(Background(4, 3), kGreyWithout);
}

TEST_F(Selection, AfterAHeaderClickOutsideMovesAreStillFollowed) {
    OpenAndActivate();
    ClickCell(4, 0);
    ASSERT_EQ(grid->SelectedCol(), 4);
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
    // The redraw left the Y cursor on the last row: move it elsewhere.
    data.orders.SetRecNo(2);
    EXPECT_EQ(grid->Row(), 2);
    data.parts.SetRecNo(3);
    EXPECT_EQ(grid->Col(), 5);
}

TEST_F(Selection, HighlightResolvesEveryRowEvenOutOfView) {
    // Many orders: most rows lie below the viewport.
    for (int i = 0; i < 200; ++i) data.orders.AppendRecord({2000 + i, 20, "More", ""});
    data.items.AppendRecord({200, 2199, 3});  // in the last row
    OpenAndActivate();
    ASSERT_EQ(grid->CellRect(4, 203), TRect{});
    grid->drawCells = 0;
    ClickCell(4, 0);
    EXPECT_EQ(grid->drawCells, grid->RowCount() - 1);
    // The last row was resolved: the Z cursor stands on its item.
    EXPECT_EQ(data.items.FieldByName("OrderNo")->AsString(), "2199");
}

TEST_F(Selection, AFixedSelectedColIsNotCleared) {
    OpenAndActivate();
    grid->SetSelectedCol(2);
    grid->ClearColumnHighlight();
    EXPECT_EQ(grid->SelectedCol(), 2);
}

}  // namespace
