/*
 * Pulls values and error text out of the raw text of one modem reply. StripUnsolicitedLines does
 * the groundwork: it walks the reply line by line and drops unsolicited lines, bare "OK" lines and
 * the body line that an unsolicited header announces. CleanReply builds on that by deleting
 * punctuation and the listed command words. The identification parsers then work on what
 * CleanReply leaves. ClassifyReply and NormaliseModemError only look for the error markers, and
 * nothing here keeps state between calls apart from the static regular expressions.
 */
#include "core/modem/at_reply_parsers.h"

#include "core/modem/at_framer.h"
#include "core/modem/modem_number.h"
#include "core/modem/pdu_encoder.h"

#include <QRegularExpression>

namespace {

// Returns the text between the first two occurrences of `quote`, or an empty string when there are
// fewer than two; for example `0,0,"x",2` gives `x`.
QString Between(const QString &text, QChar quote)
{
    const qsizetype first = text.indexOf(quote);
    if (first < 0)
        return QString();
    const qsizetype second = text.indexOf(quote, first + 1);
    if (second < 0)
        return QString();
    return text.mid(first + 1, second - first - 1);
}

} // namespace

QString StripUnsolicitedLines(const QString &reply, const QString &ownPrefix)
{
    if (reply.isEmpty())
        return reply;
    const QByteArray prefix = ownPrefix.toLatin1();
    QString out;
    out.reserve(reply.size());
    qsizetype start = 0;
    // The PDU or text line an unsolicited +CDS / +CMT announces goes with it.
    EAt_Body dropBody = EAt_Body::None;
    // Each pass takes one line up to CR or LF, then the whole run of CR/LF after it, so blank
    // lines join the terminator of the line before. A kept line is copied with its original
    // spacing and breaks.
    while (start < reply.size()) {
        qsizetype end = start;
        while (end < reply.size() && reply[end] != u'\r' && reply[end] != u'\n')
            ++end;
        qsizetype next = end;
        while (next < reply.size() && (reply[next] == u'\r' || reply[next] == u'\n'))
            ++next;
        const QString line = reply.mid(start, end - start).trimmed();
        const QByteArray bytes = line.toLatin1();
        bool drop = false;
        // A pending body is matched only against the next non-empty line. A text body is dropped
        // whatever it holds, while a PDU body is dropped only if it is hex; either way the flag
        // clears, and a non-hex line is then judged on its own.
        if (dropBody != EAt_Body::None && !line.isEmpty()) {
            drop = dropBody == EAt_Body::Text || IsHexLine(bytes);
            dropBody = EAt_Body::None;
        }
        // A dropped "OK" announces no body, but an unsolicited +CDS or +CMT header sets up the
        // drop of the line that follows it.
        if (!drop && !line.isEmpty() && (bytes == "OK" || IsUnsolicitedLine(bytes, prefix))) {
            drop = true;
            dropBody = bytes == "OK" ? EAt_Body::None : BodyLineAfter(bytes);
        }
        if (!drop)
            out += reply.mid(start, next - start);
        start = next;
    }
    return out;
}

QString CleanReply(const QString &reply, const QStringList &words, bool keepQuotes)
{
    // Stripping whole lines comes first so the "OK" result line goes as a line before any word is
    // removed from the text.
    QString text = StripUnsolicitedLines(reply);
    text.remove(u'?');
    if (!keepQuotes)
        text.remove(u'"');
    text.remove(u'<');
    text.remove(u'>');
    text = text.trimmed();
    for (const QString &word : words) {
        // The result line is already gone as a whole line; removing every "OK"
        // would also eat it out of values such as "NOKIA".
        if (word == u"OK")
            continue;
        // Removes every occurrence anywhere in the text, not just at the start of a line.
        text.remove(word);
    }
    text = text.trimmed();
    // Removing the prefix leaves its colon: "+CSQ: 17,99" becomes ": 17,99", then "17,99".
    if (text.startsWith(u':'))
        text.remove(0, 1);
    return text.trimmed();
}

