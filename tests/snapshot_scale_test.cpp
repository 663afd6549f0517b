// quadrix-snapshot at Qt's scale factor 2: twice the size of the 1x picture,
// and sharper than that picture scaled up, because the grid draws at the
// device resolution instead of being stretched.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QImage Snapshot(const QTemporaryDir& dir, const QString& factor) {
    const QString out = dir.filePath("snapshot-" + factor + ".png");
    QProcess snapshot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_SCALE_FACTOR", factor);
    env.insert("QUADRIX_ENGINE_CONFIG", QUADRIX_DEMO_ENGINE_CONFIG);
    snapshot.setProcessEnvironment(env);
    snapshot.start(QUADRIX_SNAPSHOT, {out});
    EXPECT_TRUE(snapshot.waitForFinished(60000));
    EXPECT_EQ(snapshot.exitCode(), 0) << snapshot.readAllStandardError().toStdString();
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Sum of squared luminance steps between neighbours: a blurred edge spreads
// one step over several smaller ones, which count less.
double EdgeEnergy(const QImage& image, const QRect& area) {
    double energy = 0;
    for (int y = area.top(); y < area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x) {
            const int l = qGray(image.pixel(x, y));
            const int right = qGray(image.pixel(x + 1, y)) - l, down = qGray(image.pixel(x, y + 1)) - l;
            energy += right * right + down * down;
        }
    return energy;
}

TEST(SnapshotScale, TwiceTheSizeAndSharperThanScaledUp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage one = Snapshot(dir, "1");
    const QImage two = Snapshot(dir, "2");
    ASSERT_FALSE(one.isNull());
    ASSERT_FALSE(two.isNull());
    EXPECT_EQ(two.size(), one.size() * 2);

    // Inside the grid's viewport (the frame around it is drawn at 2x by Qt
    // either way): its header row and first rows of data, where its texts stand.
    const QRect grid(24, 56, 780, 190);
    const QRect grid2(grid.topLeft() * 2, grid.size() * 2);
    const QImage stretched = one.scaled(one.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Stretched with smoothing, the picture is blurred: its edges are softer.
    EXPECT_GT(EdgeEnergy(two, grid2), 1.3 * EdgeEnergy(stretched, grid2));
    // Stretched without smoothing, every aligned 2 x 2 block is one colour; drawn at 2x the texts' are not.
    int mixed = 0;
    for (int y = grid2.top(); y < grid2.bottom(); y += 2)
        for (int x = grid2.left(); x < grid2.right(); x += 2) {
            const QRgb p = two.pixel(x, y);
            mixed += two.pixel(x + 1, y) != p || two.pixel(x, y + 1) != p || two.pixel(x + 1, y + 1) != p;
        }
    EXPECT_GT(mixed, 2000);  // about 10000 drawn at 2x, none stretched from 1x
}

}  // namespace
