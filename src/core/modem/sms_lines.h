#pragma once

#include "core/modem/deliver_pdu.h"
#include "core/modem/pdu_decoder.h"
#include "core/modem/status_report.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Reads the lines a modem gives about received messages and status reports (TS 27.005):
// the unsolicited "+CDS:", "+CMT:", "+CDSI:", "+CMTI:" and the listings of AT+CMGR and
// AT+CMGL, in PDU or text mode. Pure functions over lines (as CAt_Framer cuts them).

// "+CMTI: <mem>,<index>" (a message stored) or "+CDSI: <mem>,<index>" (a status report stored).
struct CStorage_Indication
{
    bool statusReport = false; // +CDSI
    QString memory;            // "SM", "SR", "ME", "MT" ...
    int index = 0;
};

std::optional<CStorage_Indication> ParseStorageIndication(QByteArrayView line);

// One message the modem shows: an unsolicited +CDS or +CMT, a +CMGR reply, or one +CMGL entry.
struct CModem_Sms
{
    enum class EKind { StatusReport, Deliver, Submit, Undecoded };

    QByteArray prefix;     // "+CDS", "+CMT", "+CMGR" or "+CMGL"
    bool pduMode = true;
    EKind kind = EKind::Undecoded;
    int index = -1;        // +CMGL: the storage index
    int stat = -1;         // PDU mode <stat>: 0 received unread, 1 read, 2 stored unsent, 3 sent
    QString statText;      // text mode <stat>: "REC UNREAD" ...
    QString alpha;         // PDU mode <alpha>, if given
    int length = -1;       // PDU mode <length>: TPDU octets
    QByteArray body;       // the PDU (hexadecimal) or the text line as received

    // PDU mode, by the message type of the PDU:
    std::optional<CSms_Status_Report> report;
    std::optional<CSms_Deliver> deliver;
    std::optional<CSms_Submit> submit;
    CPdu_Decode_Error pduError;  // why the PDU did not decode (kind Undecoded)

    // Text mode:
    std::optional<CText_Status_Report> textReport;
    std::optional<CText_Deliver> textDeliver;
    CText_Parse_Error textError;
};

struct CSms_Lines
{
    QList<CModem_Sms> messages;            // in the order of the lines
    QList<CStorage_Indication> indications;
    QList<QByteArray> otherLines;          // every line that is neither (OK, echoes, other URCs ...)
};

// Walks the lines as CAt_Framer gives them (an empty text body is a line of its own):
// each header line takes the body line after it, a PDU line in PDU mode (a line that is
// not hexadecimal is no PDU: the message stays Undecoded and the line is read on its own),
// the text line of a text-mode message. A PDU of exactly <length> octets has no service
// centre information.
CSms_Lines ParseSmsLines(const QList<QByteArray> &lines);

// The message a PDU holds, whatever its type (the type octet after the service centre
// information decides): fills kind, report / deliver / submit or pduError of `sms`.
void DecodeAnySmsPdu(QByteArrayView hex, bool hasServiceCentre, CModem_Sms &sms);
