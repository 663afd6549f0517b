// The demo under a dark application palette: what stands for a system colour
// (cell fills, texts, grid lines, selection) follows the palette; what the
// component and the demo fix (quantity fills, the grey highlight, the cursor
// frame, the white wipe) stays as it is. Checked on the grid's rendered surface.
#include "DemoFixture.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xfe));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x46, 0x46, 0x46));
    p.setColor(QPalette::Mid, QColor(0x2d, 0x2d, 0x2d));
    p.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    p.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    return p;
}

QRgb Role(const QPalette& p, QPalette::ColorRole role) { return p.color(QPalette::Active, role).rgb(); }

class Palette : public DemoWindow {
protected:
    QPalette saved = QGuiApplication::palette();

    void SetUp() override {
        DemoWindow::SetUp();
        // Rows show orders 102, 105, 103, 104, 101; columns 3 to 7 parts 1 to 5.
        UseDatabase(DemoDatabase::Small({{102, 1, 40}, {102, 2, 10}, {102, 3, 2}, {105, 2, 7}}), "palette.sqlite");
        Open();
        ASSERT_TRUE(Grid().Active());
        FMain->activateWindow();
        Grid().setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FMain));
    }
    void TearDown() override {
        QGuiApplication::setPalette(saved);
        DemoWindow::TearDown();
    }
    // The grid as it shows after a paint, with the current cell at (6, 5).
    QImage Render() {
        Grid().SetCol(6);
        Grid().SetRow(5);
        Grid().SetSelection({3, 3, 6, 5});  // anchor at (3, 3), the current cell stays (6, 5)
        QApplication::processEvents();
        Grid().viewport()->repaint();
        QApplication::processEvents();
        return Grid().Surface().copy();
    }
    QPoint In(int col, int row, int dx, int dy) {
        const TRect r = Grid().CellRect(col, row);
        return QPoint(dx >= 0 ? r.Left + dx : r.Right + dx, dy >= 0 ? r.Top + dy : r.Bottom + dy);
    }
    int Count(const QImage& image, int col, int row, QRgb colour) {
        const TRect r = Grid().CellRect(col, row);
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) n += image.pixel(x, y) == colour;
        return n;
    }
};

TEST_F(Palette, SystemColoursFollowItAndFixedColoursStay) {
    const QPalette light = QGuiApplication::palette();
    const QImage before = Render();
    const QPalette dark = DarkPalette();
    QGuiApplication::setPalette(dark);
    const QImage after = Render();

    struct Probe {
        const char* what;
        QPoint at;
        QPalette::ColorRole role;  // followed; NoRole: fixed
        QRgb fixed;
    };
    const TRect header = Grid().CellRect(3, 0);
    const Probe probes[] = {
        {"header fill", In(3, 0, 3, 3), QPalette::Button, 0},
        {"caption fill", In(1, 0, -4, 3), QPalette::Button, 0},
        {"order field fill", In(1, 3, -4, 3), QPalette::Button, 0},
        {"empty data cell", In(7, 4, 3, 3), QPalette::Base, 0},
        {"selected cell", In(3, 3, 3, 3), QPalette::Highlight, 0},
        {"line between data cells", QPoint(Grid().CellRect(3, 4).Right, Grid().CellRect(3, 4).Top + 5), QPalette::Midlight, 0},
        {"line under the header row", QPoint(header.Left + 5, header.Bottom), QPalette::Shadow, 0},
        {"quantity above 30", In(3, 1, 3, 3), QPalette::NoRole, qRgb(0xff, 0, 0)},
        {"quantity 6 to 30", In(4, 1, 3, 3), QPalette::NoRole, qRgb(0, 0x80, 0)},
        {"quantity below 6", In(5, 1, 3, 3), QPalette::NoRole, qRgb(0xff, 0xff, 0xff)},
        {"cursor frame", In(6, 5, 1, 4), QPalette::NoRole, qRgb(0, 0, 0xff)},  // the demo's CursorColor clBlue
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        if (p.role == QPalette::NoRole) {
            EXPECT_EQ(before.pixel(p.at), p.fixed);
            EXPECT_EQ(after.pixel(p.at), p.fixed);
        } else {
            ASSERT_NE(Role(light, p.role), Role(dark, p.role));
            EXPECT_EQ(before.pixel(p.at), Role(light, p.role));
            EXPECT_EQ(after.pixel(p.at), Role(dark, p.role));
        }
    }
    // Texts are written in the palette's text colour: a part's name, an
    // order's customer number and company.
    struct Ink {
        const char* what;
        int col, row;
        QPalette::ColorRole role;
    };
    const Ink inks[] = {
        {"part name", 3, 0, QPalette::Text},
        {"customer number", 0, 2, QPalette::Text},
        {"company", 1, 1, QPalette::Text},
    };
    for (const Ink& i : inks) {
        SCOPED_TRACE(i.what);
        EXPECT_GT(Count(before, i.col, i.row, Role(light, i.role)), 0);
        EXPECT_GT(Count(after, i.col, i.row, Role(dark, i.role)), 0);
        EXPECT_EQ(Count(after, i.col, i.row, Role(light, i.role)), 0);
    }
}

TEST_F(Palette, TheHighlightAndItsWipeKeepTheirGreysAndWhite) {
    QGuiApplication::setPalette(DarkPalette());
    Render();
    const TRect header = Grid().CellRect(4, 0);
    const QPoint click((header.Left + header.Right) / 2, (header.Top + header.Bottom) / 2);
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, click);
    ASSERT_EQ(Grid().SelectedCol(), 4);
    const QImage& shown = Grid().Surface();
    EXPECT_EQ(shown.pixel(In(4, 1, 3, 3)), qRgb(0xa0, 0xa0, 0xa0));  // with an item
    EXPECT_EQ(shown.pixel(In(4, 3, 3, 3)), qRgb(0xd0, 0xd0, 0xd0));  // without one
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, click);
    ASSERT_EQ(Grid().SelectedCol(), -1);
    // Switched off: wiped white and redrawn, so a cell without an item stays white until the next paint.
    EXPECT_EQ(shown.pixel(In(4, 3, 3, 3)), qRgb(0xff, 0xff, 0xff));
    EXPECT_EQ(shown.pixel(In(4, 1, 3, 3)), qRgb(0, 0x80, 0));
}

TEST_F(Palette, AChangeOfPaletteRepaintsTheGrid) {
    Render();
    QGuiApplication::setPalette(DarkPalette());
    QApplication::processEvents();
    Grid().viewport()->repaint();
    EXPECT_EQ(Grid().Surface().pixel(In(7, 4, 3, 3)), Role(DarkPalette(), QPalette::Base));
    EXPECT_EQ(Grid().Surface().pixel(In(3, 0, 3, 3)), Role(DarkPalette(), QPalette::Button));
}

}  // namespace
