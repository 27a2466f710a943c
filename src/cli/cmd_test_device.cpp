// bulksms test-device: the connection test cases of one device, as the wizard runs them.

#include "cli_command.h"
#include "cli_devices.h"

#include "core/app/product.h"
#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "core/devices/device_wizard.h"
#include "core/devices/work_control.h"
#include "core/modem/modem_number.h"
#include "core/modem/port_registry.h"

#include <QFileInfo>

namespace {

const QString kMsgReportSaved = QStringLiteral("Test SMS status report has been saved.");

// ReportFileName can change the chosen name, and the final path is what gets written and shown.
// Both messages go to stderr, which keeps stdout for the case lines.
int WriteReport(const QString &chosen, const QString &entry, const std::vector<CTest_Case> &cases)
{
    const QString path = ReportFileName(chosen);
    if (const CResult written = WriteReportFile(path, TestReportBytes(TestReportText(entry, cases))); !written.ok()) {
        CliErr(kMsgFileWriteError);
        CliErr(QStringLiteral("bulksms test-device: %1: %2").arg(path, written.text));
        return 1;
    }
    CliErr(kMsgReportSaved);
    CliErr(QFileInfo(path).absoluteFilePath());
    return 0;
}

// The test runs against the first wizard row's device, with the interrupt hooked into control so
// Ctrl-C can stop the run.
int RunCases(CDevice_Wizard &wizard, std::vector<CTest_Case> &cases, const QString &custom, const QString &to)
{
    const CDevice_Row &row = wizard.rows.front();
    CTest_Request request;
    request.portNumber = row.device.portNumber;
    request.portName = row.device.portName;
    request.customSmsc = custom;
    request.defaultSmsc = row.device.defaultSmsc;
    request.recipient = to;
    CWork_Control control;
    CCli_Interrupt_Stop interrupt(control);
    const CResult reached = RunTestCases(cases, request, control, {});
    // Case statuses are finished whether or not the run reached its end, so the table printed
    // afterwards is complete.
    FinishCaseStatuses(cases, reached.ok());
    if (!reached.ok())
        CliErr(reached.text);
    // The finished cases become the history of the row that was tested.
    wizard.rows.front().history = HistoryOf(cases);
    return reached.ok() ? 0 : 1;
}

int TestDevice(const CCli_Command &self, const CCli_Options &options, int portNumber)
{
    const QString to = options.value(QStringLiteral("to")).trimmed();
    const QString custom = options.value(QStringLiteral("custom-smsc")).trimmed();
    // --to is checked after trimming; --custom-smsc is checked only when the option is present.
    if (!IsModemNumber(to))
        return CliUsageError(self, kMsgInvalidTestNumber);
    if (options.has(QStringLiteral("custom-smsc")) && !IsModemNumber(custom))
        return CliUsageError(self, kMsgInvalidSmsc);
    CDevice_Wizard wizard(DeviceTables(), CPacing::Product());
    CWork_Control scanControl;
    const CScan_Result scan = wizard.Scan(scanControl, {}, 1, portNumber);
    CliPrintBlockedPorts(scan);
    // An empty row list after the scan means no device is usable on the port, so nothing is sent.
    if (wizard.rows.empty()) {
        CliErr(NotWorkingMessage());
        return 1;
    }
    // The custom SMSC is saved on row 0, the row that all the later calls here use.
    if (!custom.isEmpty())
        wizard.SaveCustomSmsc(0, true, custom);
    std::vector<CTest_Case> cases = BuildTestCases(wizard.rows.front(), custom);
    // A start problem ends the command with exit 2, before any test SMS is sent.
    const QString problem = wizard.TestStartProblem(0, !custom.isEmpty(), custom, to);
    if (!problem.isEmpty()) {
        CliErr(problem);
        return 2;
    }
    int exit = 0;
    // With --cases-only, the cases are listed without running them, and their statuses do not
    // affect the exit code.
    if (!options.has(QStringLiteral("cases-only")))
        exit = RunCases(wizard, cases, custom, to);
    for (const CTest_Case &testCase : cases) {
        CliOut(testCase.label + u'\t' + testCase.description + u'\t' + testCase.status);
        // After a real run, any case whose status is not sent makes the exit code 1.
        if (!options.has(QStringLiteral("cases-only")) && testCase.status != kStatusSent)
            exit = 1;
    }
    // The report is written even with --cases-only; if writing fails, the exit code becomes 1 but
    // the earlier output stands.
    if (options.has(QStringLiteral("report")) && WriteReport(options.value(QStringLiteral("report")),
                                                             DeviceTables().InfoEntryOf(PortName(portNumber)), cases) != 0)
        exit = 1;
    return exit;
}

int RunTestDevice(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("to"), QStringLiteral("custom-smsc"), QStringLiteral("report")},
                               {QStringLiteral("cases-only")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    // Exactly one positional argument, the port, is allowed; a second one is named in the error.
    if (options.positional().size() != 1)
        return CliUsageError(self, options.positional().isEmpty() ? QStringLiteral("the port is missing")
                                                                  : QStringLiteral("unexpected argument '%1'").arg(options.positional().at(1)));
    const int portNumber = CliPortArgument(options.positional().first());
    // The port must fall between 1 and kMaxPortNumber inclusive.
    if (portNumber <= 0 || portNumber > kMaxPortNumber)
        return CliUsageError(self, QStringLiteral("'%1' is not a port (COM1 to COM%2)").arg(options.positional().first()).arg(kMaxPortNumber));
    if (!options.has(QStringLiteral("to")))
        return CliUsageError(self, QStringLiteral("--to is missing"));
    // When ReportFileName changes the given name and the resulting file already exists, the
    // command refuses. Giving the final name itself lets an existing report be replaced.
    if (options.has(QStringLiteral("report"))) {
        const QString chosen = options.value(QStringLiteral("report"));
        const QString path = ReportFileName(chosen);
        if (path != chosen && QFileInfo::exists(path))
            return CliUsageError(self, QStringLiteral("the report goes to '%1', which exists; give that name to replace it").arg(path));
    }
    return TestDevice(self, options, portNumber);
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("test-device"),
    QStringLiteral("test-device COMn --to NUMBER [--custom-smsc NUMBER] [--cases-only] [--report FILE]"),
    QStringLiteral("Runs the connection test cases of the device on a port (one test SMS per case) and prints "
                   "each case's status; Ctrl-C stops after the case in flight."),
    RunTestDevice}};

} // namespace
