#pragma once

#include "core/modem/sms_submission.h"
#include "core/sending/row_result.h"
#include "core/sending/send_options.h"

#include <QString>

#include <functional>

class CSMSSerialPort;

// What one submission of a row came to, as the run acts on it.
enum class EAttempt_Kind {
    Confirmed,   // the modem accepted the message
    Failed,      // a definite refusal: nothing went out, a retry pass may send it again
    Unconfirmed, // a body was committed and no (whole) result came: it may have gone out
    NotSent,     // the channel failed before any body was committed: the row goes back
};

struct CAttempt_Outcome
{
    EAttempt_Kind kind = EAttempt_Kind::Failed;
    QString refusal; // Failed: the error line ("+CMS ERROR: 38")
    QString detail;  // what the channel or modem said, for traces and events

    // The row's result; None for NotSent (the row is not spent).
    CRow_Result Result() const;
};

// Runs one submission (which may throw CSMSException) and types how it ended: a
// refusal may be sent again; a channel failure or a cancel before any body puts
// the row back; once a body went out, a failure leaves the outcome unknown.
// Never throws.
CAttempt_Outcome JudgeSubmission(const std::function<ESubmit_Outcome()> &submit);

// Submits one row's message through a device's channel, in the device's mode, with
// its service centre. Never throws.
CAttempt_Outcome SubmitRow(CSMSSerialPort &port, const CRun_Device &device, const QString &number,
                           const QString &message, const CSubmit_Options &options);
