/*
 * Turns the quota table into what a run needs: QuotaRunDevices picks the devices and gives each
 * its limit through QuotaForDevice, StartingQuota and UsedQuotaOf reduce a manual limit by what
 * the run's booking shows as used, and QuotaGateVerdict and QuotaCheckVerdict decide, before Send
 * and after the device check, whether to stop, ask or go, with the text to show.
 */
#include "core/sending/quota_rules.h"

#include "core/devices/device_record.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// The port name of a run-device list entry: the text before " - ", else the whole text.
QString PortOfEntry(const QString &entry)
{
    const qsizetype at = entry.indexOf(QStringLiteral(" - "));
    // Example: "COM3 - modem" gives "COM3"; without the separator the whole trimmed text is the
    // port.
    return (at < 0 ? entry : entry.left(at)).trimmed();
}

} // namespace

CDevice_Quota QuotaForDevice(bool quotaMode, const CQuota_Table &table, const QString &portName, qint64 rowCount)
{
    // With quota mode off every device may send the whole list, as an auto device.
    if (!quotaMode)
        return {rowCount, false};
    return {table.QuotaAmountOf(portName, rowCount), table.IsManual(portName)};
}

qint64 StartingQuota(qint64 quota, bool manual, qint64 used)
{
    // Example: manual 10 with 4 used leaves 6; an auto quota is never reduced. The result can be 0
    // or less.
    return manual ? quota - used : quota;
}

qint64 UsedQuotaOf(const std::map<int, int> &usage, const QString &portName)
{
    // Ports match by the number QuotaPortNumber gives; a port without an entry has used 0.
    const auto it = usage.find(QuotaPortNumber(portName));
    return it == usage.end() ? 0 : it->second;
}

QString LesserQuotaQuestion(const QString &total, const QString &assigned, const QString &available)
{
    return QStringLiteral("Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in "
                          "your SMS list.\n\nThe Total number of SMS in list is ") +
           total + QStringLiteral("\nBut only ") + assigned +
           QStringLiteral(" messages have been assigned to connected devices yet.\n") + available +
           QStringLiteral(" unassigned Messages in the SMS list will remain unsent.\n\nDo you want to continue?");
}

QString LesserQuotaQuestion(qint64 total, qint64 assigned)
{
    // Example: total 100 and assigned 60 give "40 unassigned Messages".
    return LesserQuotaQuestion(QString::number(total), QString::number(assigned), QString::number(total - assigned));
}

CQuota_Gate_Verdict QuotaGateVerdict(const CQuota_Table &table, qint64 rowCount, qint64 totalAtAssignment)
{
    if (table.Empty())
        return {EQuota_Gate::Stop, kMsgNoQuotaAssigned};
    // A chosen auto device may send the whole list, so the question is asked only without one;
    // example: 100 rows with 80 assigned ask about 20 left unsent.
    if (!table.HasChosenAutoDevice()) {
        const qint64 assigned = table.AssignedManualQuota();
        if (totalAtAssignment < rowCount || assigned < rowCount)
            return {EQuota_Gate::Ask, LesserQuotaQuestion(rowCount, assigned)};
    }
    return {EQuota_Gate::Go, QString()};
}

std::vector<CRun_Device> QuotaRunDevices(const CQuota_Table &table, const QString &selectorText,
                                         const std::vector<CRun_Device> &published, qint64 rowCount)
{
    const bool all = selectorText == kAllDevice;
    const QString selectedPort = PortOfEntry(selectorText);
    std::vector<CRun_Device> devices;
    for (const CQuota_Line &line : table.Lines()) {
        if ((!line.IsAuto() && line.Amount() <= 0) || !table.IsPortChosen(line.portName))
            continue; // a manual share of 0 or less takes no row at all
        if (!all && !SamePort(selectedPort, line.portName))
            continue;
        const int port = QuotaPortNumber(line.portName);
        // seen keeps only the first chosen line of a port; known requires a published device with
        // that number, whose settings are copied.
        const bool seen = std::any_of(devices.begin(), devices.end(),
                                      [port](const CRun_Device &d) { return d.portNumber == port; });
        const auto known = std::find_if(published.begin(), published.end(),
                                        [port](const CRun_Device &d) { return d.portNumber == port; });
        if (port <= 0 || seen || known == published.end())
            continue; // a port serves one device; a line without a published device has nothing to send with
        CRun_Device device = *known;
        const CDevice_Quota quota = QuotaForDevice(true, table, line.portName, rowCount);
        // The limit is a qint64, the row count for an auto device, so it is clamped to int.
        device.quota = int(std::min<qint64>(quota.quota, std::numeric_limits<int>::max()));
        device.quotaAuto = !quota.manual;
        devices.push_back(device);
    }
    return devices;
}

CQuota_Check_Verdict QuotaCheckVerdict(const std::vector<CRun_Device> &tested,
                                       const std::vector<CDevice_Check_Failure> &failures)
{
    if (tested.empty())
        return {EQuota_Gate::Stop, kMsgQuotaSettings};
    if (failures.empty())
        return {EQuota_Gate::Go, QString()};
    QString list;
    // Each failed device's port name goes on its own line of the message.
    for (const CDevice_Check_Failure &failure : failures)
        list += failure.device.portName + u'\n';
    // Stop only when every tested device failed; a single passing device turns it into a question.
    if (failures.size() >= tested.size())
        return {EQuota_Gate::Stop, AllDevicesFailedText(list)};
    return {EQuota_Gate::Ask, SomeDevicesFailedQuestion(list)};
}
