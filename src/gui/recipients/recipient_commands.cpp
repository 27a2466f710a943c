/*
 * Carries out the main window's recipient-list commands against a table model and a command
 * context that holds the form, the session state, the busy guard and the window. Small edits, such
 * as adding one number, clearing all rows or editing one row, change the model directly. Bulk
 * edits go through RunListJob, which copies the rows on a background job, edits the copy and swaps
 * it into the model at the end; meanwhile the window is disabled and a please-wait window is
 * shown. Dialog-driven commands give their dialog callbacks that start RunListJob and let the
 * dialog finish once the job is done.
 */
#include "gui/recipients/recipient_commands.h"

#include "gui/app/form_face.h"
#include "gui/import/import_report.h"
#include "gui/recipients/apply_message_dlg.h"
#include "gui/widgets/background_job.h"
#include "gui/recipients/paste_numbers_dlg.h"
#include "core/recipients/recipient_session.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/recipients/replace_or_append_dlg.h"
#include "gui/recipients/row_editor_dlg.h"
#include "gui/recipients/update_selected_dlg.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include <QApplication>

#include <algorithm>
#include <memory>

CRecipient_Commands::CRecipient_Commands(const CCommand_Context &context, CRecipient_Table_Model &model,
                                         QObject *parent)
    : QObject(parent), context(context), model(model)
{
}

CNumber_Checks CRecipient_Commands::NumberChecks() const
{
    return context.form.Input().Checks();
}

// The mask has one entry per row, with 1 marking a selected row; the searches for 1 below rely on
// this.
CRow_Mask CRecipient_Commands::CurrentSelectionMask() const
{
    return context.form.SelectedRows(model.RowCount());
}

bool CRecipient_Commands::HasSelectedNumber() const
{
    const CRow_Mask mask = CurrentSelectionMask();
    const auto first = std::find(mask.begin(), mask.end(), 1);
    // Only the first selected row counts: a selection whose first row has a blank number is
    // treated as no selection.
    return first != mask.end() && !model.List().Number(first - mask.begin()).trimmed().isEmpty();
}

bool CRecipient_Commands::RefuseEmptyList()
{
    // Returns true when the command must stop. In that case the user has been told and sent back
    // to the number entry.
    if (model.RowCount() != 0)
        return false;
    CMessage_Box::Inform(context.window, kMsgListEmpty);
    context.form.Focus(EForm_Field::NumberEntry);
    return true;
}

// A dialog that ran a worker leaves the window inactive on some desktops: the
// keyboard would go nowhere until a click.
void CRecipient_Commands::ReturnToWindow()
{
    if (context.window->isActiveWindow())
        return;
    context.window->raise();
    context.window->activateWindow();
}

void CRecipient_Commands::SelectionMarkRow(int row)
{
    // Out-of-range rows are ignored, so callers may pass an index computed from an earlier row
    // count.
    if (row < 0 || row >= model.rowCount())
        return;
    context.form.MarkRow(row);
}

void CRecipient_Commands::UpdateTotalNumbersLabel()
{
    context.form.ShowTotalNumbers(model.RowCount());
    // An empty list also forgets the applied message.
    if (model.RowCount() == 0)
        context.session.appliedMessage.clear();
}

void CRecipient_Commands::RunListJob(QWidget *waitOwner, std::function<void(CRecipient_List &)> job,
                                     bool rowsChange, std::function<void()> after)
{
    // The job writes only into this fresh list. The model's own list is read, never written, until
    // the finish step swaps the copy in.
    auto next = std::make_shared<CRecipient_List>();
    const CRecipient_List *current = &model.List();
    // Disabling the window keeps the user from changing the rows while the worker copies them
    // through the raw pointer.
    context.window->setEnabled(false);
    pleaseWait = new CPlease_Wait_Dlg(waitOwner, kMsgPleaseWait);
    pleaseWait->show();
    // The busy guard holds the job until the finish step releases it. Commands that test Busy
    // return at once in the meantime.
    context.busy.Hold(CBackground_Job::Run(
        this,
        [next, current, job = std::move(job)] {
            *next = *current; // the window reads the same rows meanwhile; nobody writes them
            job(*next);
        },
        [this, next, rowsChange, after = std::move(after)] {
            // Rows is used for edits that add or remove rows, and MessagesOnly for edits that
            // rewrite message text only.
            model.ReplaceList(std::move(*next), rowsChange ? CRecipient_Table_Model::CChange::Rows
                                                           : CRecipient_Table_Model::CChange::MessagesOnly);
            if (pleaseWait) {
                pleaseWait->close();
                pleaseWait->deleteLater();
            }
            context.window->setEnabled(true);
            context.busy.Release();
            // after runs last, so it sees the new rows, an enabled window and a released guard.
            after();
            emit listWorkerFinished();
        }));
}

