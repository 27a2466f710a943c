// bulksms encode-pdu: prints the PDUs that PDU mode would submit for one message.

#include "cli_command.h"

#include "core/app/app_services.h"
#include "core/modem/message_reference.h"
#include "core/modem/modem_number.h"
#include "core/modem/sms_planner.h"

namespace {

// Checks the options, picks a concatenation reference, plans the message and prints one line per
// PDU. Usage errors are returned before anything is planned.
int RunEncodePdu(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("to"), QStringLiteral("text"),
                                     QStringLiteral("smsc"), QStringLiteral("reference")},
                              {QStringLiteral("unicode"), QStringLiteral("flash")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    if (!options.has(QStringLiteral("to")))
        return CliUsageError(self, QStringLiteral("--to is missing"));
    if (!options.has(QStringLiteral("text")))
        return CliUsageError(self, QStringLiteral("--text is missing"));

    // Numbers go into the PDU digit by digit: refuse anything else rather than send to
    // a different number.
    const QString destination = options.value(QStringLiteral("to"));
    if (!IsModemNumber(destination))
        return CliUsageError(self, QStringLiteral("--to '%1' is not a number (1 to 20 digits, optional leading +)").arg(destination));
    // The service centre is trimmed. An empty one passes the number check and is handed to the
    // planner as an empty string.
    const QString serviceCentre = options.value(QStringLiteral("smsc")).trimmed();
    if (!serviceCentre.isEmpty() && !IsModemNumber(serviceCentre))
        return CliUsageError(self, QStringLiteral("--smsc '%1' is not a number (1 to 20 digits, optional leading +)").arg(serviceCentre));

    quint16 reference = 0;
    // An explicit --reference must fit 16 bits: 65535 is accepted, while 65536 or a non-number is
    // refused.
    if (options.has(QStringLiteral("reference"))) {
        bool ok = false;
        const uint value = options.value(QStringLiteral("reference")).toUInt(&ok);
        if (!ok || value > 0xFFFF)
            return CliUsageError(self, QStringLiteral("--reference must be a number from 0 to 65535"));
        reference = quint16(value);
    } else {
        // Without --reference, the reference is derived from NextMessageReference through
        // ConcatenationReference.
        reference = ConcatenationReference(NextMessageReference());
    }

    // Line breaks are folded before planning, so the parts are counted on the folded text.
    const QString text = FoldLineBreaks(options.value(QStringLiteral("text")));
    const std::vector<CEncoded_Pdu> pdus =
        PlanPduMessage(text, destination, serviceCentre, options.has(QStringLiteral("flash")),
                       options.has(QStringLiteral("unicode")), reference);
    // The planner returns no PDUs only here, when the text would need more than
    // kMaxConcatenatedParts parts.
    if (pdus.empty())
        return CliUsageError(self, QStringLiteral("--text is too long: it needs more than %1 parts").arg(kMaxConcatenatedParts));
    // Each line holds the PDU's hex, a space, then its TPDU length.
    for (const CEncoded_Pdu &pdu : pdus)
        CliOut(QStringLiteral("%1 %2").arg(QString::fromLatin1(pdu.hex)).arg(pdu.tpduLength));
    return 0;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("encode-pdu"),
    QStringLiteral("encode-pdu --to NUMBER --text TEXT [--smsc NUMBER] [--unicode] [--flash] [--reference N]"),
    QStringLiteral("Prints the SMS-SUBMIT PDUs of one message, one line each: the hex, a space, the TPDU length."),
    RunEncodePdu}};

} // namespace
