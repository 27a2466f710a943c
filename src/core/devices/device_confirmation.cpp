/*
 * Re-checks each checked device row against its modem before a run and publishes the devices that
 * pass. ConfirmDevices first needs at least one checked row with a port name and a positive port
 * number, then publishes an empty partial list and walks the checked rows in order. For each row,
 * CheckRow opens the port, checks the connection, resets, reads the SIM state, then checks the
 * service centre and the mode, and turns the first failure into a question whose OK skips the row
 * and whose Cancel stops. A stop or the device limit publishes only the rows accepted so far,
 * while a full pass publishes devices and quota lines through PublishChosenDevices.
 */
#include "core/devices/device_confirmation.h"

#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "core/devices/sim_pin.h"
#include "core/modem/at_commands.h"
#include "core/modem/modem_identification.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

namespace {

// Ending of each question below, so that OK reads as going on without this row's device.
const QString kContinueWithout = QStringLiteral("\n\nAre you sure you want to continue without selecting device?");

// Accept keeps the row, Skip drops it and goes on to the next checked row, and Stop ends the whole
// confirmation.
enum class ERow_Check { Accept, Skip, Stop };

// Step a to e of one checked row: Accept, or the answer to the question asked.
ERow_Check CheckRow(const CDevice_Row &row, const QString &prefix, CDevice_Tables &tables, std::uint32_t timeoutMs,
                    const CConfirm_Dialogue &dialogue)
{
    // Each failing step returns through this lambda: the dialogue's OK becomes Skip and its Cancel
    // becomes Stop.
    const auto ask = [&](const QString &question) { return dialogue.okToSkip(question) ? ERow_Check::Skip : ERow_Check::Stop; };
    const CDevice_Record &device = row.device;
    if (device.portName.isEmpty())
        return ask(prefix + QStringLiteral("No device has been selected. Please select a device."));
    CSMSSerialPort port;
    try {
        // A port number of zero or below fails before any open is tried, and the short-circuit
        // means CheckConnection runs only on a port that opened.
        if (device.portNumber <= 0 || !port.OpenModem(device.portNumber, timeoutMs) || !CheckConnection(port)) {
            port.Close();
            return ask(NoDeviceQuestion(prefix));
        }
        ResetModem(port);
        // Asked afresh: the PIN may have been entered since the scan, and a locked
        // SIM sends nothing whatever service centre is set.
        const ESim_State sim = ReadSimState(port);
        if (sim == ESim_State::PinRequired || sim == ESim_State::PukRequired) {
            port.Close();
            return ask(prefix + (sim == ESim_State::PinRequired ? kMsgSimPinRequired : kMsgSimPukRequired) + kContinueWithout);
        }
        // A default counts only when the tables know one for the port and the record also holds a
        // nonempty default; without it, a custom number found in the tables still lets the row
        // pass.
        const bool hasDefault = tables.HasDefaultSmsc(device.portName) && !device.defaultSmsc.isEmpty();
        if (!hasDefault && !tables.FindCustomSmsc(device.portName)) {
            port.Close();
            return ask(NoDefaultSmscQuestion(prefix));
        }
        // A row whose mode is not settled is asked about only after every device step has passed.
        if (device.mode == EDevice_Mode::None) {
            port.Close();
            return ask(BlankModeQuestion(prefix));
        }
    } catch (const CSMSException &error) {
        port.Close();
        return ask(ConnectionErrorQuestion(prefix, ErrorMessageOf(error)));
    }
    // Every return path closes the port first, so the port is free again for the run.
    port.Close();
    return ERow_Check::Accept;
}

} // namespace

// Builds one quota line per device in the same order and hands the devices and the quota table to
// the tables in a single Publish call.
void PublishChosenDevices(const std::vector<CDevice_Record> &chosen, CDevice_Tables &tables)
{
    std::vector<CQuota_Line> quota;
    for (const CDevice_Record &device : chosen)
        quota.push_back(QuotaLine(device));
    tables.Publish(chosen, CQuota_Table(std::move(quota)));
}

QString NoDeviceQuestion(const QString &prefix)
{
    return prefix + QStringLiteral("Either no ") + kDeviceWord
        + QStringLiteral(" is connected on this port or selected device is not working properly.") + kContinueWithout;
}

QString NoDefaultSmscQuestion(const QString &prefix)
{
    return prefix
        + QStringLiteral("Default SMSC Number could not be located for this device.\nPlease enter and Save SMSC number "
                         "manually in \u2018Custom SMSC No.\u2019 Field for this Device.\n\nYou can find SMSC Number in "
                         "\u2018SMS Service Center\u2019 Details in the SMS Settings of your ")
        + kDeviceWord + u'.' + kContinueWithout;
}

QString BlankModeQuestion(const QString &prefix)
{
    return prefix + QStringLiteral("SMS Mode details should not be blanked.") + kContinueWithout;
}

QString ConnectionErrorQuestion(const QString &prefix, const QString &errorText)
{
    // An error without text asks the plain no-device question instead of showing an empty "Device
    // Connection Error : ".
    if (errorText.isEmpty())
        return NoDeviceQuestion(prefix);
    return prefix + QStringLiteral("Either no ") + kDeviceWord
        + QStringLiteral(" is connected on this port or selected device is not working properly.\n\nOR\n\n"
                         "Device Connection Error : %1").arg(errorText)
        + kContinueWithout;
}

CConfirm_Result ConfirmDevices(const std::vector<CDevice_Row> &rows, CDevice_Tables &tables,
                               std::uint32_t timeoutMs, const CConfirm_Dialogue &dialogue)
{
    CConfirm_Result result;
    // This test only decides whether to start; inside the loop, a checked row with an empty port
    // name is still visited and CheckRow asks about it.
    const bool anyValid = std::any_of(rows.begin(), rows.end(), [](const CDevice_Row &row) {
        return row.checked && !row.device.portName.isEmpty() && row.device.portNumber > 0;
    });
    if (!anyValid) {
        dialogue.inform(kMsgSelectValidDevice);
        result.outcome = EConfirm_Outcome::NoValidRow;
        return result;
    }
    // The partial list is emptied before any row is checked; each early return below publishes its
    // own partial list, except NothingAccepted, which leaves this empty one.
    tables.PublishPartial({});
    for (const CDevice_Row &row : rows) {
        if (!row.checked)
            continue;
        // For example "COM3 - <port details>" followed by a blank line begins every question about
        // this row.
        const QString prefix = row.device.RunDeviceText() + QStringLiteral("\r\n\r\n");
        const ERow_Check check = CheckRow(row, prefix, tables, timeoutMs, dialogue);
        if (check == ERow_Check::Skip)
            continue;
        if (check == ERow_Check::Stop) {
            result.outcome = EConfirm_Outcome::Cancelled;
            tables.PublishPartial(result.chosen);
            return result;
        }
        result.chosen.push_back(row.device);
        // The limit is tested after the push, so it trips on the 33rd accepted device with
        // kMaxChosenDevices at 32, and the partial list then holds all 33.
        if (result.chosen.size() > size_t(kMaxChosenDevices)) {
            dialogue.inform(kMsgTooManyDevices);
            result.outcome = EConfirm_Outcome::TooMany;
            tables.PublishPartial(result.chosen);
            return result;
        }
    }
    // Every checked row was skipped; nothing more is published, so the empty partial list stays.
    if (result.chosen.empty()) {
        result.outcome = EConfirm_Outcome::NothingAccepted;
        return result;
    }
    PublishChosenDevices(result.chosen, tables);
    result.outcome = EConfirm_Outcome::Published;
    return result;
}
