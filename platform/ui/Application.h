#pragma once
// The application object: message loop, main window, title, message boxes and
// the default error reporting.
//
// An exception that escapes an event handler never ends the program: our code
// catches it where Qt calls into us (Guarded) and hands it to HandleException,
// which shows it in a modal box; QApplication::notify is the last net.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

// MessageBox flags and answers.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ICONSTOP = 0x10;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The executable's file name up to its first ".", every character after
    // the first in lower case; the first stays as the file name has it.
    QString Title() const;
    // The same rule for any executable path.
    static QString TitleFor(const QString& executablePath);
    // The first window registered becomes the main window.
    void RegisterForm(QWidget* form);
    QWidget* MainForm() const;
    // Shows the main window and runs the message loop until it closes.
    int Run();

    // Application-modal, no icon; OK (and Cancel for MB_OKCANCEL). Returns
    // IDOK or IDCANCEL; closing the box answers IDCANCEL.
    int MessageBox(const QString& Text, const QString& Caption, int Flags);

    // The default error reporting: a modal box with the stop icon and OK,
    // captioned with Title(), showing the message with "." appended unless
    // it already ends in a character whose code is at most that of ".".
    void HandleException(const std::exception& e);
    static QString ErrorText(const QString& message);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The single application object (nullptr before it is created).
extern TApplication* Application;

// Errors that cannot be raised to a caller (an activation check, a paint, an
// event handler) are reported through these two, in any Qt application:
// - under TApplication: its boxes (MessageBox, HandleException), nothing else;
// - in any other QApplication: a warning in the logging category "quadrix"
//   (ErrorHook.h), and the same modal box as well once the host has asked for
//   boxes with SetErrorBoxes(true). Nothing is ever silent.
// The grids also emit errorOccurred first (DrawGrid.h). Neither raises.
// A message box's text and caption; answers what the box answered, or IDCANCEL when none showed.
int ReportMessage(const QString& Text, const QString& Caption, int Flags) noexcept;
// The default error reporting for e.
void ReportException(const std::exception& e) noexcept;
// Off by default: a program without TApplication shows no box of ours unless it asks.
void SetErrorBoxes(bool show);
bool ErrorBoxes();

// Runs f; an exception it raises goes to the application's error reporting
// (ReportException). Use it wherever Qt calls into our code.
template <typename F>
void Guarded(F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        ReportException(e);
    }
}
