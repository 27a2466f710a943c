#pragma once

#include <QDialog>

// "Information" (386): the scan found no port at all.
class CNo_Device_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit CNo_Device_Dlg(QWidget *parent = nullptr);
};
