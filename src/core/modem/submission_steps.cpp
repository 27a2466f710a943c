#include "modem/submission_steps.h"

#include "app/trace.h"
#include "modem/at_commands.h"
#include "modem/at_reply_parsers.h"
#include "modem/modem_number.h"
#include "modem/outgoing_sms.h"
#include "modem/serial_port.h"
#include "modem/sms_exception.h"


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
    if (!centre.isEmpty() && !IsModemNumber(centre))
        throw CSMSException::ModemError(QStringLiteral("Invalid service centre number \"%1\".").arg(centre));
    return centre;
}

EBody_Result FinishBody(CSMSSerialPort &port, const QString &promptReply, ERole role, int silenceMs,
                        bool prompted)
{
    if (port.WaitFor("OK", std::uint32_t(prompted ? silenceMs : int(port.Timeout()))))
        return EBody_Result::Confirmed;
    if (port.LastFinal() == EAt_Final::None) {
        // Silence (a body's echo may read like an error: only a result line counts).
        if (!prompted) {
            NoPrompt(promptReply, role);
            return EBody_Result::Confirmed; // a part the role drops
        }
        Trace(QStringLiteral("COM%1: no result for the body, outcome unknown").arg(port.PortNumber()));
        return EBody_Result::Unconfirmed;
    }
    QString error = ClassifyReply(port.Response());
    if (error.isEmpty())
        error = QStringLiteral("+CMS ERROR: 500");
    if (role == ERole::Part) {
        Trace(QStringLiteral("COM%1 part not confirmed: %2").arg(port.PortNumber()).arg(error));
        return EBody_Result::Confirmed;
    }
    ThrowModemError(error);
}

void NoPrompt(const QString &promptReply, ERole role)
{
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
