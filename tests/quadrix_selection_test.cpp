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

// An OnFieldSelect that deactivates the grid shrinks it under the move that fired it: the move
// must not land outside the shrunk grid. Cells with a value, so that OnFieldSelect fires:
// (3, 1) = 7, (4, 1) = 31, (5, 2) = 5.
struct DeactivateCase {
    const char* name;
    int col, row;  // current cell before
    bool key;      // Right arrow, else a click on the target
    int toCol, toRow;
};
void PrintTo(const DeactivateCase& c, std::ostream* os) { *os << c.name; }

class DeactivatingSelect : public Selection, public ::testing::WithParamInterface<DeactivateCase> {};

TEST_P(DeactivatingSelect, LeavesTheCurrentCellInsideTheShrunkGrid) {
    const DeactivateCase& c = GetParam();
    OpenAndActivate();
    grid->setFocus();
    grid->SetCol(c.col);
    grid->SetRow(c.row);
    DialogRecorder dialogs;
    bool deactivated = false;
    grid->OnFieldSelect = [&](TObject*, const QString&, const Variant&) {
        if (!std::exchange(deactivated, true)) grid->SetActive(false);
    };
    if (c.key)
        QTest::keyClick(grid.get(), Qt::Key_Right);
    else
        ClickCell(c.toCol, c.toRow);
    ASSERT_TRUE(deactivated);
    EXPECT_FALSE(grid->Active());
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(grid->Selection() == (TGridRect{3, 1, 3, 1}));
    Paint();
    EXPECT_TRUE(dialogs.requests.empty());
    // Switched on again, the grid is whole.
    grid->SetActive(true);
    ASSERT_TRUE(grid->Active());
    EXPECT_EQ(grid->ColCount(), 6);
    ClickCell(5, 2);
    EXPECT_EQ(grid->Col(), 5);
    EXPECT_EQ(grid->Row(), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, DeactivatingSelect,
                         ::testing::Values(DeactivateCase{"ClickColumnCutOff", 3, 1, false, 4, 1},
                                           DeactivateCase{"ClickColumnAndRowCutOff", 3, 1, false, 5, 2},
                                           // The current cell itself is cut off too and comes back first.
                                           DeactivateCase{"ClickFromACellCutOff", 5, 3, false, 4, 1},
                                           DeactivateCase{"KeyColumnCutOff", 3, 1, true, 4, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// An OnFieldSelect that writes Col: inside the move a click makes, the write is refused and the
// click lands where it was aimed; from the paint's own OnFieldSelect, outside any move, it runs.
TEST_F(Selection, ColWrittenFromOnFieldSelectDuringAClickIsRefused) {
    OpenAndActivate();
    grid->SetCol(5);  // part 300 / order 1001: no item, no OnFieldSelect
    grid->SetRow(1);
    Paint();
    DialogRecorder dialogs;
    int depth = 0, deepest = 0;
    std::vector<std::pair<int, int>> seenAt;  // Col, Row as each OnFieldSelect found them
    grid->OnFieldSelect = [&](TObject*, const QString&, const Variant&) {
        seenAt.emplace_back(grid->Col(), grid->Row());
        ++depth;
        deepest = std::max(deepest, depth);
        // Kept from nesting deeper than 3, so that a fault fails the test instead of the stack.
        if (depth < 3) grid->SetCol(3);  // part 100 / order 1001, which fires OnFieldSelect in turn
        --depth;
    };
    grid->selectCells = 0;
    clicks = 0;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, Centre(4, 1));
    EXPECT_EQ(deepest, 1) << "no move ran inside another";
    EXPECT_EQ(grid->selectCells, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid->Col(), 4) << "the click decides";
    EXPECT_EQ(grid->Row(), 1);
    // The paint reports (4, 1); its handler's write runs now, as a move of its own, which reports
    // (3, 1) from its SelectCell (the handler's second level, whose write is refused); the paint
    // after it reports (3, 1) again, whose write changes nothing.
    Paint();
    QTest::qWait(20);
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(grid->Selection() == (TGridRect{3, 1, 3, 1}));
    ASSERT_GE(seenAt.size(), 3u);
    EXPECT_EQ(seenAt.back(), std::make_pair(3, 1));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
    grid->OnFieldSelect = nullptr;
    data.orders.SetRecNo(3);
    EXPECT_EQ(grid->Row(), 3) << "still following";
}

}  // namespace
