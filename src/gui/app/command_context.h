#pragma once

#include "gui/app/busy_token.h"

class CForm_Face;
class QWidget;
struct CRecipient_Session;

// What a command of the main window works with: the window (owner of its
// dialogs and messages), its form's values and the few changes a command makes
// on it (never its widgets), the recipients it shares, and the busy token. The
// window owns all four and outlives every command; a command that needs another
// gets it by reference when the window makes it.
struct CCommand_Context
{
    QWidget *window;
    CForm_Face &form;
    CRecipient_Session &session;
    CBusy_Token &busy;
};
