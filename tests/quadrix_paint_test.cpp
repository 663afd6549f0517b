// What each kind of cell shows, where its text stands, the drawing events,
// the cursor frame and the redraw on editing; checked on the rendered surface.
#include "QuadrixFixture.h"

namespace {

// The bounding box of the pixels inside r that differ from background.
QRect InkBox(const QImage& image, const TRect& r, QRgb background) {
    // Starts as a null QRect, and OR-ing in each differing pixel as a 1x1 rect grows it to the
    // smallest rectangle covering them all. A region that is all background therefore returns an
    // empty rect, which is what the callers test with isEmpty.
    QRect box;
    // The bounds are half-open: Top and Left are scanned, Bottom and Right are not. An 80 x 24
    // rect therefore checks exactly 1920 pixels.
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

// Counts the pixels inside r that equal colour exactly, with the same half-open bounds as InkBox.
// It is used to prove that ink landed inside a cell.
int CountPixels(const QImage& image, const TRect& r, QRgb colour) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) n += image.pixel(x, y) == colour;
    return n;
}

// Fixture for the tests that look at the rendered surface of the grid that GridFixture builds.
class CellPainting : public GridFixture {
protected:
    // Only the grid's own CellRect; callers shrink it themselves by a margin to keep clear of grid
    // lines and the focus frame.
    TRect Inner(int col, int row) const { return grid->CellRect(col, row); }
};

// WriteCellText on its own: where the text starts for each column and row.
struct AlignCase {
    // Used both by PrintTo and by the instantiation's name generator, so it must be a valid,
    // unique test-name identifier.
    const char* name;
    int col, row;
    const char* text;
    // Which placement formula the test expects for this column and row pair.
    enum { Left, Right, Centre } rule;
};
// Lets gtest print a failing case as its name rather than as raw bytes.
void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class WriteCellTextAlignment : public CellPainting, public ::testing::WithParamInterface<AlignCase> {};

// Writes the text directly, outside any paint. It then finds where the ink fell and checks it
// against the pen start that the case's rule predicts.
TEST_P(WriteCellTextAlignment, OffsetsFollowTheColumnAndRow) {
    const AlignCase& c = GetParam();
    TCanvas& canvas = grid->Canvas();
    canvas.Font().SetName("DejaVu Sans");
    canvas.Font().SetColor(clBlack);
    // White is also the background that InkBox compares against further down, so every non-white
    // pixel counts as text.
    canvas.Brush().SetColor(clWhite);
    // Left 20, Top 20, Right 100, Bottom 44, so the cell is 80 wide and 24 high.
    const TRect r = Rect(20, 20, 100, 44);  // 80 x 24
    grid->WriteCellText(c.text, r, c.col, c.row, {});

    // The text's advance width, which every rule below needs to place the pen.
    const int w = canvas.TextWidth(c.text);
    int x0 = 0;
    switch (c.rule) {
        // Left rule: a fixed 3-pixel indent, so the pen starts at 20 + 3 = 23.
        case AlignCase::Left: x0 = r.Left + 3; break;
        // Right rule: the text ends 5 pixels before the right edge. With w = 30 the pen starts at
        // 20 + (80 - 30 - 5) = 65. For text wider than the cell this falls left of r.Left.
        case AlignCase::Right: x0 = r.Left + (r.Width() - w - 5); break;
        // Centre rule: half the spare width on the left, so w = 30 gives 20 + 25 = 45. Wider text
        // makes the spare negative and the pen starts left of the cell.
        case AlignCase::Centre: x0 = r.Left + (r.Width() - w) / 2; break;
    }
    const QRect ink = InkBox(grid->Surface(), r, qRgb(255, 255, 255));
    ASSERT_FALSE(ink.isEmpty());
    // Glyphs start at most a couple of pixels after the pen and end inside the advance.
    EXPECT_GE(ink.left(), std::max(x0, r.Left)) << "x0 " << x0;
    EXPECT_LE(ink.left(), std::max(x0, r.Left) + 2) << "x0 " << x0;
    // The right end is bounded both by the advance and by the cell's last pixel column, since wide
    // text is cut at the cell edge.
    EXPECT_LE(ink.right(), std::min(x0 + w, r.Right - 1));
    // Clipped to the cell and vertically centred.
    EXPECT_GE(ink.top(), r.Top);
    EXPECT_LT(ink.bottom(), r.Bottom);
    const int h = canvas.TextHeight(c.text);
    // The text box is centred vertically. With h = 16 its top is at 20 + (24 - 16) / 2 = 24, and
    // glyph ink lies within that box.
    EXPECT_GE(ink.top(), r.Top + (r.Height() - h) / 2);
    EXPECT_LE(ink.bottom(), r.Top + (r.Height() - h) / 2 + h);
}

