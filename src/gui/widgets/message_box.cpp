/*
 * Turns a request into a QMessageBox and maps the button pressed back to an answer. When a hook is
 * installed, the hook receives the request instead and no box is built. Inform, Warn and Confirm
 * fill in the caption, icon and buttons. The hook lives in a function-local static, so it applies
 * to every later call until SetHook replaces it, with an empty function to restore the boxes.
 */
#include "gui/widgets/message_box.h"

#include <QMessageBox>

namespace {
CMessage_Box::Hook &CurrentHook()
{
    static CMessage_Box::Hook hook;
    return hook;
}
} // namespace

EMsg_Answer CMessage_Box::Show(QWidget *parent, const CMessage_Request &request)
{
    if (CurrentHook())
        return CurrentHook()(request);

    QMessageBox box(parent);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.icon) {
    case EMsg_Icon::Information: box.setIcon(QMessageBox::Information); break;
    case EMsg_Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case EMsg_Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (request.buttons) {
    case EMsg_Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case EMsg_Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Only the Yes/No form reads defaultAnswer; any value other than No makes Yes the default.
        box.setDefaultButton(request.defaultAnswer == EMsg_Answer::No ? QMessageBox::No : QMessageBox::Yes);
        break;
    case EMsg_Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // With a Cancel button present, Escape answers Cancel. The Yes/No box sets no escape
        // button, so its closing is handled below.
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case EMsg_Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    // exec returns the standard button pressed; OK does not match any case here and ends as Ok
    // below.
    switch (box.exec()) {
    case QMessageBox::Yes: return EMsg_Answer::Yes;
    case QMessageBox::No: return EMsg_Answer::No;
    case QMessageBox::Cancel: return EMsg_Answer::Cancel;
    default: break;
    }
    // Closing a question box without choosing is a No, closing a three-way one a Cancel.
    if (request.buttons == EMsg_Buttons::YesNo)
        return EMsg_Answer::No;
    if (request.buttons == EMsg_Buttons::YesNoCancel)
        return EMsg_Answer::Cancel;
    // Reached by OK in an Ok or OkCancel box.
    return EMsg_Answer::Ok;
}

void CMessage_Box::Inform(QWidget *parent, const QString &text)
{
    Show(parent, {kCaptionMessage, text, EMsg_Icon::Information, EMsg_Buttons::Ok});
}

void CMessage_Box::Warn(QWidget *parent, const QString &text)
{
    Show(parent, {kCaptionWarning, text, EMsg_Icon::Warning, EMsg_Buttons::Ok});
}

bool CMessage_Box::Confirm(QWidget *parent, const QString &text, EMsg_Icon icon, EMsg_Answer defaultAnswer)
{
    return Show(parent, {kCaptionConfirm, text, icon, EMsg_Buttons::YesNo, defaultAnswer}) == EMsg_Answer::Yes;
}

void CMessage_Box::SetHook(Hook hook)
{
    CurrentHook() = std::move(hook);
}

bool CMessage_Box::HasHook()
{
    return bool(CurrentHook());
}
