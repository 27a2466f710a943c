#include "sending/row_submission.h"

#include "modem/serial_port.h"
#include "modem/sms_exception.h"
#include "sending/row_result.h"
#include "sending/run_texts.h"

namespace {

bool IsChannelFailure(const CSMSException &error)
{
    return (error.Code() >> 16) == 0x8007u;
}

// A failed submission: a modem's definite refusal may be sent again; a channel
// failure (or a cancel) before any body went out puts the row back; once a body
// went out, the outcome is unknown and the row is never sent again automatically.
CAttempt_Outcome FailureOutcome(const CSMSException &error)
{
    const QString status = RowResultText(&error);
    if (error.BodyCommitted() && (IsChannelFailure(error) || error.IsCancellation()))
        return {EAttempt_Kind::Unconfirmed, status, error.Message()};
    if (!error.BodyCommitted() && (IsChannelFailure(error) || error.IsCancellation()))
        return {EAttempt_Kind::NotSent, status, error.Message()};
    return {status == kRowSentText ? EAttempt_Kind::Confirmed : EAttempt_Kind::Failed, status, error.Message()};
}

} // namespace

CAttempt_Outcome SubmitRow(CSMSSerialPort &port, const CRun_Device &device, const QString &number,
                           const QString &message, const CSubmit_Options &options)
{
    OutgoingSms sms;
    sms.text = message;
    sms.serviceCentre = device.customSmsc;
    sms.destination = number;
    sms.fixedFormat = 0;
    CSubmit_Options submit = options;
    submit.defaultSmsc = device.defaultSmsc;
    try {
        const ESubmit_Outcome outcome =
            device.mode == ESms_Mode::Text ? SubmitText(port, sms, submit) : SubmitPdu(port, sms, submit);
        if (outcome == ESubmit_Outcome::Unconfirmed)
            return {EAttempt_Kind::Unconfirmed, run_text::kSent, QStringLiteral("no result from the modem")};
        return {EAttempt_Kind::Confirmed, run_text::kSent, QString()};
    } catch (const CSMSException &error) {
        return FailureOutcome(error);
    }
}
