/*
 * Runs a Send press as a chain of guards and questions, and any of them can end it: the request
 * read from the form and the session, the quota gate, the first refusal, the blank-message and
 * apply questions, the choice of devices, the GSM-alphabet question, the sent-items store check
 * and the question about a stopped run over the same list. Only after all of them does it disable
 * the main window, show a please-wait window and start the device check. OnDevicesChecked
 * continues from there. It uses the options kept in `pending` and the decision kept in `takeOver`
 * to build the run definition and open the progress window. OpenProgressWindow keeps runOpen and
 * progress set while the dialog lives and emits runClosed when it ends.
 */
#include "gui/sending/send_command.h"

#include "gui/app/control_ids.h"
#include "core/app/data_folder.h"
#include "gui/app/form_face.h"
#include "core/recipients/recipient_rules.h"
#include "core/recipients/recipient_session.h"
#include "core/runs/run_store_location.h"
#include "gui/sending/device_check_runner.h"
#include "gui/sending/progress_export.h"
#include "core/sending/run_definition.h"
#include "core/sending/run_resume.h"
#include "gui/sending/quota_command.h"
#include "core/sending/quota_rules.h"
#include "gui/sending/send_msg_info_dlg.h"
#include "gui/sending/sending_progress_dlg.h"
#include "core/sending/sent_item_sink.h"
#include "gui/sending/store_sinks.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/modem/pdu_encoder.h"

#include <QApplication>

#include <map>
#include <optional>

namespace {

// The field of the main window that shows a field Send refused.
std::optional<EForm_Field> FormField(ESend_Field field)
{
    // Maps a refused field to the form field that gets focus. None gives no focus, and the return
    // after the switch also covers any value the cases do not name.
    switch (field) {
    case ESend_Field::NumberEntry:
        return EForm_Field::NumberEntry;
    case ESend_Field::PauseCount:
        return EForm_Field::PauseCount;
    case ESend_Field::PauseLength:
        return EForm_Field::PauseLength;
    case ESend_Field::None:
        break;
    }
    return std::nullopt;
}

// Names one example character in the question; the caller passes the first one it found.
QString NonGsmQuestion(const QString &character)
{
    return QStringLiteral("Some messages hold characters that standard SMS cannot carry, for example %1.\n\n"
                          "Yes: send them as Unicode (70 characters per SMS).\n"
                          "No: send them as standard SMS; such characters arrive as \"?\".\n"
                          "Cancel: do not send.")
        .arg(NonGsmCharacterName(character));
}

// Example: notSent 40, rows 100, unconfirmed 3 gives "40 of 100 rows not sent", then a paragraph
// about the 3 unconfirmed rows, then the Yes/No/Cancel lines. With unconfirmed 0 the middle
// paragraph is left out.
QString UnfinishedRunQuestion(qint64 notSent, qsizetype rows, qint64 unconfirmed)
{
    QString text = QStringLiteral("The last run over this list stopped with %1 of %2 rows not sent. "
                                  "Send to the %1 rows not sent only?")
                       .arg(notSent)
                       .arg(rows);
    if (unconfirmed > 0)
        text += QStringLiteral("\n\n%1 rows are unconfirmed: they may have been delivered already, "
                               "and go again only with No.")
                    .arg(unconfirmed);
    return text + QStringLiteral("\n\nYes: send to the %1 rows not sent only.\n"
                                 "No: send to all %2 rows again.\n"
                                 "Cancel: do not send.")
                      .arg(notSent)
                      .arg(rows);
}

} // namespace

// The checker is parented to this command, so it is deleted with it. Its Finished signal is the
// only way into OnDevicesChecked, which carries on a Run that returned after starting the check.
CSend_Command::CSend_Command(const CCommand_Context &context, std::function<CSend_Options()> captureOptions, QObject *parent)
    : QObject(parent), context(context), captureOptions(std::move(captureOptions)), checker(new CDevice_Check_Runner(this))
{
    sentItemsSink = DefaultSentItemsSink;
    templatesSink = DefaultTemplatesSink;
    connect(checker, &CDevice_Check_Runner::Finished, this, &CSend_Command::OnDevicesChecked);
}

CSend_Command::~CSend_Command() = default;

