#pragma once

// Steps both submissions share.

#include <QByteArray>
#include <QString>

class CSMSSerialPort;
struct OutgoingSms;

namespace submission {

// Where a body or PDU stands in its message: errors on parts before the last are
// dropped, the last part always raises, a single message raises only a real error.
enum class ERole
{
    Single,
    Part,
    LastPart,
};

// The trimmed destination, or a CSMSException (code 0) when it is not digits with
// one leading "+".
QString CheckedDestination(const OutgoingSms &message);
// The trimmed service centre (empty allowed), refused like the destination.
QString CheckedServiceCentre(const OutgoingSms &message);

// After the body: the wait for "OK" and the error rules of the role. `promptReply`
// is the reply kept from the wait for the prompt.
void FinishBody(CSMSSerialPort &port, const QString &promptReply, ERole role);

// The prompt did not come: the body was not written. Error rules of the role
// applied to the reply kept from the wait (a modem that said nothing is an error
// too: nothing was sent).
void NoPrompt(const QString &promptReply, ERole role);

void Pause(int ms);

} // namespace submission
