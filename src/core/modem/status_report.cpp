/*
 * Decodes SMS-STATUS-REPORTs in both modem forms and turns their TP-ST into a delivery state.
 * DecodeStatusReportPdu converts the hex to octets and lets DecodeReport walk the TPDU with a
 * CPdu_Reader, field by field, stopping at the first failure the reader records.
 * ParseTextStatusReport splits the text-mode parameters into fields and reads each, using
 * ParseTextTimestamp for the two time stamps. ClassifyDeliveryStatus picks a range from the top
 * bits of TP-ST and a reason from the low five, falling back to the raw value when no reason is
 * listed.
 */
#include "core/modem/status_report.h"

#include "core/modem/at_fields.h"

#include <QDate>
#include <QTime>

namespace {

// Prefixes 0x to PduHex2's text of the value, for the fallback texts of ClassifyDeliveryStatus.
QString StatusHex(quint8 value)
{
    return QStringLiteral("0x") + PduHex2(value);
}

// The reasons shared by the two temporary-error ranges (low five bits 0 to 5).
const char *TemporaryReason(int low)
{
    // Values 6 to 31 have no listed reason: nullptr tells the caller to show the raw status
    // instead.
    switch (low) {
    case 0: return "congestion";
    case 1: return "recipient busy";
    case 2: return "no response from the recipient";
    case 3: return "service rejected";
    case 4: return "quality of service not available";
    case 5: return "error in the recipient's phone";
    default: return nullptr;
    }
}

const char *PermanentReason(int low)
{
    // Only 0 to 9 are named; for anything else the caller shows the raw status.
    switch (low) {
    case 0x0: return "remote procedure error";
    case 0x1: return "incompatible destination";
    case 0x2: return "connection rejected by the recipient";
    case 0x3: return "not obtainable";
    case 0x4: return "quality of service not available";
    case 0x5: return "no interworking available";
    case 0x6: return "validity period expired";
    case 0x7: return "deleted by the sender";
    case 0x8: return "deleted by the service centre administration";
    case 0x9: return "the message does not exist";
    default: return nullptr;
    }
}

bool DecodeReport(CPdu_Reader &reader, bool hasServiceCentre, CSms_Status_Report &r)
{
    // The caller says whether a service-centre address precedes the TPDU; tpduStart is taken after
    // it, so tpduLength leaves it out.
    r.hasServiceCentreInfo = hasServiceCentre;
    if (hasServiceCentre && !reader.ReadAddress(CPdu_Reader::EAddress::ServiceCentre, r.serviceCentre))
        return false;
    const qsizetype tpduStart = reader.Pos();
    if (!reader.TakeOctet(r.firstOctet, "first octet"))
        return false;
    const quint8 fo = r.firstOctet;
    // The low two bits are TP-MTI and 2 marks a status report: a first octet 0x06 passes, 0x04
    // fails with WrongMessageType.
    if ((fo & 0x03) != 0x02)
        return reader.Fail(EPdu_Decode_Status::WrongMessageType, tpduStart,
                           QStringLiteral("first octet %1 is not an SMS-STATUS-REPORT (message type %2)")
                               .arg(PduHex2(fo)).arg(fo & 0x03));
    // TP-MMS is set when no more messages wait, hence the negation.
    r.moreMessagesToSend = !(fo & 0x04);
    r.loopPrevention = fo & 0x08;
    r.reportsCommand = fo & 0x20;
    r.hasUserDataHeader = fo & 0x40;

    // The mandatory fields in order: TP-MR, TP-RA, TP-SCTS, TP-DT, TP-ST; the first that fails
    // ends the decode with the reader's error.
    if (!reader.TakeOctet(r.messageReference, "message reference")
        || !reader.ReadAddress(CPdu_Reader::EAddress::Recipient, r.recipient)
        || !reader.ReadTimestamp(r.serviceCentreTime, "service centre time stamp")
        || !reader.ReadTimestamp(r.dischargeTime, "discharge time") || !reader.TakeOctet(r.status, "status"))
        return false;

    // TP-PI and what it announces are optional; a report may end right after TP-ST.
    if (!reader.AtEnd()) {
        quint8 pi = 0;
        // Cannot fail: the reader was just seen not to be at its end.
        reader.TakeOctet(pi, "parameter indicator");
        r.parameterIndicator = pi;
        // Bit 7 extends TP-PI by another octet; no bit of those is defined yet.
        for (quint8 more = pi; more & 0x80;) {
            if (!reader.TakeOctet(more, "parameter indicator"))
                return false;
        }
        // Some service centres end the report after a TP-PI that announces fields: they
        // are absent, the report stands.
        if (reader.AtEnd())
            pi = 0;
        if (pi & 0x01) {
            quint8 pid = 0;
            if (!reader.TakeOctet(pid, "protocol identifier"))
                return false;
            r.protocolIdentifier = pid;
        }
        // The coding read under bit 1 is also what ReadUserData decodes the user data with;
        // without bit 1 the default alphabet applies.
        CData_Coding coding; // absent: the default alphabet (TS 23.040 9.2.3.27)
        if (pi & 0x02) {
            if (!reader.ReadDataCoding(coding))
                return false;
            r.dataCoding = coding;
        }
        if (pi & 0x04) {
            CSms_User_Data data;
            if (!reader.ReadUserData(coding, r.hasUserDataHeader, data))
                return false;
            r.userData = std::move(data);
        }
        // Octets left after the announced fields are an error, not ignored.
        if (!reader.AtEnd())
            return reader.Fail(EPdu_Decode_Status::TrailingData, reader.Pos(),
                               QStringLiteral("%1 octets after the status report").arg(reader.Size() - reader.Pos()));
    }
    // Counts from the first octet to the end: a 34-octet PDU with an 8-octet service-centre part
    // gives 26.
    r.tpduLength = int(reader.Size() - tpduStart);
    return true;
}

CText_Status_Report_Result TextError(EText_Parse_Status code, int field, const QString &text)
{
    CText_Status_Report_Result result;
    result.error = {code, field, text};
    return result;
}

} // namespace

