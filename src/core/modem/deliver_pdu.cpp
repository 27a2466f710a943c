/*
 * Decodes an incoming short message in either PDU or text mode. DecodeDeliverPdu turns the hex
 * into octets, then DecodeDeliver reads the fields in TPDU order through a CPdu_Reader; the first
 * read that fails stops it and leaves its error in the reader. ParseTextDeliver splits the
 * text-mode header into fields, accepts only the 3-, 5- and 10-field layouts, and fills the
 * numeric fields it finds. It then works out the alphabet from the data coding scheme to decide
 * whether the text line is hex UCS-2, hex 8-bit data or plain characters.
 */
#include "core/modem/deliver_pdu.h"

#include "core/modem/at_fields.h"
#include "core/modem/hex_digits.h"

#include <QStringDecoder>

#include <utility>

namespace {

// The optional service centre address comes first, followed by the TPDU fields in their fixed
// order. Each reader call advances the position, and the first one to fail returns false with its
// error left in the reader.
bool DecodeDeliver(CPdu_Reader &reader, bool hasServiceCentre, CSms_Deliver &sms)
{
    sms.hasServiceCentreInfo = hasServiceCentre;
    if (hasServiceCentre && !reader.ReadAddress(CPdu_Reader::EAddress::ServiceCentre, sms.serviceCentre))
        return false;
    const qsizetype tpduStart = reader.Pos();
    if (!reader.TakeOctet(sms.firstOctet, "first octet"))
        return false;
    const quint8 fo = sms.firstOctet;
    // The low two bits are TP-MTI, and 00 means SMS-DELIVER: 0x04 passes, but 0x01 fails with the
    // offset of the first octet.
    if ((fo & 0x03) != 0x00)
        return reader.Fail(EPdu_Decode_Status::WrongMessageType, tpduStart,
                           QStringLiteral("first octet %1 is not an SMS-DELIVER (message type %2)")
                               .arg(PduHex2(fo)).arg(fo & 0x03));
    // TP-MMS set means no more messages are waiting, so the flag is inverted.
    sms.moreMessagesToSend = !(fo & 0x04);
    sms.loopPrevention = fo & 0x08;
    sms.statusReportIndication = fo & 0x20;
    sms.hasUserDataHeader = fo & 0x40;
    sms.replyPath = fo & 0x80;

    if (!reader.ReadAddress(CPdu_Reader::EAddress::Originator, sms.originator)
        || !reader.TakeOctet(sms.protocolIdentifier, "protocol identifier") || !reader.ReadDataCoding(sms.dataCoding)
        || !reader.ReadTimestamp(sms.serviceCentreTime, "service centre time stamp")
        || !reader.ReadUserData(sms.dataCoding, sms.hasUserDataHeader, sms.userData))
        return false;
    // Counts from the first octet to the reader's Size(), so the service centre part is left out.
    sms.tpduLength = int(reader.Size() - tpduStart);
    return true;
}

CText_Deliver_Result TextError(EText_Parse_Status code, int field, const QString &text)
{
    CText_Deliver_Result result;
    result.error = {code, field, text};
    return result;
}

// Every character must be a hex digit and the count must be even; an empty view passes.
bool IsHex(QByteArrayView text)
{
    for (char c : text) {
        if (HexValue(c) < 0)
            return false;
    }
    return text.size() % 2 == 0;
}

// The text line in the modem's character set: UTF-8 when it reads as such, else Latin-1.
QString LineText(QByteArrayView line)
{
    // A stateless decoder checks the whole line at once: any invalid UTF-8 sequence sends the
    // entire line to Latin-1, where each byte becomes one character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(line);
    if (utf8.hasError())
        return QString::fromLatin1(line);
    return text;
}

} // namespace

CDeliver_Result DecodeDeliverPdu(QByteArrayView hex, bool hasServiceCentre)
{
    CDeliver_Result result;
    QByteArray octets;
    if (!PduHexToOctets(hex, octets, result.error))
        return result;
    CPdu_Reader reader(octets);
    if (!DecodeDeliver(reader, hasServiceCentre, result.sms)) {
        // A failed decode returns a default message, so no half-filled fields reach the caller.
        result.sms = CSms_Deliver();
        result.error = reader.Error();
    }
    return result;
}

