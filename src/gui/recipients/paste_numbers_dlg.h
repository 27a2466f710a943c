#pragma once

#include "gui/widgets/worker_dialog.h"

#include <functional>

class QLabel;
class QPlainTextEdit;

// "Add or Paste numbers Manually": a block of numbers separated by line breaks
// and tabs. On OK the owner inserts them (on its worker) and calls back when done.
class CPaste_Numbers_Dlg : public CWorker_Dialog
{
    Q_OBJECT
public:
    using Insert = std::function<void(const QString &text, std::function<void()> done)>;
    CPaste_Numbers_Dlg(QWidget *parent, Insert insert);

    QPlainTextEdit *Edit() const { return edit; }
    QString RowsText() const;

    void accept() override;

private:
    Insert insert;
    QPlainTextEdit *edit;
    QLabel *rows;
};
