#pragma once

#include <QDialog>

// "Information": the question asked before filling a list that already has rows.
// Results: 1 replace (clear the list first), 2 append, 0 cancel (also Escape and
// the close box).
class CReplace_Or_Append_Dlg : public QDialog
{
    Q_OBJECT
public:
    enum Result { Cancel = 0, Replace = 1, Append = 2 };
    explicit CReplace_Or_Append_Dlg(QWidget *parent = nullptr);

    // Asks through the message service when a test hook is installed, else shows
    // the dialog.
    static int Ask(QWidget *parent);
};
