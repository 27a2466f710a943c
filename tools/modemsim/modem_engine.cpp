#include "modem_engine.h"
#include "modem_engine_call.h"

#include "modem/pdu_decoder.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace at_command;

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char backspace = 0x08;
constexpr char ctrlZ = 0x1A;
constexpr char escape = 0x1B;
constexpr int maxLineLength = 1024;
// A TPDU is at most 164 octets; with a service centre of 12 octets that is 354 digits.
constexpr int maxPduBodyLength = 2 * (164 + 12);
constexpr int maxTextBodyLength = 4096;

// CMS error numbers of 27.005 that the modem answers with.
constexpr int cmsInvalidPduParameter = 304;
constexpr int cmsInvalidTextParameter = 305;
constexpr int cmsMemoryFull = 322;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsHexText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), IsHexDigit);
}

// Upper-cases and drops blanks outside double quotes: a command line's spelling does
// not matter to a modem, the quoted strings do.
QByteArray NormaliseCommandLine(QByteArrayView text)
{
    QByteArray out;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == ' ')
            continue;
        out.append(quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

// Splits what follows "AT" into its commands: basic ones ("E0", "&F", "S0=0", "I") run
// together, extended ones ("+CMGF=0", "^CURC=0") end at a semicolon outside quotes.
std::optional<QList<QByteArray>> SplitCommands(const QByteArray &rest)
{
    QList<QByteArray> commands;
    qsizetype i = 0;
    const qsizetype n = rest.size();
    while (i < n) {
        const char c = rest[i];
        if (c == ';') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (QByteArrayView("+^$%*#!").contains(c)) {
            bool quoted = false;
            while (i < n && (quoted || rest[i] != ';')) {
                if (rest[i] == '"')
                    quoted = !quoted;
                ++i;
            }
        } else if (c == '&' || (c >= 'A' && c <= 'Z')) {
            ++i;
            if (c == '&') {
                if (i >= n || rest[i] < 'A' || rest[i] > 'Z')
                    return std::nullopt;
                ++i;
            }
            while (i < n && std::isdigit(static_cast<unsigned char>(rest[i])))
                ++i;
            if (c == 'S' && i < n && (rest[i] == '=' || rest[i] == '?')) {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(rest[i])))
                    ++i;
            }
        } else {
            return std::nullopt;
        }
        commands.append(rest.mid(start, i - start));
    }
    return commands;
}

// Arguments after "=": comma separated, quotes removed.
QList<CArgument> SplitArguments(QByteArrayView text)
{
    QList<CArgument> args;
    CArgument current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            current.quoted = true;
        } else if (c == ',' && !quoted) {
            args.append(current);
            current = {};
        } else {
            current.value.append(c);
        }
    }
    args.append(current);
    return args;
}

QString ToUcs2Hex(const QString &text)
{
    QString hex;
    for (QChar c : text)
        hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex;
}

QString FromUcs2Hex(QByteArrayView hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toByteArray());
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>((static_cast<quint8>(bytes[i]) << 8) | static_cast<quint8>(bytes[i + 1]))));
    return text;
}