// Takes a snapshot of everything the send guards judge. runOpen also counts as true while the
// device check is running, so a second press during the check is treated like one during a run.
CSend_Request CSend_Command::ReadRequest() const
{
    const CForm_Input form = context.form.Input();
    const CRecipient_List &list = context.session.list;
    CSend_Request r;
    r.busy = context.busy.Busy();
    r.runOpen = runOpen || checker->Running();
    r.quotaMode = form.quotaMode;
    r.selectedDeviceText = form.selectedDevice;
    r.selectorText = form.selectorText;
    r.selectorEntries = form.selectorEntries;
    r.numberEntry = form.numberEntry;
    r.rowCount = list.RowCount();
    r.firstNumber = list.RowCount() > 0 ? list.Number(0) : QString();
    r.delayedDelivery = form.delayedDelivery;
    r.pauseEveryText = form.pauseEveryText;
    r.pauseLengthText = form.pauseLengthText;
    // Stops at the first row that has a message, because anyRowMessage only says whether any row
    // has text.
    for (qsizetype i = 0; i < list.RowCount() && !r.anyRowMessage; ++i)
        r.anyRowMessage = !list.Message(i).isEmpty();
    r.composerText = form.composerText;
    r.appliedMessage = context.session.appliedMessage;
    return r;
}

void CSend_Command::Run()
{
    const CSend_Request request = ReadRequest();
    if (SendIgnored(request))
        return;
    // The gate comes after the guards, so a Send refused as busy cannot reach it.
    if (request.quotaMode && !QuotaGate(context.window, request.rowCount))
        return;
    // Only the first refusal is shown, and its field is focused when it maps to one.
    if (const auto refusal = FirstSendRefusal(request)) {
        CMessage_Box::Inform(context.window, refusal->text);
        if (const auto field = FormField(refusal->field))
            context.form.Focus(*field);
        return;
    }
    // From here on the number entry is cleared, even if a later question cancels the send.
    context.form.ClearNumberEntry();
    if (NeedsBlankQuestion(request) &&
        !CMessage_Box::Confirm(context.window, kMsgBlankMessages, EMsg_Icon::Information))
        return;
    if (NeedsApplyDialog(request) && !ApplyComposerText(request.composerText))
        return;
    // The exclusion numbers are reloaded into the session here; OnDevicesChecked later passes the
    // session's numbers to the run.
    if (context.form.Input().useExclusion && reloadExclusionNumbers)
        reloadExclusionNumbers();
    // The options are captured once, here. devicesOverride replaces only their device list.
    pending = captureOptions();
    if (devicesOverride)
        pending.devices = devicesOverride();
    // The selector text is kept for ChosenDevices and for the device-check verdict in
    // AcceptCheckOutcome.
    selectedText = context.form.Input().selectorText;
    // In quota mode the quota rules pick the devices from the row count; otherwise the selector
    // text filters them.
    pending.devices = pending.quotaMode ? QuotaDevicesForSend(pending.devices, selectedText, request.rowCount)
                                        : ChosenDevices(pending);
    // An empty device list ends the send, with a message that depends on the mode.
    if (pending.devices.empty()) {
        CMessage_Box::Inform(context.window, pending.quotaMode ? kMsgQuotaSettings : NoDeviceText());
        return;
    }
    // The question is asked only when the captured format is not already Unicode. A Yes switches
    // pending to Unicode.
    if (!pending.format.unicode && !AskForNonGsmCharacters())
        return;
    // Refused before the first message: a campaign must not go out unrecorded.
    const CResult writable = pending.saveSentItems ? SentItemsStoreWritable(AppPaths().sentItems) : CResult();
    if (!writable.ok()) {
        CMessage_Box::Inform(context.window, SentItemsUnwritableText(AppPaths().sentItems, writable.text));
        return;
    }
    // This is the last question before the check. Its answer stays in takeOver until
    // OnDevicesChecked uses it.
    if (!AskAboutUnfinishedRun(request.rowCount))
        return;
    // The please-wait window deletes itself on close, and the QPointer then reads null. The main
    // window stays disabled until OnDevicesChecked enables it again.
    pleaseWait = new CPlease_Wait_Dlg(context.window, kMsgPleaseWait);
    pleaseWait->setAttribute(Qt::WA_DeleteOnClose);
    context.window->setEnabled(false);
    pleaseWait->show();
    // Run returns here; the send continues when the checker emits Finished.
    checker->Start(pending.devices, pacing);
}

