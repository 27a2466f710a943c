/*
 * Offers to resume, discard or postpone a run left interrupted in the run store. Offer opens the
 * store, loads the offered run and its rows, and loops on a dialog that can show the rows, discard
 * the run or try Resume; a failed Resume goes back to the dialog. Resume plans the remaining rows
 * and narrows the run's devices to those confirmed in this session, running the wizard first if
 * any are missing. It then checks the sent-items store and exclusion list, and opens the send
 * progress window.
 */
#include "gui/sending/interrupted_run_command.h"

#include "core/app/app_services.h"
#include "core/app/data_folder.h"
#include "gui/devices/connection_wizard_command.h"
#include "core/runs/run_store_location.h"
#include "gui/sending/interrupted_run_dlg.h"
#include "core/sending/run_definition.h"
#include "core/sending/run_resume.h"
#include "gui/sending/send_command.h"
#include "core/sending/sent_item_sink.h"
#include "core/stores/exclusion_store.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString NoDeviceOfRunText(const std::vector<CRun_Device> &stored)
{
    QStringList names;
    for (const CRun_Device &device : stored)
        names << (device.displayText.isEmpty() ? device.portName : device.displayText);
    return QStringLiteral("None of the devices of the interrupted run is selected now (%1). The run was not resumed.")
        .arg(names.join(QStringLiteral(", ")));
}

std::map<int, QString> DeviceTextsOf(const CRun_Summary &run)
{
    std::map<int, QString> texts;
    if (const std::optional<CSend_Options> options = RunOptions(run.definition))
        for (const CRun_Device &device : options->devices)
            texts[device.portNumber] = device.displayText;
    return texts;
}

} // namespace

CInterrupted_Run_Command::CInterrupted_Run_Command(const CCommand_Context &context, CSend_Command &send,
                                                   CConnection_Wizard_Command &wizard, QObject *parent)
    : QObject(parent), context(context), send(send), wizard(wizard)
{
}

void CInterrupted_Run_Command::Offer()
{
    // No database yet: no run was ever recorded, and the start leaves the data folder
    // as it found it.
    if (context.busy.Busy() || send.RunOpen() || !QFileInfo::exists(AppPaths().runDatabase))
        return;
    auto store = OpenRunStore();
    if (!store.ok()) {
        CMessage_Box::Inform(context.window, store.result.text);
        return;
    }
    const auto offered = store.value->InterruptedRunToOffer();
    if (!offered.ok()) {
        CMessage_Box::Inform(context.window, offered.result.text);
        return;
    }
    if (!offered.value)
        return;
    const CRun_Summary &run = *offered.value;
    auto rows = store.value->Rows(run.id);
    if (!rows.ok()) {
        CMessage_Box::Inform(context.window, rows.result.text);
        return;
    }
    std::vector<CRun_Row_Record> unconfirmed;
    // Only Unconfirmed and Committing rows go to the offer dialog; the rows view below gets every
    // row.
    for (const CRun_Row_Record &row : rows.value)
        if (row.state == ERun_Row_State::Unconfirmed || row.state == ERun_Row_State::Committing)
            unconfirmed.push_back(row);
    bool sendUnconfirmed = false; // kept while the user looks at the rows
    for (;;) {
        // The dialog is rebuilt on each pass and the send-unconfirmed choice is carried over, so
        // coming back from the rows view or from a failed resume keeps it.
        CInterrupted_Run_Dlg offer(context.window, InterruptedRunQuestion(run), unconfirmed, sendUnconfirmed);
        const int answer = CDialog_Runner::Run(offer);
        sendUnconfirmed = offer.SendUnconfirmed();
        switch (answer) {
        case CInterrupted_Run_Dlg::kShow: {
            CRun_Rows_Dlg view(context.window, rows.value, DeviceTextsOf(run));
            CDialog_Runner::Run(view);
            continue;
        }
        case CInterrupted_Run_Dlg::kDiscard:
            // A failed discard is reported, and either way the offer ends.
            if (const CResult discarded = store.value->DiscardRun(run.id); !discarded.ok())
                CMessage_Box::Inform(context.window, discarded.text);
            return;
        case CInterrupted_Run_Dlg::kResume:
            if (Resume(*store.value, run.id, sendUnconfirmed))
                return;
            // A resume that stopped on a message returns to the offer instead of ending it.
            continue;
        default:
            return; // decided later: offered again at the next start
        }
    }
}

std::vector<CRun_Device> CInterrupted_Run_Command::StoredDevicesConfirmed(const std::vector<CRun_Device> &stored) const
{
    // Keeps stored devices, in stored order, whose port matches a confirmed one: with stored ports
    // 3 and 5 and only port 5 confirmed, just port 5 is kept.
    const std::vector<CRun_Device> confirmed = send.ConfirmedDevices();
    std::vector<CRun_Device> usable;
    for (const CRun_Device &device : stored)
        if (std::any_of(confirmed.begin(), confirmed.end(),
                        [&](const CRun_Device &c) { return c.portNumber == device.portNumber; }))
            usable.push_back(device);
    return usable;
}

bool CInterrupted_Run_Command::Resume(CRun_Store &store, qint64 run, bool includeUnconfirmed)
{
    CResult_Of<CResume_Plan> planned = PlanResume(store, run, includeUnconfirmed);
    if (!planned.ok()) {
        CMessage_Box::Inform(context.window, planned.result.text);
        return false;
    }
    CResume_Plan &plan = planned.value;
    const std::vector<CRun_Device> stored = plan.options.devices;
    // The run goes out through its own devices; those not confirmed in this session
    // are looked for with the wizard first.
    if (StoredDevicesConfirmed(stored).size() < stored.size())
        wizard.Run();
    plan.options.devices = StoredDevicesConfirmed(stored);
    if (plan.options.devices.empty()) {
        CMessage_Box::Inform(context.window, NoDeviceOfRunText(stored));
        return false;
    }
    // As at Send: a run that saves its sent items must not go out unrecorded.
    const CResult writable = plan.options.saveSentItems ? SentItemsStoreWritable(AppPaths().sentItems) : CResult();
    if (!writable.ok()) {
        CMessage_Box::Inform(context.window, SentItemsUnwritableText(AppPaths().sentItems, writable.text));
        return false;
    }
    CExclusion_Numbers exclusion;
    if (plan.options.useExclusion) {
        QStringList keys;
        // A load failure stops the resume; otherwise the exclusion set is filled from the loaded
        // keys.
        if (const auto loaded = CExclusion_Store::ForPaths(AppPaths()).LoadExclusionSet(keys); !loaded.ok()) {
            CMessage_Box::Inform(context.window, FileErrorText(loaded.text));
            return false;
        }
        exclusion.Replace(keys);
    }
    // The plan's rows move into the progress window, so `plan.rows` is left moved-from; returning
    // true ends the offer loop.
    send.OpenProgressWindow(std::move(plan.rows), plan.options, plan.Definition(QStringLiteral("window")), exclusion);
    return true;
}
