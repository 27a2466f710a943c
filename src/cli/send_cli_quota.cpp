/*
 * Turns a --quota value into entries, and the entries into a CQuota_Table over the run's devices.
 * It then applies the quota window's checks and the send gate, with --continue-without-failed
 * answering Yes to any question. PlanQuotaRun must come before CheckQuotaDevices, because it
 * replaces cli.options.devices with the devices of the quota run, which the check then probes.
 * Every error and question goes to stderr.
 */
#include "send_cli_quota.h"

#include "cli_command.h"

#include "core/sending/quota_rules.h"

namespace {

// A question of the window: Yes with --continue-without-failed, else refused.
bool Answer(const CSend_Cli &cli, const QString &question)
{
    // The question is printed whatever the answer; a refusal also names the option that would have
    // answered it.
    CliErr(question);
    if (cli.continueWithoutFailed)
        return true;
    CliErr(QStringLiteral("(--continue-without-failed answers Yes)"));
    return false;
}

} // namespace

// Parses a comma-separated list of COMn=N or COMn=auto. For example "COM3=50,COM4=auto" gives {3,
// 50} and {4, auto}. A single bad part fails the whole argument, and a port given twice yields two
// entries.
CResult_Of<std::vector<CCli_Quota_Entry>> ParseQuotaArgument(const QString &text)
{
    std::vector<CCli_Quota_Entry> entries;
    for (const QString &part : text.split(u',')) {
        const QString port = part.section(u'=', 0, 0).trimmed();
        const QString amount = part.section(u'=', 1).trimmed();
        CCli_Quota_Entry entry;
        entry.portNumber = CliPortArgument(port);
        // At most nine digits, so toInt cannot overflow; "0" is an accepted amount.
        bool digits = !amount.isEmpty() && amount.size() <= 9;
        for (const QChar c : amount)
            digits = digits && c >= u'0' && c <= u'9';
        // The port and the "=" are checked before the amount, so "x=auto" and a bare "COM3" both
        // fail with the format message.
        if (entry.portNumber <= 0 || !part.contains(u'='))
            return CResult::Fail(EResult_Code::Refused, QStringLiteral("--quota '%1' is not COMn=N or COMn=auto").arg(part));
        // "auto" is matched case-insensitively and leaves the amount empty.
        if (amount.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0) {
            entry.amount.reset();
        } else if (digits) {
            entry.amount = amount.toInt();
        } else {
            return CResult::Fail(EResult_Code::Refused,
                                 QStringLiteral("--quota '%1': the amount must be a number of messages or auto").arg(part));
        }
        entries.push_back(entry);
    }
    return entries;
}

CResult_Of<CQuota_Table> QuotaTableFor(const std::vector<CRun_Device> &devices,
                                       const std::vector<CCli_Quota_Entry> &entries)
{
    for (const CCli_Quota_Entry &entry : entries) {
        // Every named port must be one of the run's devices before any table is built.
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const CRun_Device &d) { return d.portNumber == entry.portNumber; }))
            return CResult::Fail(EResult_Code::Refused,
                                 QStringLiteral("--quota names COM%1, which is not a device of the run").arg(entry.portNumber));
    }
    std::vector<CQuota_Line> lines;
    for (const CRun_Device &device : devices) {
        // The line's label is the part of the device text after the first " - ".
        CQuota_Line line{device.portName, device.displayText.section(QStringLiteral(" - "), 1).trimmed()};
        for (const CCli_Quota_Entry &entry : entries) {
            // A later entry for the same port overrides an earlier one: "COM3=5,COM3=auto" ends
            // with manual false and amount 0.
            if (entry.portNumber == device.portNumber) {
                line.manual = entry.amount.has_value();
                line.amount = entry.amount.value_or(0);
            }
        }
        lines.push_back(line);
    }
    return CQuota_Table(std::move(lines));
}

bool PlanQuotaRun(CSend_Cli &cli)
{
    const CResult_Of<CQuota_Table> planned = QuotaTableFor(cli.options.devices, cli.quota);
    if (!planned.ok()) {
        CliErr(QStringLiteral("bulksms send: ") + planned.result.text);
        return false;
    }
    const CQuota_Table &table = planned.value;
    const qint64 rows = qint64(cli.rows.size());
    // Manual amounts may not add up to more than the rows. For example, 3 rows with COM3=2 and
    // COM4=2 give 4 > 3 and are refused.
    if (table.AssignedManualQuota() > rows) {
        CliErr(kMsgQuotaTooLarge);
        return false;
    }
    // The table is assigned now, for the list as it stands.
    const CQuota_Gate_Verdict gate = QuotaGateVerdict(table, rows, rows);
    if (gate.step == EQuota_Gate::Stop) {
        CliErr(gate.text);
        return false;
    }
    if (gate.step == EQuota_Gate::Ask && !Answer(cli, gate.text))
        return false;
    // The run's devices become the ones the quota table assigns; an empty result means no device
    // received any rows.
    cli.options.devices = QuotaRunDevices(table, kAllDevice, cli.options.devices, rows);
    if (cli.options.devices.empty()) {
        CliErr(kMsgQuotaSettings);
        return false;
    }
    return true;
}

bool CheckQuotaDevices(CSend_Cli &cli)
{
    const auto failures = CheckRunDevices(cli.options.devices);
    for (const auto &failure : failures)
        CliErr(QStringLiteral("%1: %2").arg(failure.device.portName, failure.error));
    const CQuota_Check_Verdict verdict = QuotaCheckVerdict(cli.options.devices, failures);
    if (verdict.step == EQuota_Gate::Stop) {
        CliErr(verdict.text);
        return false;
    }
    if (verdict.step == EQuota_Gate::Ask && !Answer(cli, verdict.text))
        return false;
    cli.options.devices = WithoutFailed(cli.options.devices, failures);
    // False also when every device failed; no extra message is printed for that case here.
    return !cli.options.devices.empty();
}
