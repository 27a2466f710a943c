#include "modem/submission_steps.h"

#include "app/trace.h"
#include "modem/at_commands.h"
#include "modem/at_reply_parsers.h"
#include "modem/modem_number.h"
#include "modem/outgoing_sms.h"
#include "modem/serial_port.h"
#include "modem/sms_exception.h"

#include <chrono>
#include <thread>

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

void FinishBody(CSMSSerialPort &port, const QString &promptReply, ERole role)
{
    if (port.WaitFor("OK"))
        return;
    const QString reply = port.Response().isEmpty() ? promptReply : port.Response();
    const QString error = ClassifyReply(reply);
    switch (role) {
    case ERole::Single:
        if (!error.isEmpty())
            ThrowModemError(error);
        return; // no answer and no error text: counts as sent
    case ERole::LastPart:
        ThrowModemError(error);
    case ERole::Part:
        Trace(QStringLiteral("COM%1 part not confirmed: %2").arg(port.PortNumber()).arg(error));
        return;
    }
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

void Pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace submission
