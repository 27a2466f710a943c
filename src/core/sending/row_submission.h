#pragma once

#include "modem/sms_submission.h"
#include "sending/send_options.h"

#include <QString>

class CSMSSerialPort;

// What one submission of a row came to, as the run acts on it.
enum class EAttempt_Kind {
    Confirmed,   // the modem accepted the message
    Failed,      // a definite failure: nothing went out, a retry pass may send it again
    Unconfirmed, // the body was committed and no result came: it may have gone out
    NotSent,     // the channel failed before the body was committed: the row goes back
};

struct CAttempt_Outcome
{
    EAttempt_Kind kind = EAttempt_Kind::Failed;
    QString status; // the row's result text
    QString detail; // what the channel or modem said, for traces and events
};

// Submits one row's message through a device's channel, in the device's mode, with
// its service centre. Never throws.
CAttempt_Outcome SubmitRow(CSMSSerialPort &port, const CRun_Device &device, const QString &number,
                           const QString &message, const CSubmit_Options &options);
