#pragma once

#include "app/pacing.h"
#include "modem/outgoing_sms.h"

#include <QByteArray>

#include <atomic>

class CSMSSerialPort;

// What a submission takes from the command that started it: the composer's flash
// and Unicode choices, the run's stop request, and the pauses.
struct CSubmit_Options
{
    CSms_Format_Choice format;
    // Set by the run to stop: a concatenated message sends no part after the
    // current one. May be null (the connection tests, the command line).
    const std::atomic<bool> *stopRequest = nullptr;
    CPacing pacing = CPacing::Product();

    bool StopRequested() const { return stopRequest != nullptr && stopRequest->load(std::memory_order_relaxed); }
};

// PDU mode (AT+CMGF=0): one PDU, or the parts of a concatenated message. Returns
// when the message counts as sent; throws CSMSException on a modem error reply
// (code 0, the normalised error line) or a channel failure. A destination or
// service centre that is not digits with one leading "+" is refused (code 0)
// before anything is written.
void SubmitPdu(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options);

// Text mode (AT+CMGF=1): one body, or independent parts of 150 (7-bit) or 64
// (Unicode) characters. The message's own service centre is set with AT+CSCA
// before and the device's default put back afterwards. Bodies never carry
// control characters but CR and LF: a Ctrl-Z or ESC inside a body would end or
// cancel it and let the rest run as commands.
void SubmitText(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options);

// The bytes of a text-mode body: 8-bit text, trimmed, a single blank for an empty
// text, every C0 control but CR and LF replaced by a blank.
QByteArray TextModeBody(const QString &part);
