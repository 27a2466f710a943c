#pragma once

#include "app/busy_token.h"

class QWidget;
struct CMain_Form;
struct CRecipient_Session;

// What a command of the main window works with: the window (owner of its
// dialogs and messages), its form, the recipients it shares, and the busy token.
// The window owns all four and outlives every command.
struct CCommand_Context
{
    QWidget *window;
    CMain_Form &form;
    CRecipient_Session &session;
    CBusy_Token &busy;
};
