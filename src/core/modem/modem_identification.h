#pragma once

#include <QString>

class CSMSSerialPort;

// What an attached modem is and how it is doing, asked over an open channel.
// Only IdentificationReport throws; the others answer false, 0 or "" when the
// modem does not answer.

// "AT" answered by OK (or only echoed back).
bool CheckConnection(CSMSSerialPort &port);
// AT+CSMS=? and AT+CMGS=? both answered by OK.
bool SupportsSms(CSMSSerialPort &port);
QString ReadModel(CSMSSerialPort &port);
// Channel failures are swallowed: the text read so far.
QString ReadImei(CSMSSerialPort &port);
// 0 none, 1 PDU only, 2 text only, 3 both.
int SupportedSmsFormats(CSMSSerialPort &port);

// The six labelled lines:
//   "Manufacturer : ", "Model : ", "Supported SMS Mode : ", "Default SMSC No. : ",
//   "Operator Code : ", "Signal Quality : ", each ending with a line feed.
// Closes the channel before it returns or throws. No answer to "AT": throws
// CSMSException 0x80040204 whose text is the report with empty values.
QString IdentificationReport(CSMSSerialPort &port);
// The same report on a channel that stays open for what follows (a caller that
// identifies and then sends holds the port throughout).
QString IdentificationReportKeepOpen(CSMSSerialPort &port);

struct CIdentification
{
    QString manufacturer;
    QString model;
    QString smsModes;
    QString defaultSmsc;
    QString operatorCode;
    QString signalQuality;
};
QString FormatIdentificationReport(const CIdentification &values);
