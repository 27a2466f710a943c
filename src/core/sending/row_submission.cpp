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

} // namespace

CAttempt_Outcome SubmitRow(CSMSSerialPort &port, const CRun_Device &device, const QString &number,
                           const QString &message, const CSubmit_Options &options)
{
    OutgoingSms sms;
    sms.text = message;
    sms.serviceCentre = device.customSmsc;
    sms.destination = number;
    sms.fixedFormat = 0;
    try {
        if (device.mode == ESms_Mode::Text)
            SubmitText(port, sms, options);
        else
            SubmitPdu(port, sms, options);
        return {EAttempt_Kind::Confirmed, run_text::kSent, QString()};
    } catch (const CSMSException &error) {
        const QString status = RowResultText(&error);
        if (!IsChannelFailure(error))
            return {status == run_text::kSent ? EAttempt_Kind::Confirmed : EAttempt_Kind::Failed, status,
                    error.Message()};
        // A channel failure: whether the body reached the modem decides between
        // putting the row back and keeping it as unconfirmed.
        return {EAttempt_Kind::Unconfirmed, status, error.Message()};
    }
}
