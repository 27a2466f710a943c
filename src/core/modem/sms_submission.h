#pragma once

#include "core/app/pacing.h"
#include "core/modem/outgoing_sms.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CSMSSerialPort;

// How a submission ended when it did not throw. Unconfirmed: a body went to the
// modem and either no final result came for it within the result silence, or only
// some parts of the message were accepted; the modem may have sent it, so it is
// never sent again automatically. A stop never splits a message: all its parts go.
enum class ESubmit_Outcome
{
    Confirmed,
    Unconfirmed,
};

// What a submission takes from the command that started it: the composer's flash
// and Unicode choices, the pauses, and the device's own
// service centre (its identification's "Default SMSC No. :"), which text mode puts
// back after a message with a service centre of its own.
struct CSubmit_Options
{
    CSms_Format_Choice format;
    QString defaultSmsc;
    CPacing pacing = CPacing::Product();
    // Called once per message right before its first body byte goes to the modem.
    // It may throw CSMSException (a cancellation) to keep the body back: the run's
    // record of the row must be on disk before the message can be on the network.
    std::function<void()> beforeFirstBody;
    // Ask the network for a status report of every part (TP-SRR in PDU mode, the first
    // octet of AT+CMGS's parameters in text mode).
    bool requestStatusReport = false;
    // Called for every part the modem confirmed, in order, with the TP-MR of its
    // "+CMGS: <mr>" (-1 when the modem answered OK without one).
    std::function<void(int reference)> onMessageReference;
};

// PDU mode (AT+CMGF=0): one PDU, or the parts of a concatenated message. Returns
// the outcome of a message the modem took; throws CSMSException on a modem error
// reply (code 0, the normalised error line, also for a modem that neither prompted
// nor answered), a channel failure (0x8007xxxx; also a modem that does not answer
// the first command at all) or a cancel (IsCancellation()).
// The exception's BodyCommitted() tells whether a body had gone out before it. A
// destination or service centre that is not a modem number is refused (code 0)
// before anything is written. After each body the final result is awaited for up
// to options.pacing.resultSilenceMs of silence.
ESubmit_Outcome SubmitPdu(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options);

// Text mode (AT+CMGF=1): one body, or independent parts of 150 (7-bit) or 64
// (Unicode) characters. The message's own service centre is set with AT+CSCA
// before and options.defaultSmsc put back afterwards; once the body was taken, a
// failure while putting it back is only traced. Outcome and errors as SubmitPdu.
// Bodies never carry
// control characters but CR and LF: a Ctrl-Z or ESC inside a body would end or
// cancel it and let the rest run as commands.
ESubmit_Outcome SubmitText(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options);

// The bytes of a text-mode body: 8-bit text, trimmed, a single blank for an empty
// text, every C0 control but CR and LF replaced by a blank.
QByteArray TextModeBody(const QString &part);
