#pragma once

#include "core/app/delivery_state.h"
#include "core/modem/pdu_decoder.h"
#include "core/modem/pdu_reader.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads the SMS-STATUS-REPORT a modem passes on (3GPP TS 23.040 9.2.2.3): as the PDU of
// "+CDS: <length>" / "+CMGR: ..." in PDU mode, or as the fields of "+CDS: <fo>,<mr>,..."
// in text mode (TS 27.005 3.4.1). Pure functions over the text: no I/O, no exceptions.

// What became of the message a report is about (TP-ST, TS 23.040 9.2.3.15).
struct CDelivery_Status
{
    quint8 value = 0;                        // TP-ST as sent
    EDelivery_State state = EDelivery_State::Delivered;
    bool final = true;                       // false only while the service centre is still trying
    QString text;                            // "Delivered", "Still trying: congestion" ...
};

// Every TP-ST value has a meaning: a reserved or service-centre-specific value takes its
// range's (completed, still trying, failed, failed after giving up); values with bit 7 set,
// which no range holds, are taken for a final failure.
CDelivery_Status ClassifyDeliveryStatus(quint8 tpStatus);

struct CSms_Status_Report
{
    bool hasServiceCentreInfo = false;
    CSms_Address serviceCentre;

    quint8 firstOctet = 0;
    bool moreMessagesToSend = false;   // TP-MMS clear: the service centre holds more messages
    bool loopPrevention = false;       // TP-LP
    bool reportsCommand = false;       // TP-SRQ: the report is about an SMS-COMMAND, not an SMS-SUBMIT
    bool hasUserDataHeader = false;    // TP-UDHI

    quint8 messageReference = 0;       // TP-MR of the SMS-SUBMIT reported on
    CSms_Address recipient;            // TP-RA
    CSms_Timestamp serviceCentreTime;  // TP-SCTS: when the service centre took the message
    CSms_Timestamp dischargeTime;      // TP-DT: delivery, or the last attempt
    quint8 status = 0;                 // TP-ST

    // Present only when the report carries TP-PI and it announces them.
    std::optional<quint8> parameterIndicator; // the first TP-PI octet
    std::optional<quint8> protocolIdentifier;
    std::optional<CData_Coding> dataCoding;
    std::optional<CSms_User_Data> userData;

    int tpduLength = 0;                // octets after the service centre information: the <length> of +CDS

    CDelivery_Status Status() const { return ClassifyDeliveryStatus(status); }
};

struct CStatus_Report_Result
{
    CSms_Status_Report report; // meaningful only when ok()
    CPdu_Decode_Error error;

    bool ok() const { return error.code == EPdu_Decode_Status::Ok; }
    explicit operator bool() const { return ok(); }
};

// Decodes a hexadecimal SMS-STATUS-REPORT PDU; WrongMessageType for any other type.
// Time stamps whose digits are no date decode with an invalid time, and a TP-PI that is
// the last octet announces nothing: the status counts.
CStatus_Report_Result DecodeStatusReportPdu(QByteArrayView hex, bool hasServiceCentre = true);

// The text-mode forms of the modem's lines.
enum class EText_Parse_Status { Ok, MissingField, BadField };

struct CText_Parse_Error
{
    EText_Parse_Status code = EText_Parse_Status::Ok;
    int field = -1;  // index of the field that failed (0 = the first one given)
    QString text;
};

struct CText_Status_Report
{
    quint8 firstOctet = 0;
    int messageReference = 0;
    QString recipient;                 // <ra> as the modem shows it (empty when left out)
    int recipientType = -1;            // <tora>, -1 when left out
    CSms_Timestamp serviceCentreTime;  // "yy/MM/dd,hh:mm:ss+zz" read into time (octets empty)
    CSms_Timestamp dischargeTime;
    quint8 status = 0;

    CDelivery_Status Status() const { return ClassifyDeliveryStatus(status); }
};

struct CText_Status_Report_Result
{
    CText_Status_Report report;
    CText_Parse_Error error;

    bool ok() const { return error.code == EText_Parse_Status::Ok; }
    explicit operator bool() const { return ok(); }
};

// Parses "<fo>,<mr>,[<ra>],[<tora>],<scts>,<dt>,<st>": the text after "+CDS: ", or after the
// <stat> of +CMGR / the <index>,<stat> of +CMGL for a stored report.
CText_Status_Report_Result ParseTextStatusReport(QByteArrayView parameters);

// "yy/MM/dd,hh:mm:ss+zz" (zone in quarters of an hour, may be left out; quotes allowed).
// nullopt when it is not such a time.
std::optional<CSms_Timestamp> ParseTextTimestamp(QByteArrayView text);
