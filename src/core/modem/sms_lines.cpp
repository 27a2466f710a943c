/*
 * Turns the lines a modem sends about received and stored messages into structured results.
 * ParseSmsLines walks the lines once. Storage indications go to their own list, header lines with
 * a known prefix consume the body line after them, and everything else is kept as other lines. PDU
 * bodies go through DecodeAnySmsPdu, which picks the decoder by the message type bits. Text bodies
 * go to the text parsers, and listings are routed through ReadTextListing.
 */
#include "core/modem/sms_lines.h"

#include "core/modem/at_fields.h"
#include "core/modem/at_framer.h"
#include "core/modem/hex_digits.h"

namespace {

// The message type of a PDU: the low two bits of the octet after the service centre
// information; -1 when the text is too short or not hexadecimal there.
int MessageTypeOf(QByteArrayView hex, bool hasServiceCentre)
{
    // Without service centre information the type octet comes first. With it, the first octet
    // gives the centre's length in octets: "07" puts the type octet at hex offset 2 + 14 = 16.
    qsizetype at = 0;
    if (hasServiceCentre) {
        if (hex.size() < 2 || HexValue(hex[0]) < 0 || HexValue(hex[1]) < 0)
            return -1;
        at = 2 + 2 * ((HexValue(hex[0]) << 4) | HexValue(hex[1]));
    }
    if (hex.size() < at + 2 || HexValue(hex[at + 1]) < 0)
        return -1;
    // Only the low hex digit is read, since it holds both type bits: "11" gives 1.
    return HexValue(hex[at + 1]) & 0x03;
}

QString FieldText(const QList<CAt_Field> &f, qsizetype i)
{
    return i < f.size() ? QString::fromUtf8(f[i].text) : QString();
}

// Text-mode parameters after <stat> (and <index>): a status report when its first field is
// a number (<fo>), an incoming message for "REC ..." stats, a stored one otherwise.
void ReadTextListing(QByteArrayView parameters, const QList<CAt_Field> &f, qsizetype first, CModem_Sms &sms,
                     QByteArrayView body)
{
    // These are the parameters from field `first` on, for parsers that split the fields
    // themselves.
    const QByteArrayView rest = first < f.size() ? parameters.sliced(f[first].begin) : QByteArrayView();
    if (first < f.size() && AtFieldNumber(f[first])) {
        const CText_Status_Report_Result r = ParseTextStatusReport(rest);
        sms.kind = r.ok() ? CModem_Sms::EKind::StatusReport : CModem_Sms::EKind::Undecoded;
        if (r.ok())
            sms.textReport = r.report;
        sms.textError = r.error;
        return;
    }
    // A numeric or absent <stat> leaves statText empty, so such a message counts as stored here. A
    // stored message gets its kind but nothing decoded.
    if (!sms.statText.startsWith(QLatin1String("REC"))) {
        sms.kind = CModem_Sms::EKind::Submit;
        return;
    }
    const CText_Deliver_Result r = ParseTextDeliver(rest, body);
    sms.kind = r.ok() ? CModem_Sms::EKind::Deliver : CModem_Sms::EKind::Undecoded;
    if (r.ok())
        sms.textDeliver = r.sms;
    sms.textError = r.error;
}

} // namespace

std::optional<CStorage_Indication> ParseStorageIndication(QByteArrayView line)
{
    CStorage_Indication indication;
    // statusReport is set before knowing whether +CDSI matches. A miss of both returns nothing, so
    // the flag only survives for +CDSI.
    std::optional<QByteArrayView> p = AtLineParameters(line, "+CMTI");
    if (!p) {
        p = AtLineParameters(line, "+CDSI");
        indication.statusReport = true;
    }
    if (!p)
        return std::nullopt;
    const QList<CAt_Field> f = SplitAtFields(*p);
    // The line needs exactly two fields, a numeric index and a non-empty memory name, or it is not
    // an indication.
    if (f.size() != 2)
        return std::nullopt;
    const std::optional<int> index = AtFieldNumber(f[1]);
    if (!index || f[0].text.isEmpty())
        return std::nullopt;
    indication.memory = QString::fromUtf8(f[0].text);
    indication.index = *index;
    return indication;
}

