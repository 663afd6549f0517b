/*
 * Turns message dialogs into modal Qt message boxes, or hands them to a responder that tests set
 * instead. MessageDlg turns a dialog type into a caption and icon, and a button set into labels in
 * the order Yes, No, OK, Cancel, then calls ShowDialog. ShowDialog asks the responder first;
 * without one it builds the box, gives each label a role, and turns the text of the pressed button
 * back into a modal result. The button label is the shared key: ResultOf and RoleOf know only the
 * four English labels.
 */
#include <Quadrix/ui/Dialogs.h>

#include <Quadrix/ui/Application.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static, made on first use and shared by every call; it stays empty until
// SetDialogResponder stores one.
DialogResponder& Responder() {
    static DialogResponder responder;  // set by tests only
    return responder;
}

// The modal result a button label stands for.
int ResultOf(const QString& label) {
    // Any other label answers mrNone; a label "Retry", for example, gives mrNone.
    if (label == QLatin1String("OK")) return mrOk;
    if (label == QLatin1String("Cancel")) return mrCancel;
    if (label == QLatin1String("Yes")) return mrYes;
    if (label == QLatin1String("No")) return mrNo;
    return mrNone;
}

QMessageBox::Icon QtIcon(DialogIcon icon) {
    switch (icon) {
    case DialogIcon::Information: return QMessageBox::Information;
    case DialogIcon::Stop: return QMessageBox::Critical;
    case DialogIcon::Warning: return QMessageBox::Warning;
    case DialogIcon::Question: return QMessageBox::Question;
    case DialogIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole RoleOf(const QString& label) {
    if (label == QLatin1String("OK")) return QMessageBox::AcceptRole;
    if (label == QLatin1String("Cancel")) return QMessageBox::RejectRole;
    if (label == QLatin1String("Yes")) return QMessageBox::YesRole;
    if (label == QLatin1String("No")) return QMessageBox::NoRole;
    // An unknown label still gets a button, as an action button.
    return QMessageBox::ActionRole;
}

QString CaptionOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    // With no Application object, a custom dialog has an empty caption.
    return Application ? Application->Title() : QString();
}

DialogIcon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return DialogIcon::Warning;
    case mtError: return DialogIcon::Stop;
    case mtInformation: return DialogIcon::Information;
    case mtConfirmation: return DialogIcon::Question;
    case mtCustom: break;
    }
    return DialogIcon::None;
}

}  // namespace

void SetDialogResponder(DialogResponder responder) { Responder() = std::move(responder); }

int ShowDialog(const DialogRequest& request) {
    // With a responder set, no box is built: its answer is returned as the modal result.
    if (Responder()) return Responder()(request);

    QMessageBox box(QtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    Application ? Application->activeWindow() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    QAbstractButton* cancel = nullptr;
    for (const QString& label : request.buttons) {
        QPushButton* button = box.addButton(label, RoleOf(label));
        // With several OK labels, the last one becomes the default button.
        if (label == QLatin1String("OK")) box.setDefaultButton(button);
        if (label == QLatin1String("Cancel")) cancel = button;
    }
    if (cancel) box.setEscapeButton(cancel);
    else if (!box.buttons().isEmpty()) box.setEscapeButton(box.buttons().first());  // else the box refuses to close

    // A press reports through the signal; closing the window does not, and answers Cancel.
    int answer = mrCancel;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box,
                     [&answer](QAbstractButton* button) { answer = ResultOf(button->text().remove(QLatin1Char('&'))); });
    // exec blocks until the box closes; without a button press, answer keeps mrCancel.
    box.exec();
    return answer;
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
    (void)HelpCtx;  // there is no help system to open
    DialogRequest request;
    request.text = Msg;
    request.caption = CaptionOf(DlgType);
    request.icon = IconOf(DlgType);
    // The order is fixed whatever order the set was built in: {mbCancel, mbOK} shows "OK" and then
    // "Cancel".
    if (Buttons.Contains(mbYes)) request.buttons << QStringLiteral("Yes");
    if (Buttons.Contains(mbNo)) request.buttons << QStringLiteral("No");
    if (Buttons.Contains(mbOK)) request.buttons << QStringLiteral("OK");
    if (Buttons.Contains(mbCancel)) request.buttons << QStringLiteral("Cancel");
    return ShowDialog(request);
}
