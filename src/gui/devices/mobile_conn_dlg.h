#pragma once

#include <QDialog>

// The wizard's first window (200): the steps to follow before the scan; "Next"
// goes on to the device window, anything else ends the wizard.
class CMobile_Conn_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMobile_Conn_Dlg(QWidget *parent = nullptr);
};