CText_Deliver_Result ParseTextDeliver(QByteArrayView parameters, QByteArrayView textLine)
{
    const QList<CAt_Field> f = SplitAtFields(parameters);
    // 3: basic header; 5: a +CMGL entry with <tooa>,<length>; 10: +CMT / +CMGR with AT+CSDH=1.
    if (f.size() != 3 && f.size() != 5 && f.size() != 10)
        return TextError(f.size() < 3 ? EText_Parse_Status::MissingField : EText_Parse_Status::BadField,
                         int(qMin<qsizetype>(f.size(), 3)),
                         QStringLiteral("incoming message header of %1 fields").arg(f.size()));
    CText_Deliver_Result result;
    CText_Deliver &sms = result.sms;
    // The error carries the 0-based index, while the message text shows it 1-based.
    const auto bad = [&](int i) {
        return TextError(EText_Parse_Status::BadField, i,
                         QStringLiteral("incoming message field %1 is \"%2\"").arg(i + 1).arg(QString::fromLatin1(f[i].text)));
    };
    // An empty field leaves the default -1 and counts as success; a non-empty field that is not a
    // number fails.
    const auto optionalNumber = [&](int i, int &out) {
        if (f[i].isEmpty())
            return true;
        const std::optional<int> v = AtFieldNumber(f[i]);
        if (!v)
            return false;
        out = *v;
        return true;
    };
    sms.originator = QString::fromUtf8(f[0].text);
    sms.alpha = QString::fromUtf8(f[1].text);
    // An empty <scts> is allowed and leaves the timestamp invalid.
    if (!f[2].text.isEmpty()) {
        const std::optional<CSms_Timestamp> scts = ParseTextTimestamp(f[2].text);
        if (!scts)
            return bad(2);
        sms.serviceCentreTime = *scts;
    }
    if (f.size() == 5) {
        if (!optionalNumber(3, sms.originatorType))
            return bad(3);
        if (!optionalNumber(4, sms.length))
            return bad(4);
    } else if (f.size() == 10) {
        // Fields 3 to 6 fill <tooa>, <fo>, <pid> and <dcs> in that order.
        int *numbers[] = {&sms.originatorType, &sms.firstOctet, &sms.protocolIdentifier, &sms.dataCoding};
        for (int i = 0; i < 4; ++i) {
            if (!optionalNumber(3 + i, *numbers[i]))
                return bad(3 + i);
        }
        sms.serviceCentre = QString::fromUtf8(f[7].text);
        if (!optionalNumber(8, sms.serviceCentreType))
            return bad(8);
        if (!optionalNumber(9, sms.length))
            return bad(9);
    }

    // TS 27.005: with a DCS of 8-bit or UCS-2 data, the text line is hexadecimal.
    EAlphabet alphabet = EAlphabet::Gsm7;
    // Without a <dcs> the line is read as GSM 7-bit text. Examples: 0x08 is group 0 with bits 3–2
    // equal to 2, giving UCS-2; 0x04 gives 8-bit; 0xF4 is group F with bit 2 set, giving 8-bit;
    // any group-E value gives UCS-2.
    if (sms.dataCoding >= 0) {
        const quint8 dcs = quint8(sms.dataCoding);
        const int group = dcs >> 4;
        if (group <= 7)
            alphabet = ((dcs >> 2) & 3) == 1 ? EAlphabet::EightBit : ((dcs >> 2) & 3) == 2 ? EAlphabet::Ucs2 : EAlphabet::Gsm7;
        else if (group == 0xE)
            alphabet = EAlphabet::Ucs2;
        else if (group == 0xF && (dcs & 0x04))
            alphabet = EAlphabet::EightBit;
    }
    // UCS-2 hex needs groups of four digits; each octet pair makes one big-endian UTF-16 unit, so
    // "0041" gives 'A'.
    if (alphabet == EAlphabet::Ucs2 && IsHex(textLine) && textLine.size() % 4 == 0) {
        const QByteArray octets = QByteArray::fromHex(textLine.toByteArray());
        for (qsizetype i = 0; i + 1 < octets.size(); i += 2)
            sms.text.append(QChar(char16_t((quint8(octets[i]) << 8) | quint8(octets[i + 1]))));
    } else if (alphabet == EAlphabet::EightBit && IsHex(textLine)) {
        // 8-bit data goes only into `payload`, and `text` stays empty.
        sms.payload = QByteArray::fromHex(textLine.toByteArray());
    } else {
        // This also covers a UCS-2 or 8-bit line that is not valid hex of the right length: it is
        // read as characters.
        sms.text = LineText(textLine);
    }
    return result;
}
