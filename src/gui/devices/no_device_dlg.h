#pragma once

#include <QDialog>
#include <QStringList>

// "Information" (386): the scan found no port at all, or only ports that did not
// answer; those are listed, so that the user knows which were tried.
class CNo_Device_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit CNo_Device_Dlg(QWidget *parent = nullptr, const QStringList &silentPorts = {});
};
