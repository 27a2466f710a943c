#pragma once

#include "gui/app/command_context.h"
#include "core/recipients/recipient_list.h"

#include <QString>

#include <functional>

class CRecipient_Commands;
class CRecipient_Table_Model;

// What the import commands share with the list commands of the window: the model
// of the rows and the shared steps (pending-number guard, replace-or-append,
// the "Total Numbers" label).
// The window hands it to the import commands; both outlive them.
struct CImport_Host
{
    CRecipient_Table_Model &model;
    CRecipient_Commands &commands;
};

// Runs an import job on a worker over a copy of the rows, holding the busy token,
// with the window disabled and the please-wait window showing `waitText`; the rows
// it leaves replace the list, then `after` runs on the window's thread.
void RunImportListJob(const CCommand_Context &context, CRecipient_Table_Model &model, QWidget *waitOwner,
                      const QString &waitText, std::function<void(CRecipient_List &)> job,
                      std::function<void()> after);

// The file dialog of the imports (open mode, the file must exist); tests replace it.
using FChoose_Import_File = std::function<QString(QWidget *parent, const QString &filter)>;
QString ChooseImportFile(QWidget *parent, const QString &filter);
void SetImportFileChooser(FChoose_Import_File chooser);