void DecodeAnySmsPdu(QByteArrayView hex, bool hasServiceCentre, CModem_Sms &sms)
{
    sms.kind = CModem_Sms::EKind::Undecoded;
    switch (MessageTypeOf(hex, hasServiceCentre)) {
    case 1: {
        CPdu_Decode_Result r = DecodeSmsSubmitPdu(hex, hasServiceCentre);
        if (r.ok()) {
            sms.kind = CModem_Sms::EKind::Submit;
            sms.submit = std::move(r.sms);
        }
        sms.pduError = r.error;
        return;
    }
    case 2: {
        CStatus_Report_Result r = DecodeStatusReportPdu(hex, hasServiceCentre);
        if (r.ok()) {
            sms.kind = CModem_Sms::EKind::StatusReport;
            sms.report = std::move(r.report);
        }
        sms.pduError = r.error;
        return;
    }
    // Type 0, type 3 and the unreadable case (-1) all go to the DELIVER decoder, whose error then
    // tells why the PDU failed.
    default: { // SMS-DELIVER, and the errors of an unreadable PDU
        CDeliver_Result r = DecodeDeliverPdu(hex, hasServiceCentre);
        if (r.ok()) {
            sms.kind = CModem_Sms::EKind::Deliver;
            sms.deliver = std::move(r.sms);
        }
        sms.pduError = r.error;
        return;
    }
    }
}

CSms_Lines ParseSmsLines(const QList<QByteArray> &lines)
{
    CSms_Lines out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Indications are tested before the header prefixes, so a well-formed "+CMTI" or "+CDSI"
        // line is never read as a message header.
        if (const std::optional<CStorage_Indication> ind = ParseStorageIndication(line)) {
            out.indications.append(*ind);
            continue;
        }
        CModem_Sms sms;
        std::optional<QByteArrayView> params;
        for (const char *prefix : {"+CDS", "+CMT", "+CMGR", "+CMGL"}) {
            params = AtLineParameters(line, prefix);
            if (params) {
                sms.prefix = prefix;
                break;
            }
        }
        if (!params) {
            out.otherLines.append(line);
            continue;
        }
        const EAt_Body bodyKind = BodyLineAfter(line);
        QList<CAt_Field> f = SplitAtFields(*params);
        // For +CMGL, field 0 is the index and field 1 the stat, so first becomes 2. For +CMGR the
        // stat is field 0 and first becomes 1. +CDS and +CMT start at 0.
        qsizetype first = 0; // the field after <index>,<stat>
        if (sms.prefix == "+CMGL") {
            sms.index = f.isEmpty() ? -1 : AtFieldNumber(f[0]).value_or(-1);
            first = 1;
        }
        if (sms.prefix == "+CMGR" || sms.prefix == "+CMGL") {
            if (first < f.size()) {
                if (const std::optional<int> stat = AtFieldNumber(f[first]))
                    sms.stat = *stat;
                else
                    sms.statText = FieldText(f, first);
            }
            ++first;
        }

        QByteArray body;
        // A text header always takes the next line when there is one. A PDU header takes it only
        // when it is hexadecimal, so a non-hex line stays in the loop and is read on its own.
        // Taking the body advances i past it.
        const bool takesBody = bodyKind == EAt_Body::Text
                               || (bodyKind == EAt_Body::Pdu && i + 1 < lines.size() && IsHexLine(lines[i + 1].trimmed()));
        if (takesBody && i + 1 < lines.size())
            body = lines[++i].trimmed();
        sms.body = body;

        if (bodyKind == EAt_Body::Pdu) {
            // [<alpha>,]<length> after <stat>
            sms.length = AtFieldNumber(f.back()).value_or(-1);
            // Two fields after the stat mean <alpha>,<length>; one field means <length> alone.
            if (f.size() - first == 2)
                sms.alpha = FieldText(f, first);
            if (!takesBody) {
                sms.pduError = {EPdu_Decode_Status::Truncated, 0, QStringLiteral("no PDU line after %1").arg(QString::fromLatin1(line))};
            } else {
                // A body of exactly twice <length> hex digits has no centre: length 20 with 40
                // digits means none, while 42 digits means one. An unknown length (-1) assumes a
                // centre.
                const bool hasServiceCentre = !(sms.length >= 0 && qsizetype(sms.length) * 2 == body.size());
                DecodeAnySmsPdu(body, hasServiceCentre, sms);
            }
            out.messages.append(sms);
            continue;
        }
        sms.pduMode = false;
        if (sms.prefix == "+CDS") {
            const CText_Status_Report_Result r = ParseTextStatusReport(*params);
            sms.kind = r.ok() ? CModem_Sms::EKind::StatusReport : CModem_Sms::EKind::Undecoded;
            if (r.ok())
                sms.textReport = r.report;
            sms.textError = r.error;
        } else if (sms.prefix == "+CMT") {
            const CText_Deliver_Result r = ParseTextDeliver(*params, body);
            sms.kind = r.ok() ? CModem_Sms::EKind::Deliver : CModem_Sms::EKind::Undecoded;
            if (r.ok())
                sms.textDeliver = r.sms;
            sms.textError = r.error;
        } else {
            ReadTextListing(*params, f, first, sms, body);
        }
        out.messages.append(sms);
    }
    return out;
}