// st >> 5 gives bits 7 to 5: 0 to 3 are the TP-ST ranges, 4 and up have bit 7 set. Example: 0x41
// is range 2 with low 1, "Failed: incompatible destination"; 0x30 is range 1 with low 16, which
// has no reason, so "Still trying (service centre status 0x30)".
CDelivery_Status ClassifyDeliveryStatus(quint8 st)
{
    CDelivery_Status s;
    s.value = st;
    const int low = st & 0x1F;
    // Low values 0x10 to 0x1F in each range are service-centre specific, which only changes the
    // wording of the fallback note.
    const bool scSpecific = low >= 0x10;
    const QString note = scSpecific ? QStringLiteral("service centre status %1").arg(StatusHex(st))
                                    : QStringLiteral("status %1").arg(StatusHex(st));
    switch (st >> 5) {
    case 0: // transaction completed
        s.state = EDelivery_State::Delivered;
        if (st == 0x00)
            s.text = QStringLiteral("Delivered");
        else if (st == 0x01)
            s.text = QStringLiteral("Delivered (forwarded, the service centre cannot confirm delivery)");
        else if (st == 0x02)
            s.text = QStringLiteral("Delivered (replaced by the service centre)");
        else
            s.text = QStringLiteral("Delivered (%1)").arg(note);
        return s;
    case 1: // temporary error, the service centre is still trying
        s.state = EDelivery_State::Pending;
        // The only case that is not final; every other case keeps the default true.
        s.final = false;
        if (const char *reason = TemporaryReason(low))
            s.text = QStringLiteral("Still trying: %1").arg(QLatin1String(reason));
        else
            s.text = QStringLiteral("Still trying (%1)").arg(note);
        return s;
    case 2: // permanent error
        s.state = EDelivery_State::Failed;
        if (const char *reason = PermanentReason(low))
            s.text = QStringLiteral("Failed: %1").arg(QLatin1String(reason));
        else
            s.text = QStringLiteral("Failed (%1)").arg(note);
        return s;
    case 3: // temporary error, the service centre has stopped trying
        // Range 3 reuses the temporary reasons, but the state is a final failure: 0x60 reads
        // "Failed: the service centre gave up: congestion".
        s.state = EDelivery_State::Failed;
        if (const char *reason = TemporaryReason(low))
            s.text = QStringLiteral("Failed: the service centre gave up: %1").arg(QLatin1String(reason));
        else
            s.text = QStringLiteral("Failed: the service centre gave up (%1)").arg(note);
        return s;
    default: // bit 7 set: outside every range
        s.state = EDelivery_State::Failed;
        s.text = QStringLiteral("Failed (unknown status %1)").arg(StatusHex(st));
        return s;
    }
}