// These cases pin the rule. Columns below 3 are left-aligned in every row, including row 0. From
// column 3 on, data rows are right-aligned and row 0 is centred, whatever the text's width.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteCellTextAlignment,
    ::testing::Values(AlignCase{"Col0Row0", 0, 0, "Ab", AlignCase::Left},
                      AlignCase{"Col1Data", 1, 3, "Ab", AlignCase::Left},
                      AlignCase{"Col2Data", 2, 1, "Ab", AlignCase::Left},
                      AlignCase{"Col2Header", 2, 0, "Ab", AlignCase::Left},
                      AlignCase{"Col3Data", 3, 1, "Ab", AlignCase::Right},
                      AlignCase{"Col3Header", 3, 0, "Ab", AlignCase::Centre},
                      AlignCase{"Col9Data", 9, 7, "1234", AlignCase::Right},
                      AlignCase{"Col9Header", 9, 0, "Nut", AlignCase::Centre},
                      AlignCase{"WideRight", 4, 1, "A much wider text than the cell", AlignCase::Right},
                      AlignCase{"WideCentre", 4, 0, "A much wider text than the cell", AlignCase::Centre},
                      AlignCase{"WideLeft", 1, 1, "A much wider text than the cell", AlignCase::Left}),
    [](const auto& p) { return std::string(p.param.name); });

// Twenty W's in a 40-pixel cell are far wider than the cell, so any text drawn without clipping
// would show outside it.
TEST_F(CellPainting, WideTextIsClippedToTheCell) {
    TCanvas& canvas = grid->Canvas();
    canvas.Brush().SetColor(clWhite);
    canvas.Font().SetColor(clBlack);
    const TRect r = Rect(200, 100, 240, 124);
    grid->WriteCellText("WWWWWWWWWWWWWWWWWWWW", r, 5, 1, {});
    const QImage& img = grid->Surface();
    // Ink inside, nothing spilled into the pixels around the cell.
    EXPECT_GT(CountPixels(img, r, qRgb(0, 0, 0)), 0);
    for (int y = r.Top; y < r.Bottom; ++y) {
        EXPECT_NE(img.pixel(r.Left - 1, y), qRgb(0, 0, 0));
        EXPECT_NE(img.pixel(r.Right, y), qRgb(0, 0, 0));
    }
}

// With nothing opened or activated, the header row shows only its fill. The background is sampled
// 2 pixels inside each cell and the check is inset by 2 to stay clear of the grid lines.
TEST_F(CellPainting, InactiveGridDrawsNoContent) {
    Paint();
    const QImage img = grid->Surface();
    for (int col = 0; col < grid->ColCount(); ++col) {
        const TRect r = Inner(col, 0);
        const QRgb bg = img.pixel(r.Left + 2, r.Top + 2);
        EXPECT_TRUE(InkBox(img, Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2), bg).isEmpty()) << col;
    }
}

