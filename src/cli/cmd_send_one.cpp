// bulksms send-one: one message through one modem, as a sending run sends a row.

#include "cli_command.h"

#include "core/app/message_file.h"
#include "core/app/pacing.h"
#include "core/devices/device_identification.h"
#include "core/devices/device_tables.h"
#include "core/modem/at_commands.h"
#include "core/modem/modem_identification.h"
#include "core/modem/modem_number.h"
#include "core/modem/port_discovery.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"
#include "core/modem/sms_submission.h"
#include "core/sending/row_submission.h"
#include "core/app/data_folder.h"
#include "core/stores/sent_items_store.h"

#include <optional>

namespace {

// What the command line asks for, checked.
struct CSend_One_Request
{
    // CheckArguments rejects any value of zero or below, so a request that reaches Send always
    // holds a positive port number.
    int portNumber = 0;
    // True only for "--mode text"; Send then calls SubmitText, and otherwise SubmitPdu, which is
    // also the default when --mode is absent.
    bool textMode = false;
    // CheckArguments fills the destination and service centre, and ReadText fills the text
    // afterwards.
    OutgoingSms message;
    // CheckArguments sets the format flags, pacing and status-report settings; Send adds
    // defaultSmsc from the modem's identification just before submitting.
    CSubmit_Options submit;
};

// The usage error of the numbers, the port and the mode; empty when they are fine.
QString CheckArguments(const CCli_Options &options, CSend_One_Request &request)
{
    // Extra bare words are refused, and only the first of them is named in the message.
    if (!options.positional().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(options.positional().first());
    // The checks run in a fixed order and return the first failure, so with both options absent
    // the user is told "--port is missing".
    for (const char *required : {"port", "to"}) {
        if (!options.has(QLatin1String(required)))
            return QStringLiteral("--%1 is missing").arg(QLatin1String(required));
    }
    const QString port = options.value(QStringLiteral("port"));
    request.portNumber = CliPortArgument(port);
    if (request.portNumber <= 0)
        return QStringLiteral("--port '%1' is not a port (COM1 to COM%2)").arg(port).arg(kMaxPortNumber);
    // The number is trimmed before it is checked and stored trimmed, so " +441234" is accepted and
    // sent as "+441234".
    const QString destination = options.value(QStringLiteral("to")).trimmed();
    if (!IsModemNumber(destination))
        return QStringLiteral("--to '%1' is not a number (1 to 20 digits, optional leading +)").arg(destination);
    const QString serviceCentre = options.value(QStringLiteral("smsc")).trimmed();
    // --smsc is optional: an empty or whitespace-only value skips the check and leaves
    // serviceCentre empty.
    if (!serviceCentre.isEmpty() && !IsModemNumber(serviceCentre))
        return QStringLiteral("--smsc '%1' is not a number (1 to 20 digits, optional leading +)").arg(serviceCentre);
    // Exactly one of the two must be present: with both or with neither, the two has() results are
    // equal and this refuses.
    if (options.has(QStringLiteral("text")) == options.has(QStringLiteral("text-file")))
        return QStringLiteral("give either --text or --text-file");
    // The comparison is exact, so "PDU" or "Text" fails the check below.
    const QString mode = options.has(QStringLiteral("mode")) ? options.value(QStringLiteral("mode")) : QStringLiteral("pdu");
    if (mode != u"pdu" && mode != u"text")
        return QStringLiteral("--mode must be pdu or text");

    // The request is filled only after every check has passed; an early return may still have set
    // portNumber.
    request.textMode = mode == u"text";
    request.message.destination = destination;
    request.message.serviceCentre = serviceCentre;
    request.submit.format.flash = options.has(QStringLiteral("flash"));
    request.submit.format.unicode = options.has(QStringLiteral("unicode"));
    request.submit.pacing = CPacing::Product();
    request.submit.requestStatusReport = options.has(QStringLiteral("reports"));
    if (request.submit.requestStatusReport) {
        // The references a status report will name; the command does not wait for it.
        request.submit.onMessageReference = [part = 0](int reference) mutable {
            CliErr(QStringLiteral("part %1: message reference %2").arg(++part).arg(reference));
        };
    }
    // An empty string means no usage error.
    return {};
}

// The message text, from --text or --text-file; false (reported) when the file is
// unusable.
bool ReadText(const CCli_Options &options, CSend_One_Request &request)
{
    // Because CheckArguments has made sure exactly one of --text and --text-file is given,
    // reaching the file branch means only --text-file was passed.
    if (options.has(QStringLiteral("text"))) {
        request.message.text = options.value(QStringLiteral("text"));
        return true;
    }
    const QString path = options.value(QStringLiteral("text-file"));
    const CResult_Of<QString> text = ReadMessageFile(path);
    // The failure is printed with the path and the reader's own text, and the caller then exits
    // with 1.
    if (!text.ok()) {
        CliErr(QStringLiteral("bulksms send-one: cannot read %1: %2").arg(path, text.result.text));
        return false;
    }
    request.message.text = text.value;
    return true;
}

// Identifies and sends on one open channel, so no other program can take the port in
// between. The result as a sending run records it; a channel that failed before the
// body reads as the generic error.
CRow_Result Send(CSend_One_Request request)
{
    // The port is declared outside the lambda so it can still be closed after JudgeSubmission
    // returns, whatever the outcome was.
    CSMSSerialPort port;
    // Opening, identification and submission all run inside this single call, in that order, and
    // produce the one outcome that is judged below.
    const CAttempt_Outcome outcome = JudgeSubmission([&] {
        port.OpenModem(request.portNumber, std::uint32_t(request.submit.pacing.channelTimeoutMs));
        // The modem's default SMSC goes into the submit options before either submit call, so that
        // call has it whether or not --smsc was given.
        request.submit.defaultSmsc = RecordIdentification(port, DeviceTables()).defaultSmsc;
        return request.textMode ? SubmitText(port, request.message, request.submit)
                                : SubmitPdu(port, request.message, request.submit);
    });
    // The lambda never closes the port, so it is closed here on every path once the outcome is
    // known.
    port.Close();
    const QString detail = outcome.detail.trimmed();
    // Detail is printed only when it is non-empty after trimming and differs from the refusal
    // text, so the same message is not shown twice.
    if (!detail.isEmpty() && detail != outcome.refusal)
        CliErr(QStringLiteral("bulksms send-one: ") + CliPrintable(detail));
    // Whatever NotSent's detail was, the row result carries this fixed refusal; the specific cause
    // appears only on stderr, from the line above.
    if (outcome.kind == EAttempt_Kind::NotSent)
        return CRow_Result::Refused(QStringLiteral("+CMS ERROR: 500"));
    return outcome.Result();
}

int RunSendOne(const CCli_Command &self, const QStringList &args)
{
    // The first list names the options that take a value, and the second names the flags.
    const CCli_Options options(args,
                              {QStringLiteral("port"), QStringLiteral("to"), QStringLiteral("text"),
                               QStringLiteral("text-file"), QStringLiteral("mode"), QStringLiteral("smsc")},
                              {QStringLiteral("unicode"), QStringLiteral("flash"), QStringLiteral("save-sent-items"),
                               QStringLiteral("allow-question-marks"), QStringLiteral("reports")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    CSend_One_Request request;
    const QString usage = CheckArguments(options, request);
    if (!usage.isEmpty())
        return CliUsageError(self, usage);
    // ReadText has already printed the reason.
    if (!ReadText(options, request))
        return 1;
    // Exit code 2 marks text that the character check refuses, given the --unicode and
    // --allow-question-marks choices.
    if (!CliAcceptsMessageCharacters(self.name, request.message.text, request.message.destination,
                                     request.submit.format.unicode, options.has(QStringLiteral("allow-question-marks"))))
        return 2;
    // Send works on its own copy of the request, so the defaultSmsc it sets never reaches the sent
    // item saved below.
    const CRow_Result result = Send(request);
    const QString resultText = RowResultText(result);
    CliOut(CliPrintable(resultText));
    // The result line is printed first; if saving fails, only a warning goes to stderr and the
    // exit code is unchanged.
    if (options.has(QStringLiteral("save-sent-items"))) {
        const CSent_Item item = MakeSentItem(request.message.destination, request.message.text, resultText);
        if (const auto saved = CSent_Items_Store(AppPaths().sentItems).Append(item); !saved.ok())
            CliErr(QStringLiteral("bulksms send-one: the sent item was not saved: ") + saved.text);
    }
    // The exit codes are 0 for sent, 3 for unconfirmed, and 1 for every other result, refusals
    // included.
    if (result.kind == ERow_Result::Unconfirmed)
        return 3;
    return result.kind == ERow_Result::Sent ? 0 : 1;
}

// As a namespace-scope object, this is constructed before main runs.
const CCli_Registration registration{CCli_Command{
    QStringLiteral("send-one"),
    QStringLiteral("send-one --port COMn --to NUMBER (--text TEXT | --text-file FILE) [--mode pdu|text] "
                   "[--smsc NUMBER] [--unicode | --allow-question-marks] [--flash] [--save-sent-items] [--reports]"),
    QStringLiteral("Sends one message through the modem on a port and prints the result a sending run records. "
                   "--reports asks the network for a status report of each part and prints each part's message "
                   "reference on stderr."),
    RunSendOne}};

} // namespace
