#pragma once
/// @file
/// The application object: message loop, main window, title, message boxes and
/// the default error reporting.
///
/// An exception that escapes an event handler never ends the program: our code
/// catches it where Qt calls into us (Guarded) and hands it to HandleException,
/// which shows it in a modal box; QApplication::notify is the last net.

#include <Quadrix/Export.h>

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

/// MessageBox flags and answers.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;   ///< OK and Cancel
constexpr int MB_ICONSTOP = 0x10;  ///< the stop icon
constexpr int IDOK = 1;            ///< OK was pressed
constexpr int IDCANCEL = 2;        ///< Cancel was pressed, or the box closed

/// The application object of the component library: the main window, the
/// message box, and the error reporting every error of the grid reaches.
class QUADRIX_UI_EXPORT TApplication : public QApplication {
    Q_OBJECT
public:
    /// The single application object; from here on errors the lower layers
    /// cannot raise go to HandleException (ErrorHook.h).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    /// The executable's file name up to its first ".", every character after
    /// the first in lower case; the first stays as the file name has it.
    QString Title() const;
    /// The same rule for any executable path.
    static QString TitleFor(const QString& executablePath);
    /// The first window registered becomes the main window.
    void RegisterForm(QWidget* form);
    QWidget* MainForm() const;  ///< the main window; nullptr before one is registered
    /// Shows the main window and runs the message loop until it closes.
    int Run();

    /// Application-modal, no icon; OK (and Cancel for MB_OKCANCEL). Returns
    /// IDOK or IDCANCEL; closing the box answers IDCANCEL.
    int MessageBox(const QString& Text, const QString& Caption, int Flags);

    /// The default error reporting: a modal box with the stop icon and OK,
    /// captioned with Title(), showing the message with "." appended unless
    /// it already ends in a character whose code is at most that of ".".
    void HandleException(const std::exception& e);
    static QString ErrorText(const QString& message);  ///< the message as HandleException shows it

    /// The last net: an exception out of an event handler is reported through
    /// HandleException instead of ending the program.
    bool notify(QObject* receiver, QEvent* event) override;
};

/// The single application object (nullptr before it is created).
extern QUADRIX_UI_EXPORT TApplication* Application;

/// Runs f; an exception it raises goes to the application's error reporting.
/// Use it wherever Qt calls into our code.
template <typename F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(e);
    }
}
