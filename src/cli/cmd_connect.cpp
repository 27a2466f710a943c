// bulksms connect: scan, choose devices, confirm, and print what the confirmation published.

#include "cli_command.h"
#include "cli_devices.h"

#include "core/devices/device_confirmation.h"
#include "core/devices/device_tables.h"
#include "core/devices/device_wizard.h"
#include "core/devices/work_control.h"
#include "core/modem/port_registry.h"

#include <cstdio>
#include <optional>

namespace {

// Writes the text's UTF-8 bytes to stdout exactly as they are, adding nothing, so multi-line texts
// such as the quota lines and the report keep their own line breaks.
void WriteRaw(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Prints the published state as tagged sections: run devices, selector, label, quota and report.
// Each run-device line is the device text, a tab, its port number and a tab, then its entry of the
// mode table at the same index.
void PrintPublished(const CDevice_Tables_State &state)
{
    CliOut(QStringLiteral("[run-devices]"));
    const QStringList texts = state.RunDeviceTexts();
    const std::vector<int> modes = state.ModeTable();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The port comes from the chosen device at the same index. When chosen is shorter than the
        // texts the port column shows 0; for example, three texts and two chosen devices print 0
        // on the third line.
        const int port = i < qsizetype(state.chosen.size()) ? state.chosen[size_t(i)].portNumber : 0;
        CliOut(texts[i] + u'\t' + QString::number(port) + u'\t' + QString::number(modes[size_t(i)]));
    }
    CliOut(QStringLiteral("[selector]"));
    for (const QString &entry : state.selector)
        CliOut(entry);
    CliOut(QStringLiteral("[label]"));
    CliOut(SelectedDeviceLabel(state));
    CliOut(QStringLiteral("[quota]"));
    WriteRaw(state.quota.Text());
    CliOut(QStringLiteral("[report]"));
    WriteRaw(state.ConnectedDeviceReportText());
}

// Checks the chosen rows and applies their mode and service centre; an error text on failure.
QString ApplyChoices(CDevice_Wizard &wizard, const std::vector<CCli_Port_Choice> &choices)
{
    // With no --port given, the rows keep the checked state the scan gave them.
    if (choices.empty())
        return QString();
    // Clears every check first so that only the ports named on the command line are confirmed.
    for (CDevice_Row &row : wizard.rows)
        row.checked = false;
    for (const CCli_Port_Choice &choice : choices) {
        // Rows are matched by port name. A port the scan did not list ends the apply with an
        // error, and Connect then stops before confirming anything.
        const int row = FindRowOfPort(wizard.rows, PortName(choice.portNumber));
        if (row < 0)
            return QStringLiteral("%1 is not in the device list").arg(PortName(choice.portNumber));
        wizard.rows[size_t(row)].checked = true;
        // The mode changes only when the choice names one; otherwise the row keeps the mode it
        // already had.
        if (choice.textMode)
            wizard.SetMode(row, *choice.textMode ? EDevice_Mode::Text : EDevice_Mode::Pdu);
        if (choice.smsc) {
            // A non-empty text from SaveCustomSmsc is its refusal of the number, and it is passed
            // up as the error.
            const QString problem = wizard.SaveCustomSmsc(row, true, *choice.smsc);
            if (!problem.isEmpty())
                return problem;
        }
    }
    return QString();
}

// Exit codes: 0 once the confirmation published and the result is printed, 1 when no device was
// found or the confirmation did not publish, 2 when a --port choice could not be applied.
int Connect(const std::vector<CCli_Port_Choice> &choices, bool answerOk)
{
    CDevice_Wizard wizard(DeviceTables(), CPacing::Product());
    // Opens the shared device tables for the wizard after the wizard is built on them and before
    // the scan fills its rows.
    DeviceTables().OpenWizard();
    CWork_Control control;
    const CScan_Result scan = wizard.Scan(control, {});
    CliPrintBlockedPorts(scan);
    if (wizard.rows.empty()) {
        CliPrintNoDevice();
        return 1;
    }
    const QString problem = ApplyChoices(wizard, choices);
    if (!problem.isEmpty()) {
        CliErr(problem);
        return 2;
    }
    CConfirm_Dialogue dialogue;
    // Every question the confirmation asks goes to stderr after "? ". Each one gets the same fixed
    // answer: true for --answer ok, false for the default cancel.
    dialogue.okToSkip = [answerOk](const QString &question) {
        CliErr(QStringLiteral("? ") + question);
        return answerOk;
    };
    dialogue.inform = [](const QString &notice) { CliErr(notice); };
    const CConfirm_Result result = ConfirmDevices(wizard.rows, DeviceTables(),
                                                  std::uint32_t(CPacing::Product().channelTimeoutMs), dialogue);
    // Any outcome other than Published ends with exit code 1 and prints nothing more.
    if (result.outcome != EConfirm_Outcome::Published)
        return 1;
    // Prints a snapshot of the tables as they stand after the confirmation published them.
    PrintPublished(DeviceTables().Snapshot());
    return 0;
}

// Takes out each --port with its value before general option parsing, because the option may
// repeat. Every other argument is gathered in rest and parsed as usual.
int RunConnect(const CCli_Command &self, const QStringList &args)
{
    std::vector<CCli_Port_Choice> choices;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] != u"--port") {
            rest << args[i];
            continue;
        }
        if (i + 1 >= args.size())
            return CliUsageError(self, QStringLiteral("--port needs a value"));
        // The pre-increment consumes the value, so the loop does not read it again as an argument.
        const auto choice = CliPortChoice(args[++i]);
        if (!choice)
            return CliUsageError(self, QStringLiteral("--port '%1' is not COMn[:pdu|:text][:smsc=NUMBER]").arg(args[i]));
        choices.push_back(*choice);
    }
    const CCli_Options options(rest, {QStringLiteral("answer")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    // With no --answer given, every question is answered cancel.
    const QString answer = options.has(QStringLiteral("answer")) ? options.value(QStringLiteral("answer")) : QStringLiteral("cancel");
    if (answer != u"ok" && answer != u"cancel")
        return CliUsageError(self, QStringLiteral("--answer must be ok or cancel"));
    return Connect(choices, answer == u"ok");
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("connect"),
    QStringLiteral("connect [--port COMn[:pdu|:text][:smsc=NUMBER]]... [--answer ok|cancel]"),
    QStringLiteral("Scans, chooses the given devices (default all), confirms them as the wizard does, and prints "
                   "the run-device list, selector, label, quota lines and connected device report. Questions go to "
                   "stderr and get the --answer (default cancel)."),
    RunConnect}};

} // namespace