CStatus_Report_Result DecodeStatusReportPdu(QByteArrayView hex, bool hasServiceCentre)
{
    CStatus_Report_Result result;
    QByteArray octets;
    // On bad hex PduHexToOctets fills the error and the report stays default.
    if (!PduHexToOctets(hex, octets, result.error))
        return result;
    CPdu_Reader reader(octets);
    if (!DecodeReport(reader, hasServiceCentre, result.report)) {
        // A failed decode may have filled some fields; resetting leaves only the error meaningful.
        result.report = CSms_Status_Report();
        result.error = reader.Error();
    }
    return result;
}

std::optional<CSms_Timestamp> ParseTextTimestamp(QByteArrayView text)
{
    text = text.trimmed();
    // Quotes are stripped only as a matching pair around the whole value.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.sliced(1, text.size() - 2);
    // yy/MM/dd,hh:mm:ss then an optional +zz / -zz
    if (text.size() != 17 && text.size() != 20)
        return std::nullopt;
    // Pair i starts at 3*i and its separator follows at 3*i+2; the seconds pair has none, which is
    // why length 17 means no zone and 20 means a sign and two digits follow.
    static constexpr char separators[] = "//,::";
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const char a = text[i * 3];
        const char b = text[i * 3 + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return std::nullopt;
        values[i] = (a - '0') * 10 + (b - '0');
        if (i < 5 && text[i * 3 + 2] != separators[i])
            return std::nullopt;
    }
    CSms_Timestamp stamp;
    if (text.size() == 20) {
        const char sign = text[17];
        const char a = text[18];
        const char b = text[19];
        if ((sign != '+' && sign != '-') || a < '0' || a > '9' || b < '0' || b > '9')
            return std::nullopt;
        const int quarters = (a - '0') * 10 + (b - '0');
        // The zone counts quarters of an hour: "+08" gives 120 minutes, "-03" gives -45.
        stamp.utcOffsetMinutes = (sign == '-' ? -quarters : quarters) * 15;
    }
    // Two-digit years map to 2000 to 2099; QDate and QTime reject impossible values such as month
    // 13 or minute 60.
    const QDate date(2000 + values[0], values[1], values[2]);
    const QTime time(values[3], values[4], values[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Without a zone the stamp keeps its default utcOffsetMinutes, which becomes the offset here.
    stamp.time = QDateTime(date, time, Qt::OffsetFromUTC, stamp.utcOffsetMinutes * 60);
    return stamp;
}

CText_Status_Report_Result ParseTextStatusReport(QByteArrayView parameters)
{
    const QList<CAt_Field> f = SplitAtFields(parameters);
    static constexpr const char *names[] = {"<fo>", "<mr>", "<ra>", "<tora>", "<scts>", "<dt>", "<st>"};
    // With fewer than seven fields the first missing one is named: five fields report "<dt>" as
    // field 5. Fields after <st> are not read.
    if (f.size() < 7)
        return TextError(EText_Parse_Status::MissingField, int(f.size()),
                         QStringLiteral("status report of %1 fields, %2 missing")
                             .arg(f.size()).arg(QLatin1String(names[f.size()])));
    CText_Status_Report_Result result;
    CText_Status_Report &r = result.report;
    // Accepts a field only when AtFieldNumber reads a number no greater than max.
    const auto number = [&](int i, int max, int &out) {
        const std::optional<int> v = AtFieldNumber(f[i]);
        if (!v || *v > max)
            return false;
        out = *v;
        return true;
    };
    const auto bad = [&](int i) {
        return TextError(EText_Parse_Status::BadField, i,
                         QStringLiteral("status report field %1 is \"%2\"")
                             .arg(QLatin1String(names[i]), QString::fromLatin1(f[i].text)));
    };
    int fo = 0;
    int st = 0;
    if (!number(0, 255, fo))
        return bad(0);
    r.firstOctet = quint8(fo);
    if (!number(1, 255, r.messageReference))
        return bad(1);
    // <ra> is taken as given and may be empty; an empty <tora> keeps -1.
    r.recipient = QString::fromUtf8(f[2].text);
    if (!f[3].isEmpty() && !number(3, 255, r.recipientType))
        return bad(3);
    const std::optional<CSms_Timestamp> scts = ParseTextTimestamp(f[4].text);
    if (!scts)
        return bad(4);
    r.serviceCentreTime = *scts;
    const std::optional<CSms_Timestamp> dt = ParseTextTimestamp(f[5].text);
    if (!dt)
        return bad(5);
    r.dischargeTime = *dt;
    if (!number(6, 255, st))
        return bad(6);
    r.status = quint8(st);
    return result;
}
