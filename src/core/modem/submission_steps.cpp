/*
 * Building blocks of a message submission over a CSMSSerialPort. Destination and service centre
 * are checked before anything is written, and Greet shows the modem answers. CBody_Announcer runs
 * the caller's pre-body callback once per message, escaping the prompt if it refuses, and reports
 * the TP-MR of each confirmed body. FinishBody and NoPrompt turn the modem's replies into a
 * per-body result or an exception, a part of a multi-part message being refused rather than
 * thrown, and CParts_Tally folds those results into the message's outcome.
 */
#include "core/modem/submission_steps.h"

#include "core/app/trace.h"
#include "core/modem/at_commands.h"
#include "core/modem/at_reply_parsers.h"
#include "core/modem/modem_number.h"
#include "core/modem/outgoing_sms.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

#include <cerrno>


namespace submission {

QString CheckedDestination(const OutgoingSms &message)
{
    const QString destination = message.destination.trimmed();
    if (!IsModemNumber(destination))
        throw CSMSException::ModemError(QStringLiteral("Invalid destination number \"%1\".").arg(destination));
    return destination;
}

QString CheckedServiceCentre(const OutgoingSms &message)
{
    const QString centre = message.serviceCentre.trimmed();
    // An empty centre is allowed and returned empty, leaving the modem's own in use.
    if (!centre.isEmpty() && !IsModemNumber(centre))
        throw CSMSException::ModemError(QStringLiteral("Invalid service centre number \"%1\".").arg(centre));
    return centre;
}

void Greet(CSMSSerialPort &port)
{
    port.SendCommand("AT\r");
    // Any final result, even ERROR, shows the modem answers; only silence counts as not
    // responding.
    if (port.WaitFor("OK") || port.LastFinal() != EAt_Final::None)
        return;
    Trace(QStringLiteral("COM%1: no answer to AT").arg(port.PortNumber()));
    throw CSMSException(0x80070000u | ETIMEDOUT, QStringLiteral("The modem is not responding."));
}

void LeavePrompt(CSMSSerialPort &port)
{
    // The pending cancel is cleared around the ESC and raised again afterwards, so the caller
    // still sees the cancellation once the prompt is left.
    const bool cancelled = port.CancelRequested();
    if (cancelled)
        port.ResetCancel();
    try {
        // ESC abandons the body the modem waits for at the prompt; a write failure is only traced
        // so the exception already under way goes on.
        port.Write("\x1B", 1);
    } catch (const CSMSException &error) {
        Trace(QStringLiteral("COM%1: leaving the prompt failed: %2").arg(port.PortNumber()).arg(error.Message()));
    }
    if (cancelled)
        port.Cancel();
}

void CBody_Announcer::BeforeBody(CSMSSerialPort &port, bool atPrompt)
{
    // announced_ is set only after the callback returns, so it runs once per message and a refusal
    // leaves it unset.
    if (announced_ || !options_.beforeFirstBody)
        return;
    try {
        options_.beforeFirstBody();
    } catch (const CSMSException &) {
        if (atPrompt)
            LeavePrompt(port);
        throw;
    }
    announced_ = true;
}

void CBody_Announcer::AfterBody(const CSMSSerialPort &port, EBody_Result result) const
{
    if (result != EBody_Result::Confirmed || !options_.onMessageReference)
        return;
    options_.onMessageReference(ParseMessageReference(port.Response()));
}

int ParseMessageReference(const QString &reply)
{
    const qsizetype at = reply.lastIndexOf(QStringLiteral("+CMGS:"));
    if (at < 0)
        return -1;
    // Skips the six characters of "+CMGS:" and any blanks, then reads at most four digits: "+CMGS:
    // 17" gives 17; "+CMGS: 300", "+CMGS: 12345" (read as 1234) and a missing number give -1.
    qsizetype i = at + 6;
    while (i < reply.size() && reply[i] == u' ')
        ++i;
    int value = 0, digits = 0;
    for (; i < reply.size() && reply[i].isDigit() && digits < 4; ++i, ++digits)
        value = value * 10 + reply[i].digitValue();
    return digits > 0 && value <= 255 ? value : -1;
}

void CParts_Tally::Add(EBody_Result result)
{
    switch (result) {
    case EBody_Result::Confirmed: ++confirmed_; break;
    case EBody_Result::Refused: ++refused_; break;
    case EBody_Result::Unconfirmed: ++unconfirmed_; break;
    }
}

ESubmit_Outcome CParts_Tally::Outcome() const
{
    // Every part confirmed, or none counted, means Confirmed; refusals alone throw; any mix, such
    // as 2 confirmed and 1 refused, is Unconfirmed since some parts may have gone out.
    if (unconfirmed_ == 0 && refused_ == 0)
        return ESubmit_Outcome::Confirmed;
    if (unconfirmed_ == 0 && confirmed_ == 0)
        ThrowModemError(QStringLiteral("+CMS ERROR: 500")); // no part went (the last raises first)
    Trace(QStringLiteral("message partly confirmed: %1 confirmed, %2 refused, %3 unconfirmed")
              .arg(confirmed_).arg(refused_).arg(unconfirmed_));
    return ESubmit_Outcome::Unconfirmed;
}

EBody_Result FinishBody(CSMSSerialPort &port, ERole role, int silenceMs, bool prompted)
{
    // After a prompt only an OK within the silence counts; without one the port waits for an
    // unprompted result with its general timeout and the same silence.
    const bool confirmed = prompted ? port.WaitFor("OK", std::uint32_t(silenceMs))
                                    : port.WaitForUnpromptedResult(port.Timeout(), std::uint32_t(silenceMs));
    if (confirmed)
        return EBody_Result::Confirmed;
    const auto unknown = [&](const QString &why) {
        Trace(QStringLiteral("COM%1: %2 after the body, outcome unknown").arg(port.PortNumber()).arg(why));
        return EBody_Result::Unconfirmed;
    };
    switch (port.LastFinal()) {
    case EAt_Final::None:
        // Silence (a body's echo may read like an error: only a result line counts).
        return unknown(QStringLiteral("no result"));
    case EAt_Final::Ok:
        // Only without a prompt: an OK that may answer an earlier command, unless it
        // brings the submission's own "+CMGS:" (a modem that never shows the prompt).
        if (ParseMessageReference(port.Response()) >= 0)
            return EBody_Result::Confirmed;
        return unknown(QStringLiteral("an OK without its prompt"));
    case EAt_Final::Error:
        // A result without a code ties nothing to this body: a late answer of an
        // earlier command, or a line the modem took as a command, reads the same.
        return unknown(QStringLiteral("\"%1\"").arg(port.LastFinalLine()));
    case EAt_Final::CmsError:
    case EAt_Final::CmeError:
        break;
    }
    // Only CMS and CME errors reach here: a part is traced and refused so the remaining parts can
    // still go, a whole message throws.
    const QString error = NormaliseModemError(port.LastFinalLine());
    if (role == ERole::Part) {
        Trace(QStringLiteral("COM%1 part not confirmed: %2").arg(port.PortNumber()).arg(error));
        return EBody_Result::Refused;
    }
    ThrowModemError(error);
}

void NoPrompt(const QString &promptReply, ERole role)
{
    // A reply that ClassifyReply gives no error text for becomes the generic "+CMS ERROR: 500"; a
    // part is then skipped with a trace, a whole message throws.
    QString error = ClassifyReply(promptReply);
    if (error.isEmpty())
        error = QStringLiteral("+CMS ERROR: 500");
    if (role == ERole::Part) {
        Trace(QStringLiteral("part not sent, no prompt: %1").arg(error));
        return;
    }
    ThrowModemError(error);
}

} // namespace submission
