// The engine itself: power-on and resets, the terminal's bytes framed into command
// lines and bodies, the table of extended commands, and the timed output. The
// command families have their own files: modem_identity.cpp (identification, SIM,
// network), modem_settings.cpp (AT+CMEE, AT+CMGF, AT+CSCS, AT+CSCA, AT+CSMP),
// modem_submission.cpp (AT+CMGS), modem_routing.cpp (AT+CSMS, AT+CNMI, AT+CNMA and
// what the network sends) and modem_storage.cpp (AT+CPMS, AT+CMGL, AT+CMGR, AT+CMGD).

#include "modem_engine.h"
#include "modem_engine_call.h"

#include <algorithm>
#include <map>

using namespace at_command;

namespace {

constexpr char carriageReturn = '\r';
constexpr char backspace = 0x08;
constexpr char ctrlZ = 0x1A;
constexpr char escape = 0x1B;
// Longer command lines are not stored. The overflow is remembered, and the whole line is answered
// with ERROR at its carriage return instead of running truncated.
constexpr int maxLineLength = 1024;
// A TPDU is at most 164 octets; with a service centre of 12 octets that is 354 digits.
constexpr int maxPduBodyLength = 2 * (164 + 12);
// Text bodies past this many bytes lose the excess and set bodyOverflow.
constexpr int maxTextBodyLength = 4096;

// Upper-cases and drops blanks outside double quotes: a command line's spelling does
// not matter to a modem, the quoted strings do.
QByteArray NormaliseCommandLine(QByteArrayView text)
{
    // Example: the text after AT, `+cmgs = "ab c"`, becomes `+CMGS="ab c"`.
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
    // Example: `E0V1+CMGF=1;+CSCS="GSM"` gives "E0", "V1", "+CMGF=1" and `+CSCS="GSM"`. A '&'
    // without a letter, or a character that starts no command, makes the whole line invalid.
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
        // Extended commands run to the next unquoted semicolon, so a semicolon inside a quoted
        // argument stays part of the command.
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
            // Only S takes an assignment or query. In "E0=1" the "=" starts the next pass, matches
            // no command form, and rejects the line.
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

bool IsFinalResult(const QString &line)
{
    // Only these four forms count as a scripted result code; any other last line, such as NO
    // CARRIER, stays an information line.
    return line == QLatin1String("OK") || line == QLatin1String("ERROR")
           || line.startsWith(QLatin1String("+CME ERROR")) || line.startsWith(QLatin1String("+CMS ERROR"));
}

} // namespace

namespace at_command {

// Quotes are removed but mark the argument as quoted, and commas inside them stay. For example,
// `1,"a,b",` gives "1", quoted "a,b", and an empty third argument. An empty text yields one empty
// argument.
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

} // namespace at_command

CModem_Engine::CModem_Engine(const CModem_Profile &p, QString port, CDelivery_Log *deliveryLog, CSim_Time now)
    : profile(p), portName(std::move(port)), log(deliveryLog)
{
    PowerOn(now);
}

void CModem_Engine::ReplaceProfile(const CModem_Profile &p, CSim_Time now)
{
    profile = p;
    // A new profile takes effect as at power-on: settings, SIM state, queues and messaging all
    // start over.
    PowerOn(now);
}

void CModem_Engine::PowerOn(CSim_Time now)
{
    ResetSettings();
    // A service centre form of None starts with no stored number. Type 145 marks an international
    // number with a leading '+', and 129 any other.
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
    // A profile with a PIN starts with the SIM locked. The retry counters start at 3 for the PIN
    // and 10 for the PUK.
    sim = profile.pin.isEmpty() ? ESim::Ready : ESim::Pin;
    pinLeft = 3;
    pukLeft = 10;
    goneAt.reset();
    unsolicitedEnabled = true;
    // Seeded from the profile, so repeated runs of one profile make the same random choices.
    random.seed(profile.seed);
    nextPeriodic.clear();
    // Each periodic line is first due one period after power-on. nextPeriodic is indexed in step
    // with profile.unsolicited.
    for (const CUnsolicited_Line &u : profile.unsolicited)
        nextPeriodic.push_back(now + std::chrono::milliseconds(u.periodMs));
    outbox.clear();
    inbox.clear();
    // All wire clocks start now, so nothing is scheduled before power-on.
    lastDue = outWireFree = inWireFree = now;
    ResetMessaging(now);
}

void CModem_Engine::ResetSettings()
{
    // ATZ and AT&F use this too, so it touches only command settings, not the SIM, queues or
    // stored messages.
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
    // For example, at 9600 baud a byte takes 10,000,000,000 / 9600 = 1,041,666 ns. A speed of 0
    // gives zero, which turns pacing off. A profile baud below 0 uses the speed set through
    // SetLineSpeed.
    return baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud) : std::chrono::nanoseconds(0);
}

