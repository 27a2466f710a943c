#pragma once

#include <QDialog>

class QLineEdit;

// "Update Number": one line of text with a length limit (the exclusion wizard also
// takes a list's new name through it).
class CUpdate_Ex_Num : public QDialog
{
    Q_OBJECT
public:
    CUpdate_Ex_Num(QWidget *parent, const QString &caption, const QString &text, int maxLength);
    QString Text() const;
    void SetText(const QString &text);

private:
    QLineEdit *edit;
};
