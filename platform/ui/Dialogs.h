#pragma once
/// @file
/// Modal dialogs, and the one seam through which tests answer them.

#include <Quadrix/Export.h>

#include <QString>
#include <QStringList>
#include <functional>

#include <Quadrix/core/Set.h>

/// The kind of a message dialog: its caption and icon.
enum TMsgDlgType {
    mtWarning,       ///< "Warning", the warning icon
    mtError,         ///< "Error", the stop icon
    mtInformation,   ///< "Information", the information icon
    mtConfirmation,  ///< "Confirm", the question icon
    mtCustom,        ///< the application's title, no icon
};
/// A button of a message dialog.
enum TMsgDlgBtn {
    mbYes,     ///< Yes
    mbNo,      ///< No
    mbOK,      ///< OK
    mbCancel,  ///< Cancel
};
/// The buttons a message dialog shows, in the order Yes, No, OK, Cancel.
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

/// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;      ///< OK
constexpr int mrCancel = 2;  ///< Cancel, Esc or the dialog closed
constexpr int mrYes = 6;     ///< Yes
constexpr int mrNo = 7;      ///< No

/// A message dialog: caption from its type ("Information" for mtInformation),
/// the type's icon, OK the default button, Cancel the answer to Esc and to
/// closing the dialog. Returns the modal result.
QUADRIX_UI_EXPORT int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

/// The icon a dialog shows.
enum class DialogIcon { None, Information, Stop, Warning, Question };
/// What a dialog asked, as the seam sees it.
struct DialogRequest {
    QString text;                        ///< the message
    QString caption;                     ///< the title bar's text
    DialogIcon icon = DialogIcon::None;  ///< the icon
    QStringList buttons;  ///< in display order, e.g. {"OK", "Cancel"}
};

/// Tests only: while a responder is set, every dialog (message dialogs,
/// message boxes, error reports) is handed to it instead of being shown, and
/// its answer (a modal result or IDOK/IDCANCEL value) is returned.
///@{
using DialogResponder = std::function<int(const DialogRequest&)>;
QUADRIX_UI_EXPORT void SetDialogResponder(DialogResponder responder);
///@}

/// Shows a dialog (or hands it to the responder). Used by MessageDlg,
/// TApplication::MessageBox and the error reporting.
QUADRIX_UI_EXPORT int ShowDialog(const DialogRequest& request);