// ---- input -------------------------------------------------------------------------

void CModem_Engine::Receive(QByteArrayView bytes, CSim_Time now)
{
    // A silent profile drops every byte, so it neither echoes nor replies.
    if (profile.silent)
        return;
    if (ByteTime().count() == 0) {
        for (char c : bytes)
            TakeByte(c, now);
        return;
    }
    const auto byteTime = ByteTime();
    for (char c : bytes) {
        // Each byte is queued after the previous one's ten bits. At 9600 baud, three bytes written
        // together are taken about 1.04, 2.08 and 3.13 ms later, in Tick.
        inWireFree = std::max(inWireFree, now) + byteTime;
        inbox.emplace_back(inWireFree, c);
    }
}

void CModem_Engine::SetLineSpeed(int baud)
{
    // Negative speeds count as 0, which turns pacing off for profiles that follow the client's
    // speed.
    lineBaud = std::max(0, baud);
}

void CModem_Engine::Tick(CSim_Time now)
{
    while (!inbox.empty() && inbox.front().first <= now) {
        const auto [arrived, c] = inbox.front();
        inbox.pop_front();
        // A queued byte is handled at its own arrival time rather than now, so replies are timed
        // from when it arrived.
        TakeByte(c, arrived);
    }
    // Each body byte pushes bodyDeadline forward, so the timeout counts from the last byte
    // received.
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
        // While unsolicited output is off, the timer keeps running, so switching it back on does
        // not release a burst of overdue lines.
        if (!unsolicitedEnabled) {
            nextPeriodic[i] = now + std::chrono::milliseconds(u.periodMs);
            continue;
        }
        if (Idle(now)) {
            InjectUnsolicited(u.line, now);
            nextPeriodic[i] = now + std::chrono::milliseconds(u.periodMs);
        } else {
            // When the modem is not idle, the line is retried 20 ms later, so it never lands
            // inside an echo or a reply.
            nextPeriodic[i] = now + std::chrono::milliseconds(20); // between replies only
        }
    }
}

