#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The modeless one-line window shown over a disabled window while a worker runs.
class CPlease_Wait_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit CPlease_Wait_Dlg(QWidget *parent, const QString &text);
    QString Text() const;

private:
    QLabel *label;
    QTimer *refresh; // keeps the text painted while the owner is busy
};
