#pragma once

#include <QString>

#include <vector>

class CSMSSerialPort;

// What an attached modem is and how it is doing, asked over an open channel.
// Only the identification throws; the others answer false, 0 or "" when the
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

struct CIdentification
{
    QString manufacturer;
    QString model;
    QString smsModes;
    QString defaultSmsc;
    QString operatorCode;
    QString signalQuality;
};

// A value with the label a report or entry line gives it ("Model :", "E173").
struct CLabelled_Value
{
    QString label;
    QString value;
};

// The six values asked in turn (manufacturer, model, SMS modes, default service
// centre, operator, signal). Closes the channel before it returns or throws. No
// answer to "AT": throws CSMSException 0x80040204 whose text is the report with
// empty values.
CIdentification IdentifyModem(CSMSSerialPort &port);
// The same on a channel that stays open for what follows (a caller that
// identifies and then sends holds the port throughout).
CIdentification IdentifyModemKeepOpen(CSMSSerialPort &port);

// The six values with their labels, in report order: "Manufacturer :", "Model :",
// "Supported SMS Mode :", "Default SMSC No. :", "Operator Code :", "Signal Quality :".
std::vector<CLabelled_Value> IdentificationFields(const CIdentification &values);
// The six labelled lines, each "<label> <value>" ending with a line feed.
QString FormatIdentificationReport(const CIdentification &values);
// IdentifyModem's values as that report.
QString IdentificationReport(CSMSSerialPort &port);
