/*
 * Turns the parts of `bulksms send`'s command line into run inputs: port arguments become
 * CRun_Device values, repeated options are gathered, the numbers and exclusion files are read,
 * durations become milliseconds and --rows-out cells are escaped. The functions keep no shared
 * state. ReadNumbersFile checks numbers against the exclusion list as it is passed in, so a
 * ReadExclusionFile meant to apply must run before it.
 */
#include "send_cli_setup.h"

#include "cli_command.h"
#include "cli_input.h"

#include "core/modem/modem_number.h"
#include "core/modem/port_registry.h"
#include "core/recipients/number_rules.h"
#include "core/recipients/recipient_rules.h"
#include "core/stores/exclusion_store.h"

#include <QRegularExpression>

CResult_Of<CRun_Device> ParsePortArgument(const QString &argument)
{
    QString badPart;
    std::optional<CCli_Port_Choice> choice = CliPortChoice(argument, &badPart);
    // A choice that parsed but whose smsc value is not a modem number counts as a failed parse,
    // and the smsc part is what gets reported.
    if (choice && choice->smsc && !IsModemNumber(*choice->smsc)) {
        badPart = QStringLiteral("smsc=") + *choice->smsc;
        choice.reset();
    }
    if (!choice) {
        // The wording depends on which part failed. When the text before the first colon is not a
        // port (CliPortArgument at most 0), the whole argument is called a non-port. Otherwise the
        // port was fine and badPart names the option that was not recognised.
        return CResult::Fail(
            EResult_Code::InvalidFormat,
            CliPortArgument(argument.section(u':', 0, 0)) <= 0
                ? QStringLiteral("--port '%1' is not a port (COM1 to COM%2)").arg(argument).arg(kMaxPortNumber)
                : QStringLiteral("--port '%1': '%2' is none of pdu, text, smsc=NUMBER").arg(argument, badPart));
    }
    CRun_Device device;
    device.portNumber = choice->portNumber;
    device.portName = PortName(device.portNumber);
    // With no mode given the device uses PDU; only an explicit text choice selects text mode.
    device.mode = choice->textMode.value_or(false) ? ESms_Mode::Text : ESms_Mode::Pdu;
    device.customSmsc = choice->smsc.value_or(QString());
    const QString path = DevicePathOfPort(device.portNumber);
    // When no device path is known, the port name stands in for it, so the port name appears on
    // both sides of the dash.
    device.displayText = device.portName + QStringLiteral(" - ") + (path.isEmpty() ? device.portName : path);
    return device;
}

QStringList RepeatedOption(const QStringList &args, const QString &name)
{
    QStringList values;
    // The bound stops one short of the end, so a trailing "--name" with no value is ignored. The
    // ++i skips the value, so it is never itself taken as an option name:
    // {"--port","COM1","--port","COM2"} gives {"COM1","COM2"}.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--") + name)
            values << args[++i];
    }
    return values;
}

CResult_Of<std::vector<CRun_Input_Row>> ReadNumbersFile(const QString &path, const QString &message,
                                                        const CSend_Options &options,
                                                        const CExclusion_Numbers &exclusion,
                                                        ImportCounters &counters)
{
    const CResult_Of<QString> text = ReadListFile(path);
    // A read failure is passed back as it is, with no rows.
    if (!text.ok())
        return text.result;
    std::vector<CRun_Input_Row> rows;
    // Collects every number taken so far, so that later lines are checked against them for
    // duplicates; rows keeps the file order.
    CRecipient_List accepted;
    const CNumber_Checks checks{options.skipDuplicates, options.useExclusion};
    ForEachNumberLine(text.value, [&](const QString &entry, const QString &own) {
        QString refusal;
        const QString number = ValidateRecipientNumber(accepted, entry, refusal, checks, exclusion, counters);
        // An empty result means the rules refused the line; counters are left to record why.
        if (number.isEmpty())
            return;
        accepted.InsertRow(0, {number, own});
        // A line's own message wins over the run's message.
        rows.push_back({number, own.isEmpty() ? message : own});
    });
    return rows;
}

CResult ReadExclusionFile(const QString &path, CExclusion_Numbers &exclusion)
{
    QStringList keys;
    // The keys load into a separate list, so a failed read leaves the exclusion list in force
    // untouched.
    const CResult loaded = LoadExclusionFile(path, keys);
    if (loaded.ok())
        exclusion.Replace(keys);
    return loaded;
}

int ParseDurationMs(const QString &text)
{
    // Takes 1 to 7 digits and an optional unit; with no unit the value is seconds. Seven digits
    // keep n * scale within qint64: 9999999 h is about 3.6e13 ms.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,7})(ms|s|m|h)?$"));
    const auto match = form.match(text.trimmed().toLower());
    if (!match.hasMatch())
        return -1;
    const qint64 n = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    // Example: "2m" is 2 * 60000 = 120000; "30" is 30 * 1000 = 30000.
    const qint64 scale = unit == u"ms" ? 1 : unit == u"m" ? 60000 : unit == u"h" ? 3600000 : 1000;
    const qint64 ms = n * scale;
    // A result above the int range gives -1, the same as a malformed text. For example, "600h" is
    // 2,160,000,000 ms, which is more than 2,147,483,647.
    return ms > 0x7fffffff ? -1 : int(ms);
}

QString EscapeCell(const QString &cell)
{
    QString out;
    out.reserve(cell.size());
    for (const QChar c : cell) {
        // A literal backslash is doubled, so a cell holding a backslash followed by t comes out as
        // three characters and cannot be mistaken for an escaped tab.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}
