#pragma once

#include <QDialog>

class QRadioButton;

// Dialog 264, "Information": the composer text changed since it was last applied;
// apply it to every row or to the blank rows, go on without applying, or cancel.
class CSend_Msg_Info_Dlg : public QDialog
{
    Q_OBJECT
public:
    enum EResult { kCancel = 0, kYes = 1, kContinue = 2 };
    explicit CSend_Msg_Info_Dlg(QWidget *parent);

    bool ApplyToAll() const; // radio 1164; else 1165, blank rows only
    void ChooseBlankRowsOnly();

private:
    QRadioButton *allRows;
    QRadioButton *blankRows;
};