// A message with characters outside the GSM alphabet would arrive with "?" in their
// place: the user chooses Unicode (the default), the question marks, or no run.
bool CSend_Command::AskForNonGsmCharacters()
{
    const CRecipient_List &list = context.session.list;
    QString character;
    const QString *checked = nullptr; // rows mostly share one text: check each run of equal texts once
    // The loop ends as soon as one non-GSM character has been found.
    for (qsizetype i = 0; i < list.RowCount() && character.isEmpty(); ++i) {
        const QString &message = list.Message(i);
        // The pointer test skips a row that returns the same string object; the value test skips
        // an equal copy. Each row is compared only with the last text checked, so the texts A, B,
        // A check A twice.
        if (checked && (checked == &message || *checked == message))
            continue;
        character = FirstNonGsmCharacter(message);
        checked = &message;
    }
    if (character.isEmpty())
        return true;
    // Yes is the default button. Cancel, or closing the box, falls to the default branch and stops
    // the send.
    switch (CMessage_Box::Show(context.window, {kCaptionConfirm, NonGsmQuestion(character), EMsg_Icon::Question,
                                                EMsg_Buttons::YesNoCancel, EMsg_Answer::Yes})) {
    case EMsg_Answer::Yes:
        pending.format.unicode = true;
        return true;
    case EMsg_Answer::No:
        return true;
    default:
        return false;
    }
}

// The applied message changes before the dialog shows, so a cancelled dialog is not
// offered again for the same text.
bool CSend_Command::ApplyComposerText(const QString &composer)
{
    context.session.appliedMessage = composer;
    CSend_Msg_Info_Dlg dialog(context.window);
    // Cancel stops the send. Yes writes the composer text into all rows or only the blank rows.
    // Continue leaves the list as it is and goes on.
    const int answer = CDialog_Runner::Run(dialog);
    if (answer == CSend_Msg_Info_Dlg::kCancel)
        return false;
    if (answer == CSend_Msg_Info_Dlg::kYes)
        context.session.list.ApplyMessage(dialog.ApplyToAll() ? EApply_Mode::AllRows : EApply_Mode::BlankRows, composer);
    return true;
}

// The all-devices text keeps every device; otherwise a device must match displayText exactly. If
// nothing matches, the list is empty and Run reports it.
std::vector<CRun_Device> CSend_Command::ChosenDevices(const CSend_Options &options) const
{
    if (selectedText == kAllDevice)
        return options.devices;
    std::vector<CRun_Device> chosen;
    for (const CRun_Device &device : options.devices) {
        if (device.displayText == selectedText)
            chosen.push_back(device);
    }
    return chosen;
}

void CSend_Command::OnDevicesChecked(const std::vector<CDevice_Check_Failure> &failures)
{
    // The please-wait window may already be gone, so the QPointer is tested. The main window is
    // enabled again before any message box appears.
    if (pleaseWait)
        pleaseWait->close();
    context.window->setEnabled(true);
    if (!(pending.quotaMode ? AcceptQuotaCheck(context.window, pending.devices, failures) : AcceptCheckOutcome(failures)))
        return;
    // A run that takes over a stopped one marks it, so it is not asked about again.
    CRun_Definition definition = MakeRunDefinition(QStringLiteral("window"), QString(), pending);
    definition.resumedFrom = takeOver.run;
    // When only the rows not sent go, they come from the resume plan; otherwise the list rows are
    // read at this moment. takeOver is then reset so that a later Send cannot reuse it.
    std::vector<CRun_Input_Row> rows = takeOver.restOnly ? std::move(takeOver.rows) : ListRows();
    takeOver = {};
    OpenProgressWindow(std::move(rows), pending, definition, context.session.exclusionNumbers);
}

// Stop informs the user and ends the send, and Ask needs a Yes. After that the failed devices are
// dropped, and if none are left the send ends without a message.
bool CSend_Command::AcceptCheckOutcome(const std::vector<CDevice_Check_Failure> &failures)
{
    const CDevice_Check_Verdict verdict = DeviceCheckVerdict(selectedText, pending.devices, failures);
    if (verdict.step == ECheck_Step::Stop) {
        CMessage_Box::Inform(context.window, verdict.text);
        return false;
    }
    if (verdict.step == ECheck_Step::Ask &&
        CMessage_Box::Show(context.window, {kCaptionMessage, verdict.text, EMsg_Icon::Information,
                                            EMsg_Buttons::YesNo}) != EMsg_Answer::Yes)
        return false;
    pending.devices = WithoutFailed(pending.devices, failures);
    return !pending.devices.empty();
}

// One input row per list row, in list order, holding its number and its message.
std::vector<CRun_Input_Row> CSend_Command::ListRows() const
{
    const CRecipient_List &list = context.session.list;
    std::vector<CRun_Input_Row> rows;
    rows.reserve(size_t(list.RowCount()));
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        rows.push_back({list.Number(i), list.Message(i)});
    return rows;
}

