#include "core/modem/at_framer.h"

#include "core/modem/at_fields.h"
#include "core/modem/hex_digits.h"

#include <array>

namespace {

QByteArrayView Trimmed(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    while (b < e && blank(v[b]))
        ++b;
    while (e > b && blank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Lines that modems send on their own, whatever command is running.
// Huawei E-series sticks: ^RSSI, ^BOOT, ^MODE, ^SRVST, ^SIMST, ^DSFLOWRPT every few
// seconds, ^SMMEMFULL when the store is full; Cinterion: ^SYSSTART at power-on; ZTE
// MF-series: +ZDONR, +ZPASR, +ZUSIMR; Quectel: +QIND, +QUSIM; most modems: indicator
// events (+CIEV), SIM state (+CPIN: READY), network registration, new message and
// status report indications, RING. A GPS port interleaves NMEA sentences ($GPGGA ...).
constexpr std::array<const char *, 41> kUnsolicitedPrefixes = {
    "^RSSI:", "^BOOT:", "^MODE:", "^SRVST:", "^SIMST:", "^DSFLOWRPT:", "^HCSQ:",
    "^RFSWITCH:", "^NWTIME:", "^STIN:", "^SMMEMFULL", "^SYSSTART", "^CEND:", "^ORIG:",
    "^CONF:", "^CONN:", "^SHUTDOWN",
    "+CMTI:", "+CDSI:", "+CMT:", "+CDS:", "+CBM:", "+CREG:", "+CGREG:", "+CEREG:",
    "+CRING:", "+ZDONR:", "+ZPASR:", "+ZUSIMR:", "+CIEV:", "+CPIN:", "+CGEV:", "+CUSD:",
    "+QIND:", "+QUSIM:", "+CUSATP:",
    "$GP", "$GN", "$GL", "$GA", "$GB",
};
constexpr std::array<const char *, 8> kUnsolicitedWords = {"RING", "NO CARRIER", "+PBREADY", "PB DONE",
                                                           "RDY", "SMS DONE", "CALL READY", "SMS READY"};

} // namespace

EAt_Final ClassifyFinalLine(QByteArrayView line)
{
    if (line == "OK")
        return EAt_Final::Ok;
    if (line == "ERROR" || line == "COMMAND NOT SUPPORT" || line == "TOO MANY PARAMETERS")
        return EAt_Final::Error;
    if (line.startsWith("+CMS ERROR"))
        return EAt_Final::CmsError;
    if (line.startsWith("+CME ERROR"))
        return EAt_Final::CmeError;
    return EAt_Final::None;
}

bool IsUnsolicitedLine(QByteArrayView line, QByteArrayView ownPrefix)
{
    if (!ownPrefix.isEmpty() && line.startsWith(ownPrefix))
        return false;
    for (const char *word : kUnsolicitedWords) {
        if (line == word)
            return true;
    }
    for (const char *prefix : kUnsolicitedPrefixes) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

QByteArray ReplyPrefixOf(QByteArrayView command)
{
    QByteArrayView c = Trimmed(command);
    while (!c.isEmpty() && (c.back() == '\r' || c.back() == '\n'))
        c.chop(1);
    if (c.size() < 3 || !(c.startsWith("AT") || c.startsWith("at")))
        return {};
    c = c.sliced(2);
    if (c.isEmpty() || (c.front() != '+' && c.front() != '^' && c.front() != '$'))
        return {};
    qsizetype end = 1;
    while (end < c.size() && c[end] != '=' && c[end] != '?' && c[end] != '\r' && c[end] != ';')
        ++end;
    return c.first(end).toByteArray().toUpper();
}

bool IsHexLine(QByteArrayView line)
{
    if (line.isEmpty())
        return false;
    for (char c : line) {
        if (HexValue(c) < 0)
            return false;
    }
    return true;
}

EAt_Body BodyLineAfter(QByteArrayView line)
{
    const auto lastIsNumber = [](const QList<CAt_Field> &f) { return !f.isEmpty() && AtFieldNumber(f.back()); };
    if (const auto p = AtLineParameters(line, "+CDS")) {
        const QList<CAt_Field> f = SplitAtFields(*p);
        return f.size() <= 2 && lastIsNumber(f) ? EAt_Body::Pdu : EAt_Body::None;
    }
    if (const auto p = AtLineParameters(line, "+CMT")) {
        const QList<CAt_Field> f = SplitAtFields(*p);
        if (f.size() == 2 && lastIsNumber(f))
            return EAt_Body::Pdu;
        return f.size() >= 3 ? EAt_Body::Text : EAt_Body::None;
    }
    const auto listing = [&](QList<CAt_Field> f) {
        // f starts at <stat>: a number in PDU mode, "REC UNREAD" ... in text mode, where a
        // status report ("<stat>,<fo>,<mr>,...") has no text line.
        if (f.size() < 2)
            return EAt_Body::None;
        if (AtFieldNumber(f[0]))
            return lastIsNumber(f) && f.size() <= 3 ? EAt_Body::Pdu : EAt_Body::None;
        return AtFieldNumber(f[1]) ? EAt_Body::None : EAt_Body::Text;
    };
    if (const auto p = AtLineParameters(line, "+CMGR"))
        return listing(SplitAtFields(*p));
    if (const auto p = AtLineParameters(line, "+CMGL")) {
        QList<CAt_Field> f = SplitAtFields(*p);
        if (f.isEmpty() || !AtFieldNumber(f[0]))
            return EAt_Body::None;
        f.removeFirst();
        return listing(f);
    }
    return EAt_Body::None;
}

void CAt_Framer::Reset()
{
    partial_.clear();
    partialBegin_ = offset_;
    skipPromptBlank_ = false;
    pendingBody_ = 0;
    bodyLfPending_ = false;
}

void CAt_Framer::EmitLine(std::vector<CAt_Event> &events, qint64 end, char terminator)
{
    const QByteArrayView trimmed = Trimmed(partial_);
    const auto pending = EAt_Body(pendingBody_);
    if (pending == EAt_Body::Text && trimmed.isEmpty() && terminator == '\n' && bodyLfPending_) {
        bodyLfPending_ = false; // the line feed of the header's CR LF
    } else if (pending == EAt_Body::Text || (pending == EAt_Body::Pdu && IsHexLine(trimmed))) {
        // The announced line, even an empty text: it belongs to its header.
        CAt_Event ev;
        ev.kind = CAt_Event::EKind::Line;
        ev.body = true;
        ev.unsolicited = pendingUnsolicited_;
        ev.text = trimmed.toByteArray();
        ev.begin = partialBegin_;
        ev.end = end;
        events.push_back(std::move(ev));
        pendingBody_ = 0;
    } else if (!trimmed.isEmpty()) {
        pendingBody_ = 0; // a PDU was announced but another line came
        CAt_Event ev;
        ev.kind = CAt_Event::EKind::Line;
        ev.text = trimmed.toByteArray();
        ev.final = ClassifyFinalLine(ev.text);
        ev.unsolicited = ev.final == EAt_Final::None && IsUnsolicitedLine(ev.text);
        ev.begin = partialBegin_;
        ev.end = end;
        if (ev.final == EAt_Final::None) {
            pendingBody_ = std::uint8_t(BodyLineAfter(ev.text));
            pendingUnsolicited_ = ev.unsolicited;
            bodyLfPending_ = terminator == '\r';
        }
        events.push_back(std::move(ev));
    }
    partial_.clear();
    partialBegin_ = end;
}

void CAt_Framer::Feed(QByteArrayView bytes, std::vector<CAt_Event> &events)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        ++offset_;
        if (skipPromptBlank_) {
            skipPromptBlank_ = false;
            if (c == ' ') {
                partialBegin_ = offset_;
                continue;
            }
        }
        if (c == '\r' || c == '\n') {
            EmitLine(events, offset_, c);
            continue;
        }
        // The prompt of AT+CMGS is "> " at the start of a line, never ended by a
        // line break; some modems send ">" alone.
        if (c == '>' && Trimmed(partial_).isEmpty() && pendingBody_ != std::uint8_t(EAt_Body::Text)) {
            CAt_Event ev;
            ev.kind = CAt_Event::EKind::Prompt;
            ev.begin = partialBegin_;
            ev.end = offset_;
            events.push_back(std::move(ev));
            partial_.clear();
            partialBegin_ = offset_;
            skipPromptBlank_ = true;
            continue;
        }
        partial_.append(c);
        if (partial_.size() >= kMaxLine)
            EmitLine(events, offset_, 0);
    }
}
