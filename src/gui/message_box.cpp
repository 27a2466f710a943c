/*
 * Shows message boxes through one entry point that either hands the request to an installed hook
 * or builds a modal QMessageBox from the request's caption, text, icon and button set. Inform,
 * Warn and Confirm each fill a request with a fixed caption and pass it to Show. The hook lives in
 * one function-local static shared by every call, so once SetHook installs a non-empty hook, no
 * box is shown until an empty hook replaces it.
 */
#include "message_box.h"

#include <QMessageBox>

namespace {
CMessage_Box::Hook &CurrentHook()
{
    // A function-local static is created on first use, so SetHook and Show reach the same object
    // whenever they are first called.
    static CMessage_Box::Hook hook;
    return hook;
}
} // namespace

CMsg_Answer CMessage_Box::Show(QWidget *parent, const CMessage_Request &request)
{
    // A non-empty hook answers in place of the dialog, and its answer is returned as is, without
    // creating any widget.
    if (CurrentHook())
        return CurrentHook()(request);

    QMessageBox box(parent);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.icon) {
    case CMsg_Icon::Information: box.setIcon(QMessageBox::Information); break;
    case CMsg_Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case CMsg_Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (request.buttons) {
    case CMsg_Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case CMsg_Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default, so Enter answers Yes.
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case CMsg_Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    // exec returns the clicked standard button. An Ok click, or a box closed without a choice,
    // falls through to the code below.
    switch (box.exec()) {
    case QMessageBox::Yes: return CMsg_Answer::Yes;
    case QMessageBox::No: return CMsg_Answer::No;
    case QMessageBox::Cancel: return CMsg_Answer::Cancel;
    default: break;
    }
    // Closing a question box without choosing is a No, closing a three-way one a Cancel.
    if (request.buttons == CMsg_Buttons::YesNo)
        return CMsg_Answer::No;
    if (request.buttons == CMsg_Buttons::YesNoCancel)
        return CMsg_Answer::Cancel;
    // Ok boxes end here, with the same answer whether the button was clicked or the box was
    // closed.
    return CMsg_Answer::Ok;
}

void CMessage_Box::Inform(QWidget *parent, const QString &text)
{
    Show(parent, {kCaptionMessage, text, CMsg_Icon::Information, CMsg_Buttons::Ok});
}

void CMessage_Box::Warn(QWidget *parent, const QString &text)
{
    Show(parent, {kCaptionWarning, text, CMsg_Icon::Warning, CMsg_Buttons::Ok});
}

bool CMessage_Box::Confirm(QWidget *parent, const QString &text, CMsg_Icon icon)
{
    // Any answer other than Yes, including closing the box, counts as a refusal.
    return Show(parent, {kCaptionConfirm, text, icon, CMsg_Buttons::YesNo}) == CMsg_Answer::Yes;
}

void CMessage_Box::SetHook(Hook hook)
{
    CurrentHook() = std::move(hook);
}

bool CMessage_Box::HasHook()
{
    return bool(CurrentHook());
}