QString ParseMessageFormat(const QString &reply)
{
    QString text = StripUnsolicitedLines(reply);
    for (const char *word : {"AT+CMGF", "+CMGF", ":", "?"})
        text.remove(QLatin1String(word));
    text = text.trimmed();
    // Looks for the digits anywhere in what is left: "+CMGF: 1" gives "1", while a list such as
    // "(0,1)" gives "2".
    const bool one = text.contains(u'1');
    const bool zero = text.contains(u'0');
    if (one && !zero)
        return QStringLiteral("1");
    if (zero && !one)
        return QStringLiteral("0");
    if (one && zero)
        return QStringLiteral("2");
    return QString();
}

int ParseSupportedSmsFormats(const QString &reply, int fallback)
{
    const QString text = CleanReply(reply, {QStringLiteral("AT+CMGF="), QStringLiteral("AT+CMGF"),
                                            QStringLiteral("+CMGF")});
    // The result is a bit set, PDU 1 plus text 2, which matches SmsFormatsText; "+CMGF: (0-1)"
    // holds both digits and gives 3.
    const bool one = text.contains(u'1');
    const bool zero = text.contains(u'0');
    if (one && !zero)
        return 2;
    if (zero && !one)
        return 1;
    if (one && zero)
        return 3;
    return fallback;
}

QString ClassifyReply(const QString &reply)
{
    const QString text = StripUnsolicitedLines(reply).trimmed();
    // A bare "ERROR" counts only when it is the whole stripped reply. A marker match returns
    // everything from the marker to the end of the text.
    if (text == u"ERROR")
        return text;
    for (const char *marker : {"+CMS ERROR", "+CME ERROR"}) {
        const qsizetype at = text.indexOf(QLatin1String(marker));
        if (at >= 0)
            return text.mid(at);
    }
    if (text.contains(QLatin1String("ERROR")))
        return QStringLiteral("+CMS ERROR: 500");
    return QString();
}

QString NormaliseModemError(const QString &text)
{
    for (const char *marker : {"+CMS ERROR", "+CME ERROR"}) {
        const qsizetype at = text.indexOf(QLatin1String(marker));
        if (at < 0)
            continue;
        QString out = text;
        // "+CMS ERROR: 500" is exactly 15 characters, so the cut keeps a three-digit code and
        // drops what follows it; text ending in '.' is left uncut.
        if (out.size() >= at + 15 && !out.endsWith(u'.'))
            out.truncate(at + 15);
        // A two-digit code leaves the line break inside the first 15 characters.
        for (qsizetype i = at; i < out.size(); ++i) {
            if (out[i] == u'\r' || out[i] == u'\n') {
                out.truncate(i);
                break;
            }
        }
        return out.trimmed();
    }
    return text;
}

QString ParseManufacturer(const QString &reply)
{
    return CleanReply(reply, {QStringLiteral("OK"), QStringLiteral("AT+GMI"), QStringLiteral("AT+CGMI"),
                              QStringLiteral("+GMI"), QStringLiteral("+CGMI")});
}

QString ParseModel(const QString &reply)
{
    QString text = CleanReply(reply, {QStringLiteral("OK"), QStringLiteral("AT+GMM"), QStringLiteral("AT+CGMM"),
                                      QStringLiteral("+GMM"), QStringLiteral("+CGMM")});
    // Keeps only what follows "MODEL=", which is 6 characters long.
    const qsizetype at = text.indexOf(QLatin1String("MODEL="));
    if (at >= 0)
        text = text.mid(at + 6);
    return text.trimmed();
}

bool IsImeiShape(const QString &value)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{14,17}$"));
    return shape.match(value).hasMatch();
}

