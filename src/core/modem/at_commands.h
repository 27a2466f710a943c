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
// Puts the device's own service centre (its "Default SMSC No. :" in the device
// information) back; nothing when it has none or it is not a plain number.
void ApplyDefaultServiceCentre(CSMSSerialPort &port);
// Throws CSMSException(0, the normalised error text).
[[noreturn]] void ThrowModemError(const QString &text);
