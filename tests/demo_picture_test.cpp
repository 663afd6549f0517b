// The demo grid's picture, pixel for pixel, against renderings kept in
// tests/reference: after opening, with a part column highlighted by a header
// click, and with the highlight taken off by a second click. Drawing may get
// faster; what the user sees may not change.
//
// QUADRIX_WRITE_REFERENCES=<folder> writes the pictures this build draws
// there, to look at or to take as the new references.
#include "DemoFixture.h"

#include <QDir>
#include <QImage>
#include <QTest>

namespace {

// Quantities across the colour bounds (below 6, 6 to 30, above 30) in every
// part column, so the highlight meets cells with and without a value.
DemoDatabase PictureDatabase() {
    DemoDatabase db = DemoDatabase::Small({
        {101, 1, 3}, {102, 1, 45}, {104, 1, 6},  {101, 2, 30}, {103, 2, 31}, {105, 2, 5},
        {102, 3, 12}, {105, 3, 99}, {101, 4, 1}, {104, 4, 18}, {103, 5, 7},  {105, 5, 60},
    });
    // No dates: their text is not this test's business.
    for (DemoDatabase::Order& o : db.orders) o.shipDate = QString();
    return db;
}

class DemoPicture : public DemoWindow {
protected:
    // Fails unless the grid shows the reference picture name.
    void ExpectReference(const char* name) {
        const QImage actual = Grid().Surface().convertToFormat(QImage::Format_RGB32);
        const QString written = qEnvironmentVariable("QUADRIX_WRITE_REFERENCES");
        if (!written.isEmpty()) {
            QDir().mkpath(written);
            ASSERT_TRUE(actual.save(QDir(written).filePath(QString("%1.png").arg(name))));
        }
        const QString path = QString(QUADRIX_SOURCE_DIR "/tests/reference/%1.png").arg(name);
        const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(reference.isNull()) << "no reference picture " << path.toStdString();
        ASSERT_EQ(actual.size(), reference.size()) << name;
        long long differing = 0;
        QRect where;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x)
                if (actual.pixel(x, y) != reference.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
        EXPECT_EQ(differing, 0) << name << ": differing pixels within x " << where.left() << ".." << where.right()
                                << ", y " << where.top() << ".." << where.bottom();
    }
    void ClickHeader(int col) {
        const TRect r = Grid().CellRect(col, 0);
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
        Grid().Repaint();
        QApplication::processEvents();
    }
};

TEST_F(DemoPicture, OpenThenHeaderClickOnAndOff) {
    ASSERT_NO_FATAL_FAILURE(UseDatabase(PictureDatabase(), "picture.sqlite"));
    Open();
    ASSERT_TRUE(Grid().Active());
    ASSERT_NO_FATAL_FAILURE(ExpectReference("demo_open"));
    ClickHeader(4);
    ASSERT_EQ(Grid().SelectedCol(), 4);
    ASSERT_NO_FATAL_FAILURE(ExpectReference("demo_header_click"));
    ClickHeader(4);
    ASSERT_LE(Grid().SelectedCol(), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectReference("demo_header_click_off"));
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