void CModem_Engine::TakeByte(char c, CSim_Time now)
{
    // An echo-only profile returns every byte unchanged and never interprets commands.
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
    // Send never schedules earlier than queued output, so the echo of the carriage return always
    // precedes the reply.
    if (echo)
        Send(QByteArray(1, c), now);
    if (c == carriageReturn) {
        const QByteArray complete = line;
        const bool overflow = lineOverflow;
        // Cleared before the line runs, so the next byte starts a fresh line whatever the command
        // does to the state.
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
        // On an empty line this does nothing.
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
    // ESC abandons the body without submitting it; a default reply is sent.
    if (c == escape) {
        state = EState::Command;
        body.clear();
        SendReply(CReply(), now, profile.commandLatencyMs);
        return;
    }
    if (c == ctrlZ) {
        // The body kind is saved because the state is reset to Command first, so the finish runs,
        // and replies, in command state.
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
    // PDU bodies are capped at maxPduBodyLength hex digits and text bodies at 4096 bytes. Further
    // bytes are dropped and only flagged.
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
    // The search ignores case and any preceding bytes: "xxat+cmgf=1" runs "+CMGF=1".
    if (at < 0)
        return;
    const QByteArray rest = NormaliseCommandLine(QByteArrayView(raw).sliced(at + 2));
    CReply reply;
    const std::optional<QList<QByteArray>> commands = SplitCommands(rest);
    // If the line cannot be split, a single ERROR answers it and none of its commands runs.
    if (!commands) {
        reply.final = QStringLiteral("ERROR");
        SendReply(reply, now, profile.commandLatencyMs);
        return;
    }
    for (const QByteArray &command : *commands) {
        // Commands run in order until one fails. Its result ends the line, the rest never run, and
        // information lines from earlier commands stay in the reply.
        if (!RunCommand(command, reply, now)) {
            SendReply(reply, now, profile.commandLatencyMs);
            return;
        }
        if (state != EState::Command)
            return; // AT+CMGS sent its prompt; its result follows the body
    }
    // One reply answers the whole line, with the information lines of all its commands.
    SendReply(reply, now, profile.commandLatencyMs);
}

// An exact match in errorCommands answers ERROR. Otherwise, the first key in profile.replies that
// matches, exactly or by prefix when it ends in '*', supplies the reply lines. Keys are tried in
// the container's iteration order.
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
    // A scripted last line that is a result code becomes the final result; the other lines are
    // information lines.
    if (!info.isEmpty() && IsFinalResult(info.last()))
        reply.final = info.takeLast();
    reply.lines += info;
    return true;
}

bool CModem_Engine::RunCommand(const QByteArray &command, CReply &reply, CSim_Time now)
{
    const QString text = QString::fromLatin1(command);
    // Matched on the whole normalised command, and before the quirk lookup, so even a command the
    // profile scripts still switches unsolicited output.
    if (profile.unsolicitedOff.contains(text, Qt::CaseInsensitive))
        unsolicitedEnabled = false;
    if (profile.unsolicitedOn.contains(text, Qt::CaseInsensitive))
        unsolicitedEnabled = true;
    CReply quirk;
    if (LookUpQuirk(command, quirk)) {
        reply.lines += quirk.lines;
        reply.final = quirk.final;
        // A scripted reply ends the line unless its final result is OK.
        return quirk.final == QLatin1String("OK");
    }
    const char first = command.isEmpty() ? 0 : command[0];
    if (first == '+' || first == '^' || first == '$' || first == '%' || first == '*' || first == '#' || first == '!') {
        // The name runs to the first '=' or '?'. For example, `+CMGS="123"` splits into "+CMGS"
        // and `="123"`, while "+CSQ" has an empty tail.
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
    // A basic command is a letter, or '&' and a letter; the rest is its number. A missing number
    // reads as 0, so "E" means "E0".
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
    // Only V1 and Q0 are accepted.
    if (name == "V")
        return value == 1 ? true : fail(); // numeric result codes are not simulated
    if (name == "Q")
        return value == 0 ? true : fail();
    if (name == "I") {
        reply.lines << profile.manufacturer << profile.model << QStringLiteral("Revision: %1").arg(profile.revision);
        return true;
    }
    // Accepted with no effect.
    if (name == "S" || name == "&C" || name == "&D" || name == "&K" || name == "&W" || name == "L"
        || name == "M" || name == "X")
        return true;
    return fail();
}

QString CModem_Engine::CmeError(int code) const
{
    // Mode 2 gives text only for the four codes in the table; other codes and other non-zero modes
    // give the number. For example, CmeError(11) in mode 2 is "+CME ERROR: 11".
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
    // A tail of exactly "=?" is the test form, "?" the read form, and an empty tail the execute
    // form. Any other tail starting with '=' is a set form, with arguments taken after the '='.
    CCall call{name, tail, tail == "=?", tail == "?", tail.isEmpty(), false, {}, reply, now};
    call.set = tail.startsWith('=') && !call.test;
    if (call.set)
        call.args = SplitArguments(QByteArrayView(tail).sliced(1));
    const auto entry = commands.find(name);
    if (entry == commands.end())
        return call.Fail();
    // A SIM that is not ready answers 11 while waiting for its PIN, and 12 otherwise. Test forms
    // pass unless the entry says otherwise, so AT+CPMS=? answers while locked but AT+CMGS=? does
    // not.
    if (entry->second.needsSim && sim != ESim::Ready && (!call.test || entry->second.testNeedsSim))
        return call.Fail(CmeError(sim == ESim::Pin ? 11 : 12));
    return (this->*entry->second.handler)(call);
}

// ---- output ------------------------------------------------------------------------

void CModem_Engine::Send(const QByteArray &bytes, CSim_Time now, int delayMs)
{
    if (bytes.isEmpty())
        return;
    // Output is never due before what is already queued. For example, an echo sent after a reply
    // with 300 ms latency still follows that reply.
    const CSim_Time due = std::max(now + std::chrono::milliseconds(delayMs), lastDue);
    lastDue = due;
    // Chunks due at the same moment are merged into one.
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
    // Counted for afterReplies lines: with afterReplies 3, the line follows the 3rd, 6th and later
    // replies, with the same delay, so it comes right after.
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
    // Idle means no command is being typed, no body is open, no input is waiting and all queued
    // output is already due.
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
            // Later chunks cannot overtake a partly sent one.
            break;
        }
        outbox.pop_front();
    }
    return out;
}

std::optional<CSim_Time> CModem_Engine::NextEvent() const
{
    // Gives the earliest time at which Tick or TakeOutput has work, or nothing when nothing is
    // pending. For paced output, this is when the head chunk's first byte completes.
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
    // Drops a typed line, an open body and all queued bytes in both directions, but keeps the
    // settings, SIM state and messaging that PowerOn would reset.
    state = EState::Command;
    line.clear();
    lineOverflow = false;
    body.clear();
    outbox.clear();
    inbox.clear();
    lastDue = outWireFree = inWireFree = now;
}
