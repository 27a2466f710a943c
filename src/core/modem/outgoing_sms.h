#pragma once

#include <QString>
#include <QtGlobal>

// One message to submit to one recipient, filled by the sender threads and the
// connection tests and handed to the PDU-mode or text-mode submission.
struct OutgoingSms
{
    QString text;
    QString serviceCentre; // number to carry in the PDU / set with AT+CSCA; empty: the modem's own
    QString destination;   // recipient; a leading "+" marks an international number
    // 0: flash and Unicode follow the composer's choices (CSms_Format_Choice);
    // 1: neither flash nor Unicode (the connection tests set it).
    quint32 fixedFormat = 0;
};

// The composer's message type ("Notification" = flash, class 0) and its Unicode check
// box, captured as a plain value when a command starts: the modem engine never reads a
// widget, and a run keeps the choices it started with.
struct CSms_Format_Choice
{
    bool flash = false;
    bool unicode = false;

    bool operator==(const CSms_Format_Choice &) const = default;
};

// The flash and Unicode choices that apply to one message: none for a fixed-format
// message, else the captured choices. (Text mode then drops Unicode for a text that
// NeedsUnicode() says fits the GSM alphabet.)
inline CSms_Format_Choice EffectiveFormat(const OutgoingSms &message, const CSms_Format_Choice &choice)
{
    return message.fixedFormat != 0 ? CSms_Format_Choice{} : choice;
}