// Packs characters that are their own GSM septet (digits, "+") into octets, as hexadecimal.
QString PackSeptetsHex(const QString &text)
{
    QByteArray octets;
    int bits = 0;
    quint32 acc = 0;
    for (QChar c : text) {
        acc |= static_cast<quint32>(c.unicode() & 0x7F) << bits;
        bits += 7;
        while (bits >= 8) {
            octets.append(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        octets.append(static_cast<char>(acc & 0xFF));
    return QString::fromLatin1(octets.toHex().toUpper());
}

struct CCoding
{
    EAlphabet alphabet = EAlphabet::Gsm7;
    int messageClass = -1;
};

// The alphabet and class of a TP-DCS value (TS 23.038 section 4), for text-mode bodies.
CCoding ClassifyCoding(int dcs)
{
    CCoding coding;
    const int group = (dcs >> 4) & 0x0F;
    if (group < 0x8) { // general data coding, with or without automatic deletion
        const int alphabet = (dcs >> 2) & 0x03;
        coding.alphabet = alphabet == 1 ? EAlphabet::EightBit : alphabet == 2 ? EAlphabet::Ucs2 : EAlphabet::Gsm7;
        if (dcs & 0x10)
            coding.messageClass = dcs & 0x03;
    } else if (group == 0xE) {
        coding.alphabet = EAlphabet::Ucs2;
    } else if (group == 0xF) {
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
    static const QString extension = QStringLiteral("\f^{}\\[~]|\u20AC");
    int count = 0;
    for (QChar c : text)
        count += extension.contains(c) ? 2 : 1;
    return count;
}

bool IsFinalResult(const QString &line)
{
    return line == QLatin1String("OK") || line == QLatin1String("ERROR")
           || line.startsWith(QLatin1String("+CME ERROR")) || line.startsWith(QLatin1String("+CMS ERROR"));
}

QString CmsError(int code)
{
    return QStringLiteral("+CMS ERROR: %1").arg(code);
}

QString NowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

CModem_Engine::CModem_Engine(const CModem_Profile &p, QString port, CDelivery_Log *deliveryLog, CSim_Time now)
    : profile(p), portName(std::move(port)), log(deliveryLog)
{
    PowerOn(now);
}

void CModem_Engine::ReplaceProfile(const CModem_Profile &p, CSim_Time now)
{
    profile = p;
    PowerOn(now);
}

void CModem_Engine::PowerOn(CSim_Time now)
{
    ResetSettings();
    serviceCentre = profile.serviceCentreForm == EService_Centre_Form::None ? QString() : profile.serviceCentre;
    serviceCentreType = serviceCentre.startsWith(QLatin1Char('+')) ? 145 : 129;
    state = EState::Command;
    line.clear();
    lineOverflow = false;
    body.clear();
    messageReference = profile.firstMessageReference;
    submissions = 0;
    replies = 0;
    currentPin = profile.pin;
    sim = profile.pin.isEmpty() ? ESim::Ready : ESim::Pin;
    pinLeft = 3;
    pukLeft = 10;
    goneAt.reset();
    unsolicitedEnabled = true;
    random.seed(profile.seed);
    nextPeriodic.clear();
    for (const CUnsolicited_Line &u : profile.unsolicited)
        nextPeriodic.push_back(now + std::chrono::milliseconds(u.periodMs));
    outbox.clear();
    inbox.clear();
    lastDue = outWireFree = inWireFree = now;
    ResetMessaging(now);
}

void CModem_Engine::ResetSettings()
{
    echo = profile.echo;
    errorMode = profile.errorMode;
    format = profile.defaultFormat;
    charset = profile.defaultCharset;
    csmpFirstOctet = 17;
    csmpValidity = 167;
    csmpProtocol = 0;
    csmpCoding = 0;
    std::fill(std::begin(cnmi), std::end(cnmi), 0);
    smsService = profile.smsService;
}

std::chrono::nanoseconds CModem_Engine::ByteTime() const
{
    // Start bit, eight data bits, stop bit.
    const int baud = profile.baud < 0 ? lineBaud : profile.baud;
    return baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud) : std::chrono::nanoseconds(0);
}

// ---- input -------------------------------------------------------------------------

void CModem_Engine::Receive(QByteArrayView bytes, CSim_Time now)
{
    if (profile.silent)
        return;
    if (ByteTime().count() == 0) {
        for (char c : bytes)
            TakeByte(c, now);
        return;
    }
    const auto byteTime = ByteTime();
    for (char c : bytes) {
        inWireFree = std::max(inWireFree, now) + byteTime;
        inbox.emplace_back(inWireFree, c);
    }
}

void CModem_Engine::SetLineSpeed(int baud)
{
    lineBaud = std::max(0, baud);
}

void CModem_Engine::Tick(CSim_Time now)
{
    while (!inbox.empty() && inbox.front().first <= now) {
        const auto [arrived, c] = inbox.front();
        inbox.pop_front();
        TakeByte(c, arrived);
    }
    if (state != EState::Command && profile.bodyTimeoutMs > 0 && now >= bodyDeadline) {
        // A body that never ended: the modem gives up on it and says so.
        state = EState::Command;
        body.clear();
        CReply reply;
        reply.final = QStringLiteral("ERROR");
        SendReply(reply, now, 0);
    }
    CheckAcknowledgement(now);
    RunArrivals(now);
    for (size_t i = 0; i < nextPeriodic.size(); ++i) {
        const CUnsolicited_Line &u = profile.unsolicited[static_cast<qsizetype>(i)];
        if (u.periodMs <= 0 || now < nextPeriodic[i])
            continue;
        if (!unsolicitedEnabled) {
            nextPeriodic[i] = now + std::chrono::milliseconds(u.periodMs);
            continue;
        }
        if (Idle(now)) {
            InjectUnsolicited(u.line, now);
            nextPeriodic[i] = now + std::chrono::milliseconds(u.periodMs);
        } else {
            nextPeriodic[i] = now + std::chrono::milliseconds(20); // between replies only
        }
    }
}

void CModem_Engine::TakeByte(char c, CSim_Time now)
{
    if (profile.echoOnly) {
        Send(QByteArray(1, c), now);
        return;
    }
    if (state == EState::Command)
        TakeCommandByte(c, now);
    else
        TakeBodyByte(c, now);
}

void CModem_Engine::TakeCommandByte(char c, CSim_Time now)
{
    if (echo)
        Send(QByteArray(1, c), now);
    if (c == carriageReturn) {
        const QByteArray complete = line;
        const bool overflow = lineOverflow;
        line.clear();
        lineOverflow = false;
        if (overflow) {
            CReply reply;
            reply.final = QStringLiteral("ERROR");
            SendReply(reply, now, profile.commandLatencyMs);
            return;
        }
        RunCommandLine(complete, now);
        return;
    }
    if (c == backspace) {
        line.chop(1);
        return;
    }
    // Line feeds, NUL bytes and other control characters are not part of a command.
    if (static_cast<unsigned char>(c) < 0x20)
        return;
    if (line.size() >= maxLineLength) {
        lineOverflow = true;
        return;
    }
    line.append(c);
}

void CModem_Engine::TakeBodyByte(char c, CSim_Time now)
{
    bodyDeadline = now + std::chrono::milliseconds(profile.bodyTimeoutMs);
    if (c == escape) {
        state = EState::Command;
        body.clear();
        SendReply(CReply(), now, profile.commandLatencyMs);
        return;
    }
    if (c == ctrlZ) {
        const EState finished = state;
        state = EState::Command;
        if (finished == EState::PduBody)
            FinishPduBody(now);
        else
            FinishTextBody(now);
        body.clear();
        return;
    }
    if (echo && profile.echoBody)
        Send(state == EState::TextBody && c == carriageReturn ? QByteArray("\r\n> ") : QByteArray(1, c), now);
    const int limit = state == EState::PduBody ? maxPduBodyLength : maxTextBodyLength;
    if (body.size() >= limit) {
        bodyOverflow = true;
        return;
    }
    body.append(c);
}

// ---- command lines -----------------------------------------------------------------

void CModem_Engine::RunCommandLine(const QByteArray &raw, CSim_Time now)
{
    // Everything before "AT" is noise a modem skips; a line without it gets no answer.
    const qsizetype at = raw.toUpper().indexOf("AT");
    if (at < 0)
        return;
    const QByteArray rest = NormaliseCommandLine(QByteArrayView(raw).sliced(at + 2));
    CReply reply;
    const std::optional<QList<QByteArray>> commands = SplitCommands(rest);
    if (!commands) {
        reply.final = QStringLiteral("ERROR");
        SendReply(reply, now, profile.commandLatencyMs);
        return;
    }
    for (const QByteArray &command : *commands) {
        if (!RunCommand(command, reply, now)) {
            SendReply(reply, now, profile.commandLatencyMs);
            return;
        }
        if (state != EState::Command)
            return; // AT+CMGS sent its prompt; its result follows the body
    }
    SendReply(reply, now, profile.commandLatencyMs);
}

bool CModem_Engine::LookUpQuirk(const QByteArray &command, CReply &reply) const
{
    const QString text = QString::fromLatin1(command);
    for (const QString &c : profile.errorCommands)
        if (text.compare(c, Qt::CaseInsensitive) == 0) {
            reply.final = QStringLiteral("ERROR");
            return true;
        }
    const QStringList *lines = nullptr;
    for (auto it = profile.replies.begin(); it != profile.replies.end() && !lines; ++it) {
        const QString &key = it.key();
        if (key.endsWith(QLatin1Char('*')) ? text.startsWith(key.chopped(1), Qt::CaseInsensitive)
                                            : text.compare(key, Qt::CaseInsensitive) == 0)
            lines = &it.value();
    }
    if (!lines)
        return false;
    QStringList info = *lines;
    if (!info.isEmpty() && IsFinalResult(info.last()))
        reply.final = info.takeLast();
    reply.lines += info;
    return true;
}

bool CModem_Engine::RunCommand(const QByteArray &command, CReply &reply, CSim_Time now)
{
    const QString text = QString::fromLatin1(command);
    if (profile.unsolicitedOff.contains(text, Qt::CaseInsensitive))
        unsolicitedEnabled = false;
    if (profile.unsolicitedOn.contains(text, Qt::CaseInsensitive))
        unsolicitedEnabled = true;
    CReply quirk;
    if (LookUpQuirk(command, quirk)) {
        reply.lines += quirk.lines;
        reply.final = quirk.final;
        return quirk.final == QLatin1String("OK");
    }
    const char first = command.isEmpty() ? 0 : command[0];
    if (first == '+' || first == '^' || first == '$' || first == '%' || first == '*' || first == '#' || first == '!') {
        qsizetype end = 1;
        while (end < command.size() && command[end] != '=' && command[end] != '?')
            ++end;
        return RunExtendedCommand(command.left(end), command.mid(end), reply, now);
    }
    return RunBasicCommand(command, reply);
}

bool CModem_Engine::RunBasicCommand(const QByteArray &command, CReply &reply)
{
    const auto fail = [&reply] {
        reply.final = QStringLiteral("ERROR");
        return false;
    };
    const QByteArray name = command.startsWith('&') ? command.left(2) : command.left(1);
    const QByteArray number = command.mid(name.size());
    const std::optional<int> value = number.isEmpty() ? std::optional<int>(0) : ToInt(number);
    if (name == "E") {
        if (!value || *value > 1)
            return fail();
        echo = *value == 1;
        return true;
    }
    if (name == "Z" || name == "&F") {
        ResetSettings();
        return true;
    }
    if (name == "V")
        return value == 1 ? true : fail(); // numeric result codes are not simulated
    if (name == "Q")
        return value == 0 ? true : fail();
    if (name == "I") {
        reply.lines << profile.manufacturer << profile.model << QStringLiteral("Revision: %1").arg(profile.revision);
        return true;
    }
    if (name == "S" || name == "&C" || name == "&D" || name == "&K" || name == "&W" || name == "L"
        || name == "M" || name == "X")
        return true;
    return fail();
}

QString CModem_Engine::IdentityLine(const QByteArray &command, const QString &value) const
{
    return profile.identityPrefix ? QString::fromLatin1(command) + QStringLiteral(": ") + value : value;
}

QString CModem_Engine::ServiceCentreReply() const
{
    QString number = serviceCentre;
    if (profile.serviceCentreForm == EService_Centre_Form::Ucs2Hex || charset == QLatin1String("UCS2"))
        number = ToUcs2Hex(number);
    else if (profile.serviceCentreForm == EService_Centre_Form::GsmPacked)
        number = PackSeptetsHex(number);
    return QStringLiteral("+CSCA: \"%1\",%2").arg(number).arg(serviceCentreType);
}

QString CModem_Engine::CmeError(int code) const
{
    if (errorMode == 0)
        return QStringLiteral("ERROR");
    if (errorMode == 2) {
        static const QMap<int, QString> texts = {
            {3, QStringLiteral("operation not allowed")}, {4, QStringLiteral("operation not supported")},
            {10, QStringLiteral("SIM not inserted")},     {100, QStringLiteral("unknown")}};
        if (texts.contains(code))
            return QStringLiteral("+CME ERROR: ") + texts.value(code);
    }
    return QStringLiteral("+CME ERROR: %1").arg(code);
}

namespace {

// The extended commands the modem knows: the handler, and whether it needs an
// unlocked SIM (a SIM waiting for its PIN answers those with +CME ERROR: 11),
// even in its test form (as many modems answer AT+CMGS=? while locked).
struct CCommand_Entry
{
    bool (CModem_Engine::*handler)(CModem_Engine::CCall &);
    bool needsSim = false;
    bool testNeedsSim = false;
};

} // namespace

bool CModem_Engine::RunExtendedCommand(const QByteArray &name, const QByteArray &tail, CReply &reply, CSim_Time now)
{
    using E = CModem_Engine;
    static const std::map<QByteArray, CCommand_Entry> commands = {
        {"+CGMI", {&E::DoIdentity}}, {"+GMI", {&E::DoIdentity}}, {"+CGMM", {&E::DoIdentity}},
        {"+GMM", {&E::DoIdentity}},  {"+CGMR", {&E::DoIdentity}}, {"+GMR", {&E::DoIdentity}},
        {"+CGSN", {&E::DoIdentity}}, {"+GSN", {&E::DoIdentity}},  {"+CIMI", {&E::DoImsi, true}},
        {"+GCAP", {&E::DoCapabilities}}, {"+CMEE", {&E::DoErrorMode}}, {"+CMGF", {&E::DoMessageFormat}},
        {"+CSCS", {&E::DoCharacterSet}}, {"+CSCA", {&E::DoServiceCentre, true}},
        {"+CSMP", {&E::DoTextParameters}}, {"+CSMS", {&E::DoMessageService}},
        {"+CMGS", {&E::DoSubmit, true, true}}, {"+CPIN", {&E::DoPin}}, {"+CPINR", {&E::DoPinRetries}},
        {"+CFUN", {&E::DoFunctionality}}, {"+COPS", {&E::DoOperator, true}}, {"+CSQ", {&E::DoSignal}},
        {"+CREG", {&E::DoRegistration}}, {"+CGREG", {&E::DoRegistration}}, {"+CPMS", {&E::DoStorage, true}},
        {"+CNMI", {&E::DoIndications}}, {"+CMGL", {&E::DoList, true}}, {"+CMGR", {&E::DoReadMessage, true}},
        {"+CMGD", {&E::DoDeleteMessage, true}}, {"+CNMA", {&E::DoAcknowledge}}, {"+CHUP", {&E::DoHangUp}}, {"+CLIP", {&E::DoSwitch}},
        {"+CRC", {&E::DoSwitch}}, {"+CSCB", {&E::DoSwitch}}, {"+CMMS", {&E::DoSwitch}},
    };
    CCall call{name, tail, tail == "=?", tail == "?", tail.isEmpty(), false, {}, reply, now};
    call.set = tail.startsWith('=') && !call.test;
    if (call.set)
        call.args = SplitArguments(QByteArrayView(tail).sliced(1));
    const auto entry = commands.find(name);
    if (entry == commands.end())
        return call.Fail();
    if (entry->second.needsSim && sim != ESim::Ready && (!call.test || entry->second.testNeedsSim))
        return call.Fail(CmeError(sim == ESim::Pin ? 11 : 12));
    return (this->*entry->second.handler)(call);
}

// Identity: the same answer to the 27.007 and the V.250 spellings.
bool CModem_Engine::DoIdentity(CCall &c)
{
    const QByteArray key = c.name.startsWith("+C") ? c.name.mid(2) : c.name.mid(1);
    const QString value = key == "GMI" ? profile.manufacturer
        : key == "GMM"                 ? profile.model
        : key == "GMR"                 ? profile.revision
                                       : profile.imei;
    if (c.test)
        return true;
    return c.exec ? c.Info(IdentityLine(c.name, value)) : c.Fail();
}

bool CModem_Engine::DoImsi(CCall &c) { return c.exec ? c.Info(profile.imsi) : c.test ? true : c.Fail(); }

bool CModem_Engine::DoCapabilities(CCall &c) { return c.exec ? c.Info(QStringLiteral("+GCAP: +CGSM")) : c.Fail(); }

bool CModem_Engine::DoErrorMode(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CMEE: (0-2)"));
    if (c.read)
        return c.Info(QStringLiteral("+CMEE: %1").arg(errorMode));
    const std::optional<int> v = c.IntOrZero();
    if (!c.set || !v || *v < 0 || *v > 2)
        return c.Fail();
    errorMode = *v;
    return true;
}

bool CModem_Engine::DoMessageFormat(CCall &c)
{
    if (c.test) {
        QStringList list;
        for (int f : profile.formats)
            list << QString::number(f);
        return c.Info(QStringLiteral("+CMGF: (%1)").arg(list.join(QLatin1Char(','))));
    }
    if (c.read)
        return c.Info(QStringLiteral("+CMGF: %1").arg(format));
    const std::optional<int> v = c.IntOrZero();
    if (!c.set || !v || !profile.formats.contains(*v))
        return c.Fail();
    format = *v;
    return true;
}

bool CModem_Engine::DoCharacterSet(CCall &c)
{
    if (c.test) {
        QStringList list;
        for (const QString &set : profile.charsets)
            list << QLatin1Char('"') + set + QLatin1Char('"');
        return c.Info(QStringLiteral("+CSCS: (%1)").arg(list.join(QLatin1Char(','))));
    }
    if (c.read)
        return c.Info(QStringLiteral("+CSCS: \"%1\"").arg(charset));
    if (!c.set || c.args.isEmpty())
        return c.Fail();
    const QString wanted = QString::fromLatin1(c.args[0].value).toUpper();
    if (!profile.charsets.contains(wanted, Qt::CaseInsensitive))
        return c.Fail(CmeError(4));
    charset = wanted;
    return true;
}

bool CModem_Engine::DoServiceCentre(CCall &c)
{
    if (c.test)
        return true;
    if (c.read)
        return c.Info(ServiceCentreReply());
    if (!c.set || c.args.isEmpty() || c.args[0].value.isEmpty())
        return c.Fail();
    QString number = QString::fromLatin1(c.args[0].value);
    if (charset == QLatin1String("UCS2") && c.args[0].value.size() % 4 == 0 && IsHexText(c.args[0].value))
        number = FromUcs2Hex(c.args[0].value);
    const std::optional<int> type = c.args.size() > 1 ? c.Int(1) : std::nullopt;
    if (c.args.size() > 1 && (!type || *type < 128 || *type > 255))
        return c.Fail();
    serviceCentre = number;
    serviceCentreType = type ? *type : number.startsWith(QLatin1Char('+')) ? 145 : 129;
    return true;
}

bool CModem_Engine::DoTextParameters(CCall &c)
{
    if (c.test)
        return true;
    if (c.read)
        return c.Info(QStringLiteral("+CSMP: %1,%2,%3,%4").arg(csmpFirstOctet).arg(csmpValidity).arg(csmpProtocol).arg(csmpCoding));
    if (!c.set)
        return c.Fail();
    int *fields[] = {&csmpFirstOctet, &csmpValidity, &csmpProtocol, &csmpCoding};
    for (int i = 0; i < c.args.size(); ++i) {
        if (i >= 4)
            return c.Fail();
        if (c.args[i].value.isEmpty())
            continue; // an omitted value keeps the current one
        const std::optional<int> v = c.Int(i);
        if (!v || *v < 0 || *v > 255)
            return c.Fail();
        *fields[i] = *v;
    }
    return true;
}

bool CModem_Engine::DoSubmit(CCall &c)
{
    if (c.test)
        return true;
    if (!c.set)
        return c.Fail();
    return StartSubmission(QByteArrayView(c.tail).sliced(1).toByteArray(), c.reply, c.now);
}

// The SIM's lock: "SIM PIN" until the PIN, "SIM PUK" after three wrong ones, until the
// PUK and a new PIN. Wrong entries answer +CME ERROR: 16 (incorrect password).
bool CModem_Engine::DoPin(CCall &c)
{
    static const QString states[] = {QStringLiteral("READY"), QStringLiteral("SIM PIN"), QStringLiteral("SIM PUK")};
    if (c.test)
        return true;
    if (c.read)
        return c.Info(QStringLiteral("+CPIN: ") + states[int(sim)]);
    if (!c.set || c.args.isEmpty() || sim == ESim::Ready)
        return c.Fail(CmeError(3));
    const QString entered = QString::fromLatin1(c.args[0].value);
    if (sim == ESim::Pin) {
        if (entered == currentPin) {
            sim = ESim::Ready;
            pinLeft = 3;
            return true;
        }
        if (--pinLeft <= 0)
            sim = ESim::Puk;
        return c.Fail(CmeError(16));
    }
    if (c.args.size() < 2 || c.args[1].value.isEmpty() || pukLeft <= 0)
        return c.Fail(CmeError(pukLeft <= 0 ? 13 : 3)); // 13: SIM failure (blocked for good)
    if (entered != profile.puk) {
        --pukLeft;
        return c.Fail(CmeError(16));
    }
    currentPin = QString::fromLatin1(c.args[1].value);
    sim = ESim::Ready;
    pinLeft = 3;
    pukLeft = 10;
    return true;
}

// Attempts left, as 27.007's AT+CPINR gives them: "+CPINR: SIM PIN,<left>,<default>".
bool CModem_Engine::DoPinRetries(CCall &c)
{
    if (c.test)
        return true;
    // A trailing "*" is a wild card ("SIM*"); no argument lists them all.
    QString wanted = c.set && !c.args.isEmpty() ? QString::fromLatin1(c.args[0].value) : QString();
    wanted.remove(u'*');
    if (QStringLiteral("SIM PIN").startsWith(wanted))
        c.Info(QStringLiteral("+CPINR: SIM PIN,%1,3").arg(pinLeft));
    if (QStringLiteral("SIM PUK").startsWith(wanted))
        c.Info(QStringLiteral("+CPINR: SIM PUK,%1,10").arg(pukLeft));
    return true;
}

bool CModem_Engine::DoFunctionality(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CFUN: (0,1,4),(0,1)"));
    if (c.read)
        return c.Info(QStringLiteral("+CFUN: 1"));
    return c.set ? true : c.Fail();
}

bool CModem_Engine::DoOperator(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+COPS: (2,\"%1\",\"%1\",\"23415\",2),,(0-4),(0-2)").arg(profile.operatorName));
    if (c.read)
        return c.Info(QStringLiteral("+COPS: 0,0,\"%1\",2").arg(profile.operatorName));
    return c.set ? true : c.Fail();
}

bool CModem_Engine::DoSignal(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CSQ: (0-31,99),(0-7,99)"));
    return c.exec ? c.Info(QStringLiteral("+CSQ: %1,%2").arg(profile.signal).arg(profile.bitErrors)) : c.Fail();
}

bool CModem_Engine::DoRegistration(CCall &c)
{
    if (c.test)
        return c.Info(c.Name() + QStringLiteral(": (0-2)"));
    if (c.read)
        return c.Info(c.Name() + QStringLiteral(": 0,1"));
    return c.set ? true : c.Fail();
}

bool CModem_Engine::DoHangUp(CCall &c) { return c.exec || c.test ? true : c.Fail(); }

bool CModem_Engine::DoSwitch(CCall &c)
{
    if (c.read)
        return c.Info(c.Name() + QStringLiteral(": 0"));
    return c.set || c.test ? true : c.Fail();
}

// ---- submissions -------------------------------------------------------------------

bool CModem_Engine::StartSubmission(const QByteArray &arguments, CReply &reply, CSim_Time now)
{
    const QList<CArgument> args = SplitArguments(arguments);
    if (format == 0) {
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
        if (args.isEmpty() || args[0].value.isEmpty() || args.size() > 2) {
            reply.final = QStringLiteral("ERROR");
            return false;
        }
        textDestination = QString::fromLatin1(args[0].value);
        if (charset == QLatin1String("UCS2") && args[0].value.size() % 4 == 0 && IsHexText(args[0].value))
            textDestination = FromUcs2Hex(args[0].value);
        state = EState::TextBody;
    }
    body.clear();
    bodyOverflow = false;
    bodyDeadline = now + std::chrono::milliseconds(profile.bodyTimeoutMs);
    Send("\r\n> ", now, profile.commandLatencyMs);
    return true;
}

void CModem_Engine::FinishPduBody(CSim_Time now)
{
    const auto reject = [this, now] {
        CReply reply;
        reply.final = CmsError(cmsInvalidPduParameter);
        SendReply(reply, now, profile.commandLatencyMs);
    };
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
    record.serviceCentre = sms.serviceCentre.length > 0 ? sms.serviceCentre.number : serviceCentre;
    record.destination = sms.destination.number;
    record.dcs = sms.dataCoding.octet;
    record.messageClass = sms.dataCoding.messageClass;
    record.alphabet = AlphabetName(sms.dataCoding.alphabet);
    record.text = sms.text;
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
    const bool hexCharset = charset == QLatin1String("UCS2") || charset == QLatin1String("HEX");
    if (hexCharset && (body.size() % 2 != 0 || !IsHexText(body)))
        return reject();
    const QByteArray bytes = hexCharset ? QByteArray::fromHex(body) : body;

    QString text;
    QByteArray data;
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
    record.body = QString::fromLatin1(body.toHex().toUpper());
    submissionWantsReport = (csmpFirstOctet & 0x20) != 0;
    AcceptSubmission(record, now);
}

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
    if (!goneAt || when < *goneAt)
        goneAt = when;
}

void CModem_Engine::AcceptSubmission(CDelivery_Record record, CSim_Time now)
{
    if (submissionWantsReport && profile.refuseSubmitWhenFull && profile.statusReports.enabled && ReportStoreFull()) {
        // The modem will not take a message whose report it has no room for.
        SendReply(CReply{{}, CmsError(cmsMemoryFull)}, now, profile.submitLatencyMs);
        return;
    }
    ++submissions;
    const CSubmission_Failure *failure = InjectedFailure(record.destination);
    const auto latency = std::chrono::milliseconds(profile.submitLatencyMs);
    if (!failure || failure->deliver) {
        record.time = NowText();
        record.port = portName;
        record.imei = profile.imei;
        record.messageReference = messageReference;
        messageReference = (messageReference + 1) % 256;
        if (log)
            log->Append(record);
    }
    if (failure) {
        if (failure->hangup)
            GoAway(now + latency);
        else if (!failure->reply.isEmpty()) // empty: the network never answers this one
            SendReply(CReply{{}, failure->reply}, now, profile.submitLatencyMs);
        return;
    }
    CReply reply;
    reply.lines << QStringLiteral("+CMGS: %1").arg(record.messageReference);
    SendReply(reply, now, profile.submitLatencyMs);
    AfterSubmission(record, submissionWantsReport, now);
    // The confirmation gets a moment on the wire before the modem goes.
    if (profile.hangupAfterSubmissions > 0 && submissions >= profile.hangupAfterSubmissions)
        GoAway(lastDue + std::chrono::milliseconds(200));
}

// ---- output ------------------------------------------------------------------------

void CModem_Engine::Send(const QByteArray &bytes, CSim_Time now, int delayMs)
{
    if (bytes.isEmpty())
        return;
    const CSim_Time due = std::max(now + std::chrono::milliseconds(delayMs), lastDue);
    lastDue = due;
    if (!outbox.empty() && outbox.back().due == due)
        outbox.back().bytes += bytes;
    else
        outbox.push_back({due, bytes});
}

void CModem_Engine::SendReply(const CReply &reply, CSim_Time now, int delayMs)
{
    QByteArray bytes;
    if (!reply.lines.isEmpty())
        bytes += "\r\n" + reply.lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    bytes += "\r\n" + reply.final.toLatin1() + "\r\n";
    Send(bytes, now, delayMs);
    ++replies;
    SendUnsolicitedAfterReply(now, delayMs);
}

void CModem_Engine::SendUnsolicitedAfterReply(CSim_Time now, int delayMs)
{
    if (!unsolicitedEnabled)
        return;
    for (const CUnsolicited_Line &u : profile.unsolicited)
        if (u.afterReplies > 0 && replies % u.afterReplies == 0)
            Send("\r\n" + u.line.toLatin1() + "\r\n", now, delayMs);
}

void CModem_Engine::InjectUnsolicited(const QString &text, CSim_Time now)
{
    Send("\r\n" + text.toLatin1() + "\r\n", now);
}

bool CModem_Engine::Idle(CSim_Time now) const
{
    return state == EState::Command && line.isEmpty() && inbox.empty()
           && (outbox.empty() || outbox.back().due <= now);
}

QByteArray CModem_Engine::TakeOutput(CSim_Time now)
{
    QByteArray out;
    const auto byteTime = ByteTime();
    while (!outbox.empty() && outbox.front().due <= now) {
        COutput &head = outbox.front();
        if (byteTime.count() == 0) {
            out += head.bytes;
            outbox.pop_front();
            continue;
        }
        // A byte is delivered once its ten bits have been on the wire.
        CSim_Time start = std::max(head.due, outWireFree);
        qsizetype sent = 0;
        while (sent < head.bytes.size() && start + byteTime <= now) {
            start += byteTime;
            ++sent;
        }
        out += head.bytes.left(sent);
        outWireFree = start;
        if (sent < head.bytes.size()) {
            head.bytes.remove(0, sent);
            head.due = start;
            break;
        }
        outbox.pop_front();
    }
    return out;
}

std::optional<CSim_Time> CModem_Engine::NextEvent() const
{
    std::optional<CSim_Time> next;
    const auto consider = [&next](CSim_Time t) {
        if (!next || t < *next)
            next = t;
    };
    if (!inbox.empty())
        consider(inbox.front().first);
    if (!outbox.empty())
        consider(ByteTime().count() > 0 ? std::max(outbox.front().due, outWireFree) + ByteTime() : outbox.front().due);
    if (state != EState::Command && profile.bodyTimeoutMs > 0)
        consider(bodyDeadline);
    if (goneAt)
        consider(*goneAt);
    if (!arrivals.empty())
        consider(std::max(arrivals.begin()->first, arrivalRetry));
    if (awaitingAck)
        consider(ackDeadline);
    for (size_t i = 0; i < nextPeriodic.size(); ++i)
        if (profile.unsolicited[static_cast<qsizetype>(i)].periodMs > 0)
            consider(nextPeriodic[i]);
    return next;
}

void CModem_Engine::Hangup(CSim_Time now)
{
    state = EState::Command;
    line.clear();
    lineOverflow = false;
    body.clear();
    outbox.clear();
    inbox.clear();
    lastDue = outWireFree = inWireFree = now;
}
