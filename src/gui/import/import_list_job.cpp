/*
 * Runs list-changing import jobs on a worker over a copy of the model's rows, then swaps the
 * result into the model on the window's thread. Also holds the replaceable file chooser of the
 * imports.
 */
#include "gui/import/import_list_job.h"

#include "gui/widgets/background_job.h"
#include "gui/recipients/recipient_commands.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/import/import_request.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>


void RunImportListJob(const CCommand_Context &context, CRecipient_Table_Model &model, QWidget *waitOwner,
                      const QString &waitText, std::function<void(CRecipient_List &)> job,
                      std::function<void()> after)
{
    // The worker fills this copy; the model's own list stays untouched until the completion
    // replaces it.
    auto next = std::make_shared<CRecipient_List>();
    const CRecipient_List *current = &model.List();
    context.window->setEnabled(false);
    // A QPointer goes null if the wait window is deleted along with its owner before the job ends,
    // which is why the completion tests it.
    QPointer<CPlease_Wait_Dlg> wait;
    if (!waitText.isEmpty()) { // the personalised import shows its own progress window instead
        wait = new CPlease_Wait_Dlg(waitOwner, waitText);
        wait->show();
    }
    // The context is copied for the completion lambda, which runs after this function has
    // returned.
    CCommand_Context ctx = context;
    context.busy.Hold(CBackground_Job::Run(
        context.window,
        [next, current, job = std::move(job)] {
            *next = *current; // the window reads the same rows meanwhile; nobody writes them
            job(*next);
        },
        [ctx, &model, next, wait, after = std::move(after)] {
            // The model takes the job's list before `after` runs, so `after` sees the new row
            // count.
            model.ReplaceList(std::move(*next), CRecipient_Table_Model::CChange::Rows);
            if (wait) {
                wait->close();
                wait->deleteLater();
            }
            ctx.window->setEnabled(true);
            ctx.busy.Release();
            after();
        }));
}

namespace {
FChoose_Import_File &Chooser()
{
    // Empty until SetImportFileChooser installs one; being a function-local static, it is built on
    // first use.
    static FChoose_Import_File chooser;
    return chooser;
}
} // namespace

QString ChooseImportFile(QWidget *parent, const QString &filter)
{
    // An installed chooser takes the place of the file dialog.
    if (Chooser())
        return Chooser()(parent, filter);
    return QFileDialog::getOpenFileName(parent, {}, {}, QtFileFilter(filter));
}

void SetImportFileChooser(FChoose_Import_File chooser) { Chooser() = std::move(chooser); }