void CRecipient_Commands::Add()
{
    CRecipient_Session &session = context.session;
    const QString composerText = context.form.Input().composerText;
    QString error;
    // Returns the cleaned number, or an empty string with error set. The number is checked against
    // the current list, the exclusion numbers and the chosen number checks.
    const QString number = ValidateRecipientNumber(model.List(), context.form.Input().numberEntry, error,
                                                   NumberChecks(), session.exclusionNumbers, session.counters);
    if (!number.isEmpty()) {
        // New numbers go to the top of the list, paired with the current composer text.
        model.InsertRow(0, {number, composerText});
        NoteRowInserted(session.appliedMessage, composerText);
        UpdateTotalNumbersLabel();
        context.form.ClearNumberEntry();
    } else {
        CMessage_Box::Inform(context.window, error);
    }
    // Focus returns to the entry after success and failure alike.
    context.form.Focus(EForm_Field::NumberEntry);
}

void CRecipient_Commands::ClearSelected()
{
    if (context.busy.Busy() || RefuseEmptyList())
        return;
    if (!HasSelectedNumber()) {
        CMessage_Box::Inform(context.window, kMsgSelectRecord);
        return;
    }
    CRow_Mask mask = CurrentSelectionMask();
    // The current row is remembered so the mark can be put back near its old place after the
    // removal.
    const int mark = context.form.CurrentRow();
    RunListJob(
        context.window, [mask = std::move(mask)](CRecipient_List &rows) { rows.RemoveRows(mask); }, true,
        [this, mark] {
            UpdateTotalNumbersLabel();
            context.form.Focus(EForm_Field::List);
            // Example: with 10 rows, the mark on row 9 and rows 8 and 9 removed, 8 rows remain and
            // the mark goes to row 7.
            if (model.rowCount() > 0)
                SelectionMarkRow(std::min(mark, model.rowCount() - 1));
            else {
                model.Clear();
                UpdateTotalNumbersLabel();
            }
            ReturnToWindow();
        });
}

void CRecipient_Commands::ClearAll()
{
    if (context.busy.Busy() || RefuseEmptyList())
        return;
    if (!CMessage_Box::Confirm(context.window, kMsgClearAllQuestion, EMsg_Icon::Warning, EMsg_Answer::No))
        return;
    // Clearing all rows runs on the window's thread under a wait cursor, without a worker.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model.Clear();
    UpdateTotalNumbersLabel();
    QApplication::restoreOverrideCursor();
}

bool CRecipient_Commands::GuardPendingNumber()
{
    // An empty entry lets the command go on. A number still typed in the entry stops it, and the
    // user is told.
    if (context.form.Input().numberEntry.trimmed().isEmpty())
        return true;
    CMessage_Box::Inform(context.window, kMsgPendingNumber);
    context.form.Focus(EForm_Field::NumberEntry);
    return false;
}

bool CRecipient_Commands::AskReplaceOrAppend()
{
    // An empty list has nothing to replace or append to, so no question is asked.
    if (model.RowCount() == 0)
        return true;
    const int answer = CReplace_Or_Append_Dlg::Ask(context.window);
    if (answer == CReplace_Or_Append_Dlg::Cancel)
        return false;
    // Append keeps the rows. After either answer the number entry is cleared.
    if (answer == CReplace_Or_Append_Dlg::Replace) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        model.Clear();
        QApplication::restoreOverrideCursor();
    }
    UpdateTotalNumbersLabel();
    context.form.ClearNumberEntry();
    context.form.Focus(EForm_Field::NumberEntry);
    return true;
}

void CRecipient_Commands::PasteManually()
{
    if (!GuardPendingNumber())
        return;
    UpdateTotalNumbersLabel();
    context.form.ClearNumberEntry();
    context.form.Focus(EForm_Field::NumberEntry);
    if (!AskReplaceOrAppend())
        return;
    CRecipient_Session &session = context.session;
    // The row count before the dialog decides afterwards whether the import report is shown.
    const qsizetype before = model.RowCount();
    const QString message = context.form.Input().composerText;
    const CNumber_Checks checks = NumberChecks();
    CPaste_Numbers_Dlg *shown = nullptr;
    // The callback captures this, session and shown by reference. It is only called while the
    // dialog, and so this stack frame, is alive.
    CPaste_Numbers_Dlg dialog(context.window, [&, message, checks](const QString &text, std::function<void()> done) {
        session.counters.Reset();
        auto result = std::make_shared<ImportCounters>();
        auto staged = std::make_shared<qsizetype>(0);
        // Only a pointer to the session's exclusion numbers goes to the worker, which reads them
        // while the window is disabled.
        const CExclusion_Numbers *exclusion = &session.exclusionNumbers;
        RunListJob(
            shown,
            [text, message, checks, exclusion, result, staged](CRecipient_List &rows) {
                *staged = StagePastedNumbers(rows, text, message, checks, *exclusion, *result);
                rows.CommitStaged();
            },
            true,
            [this, result, staged, message, done] {
                context.session.counters = *result;
                // The applied message is noted only when at least one row was staged.
                if (*staged > 0)
                    NoteRowInserted(context.session.appliedMessage, message);
                UpdateTotalNumbersLabel();
                done();
            });
    });
    // shown is set before the dialog runs, so the callback puts the please-wait window over the
    // dialog.
    shown = &dialog;
    const int result = CDialog_Runner::Run(dialog);
    ReturnToWindow();
    if (result != QDialog::Accepted)
        return;
    // Example: 5 rows before and 8 after means no report. 5 before and 5 after, or an empty list
    // afterwards, shows the report, which explains the counters.
    if (model.RowCount() > 0 && model.RowCount() != before)
        return;
    ReportImportOutcome(context.window, EImport_Owner::MainWindow, session.counters);
}