QString ParseImei(const QString &reply)
{
    QString text = CleanReply(reply, {QStringLiteral("OK"), QStringLiteral("AT+CGSN"), QStringLiteral("AT+GSN"),
                                      QStringLiteral("+CGSN"), QStringLiteral("+GSN")});
    // A leading "IMEI" label and its optional colon go before the shape test.
    if (text.startsWith(QLatin1String("IMEI"))) {
        text = text.mid(4).trimmed();
        if (text.startsWith(u':'))
            text = text.mid(1);
    }
    text = text.trimmed();
    if (IsImeiShape(text) || text == u"Undefined")
        return text;
    // A status line the modem dropped into the reply: the IMEI is the one value of
    // its shape among the lines; anything else is no IMEI.
    static const QRegularExpression digits(QStringLiteral("(?<![0-9])[0-9]{14,17}(?![0-9])"));
    // The look-arounds stop a run of more than 17 digits from yielding a 14 to 17 digit piece. Two
    // or more candidates are ambiguous and give an empty result.
    auto matches = digits.globalMatch(text);
    QStringList found;
    while (matches.hasNext())
        found << matches.next().captured();
    return found.size() == 1 ? found.front() : QString();
}

QString ParseServiceCentre(const QString &reply)
{
    const QString text = CleanReply(reply, {QStringLiteral("OK"), QStringLiteral("AT+CSCA"), QStringLiteral("+CSCA")},
                                    true);
    // Quotes are kept so Between can find the quoted number. The tries then run in order: the
    // literal value with '+', UCS-2 decoding with '+', septet decoding with '+', and UCS-2
    // decoding that IsModemNumber accepts. If none of these fits, the raw value is returned.
    const QString value = Between(text, u'"');
    if (value.startsWith(u'+'))
        return value;
    // Modems left in the UCS2 character set report the number as UCS-2 hex;
    // a few report it as packed septets.
    const QString ucs2 = Ucs2HexToText(value.toLatin1());
    if (ucs2.startsWith(u'+'))
        return ucs2;
    const QString septets = UnpackSeptetsToText(value.toLatin1());
    if (septets.startsWith(u'+'))
        return septets;
    if (IsModemNumber(ucs2))
        return ucs2;
    return value;
}

QString ParseOperator(const QString &reply)
{
    const QString text = CleanReply(reply, {QStringLiteral("OK"), QStringLiteral("AT+COPS"), QStringLiteral("+COPS")},
                                    true);
    return Between(text, u'"');
}

QString ParseSignalQuality(const QString &reply)
{
    const QString text = CleanReply(reply, {QStringLiteral("OK"), QStringLiteral("AT+CSQ"), QStringLiteral("+CSQ")});
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return QString();
    // The signal value is the field before the first comma, and 99 is the "not known" value, which
    // gives an empty result. Bands: 0–1 "No Signal", 2–8 Low, 9–14 Medium, 15–18 Good, 19 and
    // above High; so "+CSQ: 17,99" gives "Good (17)".
    const QString r = text.left(comma).trimmed();
    if (r == u"99")
        return QString();
    bool ok = false;
    const int s = r.toInt(&ok);
    if (!ok)
        return QString();
    if (s <= 1)
        return QStringLiteral("No Signal");
    if (s <= 8)
        return QStringLiteral("Low (%1)").arg(s);
    if (s <= 14)
        return QStringLiteral("Medium (%1)").arg(s);
    if (s <= 18)
        return QStringLiteral("Good (%1)").arg(s);
    return QStringLiteral("High (%1)").arg(s);
}

QString SmsFormatsText(int formats)
{
    // The codes are the ones ParseSupportedSmsFormats returns; 0 and any other value give "None".
    switch (formats) {
    case 1:
        return QStringLiteral("PDU Mode");
    case 2:
        return QStringLiteral("Text Mode");
    case 3:
        return QStringLiteral("PDU Mode & Text Mode");
    default:
        return QStringLiteral("None");
    }
}

bool CharacterSetListHas(const QString &reply, const QString &name)
{
    // A plain, case-sensitive substring test over the stripped reply.
    return StripUnsolicitedLines(reply).contains(name);
}
