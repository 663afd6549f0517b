#pragma once
// Modal dialogs, and the one seam through which tests answer them.

#include <Quadrix/Export.h>

#include <QString>
#include <QStringList>
#include <functional>

#include <Quadrix/core/Set.h>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// A message dialog: caption from its type ("Information" for mtInformation),
// the type's icon, OK the default button, Cancel the answer to Esc and to
// closing the dialog. Returns the modal result.
QUADRIX_UI_EXPORT int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

// What a dialog asked, as the seam sees it.
enum class DialogIcon { None, Information, Stop, Warning, Question };
struct DialogRequest {
    QString text;
    QString caption;
    DialogIcon icon = DialogIcon::None;
    QStringList buttons;  // in display order, e.g. {"OK", "Cancel"}
};

// Tests only: while a responder is set, every dialog (message dialogs,
// message boxes, error reports) is handed to it instead of being shown, and
// its answer (a modal result or IDOK/IDCANCEL value) is returned.
using DialogResponder = std::function<int(const DialogRequest&)>;
QUADRIX_UI_EXPORT void SetDialogResponder(DialogResponder responder);

// Shows a dialog (or hands it to the responder). Used by MessageDlg,
// TApplication::MessageBox and the error reporting.
QUADRIX_UI_EXPORT int ShowDialog(const DialogRequest& request);
