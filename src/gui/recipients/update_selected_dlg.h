#pragma once

#include "gui/widgets/worker_dialog.h"
#include "gui/widgets/background_job.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class CLimited_Text_Edit;
class CPlease_Wait_Dlg;
class QLabel;
class QTableView;

// "Update Selected Messages": shows the selected numbers and writes one message
// into those rows. The composer and the last applied message stay as they are.
class CUpdate_Selected_Dlg : public CWorker_Dialog
{
    Q_OBJECT
public:
    struct CContext
    {
        // Runs on a worker: the Number of every selected row, in list order.
        std::function<QStringList()> collectNumbers;
        // Writes the rows (on the owner's worker) and calls `done` afterwards.
        std::function<void(const QString &message, std::function<void()> done)> apply;
    };
    CUpdate_Selected_Dlg(QWidget *parent, CContext context);
    ~CUpdate_Selected_Dlg() override;

    // Fills "Selected Numbers" on a worker; a second call while one runs does nothing.
    void StartFilling();
    bool IsFilling() const { return filling != nullptr; }

    QStringList SelectedNumbers() const { return numbers; }
    QString TotalText() const;
    QString CounterText() const;
    CLimited_Text_Edit *MessageEdit() const { return messageEdit; }
    QTableView *NumbersView() const { return view; }

    void accept() override;

signals:
    void filled();

private:
    CContext context;
    QStringList numbers;
    QPointer<CBackground_Job> filling;
    CPlease_Wait_Dlg *pleaseWait = nullptr;
    QTableView *view;
    CLimited_Text_Edit *messageEdit;
    QLabel *counter;
    QLabel *total;
};