// Which cells get text during a paint, and which rule places it.
TEST_F(CellPainting, EachKindOfCellShowsItsText) {
    // Each handler records which event drew which cell, prefixed X:, Y: or Z:. It still writes the
    // text, so the caption-ink check below sees a normal surface.
    std::vector<std::tuple<int, int, QString>> written;
    grid->OnFieldXDraw = [&](TObject*, QString& v, TRect r, int c, int row, TGridDrawState s) {
        written.emplace_back(c, row, "X:" + v);
        grid->WriteCellText(v, r, c, row, s);
    };
    grid->OnFieldYDraw = [&](TObject*, QString& v, TRect r, int c, int row, TGridDrawState s) {
        written.emplace_back(c, row, "Y:" + v);
        grid->WriteCellText(v, r, c, row, s);
    };
    grid->OnFieldZDraw = [&](TObject*, QString& v, TRect r, int c, int row, TGridDrawState s) {
        written.emplace_back(c, row, "Z:" + v);
        grid->WriteCellText(v, r, c, row, s);
    };
    OpenAndActivate();
    auto has = [&](int c, int r, const QString& t) {
        return std::find(written.begin(), written.end(), std::make_tuple(c, r, t)) != written.end();
    };
    // Row 0 from column 3 on gets the X texts, the data rows of columns 0 to 2 get the Y fields,
    // and the data cells get the Z quantities.
    EXPECT_TRUE(has(3, 0, "X:Bolt"));
    EXPECT_TRUE(has(5, 0, "X:Gear"));
    EXPECT_TRUE(has(0, 1, "Y:11"));
    EXPECT_TRUE(has(1, 2, "Y:Beta"));
    EXPECT_TRUE(has(2, 3, "Y:2026-03-07"));
    EXPECT_TRUE(has(3, 1, "Z:7"));
    EXPECT_TRUE(has(4, 1, "Z:31"));
    EXPECT_TRUE(has(5, 2, "Z:5"));
    // A later item with the same PartNo and OrderNo keys holds 99; only the 7 reaches cell (3,1).
    EXPECT_FALSE(has(3, 1, "Z:99"));
    // Captions get no event; cells without an item none either.
    for (const auto& [c, r, t] : written) {
        // Row 0 of columns 0 to 2 holds captions, which no event sees; cell (5,1) has no item, so
        // nothing fires there.
        EXPECT_FALSE(r == 0 && c < 3) << t.toStdString();
        EXPECT_FALSE(c == 5 && r == 1) << t.toStdString();
    }
    // Captions are written: ink in the caption cells.
    const QImage img = grid->Surface();
    for (int col = 0; col < 3; ++col) {
        const TRect r = Inner(col, 0);
        // The background is sampled near the bottom-left inside the caption cell, away from the
        // vertically centred text.
        const QRgb bg = img.pixel(r.Left + 1, r.Bottom - 2);
        EXPECT_FALSE(InkBox(img, Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2), bg).isEmpty()) << col;
    }
}

// Four Y fields make four fixed columns, so column 3 is now fixed. It still follows the column-3
// rule: data right-aligned, caption centred.
TEST_F(CellPainting, FourFixedColumnsRightAlignColumnThree) {
    grid->SetVisibleField_Y({"CustNo", "Company", "ShipDate", "OrderNo"});
    grid->SetColumnCaptions({"CustNo", "Customer", "ShipDate", "Order"});
    grid->SetFixedRows(1);
    OpenAndActivate();
    ASSERT_EQ(grid->FixedCols(), 4);
    const QImage img = grid->Surface();
    TCanvas& canvas = grid->Canvas();
    // Measuring with the grid's font makes TextWidth match what the paint used.
    canvas.Font().Assign(grid->Font());

    const TRect cell = Inner(3, 1);  // "1001", right-aligned
    const QRgb bg = img.pixel(cell.Left + 1, cell.Top + 1);
    const QRect ink = InkBox(img, Rect(cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1), bg);
    ASSERT_FALSE(ink.isEmpty());
    // The right rule puts the pen at Left + (Width - w - 5), so the advance ends 5 pixels inside
    // the right edge whatever w is.
    const int rightEdge = cell.Left + (cell.Width() - canvas.TextWidth("1001") - 5) + canvas.TextWidth("1001");
    EXPECT_LE(ink.right(), rightEdge);
    // Up to 3 pixels of slack allow for the glyph's side bearing before the end of its advance.
    EXPECT_GE(ink.right(), rightEdge - 3);

    const TRect caption = Inner(3, 0);  // "Order", centred
    const QRect cink = InkBox(img, Rect(caption.Left + 2, caption.Top + 2, caption.Right - 2, caption.Bottom - 2),
                              img.pixel(caption.Left + 2, caption.Bottom - 3));
    ASSERT_FALSE(cink.isEmpty());
    const int x0 = caption.Left + (caption.Width() - canvas.TextWidth("Order")) / 2;
    EXPECT_GE(cink.left(), x0);
    EXPECT_LE(cink.left(), x0 + 2);
}

