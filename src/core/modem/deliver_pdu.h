#pragma once

#include "core/modem/pdu_decoder.h"
#include "core/modem/pdu_reader.h"
#include "core/modem/status_report.h"

#include <QByteArrayView>
#include <QString>

// Reads an incoming short message, SMS-DELIVER (3GPP TS 23.040 9.2.2.1): as the PDU of
// "+CMT: [<alpha>],<length>" / +CMGR / +CMGL in PDU mode, or as the header and text line
// of "+CMT: <oa>,..." in text mode (TS 27.005 3.4.1). Pure functions: no I/O, no exceptions.

struct CSms_Deliver
{
    bool hasServiceCentreInfo = false;
    CSms_Address serviceCentre;

    quint8 firstOctet = 0;
    bool moreMessagesToSend = false;     // TP-MMS clear: the service centre holds more messages
    bool loopPrevention = false;         // TP-LP
    bool statusReportIndication = false; // TP-SRI: the sender asked for a status report
    bool hasUserDataHeader = false;      // TP-UDHI
    bool replyPath = false;              // TP-RP

    CSms_Address originator;             // TP-OA: "+4477...", national digits, or alphanumeric text
    quint8 protocolIdentifier = 0;
    CData_Coding dataCoding;
    CSms_Timestamp serviceCentreTime;    // TP-SCTS
    CSms_User_Data userData;

    int tpduLength = 0;                  // octets after the service centre information
};

struct CDeliver_Result
{
    CSms_Deliver sms;         // meaningful only when ok()
    CPdu_Decode_Error error;

    bool ok() const { return error.code == EPdu_Decode_Status::Ok; }
    explicit operator bool() const { return ok(); }
};

// Decodes a hexadecimal SMS-DELIVER PDU; WrongMessageType for any other type.
CDeliver_Result DecodeDeliverPdu(QByteArrayView hex, bool hasServiceCentre = true);

// An incoming message in text mode.
struct CText_Deliver
{
    QString originator;                  // <oa> as the modem shows it
    QString alpha;                       // <alpha>: the phone book name, if the modem gives one
    CSms_Timestamp serviceCentreTime;    // invalid when the modem leaves <scts> out
    int originatorType = -1;             // <tooa>, and the rest only with AT+CSDH=1 (-1 / empty when absent)
    int firstOctet = -1;
    int protocolIdentifier = -1;
    int dataCoding = -1;
    QString serviceCentre;
    int serviceCentreType = -1;
    int length = -1;                     // characters (7-bit) or octets, as the modem counts them
    QString text;                        // the text line; UCS-2 given in hexadecimal is decoded
    QByteArray payload;                  // 8-bit data given in hexadecimal
};

struct CText_Deliver_Result
{
    CText_Deliver sms;
    CText_Parse_Error error;

    bool ok() const { return error.code == EText_Parse_Status::Ok; }
    explicit operator bool() const { return ok(); }
};

// Parses the parameters of "+CMT: <oa>,[<alpha>],<scts>[,<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>]"
// (also +CMGR after its <stat>) or of a +CMGL entry after <index>,<stat>
// ("<oa>,[<alpha>],[<scts>][,<tooa>,<length>]"), with the text line that follows it.
CText_Deliver_Result ParseTextDeliver(QByteArrayView parameters, QByteArrayView textLine);
