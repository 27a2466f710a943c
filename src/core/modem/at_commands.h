#pragma once

#include <QString>

class CSMSSerialPort;

// The configuration commands the submissions and the wizard share. Each writes
// its command and waits for the reply on the given open channel; time-outs are
// not errors here, channel failures propagate as CSMSException.

// "AT", "AT&F", then EnableErrorCodes; results ignored.
void ResetModem(CSMSSerialPort &port);
// "AT+CMEE=1" (numeric +CMS/+CME error codes).
void EnableErrorCodes(CSMSSerialPort &port);
// The reply of "AT+CSCS=?" / "AT+CSCS?", whatever arrived.
QString ListCharacterSets(CSMSSerialPort &port);
QString CurrentCharacterSet(CSMSSerialPort &port);
// "0" PDU, "1" text, "2" both digits in the reply, "" unknown or no OK.
QString CurrentMessageFormat(CSMSSerialPort &port);
bool SetTextFormat(CSMSSerialPort &port);
bool SetPduFormat(CSMSSerialPort &port);
// AT+CSCA="<number>",145|129. Nothing when the trimmed number is empty; a number
// that is not digits with one leading "+" is refused with CSMSException.
void SetServiceCentre(CSMSSerialPort &port, const QString &number);
// Puts the device's own service centre back (the caller knows it from the
// device's identification); nothing when it is empty or not a modem number.
void ApplyDefaultServiceCentre(CSMSSerialPort &port, const QString &defaultSmsc);
// Throws CSMSException(0, the normalised error text).
[[noreturn]] void ThrowModemError(const QString &text);
