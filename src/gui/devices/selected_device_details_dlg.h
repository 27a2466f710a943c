#pragma once

#include <QDialog>

class QPlainTextEdit;

// "Selected Device Details" (353): the connected device report, read-only.
class CSelected_Device_Details : public QDialog
{
    Q_OBJECT
public:
    CSelected_Device_Details(QWidget *parent, const QString &report);
    QString Text() const;

private:
    QPlainTextEdit *text_;
};
