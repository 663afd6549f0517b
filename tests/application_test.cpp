// The application object: title, message boxes, dialogs and the default error reporting.
#include <Quadrix/ui/Application.h>
#include <Quadrix/ui/Dialogs.h>
#include <Quadrix/ui/DrawGrid.h>
#include <Quadrix/core/Exceptions.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Answers and records every dialog while alive.
struct Dialogs {
    // Every request the responder received, in call order; the tests check a size of one to prove
    // an error was reported exactly once.
    std::vector<DialogRequest> seen;  // in the order shown
    // Returned to the caller as the dialog's result; each case sets it before triggering the
    // dialog.
    int answer = IDOK;                // what every dialog answers
    // The responder lambda captures this, so it must not outlive the object: the destructor clears
    // it again, which leaves later tests with no responder.
    Dialogs() {
        SetDialogResponder([this](const DialogRequest& r) {
            seen.push_back(r);
            return answer;
        });
    }
    ~Dialogs() { SetDialogResponder(nullptr); }
};

// Traced from the cases: "/opt/my.app.bin" keeps the file name "my.app.bin", cuts at its first dot
// to "my"; "QUADRIX.EXE" becomes "QUADRIX", then keeps the first character and lowers the rest to
// "Quadrix"; "/x/.hidden" starts with a dot and gives ""; a dot in a directory ("/a.b/tool") is
// ignored. The last case needs lowering by code point, since each character there is a surrogate
// pair.
TEST(ApplicationTitle, FileNameUpToTheFirstDotFirstCharacterKeptRestLower) {
    struct Case {
        const char* path;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/quadrix-demo", "quadrix-demo"}, {"QUADRIX.EXE", "Quadrix"}, {"/opt/my.app.bin", "my"},
        {"aBCdE", "abcde"},                        {"/x/.hidden", ""},        {"Zz", "Zz"},
        {"/a.b/tool", "tool"},                     {"ÉCOLE.bin", "École"},    {"𐐀𐐀", "𐐀𐐨"},
    };
    for (const Case& c : cases) EXPECT_EQ(TApplication::TitleFor(QString::fromUtf8(c.path)).toStdString(), c.title) << c.path;
    // The running test binary gets its title by the same rule from its own executable name.
    EXPECT_EQ(Application->Title(), QStringLiteral("application_test")) << "this very program";
}

// The cases fit a comparison of the last character with '.': space, '!', ')', ',' and '-' all sort
// at or below '.' in ASCII and get no dot, while '/' and '7' sort above it and get one. An empty
// message stays empty.
TEST(ApplicationErrorText, DotAppendedUnlessTheLastCharacterIsAtMostADot) {
    struct Case {
        const char* message;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"Field 'Qty' not found", "Field 'Qty' not found."},
        {"Done.", "Done."},
        {"a list,", "a list,"},
        {"(in brackets)", "(in brackets)"},
        {"trailing blank ", "trailing blank "},
        {"dash-", "dash-"},
        {"bang!", "bang!"},
        {"slash/", "slash/."},
        {"digit 7", "digit 7."},
        {"", ""},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TApplication::ErrorText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

// Flags choose the button labels and icon (MB_ICONSTOP gives Stop), and the responder's answer
// comes back unchanged as the result.
TEST(ApplicationDialogs, MessageBoxAsksThroughTheSeam) {
    struct Case {
        int flags, answer;
        QStringList buttons;
        DialogIcon icon;
        int result;
    };
    const std::vector<Case> cases = {
        {MB_OK, IDOK, {"OK"}, DialogIcon::None, IDOK},
        {MB_OKCANCEL, IDOK, {"OK", "Cancel"}, DialogIcon::None, IDOK},
        {MB_OKCANCEL, IDCANCEL, {"OK", "Cancel"}, DialogIcon::None, IDCANCEL},
        {MB_OKCANCEL | MB_ICONSTOP, IDCANCEL, {"OK", "Cancel"}, DialogIcon::Stop, IDCANCEL},
    };
    for (const Case& c : cases) {
        // A fresh Dialogs per case, so seen holds only this case's request and the responder is
        // removed at the end of each iteration.
        Dialogs dialogs;
        dialogs.answer = c.answer;
        EXPECT_EQ(Application->MessageBox(QStringLiteral("Text"), QStringLiteral("Data Error"), c.flags), c.result);
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].text, QStringLiteral("Text"));
        EXPECT_EQ(dialogs.seen[0].caption, QStringLiteral("Data Error"));
        EXPECT_EQ(dialogs.seen[0].buttons, c.buttons);
        EXPECT_EQ(dialogs.seen[0].icon, c.icon);
    }
}

