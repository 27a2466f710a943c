#pragma once

// Steps both submissions share.

#include "core/modem/sms_submission.h"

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

// The first command of a submission: a modem that answers it with nothing at all
// (not even an error) is not there for this message. That is a failure of the
// channel before any body (0x8007xxxx, ETIMEDOUT, "The modem is not responding."),
// so the row is not spent on it.
void Greet(CSMSSerialPort &port);

// Leaves a ">" prompt without sending (ESC), keeping a pending cancel.
void LeavePrompt(CSMSSerialPort &port);

// Runs options.beforeFirstBody once per message; at a prompt, a refusal leaves it.
// How one body ended when FinishBody did not throw.
enum class EBody_Result
{
    Confirmed,   // "OK"
    Refused,     // an error (or a missing prompt) the role drops: this part did not go
    Unconfirmed, // no result that can be tied to it: the modem may have sent it
};

// The TP-MR of a "+CMGS: <mr>" in a reply (0..255); -1 when there is none.
int ParseMessageReference(const QString &reply);

class CBody_Announcer
{
public:
    explicit CBody_Announcer(const CSubmit_Options &options) : options_(options) {}
    void BeforeBody(CSMSSerialPort &port, bool atPrompt);
    // After a body's final result: hands its "+CMGS: <mr>" to the caller.
    void AfterBody(const CSMSSerialPort &port, EBody_Result result) const;

private:
    const CSubmit_Options &options_;
    bool announced_ = false;
};



// After the body: the wait for the final result, up to `silenceMs` of silence, and
// the error rules of the role. A body is handed over: only a "+CMS ERROR" or "+CME
// ERROR" result refuses it; silence, or a result that cannot be tied to it (an
// "ERROR" without a code, an "OK" without the prompt before it), leaves it
// unconfirmed. A body written without its prompt (`prompted` false) waits for a late
// prompt first (WaitForUnpromptedResult): what came before it answered earlier
// commands.
EBody_Result FinishBody(CSMSSerialPort &port, ERole role, int silenceMs, bool prompted = true);

// The prompt did not come: the body was not written. Error rules of the role
// applied to the reply kept from the wait (a modem that said nothing is an error
// too: nothing was sent).
void NoPrompt(const QString &promptReply, ERole role);

// The parts of one message as they end. A message is sent only when every part
// was confirmed; once any part may have gone out, it is never a plain failure
// either (a resend would deliver those parts twice): it is unconfirmed.
class CParts_Tally
{
public:
    void Add(EBody_Result result);
    // A part was confirmed or may have gone out.
    bool AnyTaken() const { return confirmed_ > 0 || unconfirmed_ > 0; }
    ESubmit_Outcome Outcome() const;

private:
    int confirmed_ = 0;
    int refused_ = 0;
    int unconfirmed_ = 0;
};

// Submits the parts in order with `submitPart(index, role)`. A stop never splits a
// message: every part goes. The last part's refusal is the message's refusal when
// no part before it was taken, else the message is unconfirmed.
template <typename SubmitPart>
ESubmit_Outcome SubmitParts(qsizetype count, SubmitPart submitPart);

} // namespace submission

#include "core/modem/sms_exception.h"

namespace submission {

template <typename SubmitPart>
ESubmit_Outcome SubmitParts(qsizetype count, SubmitPart submitPart)
{
    CParts_Tally tally;
    for (qsizetype n = 0; n < count; ++n) {
        const ERole role = count == 1 ? ERole::Single : n + 1 == count ? ERole::LastPart : ERole::Part;
        try {
            tally.Add(submitPart(n, role));
        } catch (const CSMSException &error) {
            if (error.Code() != 0 || !tally.AnyTaken())
                throw;
            return ESubmit_Outcome::Unconfirmed; // refused last part of a message partly taken
        }
    }
    return tally.Outcome();
}

} // namespace submission
