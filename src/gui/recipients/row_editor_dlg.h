#pragma once

#include <QDialog>

#include <functional>

class CLimited_Text_Edit;
class QLabel;
class QLineEdit;

// "Update": edits the number and message of one row. The number is checked only
// when it was changed, and leaves as typed.
class CRow_Editor_Dlg : public QDialog
{
    Q_OBJECT
public:
    // Returns the refusal text for a changed number, or empty to accept it.
    using Check = std::function<QString(const QString &original, const QString &typed)>;
    CRow_Editor_Dlg(QWidget *parent, qsizetype row, const QString &number, const QString &message,
                    Check check);

    qsizetype Row() const { return row; }
    QString Number() const;
    QString Message() const;
    QLineEdit *NumberEdit() const { return numberEdit; }
    CLimited_Text_Edit *MessageEdit() const { return messageEdit; }
    QString CounterText() const;

    void accept() override;

private:
    qsizetype row;
    QString original;
    Check check;
    QLineEdit *numberEdit;
    CLimited_Text_Edit *messageEdit;
    QLabel *counter;
};