// The message type alone decides caption and icon, and the labels come out OK before Cancel
// however the set is written (second case). The text reaches the responder untouched, "\r\n" and
// the blank before it included.
TEST(ApplicationDialogs, MessageDlgCaptionIconAndButtons) {
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        DialogIcon icon;
        QStringList labels;
        int answer;
    };
    const std::vector<Case> cases = {
        {mtInformation, {mbOK, mbCancel}, "Information", DialogIcon::Information, {"OK", "Cancel"}, mrOk},
        {mtInformation, {mbCancel, mbOK}, "Information", DialogIcon::Information, {"OK", "Cancel"}, mrCancel},
        {mtConfirmation, {mbYes, mbNo}, "Confirm", DialogIcon::Question, {"Yes", "No"}, mrNo},
        {mtError, {mbOK}, "Error", DialogIcon::Stop, {"OK"}, mrOk},
        {mtWarning, {mbOK}, "Warning", DialogIcon::Warning, {"OK"}, mrOk},
    };
    for (const Case& c : cases) {
        Dialogs dialogs;
        dialogs.answer = c.answer;
        EXPECT_EQ(MessageDlg(QStringLiteral("line one \r\nline two"), c.type, c.buttons, 0), c.answer);
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(dialogs.seen[0].icon, c.icon);
        EXPECT_EQ(dialogs.seen[0].buttons, c.labels);
        EXPECT_EQ(dialogs.seen[0].text, QStringLiteral("line one \r\nline two"));
    }
}

// Without a responder the box is real: it is found on screen and answered as a user would.
TEST(ApplicationDialogs, RealBoxAnswersCancelWhenClosedOrEscaped) {
    // Close and Escape must both yield the cancel result of each API; Enter presses the default
    // button, which gives OK.
    enum Action { Close, Escape, Enter, ClickCancel };
    struct Case {
        const char* what;
        bool messageDlg;  // else MessageBox(MB_OKCANCEL)
        Action action;
        int result;
    };
    const std::vector<Case> cases = {
        {"box closed", false, Close, IDCANCEL},         {"box Esc", false, Escape, IDCANCEL},
        {"box Enter on default", false, Enter, IDOK},   {"box Cancel clicked", false, ClickCancel, IDCANCEL},
        {"dialog closed", true, Close, mrCancel},       {"dialog Esc", true, Escape, mrCancel},
        {"dialog Enter on default", true, Enter, mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString caption;
        bool modal = false;
        int polls = 0;
        // Re-posts itself every 5 ms, at most 500 times, until a modal QMessageBox is active; it
        // runs inside the box's own event loop, started by the blocking call below, and records
        // caption and modality before acting.
        std::function<void()> poll = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                if (++polls < 500) QTimer::singleShot(5, poll);
                return;
            }
            caption = box->windowTitle();
            modal = box->windowModality() == Qt::ApplicationModal;
            switch (c.action) {
            case Close: box->close(); break;
            case Escape: QTest::keyClick(box, Qt::Key_Escape); break;
            case Enter: QTest::keyClick(box, Qt::Key_Return); break;
            case ClickCancel:
                // Clicks every button labelled "Cancel"; the labels checked in the responder tests
                // make that one button.
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("Cancel")) b->click();
                break;
            }
        };
        // Posted before the blocking call, so the first poll fires from the dialog's nested event
        // loop.
        QTimer::singleShot(0, poll);
        const int result = c.messageDlg ? MessageDlg(QStringLiteral("Go on?"), mtInformation, {mbOK, mbCancel}, 0)
                                        : Application->MessageBox(QStringLiteral("Go on?"), QStringLiteral("Data Error"), MB_OKCANCEL);
        EXPECT_EQ(result, c.result);
        // MessageDlg takes its caption from the type (mtInformation gives "Information");
        // MessageBox uses the caption passed in.
        EXPECT_EQ(caption, c.messageDlg ? QStringLiteral("Information") : QStringLiteral("Data Error"));
        EXPECT_TRUE(modal);
    }
}

// Not derived from the library's Exception, to show that a plain std::exception is reported too,
// its what() text with a dot appended.
class Failing : public std::exception {
public:
    const char* what() const noexcept override { return "plain failure"; }
};

