// Sending: AT+CMGS in PDU and text mode, the body up to Ctrl-Z, the checks a modem
// makes of it, the delivery record, and the failures a profile injects.

#include "modem_engine.h"
#include "modem_engine_call.h"

#include "core/modem/pdu_decoder.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace at_command;

namespace {

// A messageClass of -1 means the coding carries no class.
struct CCoding
{
    EAlphabet alphabet = EAlphabet::Gsm7;
    int messageClass = -1;
};

// The alphabet and class of a TP-DCS value (TS 23.038 section 4), for text-mode bodies.
CCoding ClassifyCoding(int dcs)
{
    // Groups 8 to D fall through and keep the GSM 7-bit, no-class default.
    CCoding coding;
    // The group is the high nibble. For example, 0x08 is group 0 with alphabet bits (0x08>>2)&3 =
    // 2, giving UCS2 with no class since bit 4 is clear. 0x16 is group 1 with alphabet 1, giving
    // 8-bit data and class 2.
    const int group = (dcs >> 4) & 0x0F;
    if (group < 0x8) { // general data coding, with or without automatic deletion
        const int alphabet = (dcs >> 2) & 0x03;
        coding.alphabet = alphabet == 1 ? EAlphabet::EightBit : alphabet == 2 ? EAlphabet::Ucs2 : EAlphabet::Gsm7;
        if (dcs & 0x10)
            coding.messageClass = dcs & 0x03;
    } else if (group == 0xE) {
        coding.alphabet = EAlphabet::Ucs2;
    } else if (group == 0xF) {
        // In group F, bit 2 chooses between 8-bit data and GSM 7-bit, and a class is always set.
        // For example, 0xF1 is GSM 7-bit, class 1.
        coding.alphabet = (dcs & 0x04) ? EAlphabet::EightBit : EAlphabet::Gsm7;
        coding.messageClass = dcs & 0x03;
    }
    return coding;
}

QString AlphabetName(EAlphabet alphabet)
{
    switch (alphabet) {
    case EAlphabet::Gsm7: return QStringLiteral("gsm7");
    case EAlphabet::EightBit: return QStringLiteral("8bit");
    case EAlphabet::Ucs2: return QStringLiteral("ucs2");
    }
    return QString();
}

// Septets a text takes in the GSM alphabet: characters of the extension table take two.
int SeptetCount(const QString &text)
{
    // An extension-table character costs an escape septet plus itself. For example, "a€" counts 3.
    static const QString extension = QStringLiteral("\f^{}\\[~]|\u20AC");
    int count = 0;
    for (QChar c : text)
        count += extension.contains(c) ? 2 : 1;
    return count;
}

QString NowText()
{
    // This is wall-clock UTC for the record, separate from the CSim_Time used for scheduling.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

bool CModem_Engine::DoSubmit(CCall &c)
{
    // The test form succeeds with no output, and only the set form starts a body.
    if (c.test)
        return true;
    if (!c.set)
        return c.Fail();
    return StartSubmission(QByteArrayView(c.tail).sliced(1).toByteArray(), c.reply, c.now);
}

bool CModem_Engine::StartSubmission(const QByteArray &arguments, CReply &reply, CSim_Time now)
{
    const QList<CArgument> args = SplitArguments(arguments);
    if (format == 0) {
        // PDU mode needs an unquoted TPDU length. A missing, quoted or non-numeric length gives
        // plain ERROR; a number outside 1–164 gives a CMS error.
        const std::optional<int> length = args.isEmpty() || args[0].quoted ? std::nullopt : ToInt(args[0].value);
        if (!length) {
            reply.final = QStringLiteral("ERROR");
            return false;
        }
        if (*length < 1 || *length > 164) {
            reply.final = CmsError(cmsInvalidPduParameter);
            return false;
        }
        pduLength = *length;
        state = EState::PduBody;
    } else {
        // Text mode needs a non-empty destination and allows at most two arguments.
        if (args.isEmpty() || args[0].value.isEmpty() || args.size() > 2) {
            reply.final = QStringLiteral("ERROR");
            return false;
        }
        textDestination = QString::fromLatin1(args[0].value);
        // Under the UCS2 charset, a destination is decoded only when it is hex with a length that
        // is a multiple of 4; otherwise it is kept as typed.
        if (charset == QLatin1String("UCS2") && args[0].value.size() % 4 == 0 && IsHexText(args[0].value))
            textDestination = FromUcs2Hex(args[0].value);
        state = EState::TextBody;
    }
    // Each body starts empty, with a deadline bodyTimeoutMs from now. A negative promptLatencyMs
    // falls back to commandLatencyMs for the "> " prompt.
    body.clear();
    bodyOverflow = false;
    bodyDeadline = now + std::chrono::milliseconds(profile.bodyTimeoutMs);
    Send("\r\n> ", now, profile.promptLatencyMs >= 0 ? profile.promptLatencyMs : profile.commandLatencyMs);
    return true;
}

void CModem_Engine::FinishPduBody(CSim_Time now)
{
    const auto reject = [this, now] {
        CReply reply;
        reply.final = CmsError(cmsInvalidPduParameter);
        SendReply(reply, now, profile.commandLatencyMs);
    };
    // An empty or overflowing body is rejected before any decoding.
    if (bodyOverflow || body.isEmpty())
        return reject();
    const CPdu_Decode_Result decoded = DecodeSmsSubmitPdu(body, true);
    // The length given to AT+CMGS must be the TPDU's: the modem counts it to find where
    // the service centre information ends.
    if (!decoded.ok() || decoded.sms.tpduLength != pduLength)
        return reject();
    const CSms_Submit &sms = decoded.sms;
    CDelivery_Record record;
    record.mode = QStringLiteral("pdu");
    // The service centre written in the PDU wins; a zero-length field falls back to the modem's
    // own setting.
    record.serviceCentre = sms.serviceCentre.length > 0 ? sms.serviceCentre.number : serviceCentre;
    record.destination = sms.destination.number;
    record.dcs = sms.dataCoding.octet;
    record.messageClass = sms.dataCoding.messageClass;
    record.alphabet = AlphabetName(sms.dataCoding.alphabet);
    record.text = sms.text;
    // Hex data is recorded for 8-bit or compressed payloads, and raw septets only for uncompressed
    // GSM 7-bit.
    if (sms.dataCoding.alphabet == EAlphabet::EightBit || sms.dataCoding.compressed)
        record.data = QString::fromLatin1(sms.payload.toHex().toUpper());
    if (sms.dataCoding.alphabet == EAlphabet::Gsm7 && !sms.dataCoding.compressed)
        record.septets = QString::fromLatin1(sms.septets.toHex().toUpper());
    if (sms.concatenation) {
        record.reference = sms.concatenation->reference;
        record.part = sms.concatenation->sequence;
        record.total = sms.concatenation->total;
    }
    record.pdu = QString::fromLatin1(body.toUpper());
    // TP-SRR is bit 5 of the first octet after the service centre field.
    const QByteArray octets = QByteArray::fromHex(body);
    // The first octet is the length of the service centre field, so the TPDU's first octet sits at
    // scaLength+1. For example, "0011…" gives length 0 and octet 0x11, whose bit 0x20 is clear, so
    // no report is wanted; "0031…" asks for one. The size check keeps a short body from indexing
    // past the end.
    const int scaLength = octets.isEmpty() ? 0 : static_cast<quint8>(octets[0]);
    submissionWantsReport = octets.size() > scaLength + 1 && (static_cast<quint8>(octets[scaLength + 1]) & 0x20);
    AcceptSubmission(record, now);
}

void CModem_Engine::FinishTextBody(CSim_Time now)
{
    const auto reject = [this, now] {
        CReply reply;
        reply.final = CmsError(cmsInvalidTextParameter);
        SendReply(reply, now, profile.commandLatencyMs);
    };
    if (bodyOverflow)
        return reject();
    const CCoding coding = ClassifyCoding(csmpCoding);
    // The UCS2 and HEX charsets expect hex: an odd length or a non-hex character is rejected.
    const bool hexCharset = charset == QLatin1String("UCS2") || charset == QLatin1String("HEX");
    if (hexCharset && (body.size() % 2 != 0 || !IsHexText(body)))
        return reject();
    const QByteArray bytes = hexCharset ? QByteArray::fromHex(body) : body;

    QString text;
    QByteArray data;
    // An 8-bit coding keeps the bytes as data whatever the charset, and the text stays empty.
    if (coding.alphabet == EAlphabet::EightBit) {
        data = bytes;
    } else if (charset == QLatin1String("UCS2") || (charset == QLatin1String("HEX") && coding.alphabet == EAlphabet::Ucs2)) {
        if (bytes.size() % 2 != 0)
            return reject();
        text = FromUcs2Hex(body);
    } else if (charset == QLatin1String("GSM") || charset == QLatin1String("HEX")) {
        // Each byte is a GSM septet value; a byte above 127 has no character.
        QByteArray septets = bytes;
        for (char &c : septets)
            if (static_cast<unsigned char>(c) > 0x7F)
                c = '?';
        text = GsmSeptetsToText(septets);
    } else if (charset == QLatin1String("8859-1")) {
        text = QString::fromLatin1(bytes);
    } else { // IRA: 7-bit ASCII
        for (char c : bytes)
            text.append(static_cast<unsigned char>(c) > 0x7F ? QLatin1Char('?') : QLatin1Char(c));
    }
    // The limits are 160 septets for GSM 7-bit, 140 octets for UCS2 (two per character) and 140
    // octets of data. For example, 159 plain characters plus one '€' make 161 septets and are
    // rejected.
    const bool tooLong = coding.alphabet == EAlphabet::Gsm7 ? SeptetCount(text) > 160
                         : coding.alphabet == EAlphabet::Ucs2 ? text.size() * 2 > 140
                                                              : data.size() > 140;
    if (tooLong)
        return reject();

    CDelivery_Record record;
    record.mode = QStringLiteral("text");
    record.serviceCentre = serviceCentre;
    record.destination = textDestination;
    record.dcs = csmpCoding;
    record.messageClass = coding.messageClass;
    record.alphabet = AlphabetName(coding.alphabet);
    record.text = text;
    record.data = QString::fromLatin1(data.toHex().toUpper());
    // The body is recorded as the hex of the bytes exactly as typed, before any charset decoding.
    record.body = QString::fromLatin1(body.toHex().toUpper());
    // The report request comes from bit 5 of the first octet set by AT+CSMP.
    submissionWantsReport = (csmpFirstOctet & 0x20) != 0;
    AcceptSubmission(record, now);
}

// Returns the first profile failure whose conditions all hold. An empty destination pattern
// matches any destination. everyNth is tested against the already-incremented counter, so 3 fires
// on the 3rd, 6th and so on. The probability is a fresh draw from random for each check.
const CSubmission_Failure *CModem_Engine::InjectedFailure(const QString &destination)
{
    for (const CSubmission_Failure &f : profile.failures) {
        if (!f.destination.isEmpty() && !QRegularExpression(f.destination).match(destination).hasMatch())
            continue;
        if (f.everyNth > 0 && submissions % f.everyNth != 0)
            continue;
        if (f.probability < 1.0 && std::uniform_real_distribution<double>(0.0, 1.0)(random) >= f.probability)
            continue;
        return &f;
    }
    return nullptr;
}

void CModem_Engine::GoAway(CSim_Time when)
{
    // Only the earliest departure time is kept.
    if (!goneAt || when < *goneAt)
        goneAt = when;
}

void CModem_Engine::AcceptSubmission(CDelivery_Record record, CSim_Time now)
{
    // This refusal happens before the counter is bumped, so it uses no reference, writes no record
    // and does not advance everyNth.
    if (submissionWantsReport && profile.refuseSubmitWhenFull && profile.statusReports.enabled && ReportStoreFull()) {
        // The modem will not take a message whose report it has no room for.
        SendReply(CReply{{}, CmsError(cmsMemoryFull)}, now, profile.submitLatencyMs);
        return;
    }
    ++submissions;
    const CSubmission_Failure *failure = InjectedFailure(record.destination);
    const auto latency = std::chrono::milliseconds(profile.submitLatencyMs);
    // The record is written, and a reference consumed, only when the message reaches the network.
    // References wrap from 255 to 0.
    if (!failure || failure->deliver) {
        record.time = NowText();
        record.port = portName;
        record.imei = profile.imei;
        record.messageReference = messageReference;
        messageReference = (messageReference + 1) % 256;
        if (log)
            log->Append(record);
    }
    // A failure skips AfterSubmission, so no status report follows. A hang-up sends nothing and
    // leaves once the submit latency has passed.
    if (failure) {
        if (failure->hangup)
            GoAway(now + latency);
        else if (!failure->reply.isEmpty()) // empty: the network never answers this one
            SendReply(CReply{{}, failure->reply}, now, profile.submitLatencyMs);
        return;
    }
    CReply reply;
    // The confirmation carries the reference the record was given, and AfterSubmission runs only
    // after this reply is queued.
    reply.lines << QStringLiteral("+CMGS: %1").arg(record.messageReference);
    SendReply(reply, now, profile.submitLatencyMs);
    AfterSubmission(record, submissionWantsReport, now);
    // The confirmation gets a moment on the wire before the modem goes.
    if (profile.hangupAfterSubmissions > 0 && submissions >= profile.hangupAfterSubmissions)
        GoAway(lastDue + std::chrono::milliseconds(200));
}