// A second press over a list whose run stopped must not send everyone again unasked:
// the rows not sent only (the default), all of them again, or nothing.
bool CSend_Command::AskAboutUnfinishedRun(qsizetype rowCount)
{
    // takeOver is cleared first, so a cancelled question or a store error leaves no earlier
    // decision behind.
    takeOver = {};
    auto store = OpenRunStore();
    // If the run store cannot be opened, the send is blocked rather than skipping the question.
    if (!store.ok()) {
        CMessage_Box::Inform(context.window, store.result.text);
        return false;
    }
    std::vector<CRun_Row_Input> keyRows;
    keyRows.reserve(size_t(rowCount));
    for (CRun_Input_Row &row : ListRows())
        keyRows.push_back({std::move(row.number), std::move(row.message)});
    // The window records its runs with no common message: every row carries its own.
    const QByteArray key = RecipientListKey(keyRows, QString());
    // The lookup uses the key built from the list's content and the session's start time.
    const auto found = store.value->UnfinishedRunOfList(key, context.session.startedMs);
    if (!found.ok()) {
        CMessage_Box::Inform(context.window, found.result.text);
        return false;
    }
    // No stopped run was found, so the whole list is sent with no question.
    if (!found.value)
        return true;
    const CRun_Summary &run = *found.value;
    switch (CMessage_Box::Show(context.window,
                               {kCaptionMessage,
                                UnfinishedRunQuestion(run.counts.NotSentTotal(), rowCount, run.counts.UnconfirmedTotal()),
                                EMsg_Icon::Question, EMsg_Buttons::YesNoCancel, EMsg_Answer::Yes})) {
    case EMsg_Answer::Yes: {
        // Yes sends only the rows from the resume plan. If the plan fails, the send is blocked.
        CResult_Of<CResume_Plan> plan = PlanResume(*store.value, run.id, false);
        if (!plan.ok()) {
            CMessage_Box::Inform(context.window, plan.result.text);
            return false;
        }
        takeOver = {run.id, true, std::move(plan.value.rows)};
        return true;
    }
    case EMsg_Answer::No:
        // No still records the stopped run's id, so the new run marks that run; the rows come from
        // the whole list.
        takeOver = {run.id, false, {}};
        return true;
    default:
        return false;
    }
}

std::vector<CRun_Device> CSend_Command::ConfirmedDevices() const
{
    // Without an override, this calls captureOptions again and returns its devices.
    return devicesOverride ? devicesOverride() : captureOptions().devices;
}

void CSend_Command::OpenProgressWindow(std::vector<CRun_Input_Row> rows, const CSend_Options &runOptions,
                                       const CRun_Definition &definition, const CExclusion_Numbers &exclusionNumbers)
{
    CRun_Setup setup;
    setup.rows = std::move(rows);
    setup.options = runOptions;
    setup.pacing = pacing;
    // The predicate holds its own copy of the exclusion numbers in a shared pointer, so later
    // changes to the session do not affect a running send.
    auto exclusion = std::make_shared<CExclusion_Numbers>(exclusionNumbers);
    setup.isExcluded = [exclusion](const QString &number) { return exclusion->ContainsNumber(number); };
    // A sink is created only when the options ask for it and its factory is set.
    if (runOptions.saveSentItems && sentItemsSink)
        setup.sentItems = sentItemsSink();
    if (runOptions.saveTemplates && templatesSink)
        setup.templates = templatesSink();
    auto store = OpenRunStore();
    // If the store fails, no window opens, runOpen stays false and runClosed is not emitted.
    if (!store.ok()) {
        CMessage_Box::Inform(context.window, store.result.text);
        return;
    }
    setup.runStore = std::shared_ptr<CRun_Store>(std::move(store.value));
    setup.runDefinition = definition;
    CProgress_Dlg_Options options;
    // Retries being on also decides the column widths and what the export writes.
    options.retryOn = runOptions.retries > 0;
    options.closeWaitMs = pacing.closeWaitMs;
    options.exportRows = [retryOn = options.retryOn](CExport_Flow &flow, const CSend_Run &run) {
        ExportProgressRows(flow, run, retryOn);
    };
    // runOpen and progress are set only while the local dialog exists. ReadRequest reads runOpen
    // when judging a new Send.
    runOpen = true;
    CSMS_Sending_Dlg dialog(context.window, std::move(setup), options);
    progress = &dialog;
    CDialog_Runner::Run(dialog);
    progress = nullptr;
    runOpen = false;
    // After the dialog closes, the main window is brought back to the front and listeners learn
    // through runClosed.
    context.window->activateWindow();
    emit runClosed();
}