// An exception out of a handler Qt called is shown once, with the right caption and text,
// and the grid goes on working.
TEST(ApplicationErrors, HandlerExceptionsAreReportedOnceAndTheProgramCarriesOn) {
    enum Where { Paint, MouseDown, Click, KeyDown, KeyPress };
    struct Case {
        const char* what;
        Where where;
        bool ownException;  // Exception, else a plain std::exception
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"paint", Paint, true, "Field 'Qty' not found."},
        {"mouse down", MouseDown, true, "Grid index out of range."},
        {"click", Click, false, "plain failure."},
        {"key down", KeyDown, true, "'x' is not a valid integer value."},
        {"key press", KeyPress, true, "Ends in a dot."},
    };
    // Parallel to cases by index; the click entry is empty because that case throws Failing
    // instead. "Ends in a dot." already ends in '.', so it is shown unchanged.
    const std::vector<QString> messages = {"Field 'Qty' not found", "Grid index out of range", "",
                                           "'x' is not a valid integer value", "Ends in a dot."};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Dialogs dialogs;
        TDrawGrid grid;
        // Stays false while the grid is shown and first painted, so setup never throws; only the
        // step after it is armed.
        bool armed = false;
        auto fail = [&] {
            if (!armed) return;
            armed = false;  // once: a second report would be a second fault
            if (c.ownException) throw EInvalidGridOperation(messages[i]);
            throw Failing();
        };
        grid.OnDrawCell = [&](TObject*, int col, int row, TRect, TGridDrawState) {
            // Throws at cell (2, 2) only, so the rest of the same paint still runs after the
            // report.
            if (c.where == Paint && col == 2 && row == 2) fail();
        };
        grid.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
            if (c.where == MouseDown) fail();
        };
        grid.OnClick = [&](TObject*) {
            if (c.where == Click) fail();
        };
        grid.OnKeyDown = [&](TObject*, int&, TShiftState) {
            if (c.where == KeyDown) fail();
        };
        grid.OnKeyPress = [&](TObject*, QChar&) {
            if (c.where == KeyPress) fail();
        };
        grid.resize(400, 200);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        QApplication::processEvents();

        armed = true;
        // Column 3, row 2: the click target for the mouse cases.
        const TRect cell = grid.CellRect(3, 2);
        switch (c.where) {
        case Paint: grid.Invalidate(); break;
        case MouseDown:
        case Click: QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.Left + 5, cell.Top + 5)); break;
        case KeyDown: QTest::keyClick(&grid, Qt::Key_Down); break;
        case KeyPress: QTest::keyClick(&grid, Qt::Key_A); break;
        }
        // Several rounds so posted paint, click and key events are all delivered before the
        // dialogs are counted.
        for (int k = 0; k < 5; ++k) QApplication::processEvents();

        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].caption, Application->Title());
        EXPECT_EQ(dialogs.seen[0].text, QString::fromUtf8(c.shown));
        EXPECT_EQ(dialogs.seen[0].icon, DialogIcon::Stop);
        EXPECT_EQ(dialogs.seen[0].buttons, QStringList{"OK"});

        // Still alive: the grid moves and paints.
        const int col = grid.Col();
        QTest::keyClick(&grid, Qt::Key_Right);
        // The numbers imply a 5 by 5 grid: the move is capped at column index 4, and a full
        // repaint below draws 25 cells.
        EXPECT_EQ(grid.Col(), std::min(col + 1, 4));
        int drawn = 0;
        grid.OnDrawCell = [&](TObject*, int, int, TRect, TGridDrawState) { ++drawn; };
        grid.Invalidate();
        grid.Repaint();
        EXPECT_EQ(drawn, 25);
        // fail() disarmed itself, and the draw handler was replaced, so nothing more is reported.
        EXPECT_EQ(dialogs.seen.size(), 1u);
    }
}

// Something outside our guarded entry points throws: the application's dispatch catches it.
TEST(ApplicationErrors, DispatchIsTheLastNet) {
    // Throws from event() itself, where no grid handler guards it; sendEvent returns false because
    // the application's dispatch catches and reports instead of letting the exception propagate.
    struct Thrower : QObject {
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) throw EDatabaseError(QStringLiteral("table missing"));
            return QObject::event(e);
        }
    } thrower;
    Dialogs dialogs;
    QEvent e(QEvent::User);
    EXPECT_FALSE(QApplication::sendEvent(&thrower, &e));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    // The dispatch formats the text like every other report: a dot appended after "missing".
    EXPECT_EQ(dialogs.seen[0].text, QStringLiteral("table missing."));
    EXPECT_EQ(dialogs.seen[0].caption, Application->Title());
}

// The first form registered stays the main form; a second registration does not replace it.
TEST(ApplicationMainForm, FirstRegisteredWindowIsTheMainWindow) {
    QWidget first, second;
    Application->RegisterForm(&first);
    Application->RegisterForm(&second);
    EXPECT_EQ(Application->MainForm(), &first);
}

}  // namespace