// Two captions for three fixed columns: not even column 0's caption is drawn, so captions show
// only when there is one per fixed column.
TEST_F(CellPainting, CaptionsNeedOnePerFixedColumn) {
    grid->SetColumnCaptions({"CustNo", "Customer"});  // one short
    OpenAndActivate();
    const QImage img = grid->Surface();
    const TRect r = Inner(0, 0);
    EXPECT_TRUE(InkBox(img, Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2), img.pixel(r.Left + 2, r.Top + 2))
                    .isEmpty());
}

// With no orders the grid keeps the header row and one empty data row, so RowCount is 2, and no Y
// draw event fires.
TEST_F(CellPainting, EmptyYDataSetShowsNoYValues) {
    data.orders.ClearRecords();
    int yDraws = 0;
    grid->OnFieldYDraw = [&](TObject*, QString&, TRect, int, int, TGridDrawState) { ++yDraws; };
    OpenAndActivate();
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(yDraws, 0);
}

// OnFieldDraw runs on the same string before OnFieldZDraw, so its edit is what the Z handler
// receives ("#31" and never "31"). Every call reports the type ftSmallint.
TEST_F(CellPainting, FieldDrawMayChangeTheTextAndAlwaysGetsSmallint) {
    std::vector<TFieldType> types;
    grid->OnFieldDraw = [&](TObject*, QString& v, TFieldType t, TRect, int, int, TGridDrawState) {
        types.push_back(t);
        v = "#" + v;
    };
    QStringList zTexts;
    grid->OnFieldZDraw = [&](TObject*, QString& v, TRect, int, int, TGridDrawState) { zTexts << v; };
    OpenAndActivate();
    ASSERT_FALSE(types.empty());
    for (TFieldType t : types) EXPECT_EQ(t, ftSmallint);
    // Pins the enumerator's number as well, not only its name.
    EXPECT_EQ(static_cast<int>(ftSmallint), 2);
    EXPECT_TRUE(zTexts.contains("#31"));
    EXPECT_FALSE(zTexts.contains("31"));
}

// The Z data set is swapped for one with a single string-valued item. Even so, the reported type
// is ftSmallint and the text reaches the handler unchanged.
TEST_F(CellPainting, FieldDrawGetsSmallintForAStringField) {
    data.items.Close();
    TMemDataSet texts("Texts");
    texts.AddField("PartNo", ftInteger);
    texts.AddField("OrderNo", ftInteger);
    texts.AddField("Note", ftString);
    texts.AppendRecord({100, 1001, "urgent"});
    TDataSource source(&texts);
    grid->SetSource_Z(&source);
    grid->SetVisibleField_Z("Note");
    texts.Open();
    std::vector<std::pair<TFieldType, QString>> seen;
    grid->OnFieldDraw = [&](TObject*, QString& v, TFieldType t, TRect, int, int, TGridDrawState) {
        seen.emplace_back(t, v);
    };
    data.parts.Open();
    data.orders.Open();
    grid->SetActive(true);
    Paint();
    // Texts holds one record, so exactly one Z cell has a value and OnFieldDraw fires exactly
    // once.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, ftSmallint);
    EXPECT_EQ(seen[0].second, "urgent");
    // Deactivated while texts and source, which are locals of this test, still exist.
    grid->SetActive(false);
}

