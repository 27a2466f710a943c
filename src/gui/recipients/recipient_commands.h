#pragma once

#include "gui/app/command_context.h"
#include "core/recipients/recipient_list.h"
#include "core/recipients/recipient_rules.h"

#include <QObject>
#include <QPointer>

#include <functional>

class CPlease_Wait_Dlg;
class CRecipient_Table_Model;

// The commands of the recipient list: Add, Clear Selected, Clear All, Paste,
// Apply, Update Selected and Edit Row, and the list worker they share. A worker
// runs over a copy of the rows, holding the busy token, with the window disabled
// and the please-wait window over the dialog that started it.
class CRecipient_Commands : public QObject
{
    Q_OBJECT
public:
    CRecipient_Commands(const CCommand_Context &context, CRecipient_Table_Model &model,
                        QObject *parent = nullptr);

    void Add();
    void ClearSelected();
    void ClearAll();
    void PasteManually();
    void ApplyMessage();
    void UpdateSelected();
    void EditRow();

    // Shared steps of the commands that fill the list from outside (import).
    bool GuardPendingNumber();
    bool AskReplaceOrAppend(); // false: the command stops
    void UpdateTotalNumbersLabel();
    CNumber_Checks NumberChecks() const;

    // Puts the current row mark on `row`, keeping the selection.
    void SelectionMarkRow(int row);

signals:
    void listWorkerFinished();

private:
    // Runs a list job on a worker over a copy of the rows, with the please-wait
    // window over `waitOwner` and the window disabled; the result replaces the rows.
    void RunListJob(QWidget *waitOwner, std::function<void(CRecipient_List &)> job, bool rowsChange,
                    std::function<void()> after);
    CRow_Mask CurrentSelectionMask() const;
    bool HasSelectedNumber() const;
    bool RefuseEmptyList();
    void ReturnToWindow();

    CCommand_Context context;
    CRecipient_Table_Model &model;
    QPointer<CPlease_Wait_Dlg> pleaseWait;
};
