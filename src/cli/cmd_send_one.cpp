// bulksms send-one: one message through one modem, as a sending run sends a row.

#include "cli_command.h"

#include "app/codepage.h"
#include "app/pacing.h"
#include "app/text_file.h"
#include "devices/device_identification.h"
#include "devices/device_tables.h"
#include "modem/at_commands.h"
#include "modem/modem_identification.h"
#include "modem/modem_number.h"
#include "modem/port_discovery.h"
#include "modem/port_registry.h"
#include "modem/serial_port.h"
#include "modem/sms_exception.h"
#include "modem/sms_submission.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

const QString kSent = QStringLiteral("Message sent successfully.");

// The Status text a sending run writes for a row.
QString ResultText(const CSMSException *error)
{
    if (error == nullptr)
        return kSent;
    const QString text = ErrorMessageOf(*error).trimmed();
    if (text.isEmpty())
        return kSent;
    const QString result = QStringLiteral("Error : ") + text;
    if (result.contains(QLatin1String("+CMS ERROR")) || result.contains(QLatin1String("+CME ERROR")))
        return result;
    return QStringLiteral("Error : +CMS ERROR: 500");
}

// A message file: UTF-16LE with its mark (the program's own files), UTF-8, or
// Windows-1252. One final line break, which editors add, is not part of the message.
std::optional<QString> ReadMessageFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = CStdioFileEx::DecodeBytes(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = FromWindows1252(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

int RunSendOne(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args,
                              {QStringLiteral("port"), QStringLiteral("to"), QStringLiteral("text"),
                               QStringLiteral("text-file"), QStringLiteral("mode"), QStringLiteral("smsc")},
                              {QStringLiteral("unicode"), QStringLiteral("flash")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    for (const char *required : {"port", "to"}) {
        if (!options.has(QLatin1String(required)))
            return CliUsageError(self, QStringLiteral("--%1 is missing").arg(QLatin1String(required)));
    }
    const int portNumber = CliPortArgument(options.value(QStringLiteral("port")));
    if (portNumber <= 0 || portNumber > kMaxPortNumber)
        return CliUsageError(self, QStringLiteral("--port '%1' is not a port (COM1 to COM%2)")
                                       .arg(options.value(QStringLiteral("port")))
                                       .arg(kMaxPortNumber));
    const QString destination = options.value(QStringLiteral("to")).trimmed();
    if (!IsModemNumber(destination))
        return CliUsageError(self, QStringLiteral("--to '%1' is not a number (1 to 20 digits, optional leading +)").arg(destination));
    const QString serviceCentre = options.value(QStringLiteral("smsc")).trimmed();
    if (!serviceCentre.isEmpty() && !IsModemNumber(serviceCentre))
        return CliUsageError(self, QStringLiteral("--smsc '%1' is not a number (1 to 20 digits, optional leading +)").arg(serviceCentre));
    const bool hasText = options.has(QStringLiteral("text"));
    const bool hasFile = options.has(QStringLiteral("text-file"));
    if (hasText == hasFile)
        return CliUsageError(self, QStringLiteral("give either --text or --text-file"));
    const QString mode = options.has(QStringLiteral("mode")) ? options.value(QStringLiteral("mode")) : QStringLiteral("pdu");
    if (mode != u"pdu" && mode != u"text")
        return CliUsageError(self, QStringLiteral("--mode must be pdu or text"));

    OutgoingSms message;
    if (hasText) {
        message.text = options.value(QStringLiteral("text"));
    } else {
        QString error;
        const auto text = ReadMessageFile(options.value(QStringLiteral("text-file")), &error);
        if (!text) {
            CliErr(QStringLiteral("bulksms send-one: cannot read %1: %2").arg(options.value(QStringLiteral("text-file")), error));
            return 1;
        }
        message.text = *text;
    }
    message.destination = destination;
    message.serviceCentre = serviceCentre;

    CSubmit_Options submit;
    submit.format.flash = options.has(QStringLiteral("flash"));
    submit.format.unicode = options.has(QStringLiteral("unicode"));
    submit.pacing = CPacing::Product();

    CSMSSerialPort port;
    std::optional<CSMSException> failure;
    try {
        RecordIdentification(port, portNumber, std::uint32_t(submit.pacing.channelTimeoutMs), DeviceTables());
        port.Open(portNumber, std::uint32_t(submit.pacing.channelTimeoutMs), 9600);
        if (mode == u"text")
            SubmitText(port, message, submit);
        else
            SubmitPdu(port, message, submit);
    } catch (const CSMSException &e) {
        failure = e;
        const QString detail = e.Message().trimmed();
        if (!detail.isEmpty() && !detail.contains(QLatin1String("+CMS ERROR")) && !detail.contains(QLatin1String("+CME ERROR")))
            CliErr(QStringLiteral("bulksms send-one: ") + detail);
    }
    port.Close();
    const QString result = ResultText(failure ? &*failure : nullptr);
    CliOut(result);
    return result == kSent ? 0 : 1;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("send-one"),
    QStringLiteral("send-one --port COMn --to NUMBER (--text TEXT | --text-file FILE) [--mode pdu|text] "
                   "[--smsc NUMBER] [--unicode] [--flash]"),
    QStringLiteral("Sends one message through the modem on a port and prints the result a sending run records."),
    RunSendOne}};

} // namespace