// Assigning the draw events takes over the text writing. With handlers that write nothing, the
// sampled cells stay a single colour.
TEST_F(CellPainting, DrawEventsReplaceTheDefaultWriting) {
    // Handlers that draw nothing: the cells keep only the base's fill.
    grid->OnFieldXDraw = [](TObject*, QString&, TRect, int, int, TGridDrawState) {};
    grid->OnFieldYDraw = [](TObject*, QString&, TRect, int, int, TGridDrawState) {};
    grid->OnFieldZDraw = [](TObject*, QString&, TRect, int, int, TGridDrawState) {};
    OpenAndActivate();
    const QImage img = grid->Surface();
    for (auto [col, row] : {std::pair{3, 0}, {0, 1}, {1, 2}, {4, 1}}) {
        const TRect r = Inner(col, row);
        // An inset of 3 keeps the check clear of grid lines and any focus or cursor frame.
        const TRect inside = Rect(r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3);
        EXPECT_TRUE(InkBox(img, inside, img.pixel(inside.Left, inside.Top)).isEmpty()) << col << "," << row;
    }
}

// The focused data cell: two pixels of CursorColor just inside its edge.
class CursorFrame : public CellPainting {
protected:
    // Checks only the second ring along the top and bottom rows of the cell, the ring that belongs
    // to the frame alone.
    void ExpectFrame(int col, int row, bool expected) {
        const TRect r = Inner(col, row);
        const QImage img = grid->Surface();
        const QRgb blue = Rgb(clBlue);
        // The second ring is the frame's own; the outer ring is shared with the focus rectangle.
        int ring2 = 0, perimeter = 0;
        // The ring spans Left+1 to Right-2, one pixel in from each side.
        for (int x = r.Left + 1; x < r.Right - 1; ++x) {
            ring2 += img.pixel(x, r.Top + 1) == blue;
            ring2 += img.pixel(x, r.Bottom - 2) == blue;
            // Two expected pixels per column, one on the top line and one on the bottom line.
            perimeter += 2;
        }
        if (expected) {
            EXPECT_EQ(ring2, perimeter) << col << "," << row;
            // Blue stops after two rings, which shows the frame is an outline rather than a fill.
            EXPECT_NE(img.pixel(r.Left + 2, r.Top + 2), blue);
        } else {
            EXPECT_EQ(ring2, 0) << col << "," << row;
        }
    }
    void SetUp() override {
        CellPainting::SetUp();
        // A cursor colour that nothing else uses, so exact-blue pixels can only come from the
        // frame.
        grid->SetCursorColor(clBlue);
    }
};

TEST_F(CursorFrame, DrawnInTheFocusedDataCellWithOrWithoutValue) {
    OpenAndActivate();
    grid->setFocus();
    // (4,1) has an item and (5,1) has none; both must get the frame.
    for (auto [col, row] : {std::pair{4, 1}, {5, 1}}) {  // with an item, without one
        grid->SetCol(col);
        grid->SetRow(row);
        grid->Invalidate();
        Paint();
        ExpectFrame(col, row, true);
    }
    // After the move to (5,1) the repaint has cleared the frame from (4,1).
    ExpectFrame(4, 1, false);
}

TEST_F(CursorFrame, NeverInFixedCellsNorWithoutFocus) {
    OpenAndActivate();
    grid->setFocus();
    grid->SetRow(0);  // the header row is accepted as current row
    grid->Invalidate();
    Paint();
    ExpectFrame(grid->Col(), 0, false);

    grid->SetRow(1);
    // Another shown widget takes the focus, so the grid has really lost it rather than only being
    // told to.
    grid->clearFocus();
    QWidget other;
    other.show();
    other.setFocus();
    grid->Invalidate();
    Paint();
    ExpectFrame(grid->Col(), 1, false);
}

