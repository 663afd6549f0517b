/*
 * Routes messages and errors either to a modal box or to the log. When a TApplication exists (its
 * constructor sets Application and installs HandleException as the error hook, and its destructor
 * undoes both), ReportMessage and ReportException hand over to it. Without one, they log a warning
 * and show a box only if SetErrorBoxes turned boxes on and the core application is a QApplication.
 * Both catch std::exception raised by the box itself and log it. The first registered window
 * becomes the main window, which Run shows before entering the loop.
 */
#include <Quadrix/ui/Application.h>

#include <Quadrix/ui/Dialogs.h>
#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/core/Exceptions.h>

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

TApplication* Application = nullptr;

namespace {

// QPointer clears itself when the window is destroyed, so MainForm then returns nullptr and Run
// returns 0 without starting a loop.
QPointer<QWidget> mainForm;  // the first registered window
bool errorBoxes = false;      // SetErrorBoxes: boxes without TApplication too

// Uses the library Exception's Message where the exception is one, and otherwise what() read as
// UTF-8.
QString MessageOf(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->Message() : QString::fromUtf8(e.what());
}

// The box HandleException shows, for any application.
void ShowErrorBox(const QString& message, const QString& caption) {
    DialogRequest request;
    request.text = TApplication::ErrorText(message);
    request.caption = caption;
    request.icon = DialogIcon::Stop;
    request.buttons << QStringLiteral("OK");
    ShowDialog(request);
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags) {
    DialogRequest request;
    request.text = Text;
    request.caption = Caption;
    request.icon = (Flags & MB_ICONSTOP) != 0 ? DialogIcon::Stop : DialogIcon::None;
    request.buttons << QStringLiteral("OK");
    if ((Flags & MB_OKCANCEL) != 0) request.buttons << QStringLiteral("Cancel");
    // Any answer other than IDOK maps to IDCANCEL.
    return ShowDialog(request) == IDOK ? IDOK : IDCANCEL;
}

}  // namespace

void SetErrorBoxes(bool show) { errorBoxes = show; }
bool ErrorBoxes() { return errorBoxes; }

int ReportMessage(const QString& Text, const QString& Caption, int Flags) noexcept {
    try {
        if (Application) return Application->MessageBox(Text, Caption, Flags);
        qCWarning(lcQuadrix, "%s: %s", qUtf8Printable(Caption), qUtf8Printable(Text));
        if (errorBoxes && qobject_cast<QApplication*>(QCoreApplication::instance()))
            return ShowMessageBox(Text, Caption, Flags);
    } catch (const std::exception& e) {
        qCWarning(lcQuadrix, "the message box failed: %s", e.what());
    }
    // Also returned when the message was only logged or the box failed.
    return IDCANCEL;
}

void ReportException(const std::exception& e) noexcept {
    try {
        if (Application) {
            Application->HandleException(e);
            return;
        }
        const QString message = MessageOf(e);
        qCWarning(lcQuadrix, "%s", qUtf8Printable(message));
        if (errorBoxes && qobject_cast<QApplication*>(QCoreApplication::instance()))
            ShowErrorBox(message, TApplication::TitleFor(QCoreApplication::applicationFilePath()));
    } catch (const std::exception& inner) {
        qCWarning(lcQuadrix, "the error reporting failed: %s", inner.what());
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Q_ASSERT(!Application);
    Application = this;
    // Errors the lower layers cannot raise (from destructors) meet the same box.
    SetErrorHandler([this](const std::exception& e) { HandleException(e); });
}

TApplication::~TApplication() {
    // Clears the hook before Application goes null, so no later error reaches HandleException
    // through the captured this.
    SetErrorHandler({});
    mainForm = nullptr;
    Application = nullptr;
}

QString TApplication::Title() const { return TitleFor(applicationFilePath()); }

QString TApplication::TitleFor(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    // Cuts at the first dot, so "/bin/MyTool.x.exe" gives "MyTool", which the return turns into
    // "Mytool".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    // The first character as the file has it. Lowering the rest leaves the low
    // half of a first surrogate pair as it is.
    return name.left(1) + name.mid(1).toLower();
}

void TApplication::RegisterForm(QWidget* form) {
    if (!mainForm && form) mainForm = form;
}

QWidget* TApplication::MainForm() const { return mainForm.data(); }

int TApplication::Run() {
    if (!mainForm) return 0;
    mainForm->setAttribute(Qt::WA_QuitOnClose, true);
    if (!mainForm->isVisible()) mainForm->show();
    return exec();
}

int TApplication::MessageBox(const QString& Text, const QString& Caption, int Flags) {
    return ShowMessageBox(Text, Caption, Flags);
}

QString TApplication::ErrorText(const QString& message) {
    // Appends "." only when the last character's code is above that of '.', so "Failed" becomes
    // "Failed.", while "Done." and "Failed!" stay as they are ('!' is below '.').
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void TApplication::HandleException(const std::exception& e) { ShowErrorBox(MessageOf(e), Title()); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    }
    // Reached only after an exception was reported; the event then counts as not handled.
    return false;
}
