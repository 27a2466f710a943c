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

// How one body ended when FinishBody did not throw.
enum class EBody_Result
{
    Confirmed,   // "OK", or an error the role drops
    Unconfirmed, // no final result within the silence: the modem may have sent it
};

// After the body: the wait for the final result, up to `silenceMs` of silence, and
// the error rules of the role. `promptReply` is the reply kept from the wait for
// the prompt. A body written without a prompt that got no result either was never
// taken as a message: that is the failure of NoPrompt, not an unconfirmed body.
EBody_Result FinishBody(CSMSSerialPort &port, const QString &promptReply, ERole role, int silenceMs,
                        bool prompted = true);

// The prompt did not come: the body was not written. Error rules of the role
// applied to the reply kept from the wait (a modem that said nothing is an error
// too: nothing was sent).
void NoPrompt(const QString &promptReply, ERole role);

// Unconfirmed when either is.
inline EBody_Result Worse(EBody_Result a, EBody_Result b)
{
    return a == EBody_Result::Unconfirmed ? a : b;
}

} // namespace submission