// Changing the Z data set from outside redraws the current cell at once, without a Paint call from
// the test.
TEST_F(CellPainting, EditingTheZDataSetRedrawsTheCurrentCell) {
    OpenAndActivate();
    grid->SetCol(4);
    grid->SetRow(1);
    Paint();
    // Something else positions Z and edits it; the grid shows the new value at once.
    ASSERT_TRUE(data.items.Locate("PartNo;OrderNo", [] {
        Variant k = VarArrayCreate(0, 1);
        k.Put(0, 200);
        k.Put(1, 1001);
        return k;
    }()));
    const TRect r = Inner(4, 1);
    grid->Canvas().Brush().SetColor(clWhite);
    // The white fill wipes the old text, so any ink InkBox finds afterwards was written by the
    // redraw.
    grid->Canvas().FillRect(r);  // a known background to see the redraw against
    // Entering edit state alone is enough to write "31" again.
    data.items.Edit();
    const QRect before = InkBox(grid->Surface(), r, qRgb(255, 255, 255));
    EXPECT_FALSE(before.isEmpty());  // "31" written again

    grid->Canvas().Brush().SetColor(clWhite);
    grid->Canvas().FillRect(r);
    // "1" is narrower than "31". Being right-aligned, it keeps the same right edge while its width
    // shrinks.
    data.items.FieldByName("Qty")->SetAsString("1");
    data.items.Post();
    const QRect after = InkBox(grid->Surface(), r, qRgb(255, 255, 255));
    ASSERT_FALSE(after.isEmpty());
    EXPECT_LT(after.width(), before.width());  // now "1"
    EXPECT_EQ(after.right(), before.right());  // still right-aligned
}

// An OnFieldZDraw that asks for a repaint of the whole grid each time: every paint draws as a
// plain one would, never inside another, and the grid keeps repainting one cycle after another
// while the handler asks; once it stops, the grid is as it was.
TEST_F(CellPainting, RepaintFromOnFieldZDrawIsNotNested) {
    OpenAndActivate();
    // A copy of a plain paint, to compare each cycle against.
    const QImage plain = grid->Surface().copy();
    DialogRecorder dialogs;
    int depth = 0, deepest = 0, calls = 0;
    grid->OnFieldZDraw = [&](TObject*, QString& v, TRect r, int c, int row, TGridDrawState st) {
        // depth counts handler activations on the stack at once, so deepest above 1 would mean a
        // paint ran inside another.
        ++depth;
        ++calls;
        deepest = std::max(deepest, depth);
        // Kept from nesting deeper than 3, so that a fault fails the test instead of the stack.
        if (depth < 3) {
            grid->Invalidate();
            // A synchronous repaint asked for from inside a paint; the grid must defer it rather
            // than run it here.
            grid->Repaint();
        }
        grid->WriteCellText(v, r, c, row, st);
        --depth;
    };
    // Counts paints from here on, so calls can be compared against them.
    grid->paints = 0;
    grid->Invalidate();
    Paint();
    EXPECT_EQ(deepest, 1) << "no paint ran inside another";
    ASSERT_GE(grid->paints, 1);
    // Four items, each drawn once per paint cycle, so 4 calls per paint.
    EXPECT_EQ(calls, 4 * grid->paints) << "each of the four items drawn once per cycle";
    const int paintsBefore = grid->paints;
    // Running the event loop lets the deferred repaints happen.
    QTest::qWait(50);
    EXPECT_GT(grid->paints, paintsBefore) << "what the handler asked for was painted after the cycle";
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(calls, 4 * grid->paints);
    EXPECT_EQ(grid->Surface(), plain) << "each cycle draws what a plain one draws";
    EXPECT_TRUE(dialogs.requests.empty());

    // Without the handler the requests stop. After one wait to settle, the paint count must stay
    // the same over a second wait.
    grid->OnFieldZDraw = nullptr;
    QTest::qWait(20);
    const int settled = grid->paints;
    QTest::qWait(20);
    EXPECT_EQ(grid->paints, settled) << "no paint asked for any more";
    // The grid still follows its data sets: moving the orders cursor to record 3 moves the current
    // row to 3.
    EXPECT_EQ(grid->SyncMode(), TSyncMode::Following);
    data.orders.SetRecNo(3);
    EXPECT_EQ(grid->Row(), 3) << "still following";
}

}  // namespace
