// The grid in a program with a plain QApplication, not TApplication: no error
// is silent. Each reaches errorOccurred and Qt's log (category "quadrix"), and
// no box shows unless the program asked for boxes (SetErrorBoxes).
#include "../QuadrixFixture.h"

#include <Quadrix/core/ErrorHook.h>

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

struct LogLine {
    QtMsgType type;
    QString category;
    QString text;
};

// Collects what reaches Qt's log while it lives.
class LogRecorder {
public:
    LogRecorder() {
        current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            current()->lines.push_back({type, QString::fromUtf8(context.category), text});
        });
    }
    ~LogRecorder() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // The warnings of the "quadrix" category.
    QStringList Warnings() const {
        QStringList out;
        for (const LogLine& l : lines)
            if (l.type == QtWarningMsg && l.category == "quadrix") out << l.text;
        return out;
    }
    std::vector<LogLine> lines;

private:
    static LogRecorder*& current() {
        static LogRecorder* r = nullptr;
        return r;
    }
    QtMessageHandler previous_ = nullptr;
};

const QString kClosedText = QStringLiteral(
    "You tried to set the grid to active, but a least one of the datasources in not active. So set the "
    "datasources to active  and then try again.");

struct PlainApp : GridFixture {
    DialogRecorder dialogs;  // a box that would show is recorded here instead
    LogRecorder log;
    void TearDown() override {
        SetErrorBoxes(false);
        GridFixture::TearDown();
    }
};

TEST(PlainApplication, IsNotTApplication) {
    EXPECT_EQ(Application, nullptr);
    EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
}

TEST_F(PlainApp, AFailedActivationIsHeardAndShowsNoBox) {
    QSignalSpy errors(grid.get(), &TDrawGrid::errorOccurred);
    data.parts.Open();  // the other two stay closed
    grid->SetActive(true);
    EXPECT_FALSE(grid->Active());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), kClosedText);
    const QStringList warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Data Error: " + kClosedText);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(PlainApp, BoxesWhenTheProgramAsksForThem) {
    SetErrorBoxes(true);
    grid->SetActive(true);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].caption, "Data Error");
    EXPECT_EQ(dialogs.requests[0].text, kClosedText);
    EXPECT_EQ(dialogs.requests[0].buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_EQ(log.Warnings().size(), 1);  // logged all the same

    // An error out of a paint: the application's error box, captioned with the program's title.
    OpenAndActivate();
    grid->SetKeyFields_Y({"NoSuchField"});
    grid->Invalidate();
    Paint();
    QApplication::processEvents();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].icon, DialogIcon::Stop);
    EXPECT_EQ(dialogs.requests[1].caption, TApplication::TitleFor(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(dialogs.requests[1].text.contains("Field 'NoSuchField' not found"));
}

TEST_F(PlainApp, AnErrorOutOfAPaintIsHeardOnce) {
    OpenAndActivate();
    QSignalSpy errors(grid.get(), &TDrawGrid::errorOccurred);
    grid->SetKeyFields_X({"NoSuchField"});
    grid->Invalidate();
    Paint();
    Paint();
    QApplication::processEvents();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors[0][0].toString().contains("Field 'NoSuchField' not found"));
    const QStringList warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], errors[0][0].toString());
    EXPECT_TRUE(dialogs.requests.empty());
}

// Where Qt calls into the grid (a key press, a queued call, a property
// write), nothing raised gets out to Qt, which a plain QApplication would not
// survive: what a handler or a slot raises is heard instead.
TEST_F(PlainApp, NothingRaisedEscapesIntoQt) {
    OpenAndActivate();
    QSignalSpy errors(grid.get(), &TDrawGrid::errorOccurred);
    grid->setFocus();
    grid->OnKeyUp = [](TObject*, int&, TShiftState) { throw Exception("key handler failed"); };
    QObject::connect(grid.get(), &TDrawGrid::currentCellChanged, grid.get(),
                     [](int, int, int, int) { throw std::runtime_error("slot failed"); });
    QTest::keyClick(grid.get(), Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_TRUE(grid->setProperty("fixedRows", 5));  // Qt's answer: the property exists; the grid refuses the value
    EXPECT_EQ(grid->FixedRows(), 1);

    QStringList texts;
    for (const auto& args : errors) texts << args[0].toString();
    EXPECT_EQ(texts, (QStringList{"slot failed", "key handler failed", "Fixed row count must be less than row count"}));
    EXPECT_EQ(log.Warnings(), texts);
    EXPECT_TRUE(dialogs.requests.empty());
}

// A records change that arrives while the grid paints is taken up by a queued
// call once the paint is over. The current cell it moves is told there, and a
// slot that raises is heard from there as well.
TEST_F(PlainApp, AQueuedReshapeMovesTheCellAndASlotThatRaisesIsHeard) {
    OpenAndActivate();
    grid->SetCol(5);
    Paint();
    QSignalSpy errors(grid.get(), &TDrawGrid::errorOccurred);
    QSignalSpy moved(grid.get(), &TDrawGrid::currentCellChanged);
    QObject::connect(grid.get(), &TDrawGrid::currentCellChanged, grid.get(),
                     [](int, int, int, int) { throw Exception("slot failed"); });
    bool changed = false;
    grid->OnFieldDraw = [&](TObject*, QString&, TFieldType, TRect, int, int, TGridDrawState) {
        if (changed) return;
        changed = true;
        data.parts.ClearRecords();  // during the paint: the grid is reshaped afterwards
    };
    grid->Invalidate();
    grid->viewport()->repaint();
    ASSERT_TRUE(changed);
    EXPECT_EQ(moved.count(), 0);  // not during the paint
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(grid->ColCount(), 4);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0], (QVariantList{3, 1, 5, 1}));
    QStringList texts;
    for (const auto& args : errors) texts << args[0].toString();
    EXPECT_EQ(texts, QStringList{"slot failed"});
    EXPECT_EQ(log.Warnings(), texts);
    EXPECT_TRUE(dialogs.requests.empty());
}

// What the layers below report through the error hook reaches the same log.
TEST_F(PlainApp, TheErrorHookLogsToTheSameCategory) {
    ReportError(Exception("lost in a destructor"));
    EXPECT_EQ(log.Warnings(), QStringList{"lost in a destructor"});
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
