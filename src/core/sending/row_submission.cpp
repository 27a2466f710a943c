/*
 * Runs one row's submission through the modem and sorts how it ended into the four attempt kinds
 * the run acts on. SubmitRow builds the outgoing message from the device and wraps the mode's
 * submit call in JudgeSubmission, which catches the modem exception and hands it to
 * FailureOutcome; Result then maps the kind to the row result the stores see.
 */
#include "core/sending/row_submission.h"

#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

namespace {

CAttempt_Outcome FailureOutcome(const CSMSException &error)
{
    // A broken channel or a cancel is judged by whether a body was already committed: after that
    // point the message may have gone out.
    const bool channel = error.IsChannelFailure() || error.IsCancellation();
    if (channel)
        return {error.BodyCommitted() ? EAttempt_Kind::Unconfirmed : EAttempt_Kind::NotSent, {}, error.Message()};
    // An error that says nothing ("The operation completed successfully.") is no failure.
    if (ErrorMessageOf(error).trimmed().isEmpty())
        return {EAttempt_Kind::Confirmed, {}, {}};
    return {EAttempt_Kind::Failed, RefusalLine(error), error.Message()};
}

} // namespace

CRow_Result CAttempt_Outcome::Result() const
{
    switch (kind) {
    case EAttempt_Kind::Confirmed: return CRow_Result::Sent();
    case EAttempt_Kind::Failed: return CRow_Result::Refused(refusal);
    case EAttempt_Kind::Unconfirmed: return CRow_Result::Unconfirmed();
    case EAttempt_Kind::NotSent: break;
    }
    return {};
}

CAttempt_Outcome JudgeSubmission(const std::function<ESubmit_Outcome()> &submit)
{
    try {
        // A submit that returns without throwing but reports Unconfirmed still counts as possibly
        // sent.
        if (submit() == ESubmit_Outcome::Unconfirmed)
            return {EAttempt_Kind::Unconfirmed, {}, QStringLiteral("no result from the modem")};
        return {EAttempt_Kind::Confirmed, {}, {}};
    } catch (const CSMSException &error) {
        return FailureOutcome(error);
    }
}

CAttempt_Outcome SubmitRow(CSMSSerialPort &port, const CRun_Device &device, const QString &number,
                           const QString &message, const CSubmit_Options &options)
{
    OutgoingSms sms;
    sms.text = message;
    sms.serviceCentre = device.customSmsc;
    sms.destination = number;
    sms.fixedFormat = 0;
    // The options are copied so the device's default service centre can be set without touching
    // the caller's.
    CSubmit_Options submit = options;
    submit.defaultSmsc = device.defaultSmsc;
    return JudgeSubmission([&] {
        return device.mode == ESms_Mode::Text ? SubmitText(port, sms, submit) : SubmitPdu(port, sms, submit);
    });
}