void CRecipient_Commands::ApplyMessage()
{
    if (RefuseEmptyList())
        return;
    const QString message = context.form.Input().composerText;
    // An empty composer is refused, but whitespace alone is accepted.
    if (message.isEmpty()) {
        CMessage_Box::Inform(context.window, kMsgEnterText);
        context.form.Focus(EForm_Field::Composer);
        return;
    }
    CApply_Message_Dlg *shown = nullptr;
    CApply_Message_Dlg::CContext dialogContext;
    dialogContext.hasBlankRows = [this] { return model.List().HasBlankMessage(); };
    dialogContext.hasSelectedRow = [this] { return HasSelectedNumber(); };
    // shown is captured by reference to the local, which is set before the dialog runs.
    dialogContext.apply = [this, &shown, message](EApply_Mode mode, std::function<void()> done) {
        // Only the selected-rows mode needs a mask; the other modes pass an empty one.
        CRow_Mask mask = mode == EApply_Mode::SelectedRows ? CurrentSelectionMask() : CRow_Mask{};
        RunListJob(
            shown,
            [mode, message, mask = std::move(mask)](CRecipient_List &rows) {
                rows.ApplyMessage(mode, message, mask);
            },
            false, done);
    };
    CApply_Message_Dlg dialog(context.window, std::move(dialogContext));
    shown = &dialog;
    const int result = CDialog_Runner::Run(dialog);
    ReturnToWindow();
    // The applied message is recorded only when the dialog is accepted.
    if (result == QDialog::Accepted)
        context.session.appliedMessage = message;
}

void CRecipient_Commands::UpdateSelected()
{
    if (context.busy.Busy() || RefuseEmptyList())
        return;
    // The mask is shared between collecting the numbers and applying the message, so both work on
    // the same rows even if the selection changes while the dialog is open.
    auto mask = std::make_shared<CRow_Mask>(CurrentSelectionMask());
    if (std::find(mask->begin(), mask->end(), 1) == mask->end()) {
        CMessage_Box::Inform(context.window, kMsgSelectRecord);
        return;
    }
    CUpdate_Selected_Dlg *shown = nullptr;
    CUpdate_Selected_Dlg::CContext dialogContext;
    const CRecipient_List *rows = &model.List();
    dialogContext.collectNumbers = [rows, mask] { return rows->Numbers(*mask); };
    dialogContext.apply = [this, &shown, mask](const QString &message, std::function<void()> done) {
        RunListJob(
            shown,
            [message, mask](CRecipient_List &rows) {
                rows.ApplyMessage(EApply_Mode::SelectedRows, message, *mask);
            },
            false, done);
    };
    CUpdate_Selected_Dlg dialog(context.window, std::move(dialogContext));
    shown = &dialog;
    dialog.StartFilling();
    // The result is not examined: any write happens inside the apply callback.
    CDialog_Runner::Run(dialog);
    ReturnToWindow();
}

void CRecipient_Commands::EditRow()
{
    if (context.busy.Busy())
        return;
    const CRow_Mask mask = CurrentSelectionMask();
    // Only the first selected row is edited. With no selection, or with a blank number in that
    // row, the command does nothing and shows no message.
    const auto first = std::find(mask.begin(), mask.end(), 1);
    if (first == mask.end())
        return;
    const qsizetype row = first - mask.begin();
    const CRecipient_Row current = model.List().Row(row);
    if (current.number.isEmpty())
        return;
    const CNumber_Checks checks = NumberChecks();
    CRow_Editor_Dlg dialog(context.window, row, current.number, current.message,
                           [this, checks](const QString &original, const QString &typed) {
                               // The check is given the row's original number together with the
                               // typed one, and reads the list as it stands.
                               return CheckEditedNumber(model.List(), original, typed, checks,
                                                        context.session.exclusionNumbers);
                           });
    const int result = CDialog_Runner::Run(dialog);
    ReturnToWindow();
    if (result != QDialog::Accepted)
        return;
    // Stored exactly as typed: the row editor neither normalises nor trims.
    model.SetRow(row, dialog.Number(), dialog.Message());
    UpdateTotalNumbersLabel();
    context.form.Focus(EForm_Field::List);
}
