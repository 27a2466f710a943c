// What reaches the modem after a message: status reports, recipients' replies and
// scripted incoming messages; how AT+CNMI routes them (directly as +CDS/+CMT, or kept
// in a store and announced by +CDSI/+CMTI); and AT+CNMA acknowledgement in phase 2+
// (AT+CSMS). The stores themselves are in modem_storage.cpp.

#include "modem_engine.h"
#include "modem_engine_call.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

using namespace network_pdu;

using namespace at_command;

namespace {

// A mode 0 modem keeps this many indications for the client, the oldest dropped first.
constexpr size_t maxBufferedIndications = 64;

// Current UTC time cut down to whole seconds, e.g. 12:00:05.730 becomes 12:00:05.000. It is the
// base for report and incoming-message timestamps.
QDateTime SecondsNow()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    return now.addMSecs(-now.time().msec());
}

// "(0-3)" or "(0,2)": the values of a list as a test command shows them.
QString ValueRange(QList<int> values)
{
    std::sort(values.begin(), values.end());
    QStringList parts;
    for (qsizetype i = 0; i < values.size();) {
        qsizetype j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1)
            ++j;
        // Runs of three or more consecutive values become a range, and shorter runs are listed.
        // For example, {3,0,1,2} gives "(0-3)", {0,2} gives "(0,2)", {0,1} gives "(0,1)", and an
        // empty list gives "()".
        if (j - i >= 2) {
            parts << QStringLiteral("%1-%2").arg(values[i]).arg(values[j]);
        } else {
            for (qsizetype k = i; k <= j; ++k)
                parts << QString::number(values[k]);
        }
        i = j + 1;
    }
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Status values 0x20 to 0x3F mean the service centre is still trying. AfterSubmission treats every
// other value as final.
bool Temporary(int status)
{
    return status >= 0x20 && status <= 0x3F;
}

} // namespace

// ---- scheduling what the network sends -------------------------------------------

void CModem_Engine::ResetMessaging(CSim_Time now)
{
    // Every storage selection falls back to "SM". The stores are rebuilt with one empty entry per
    // name that has a capacity in the profile.
    readStore = writeStore = receiveStore = QStringLiteral("SM");
    stores.clear();
    for (auto it = profile.storageCapacity.begin(); it != profile.storageCapacity.end(); ++it)
        stores[it.key()];
    arrivals.clear();
    arrivalRetry = now;
    held.clear();
    waitingDirect.clear();
    awaitingAck.reset();
    ackResent = false;
    bufferedIndications.clear();
    fullSignalled = false;
    // Seeded from the profile so the same seed gives the same references. ScheduleIncoming
    // increments before use, so seed 300 makes the first reference 45.
    concatenationReference = static_cast<int>(profile.seed % 256);
    // Scripted incoming messages are timed relative to this reset.
    for (const CNetwork_Message &m : profile.incoming)
        InjectIncoming(m, now);
}

int CModem_Engine::Draw(int low, int high)
{
    // Inclusive range. When high <= low it returns low without drawing, e.g. Draw(500,500) is 500
    // and Draw(5,2) is 5.
    return high <= low ? low : std::uniform_int_distribution<int>(low, high)(random);
}

bool CModem_Engine::Chance(double rate)
{
    // A rate of 0 or less never draws. Since the draw is below 1.0, a rate of 1 or more is always
    // true.
    return rate > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(random) < rate;
}

// After a confirmed submission: its status report(s), when it asked for one, and
// perhaps the recipient's reply.
void CModem_Engine::AfterSubmission(const CDelivery_Record &record, bool wantsReport, CSim_Time now)
{
    const CStatus_Report_Settings &settings = profile.statusReports;
    const QDateTime submitted = SecondsNow();
    if (wantsReport && settings.enabled) {
        int total = 0;
        for (const CReport_Status &s : settings.statusMix)
            total += s.weight;
        // Weighted pick. With weights 3 and 1, the total is 4 and pick is 0..3: picks 0-2 land on
        // the first status and 3 on the second. A total of 0 keeps the first status.
        int pick = Draw(0, std::max(0, total - 1));
        int status = settings.statusMix.first().status;
        for (const CReport_Status &s : settings.statusMix) {
            if (pick < s.weight) {
                status = s.status;
                break;
            }
            pick -= s.weight;
        }
        // A service centre still trying reports again once it has delivered.
        QList<int> statuses{status};
        // A temporary status is followed by a final 0x00 report.
        if (Temporary(status))
            statuses << 0x00;
        // The delay accumulates, so the follow-up report comes after the first. Draws of 1500 and
        // 800 put them at 1500 and 2300 ms.
        int delayMs = 0;
        for (int st : statuses) {
            delayMs += Draw(settings.minDelayMs, settings.maxDelayMs);
            CNetwork_Item item;
            item.report = true;
            item.statusReport.serviceCentre = serviceCentre;
            item.statusReport.messageReference = record.messageReference;
            item.statusReport.recipient = record.destination;
            item.statusReport.serviceCentreTime = submitted;
            // The discharge time is the submission time plus the delay rounded down to whole
            // seconds: 2300 ms adds 2 s.
            item.statusReport.dischargeTime = submitted.addMSecs(delayMs - delayMs % 1000);
            item.statusReport.status = st;
            CNetwork_Event event;
            event.kind = CNetwork_Event::EKind::StatusReport;
            event.port = portName;
            event.imei = profile.imei;
            event.messageReference = record.messageReference;
            event.recipient = record.destination;
            event.status = st;
            event.serviceCentreTime = submitted.toString(Qt::ISODate);
            event.dischargeTime = item.statusReport.dischargeTime.toString(Qt::ISODate);
            event.final = !Temporary(st);
            // A lost report is still logged to the network log when due, but RunArrivals never
            // delivers its item. Only a report that is not lost can be duplicated.
            event.lost = Chance(settings.lostRate);
            event.duplicated = !event.lost && Chance(settings.duplicateRate);
            const CSim_Time due = now + std::chrono::milliseconds(delayMs);
            arrivals.emplace(due, CArrival{item, event, event.lost, {}});
            // The copy carries no event, so the network log shows the report once. The +1 keeps it
            // after the original even with a zero delay.
            if (event.duplicated)
                arrivals.emplace(due + std::chrono::milliseconds(Draw(settings.minDelayMs, settings.maxDelayMs) + 1),
                                 CArrival{item, std::nullopt, false, {}});
        }
    }
    const CRecipient_Replies &replies = profile.recipientReplies;
    // Once per message, from numbers a phone can have.
    static const QRegularExpression phoneNumber(QStringLiteral("^\\+?[0-9]{1,20}$"));
    // A reply comes at most once per message: for an unconcatenated message (reference < 0) or for
    // part 1 only. It also needs a destination of up to 20 digits with an optional leading '+'.
    if ((record.reference < 0 || record.part == 1) && phoneNumber.match(record.destination).hasMatch()
        && Chance(replies.rate)) {
        CNetwork_Message reply;
        reply.sender = record.destination;
        reply.text = replies.text;
        reply.atMs = Draw(replies.minDelayMs, replies.maxDelayMs);
        reply.alphabet = replies.alphabet;
        reply.reference16 = replies.reference16;
        reply.parts = 0;
        reply.partGapMs = replies.partGapMs;
        reply.shuffle = replies.shuffleParts;
        // Passing the message reference marks the resulting network event as a reply to it.
        ScheduleIncoming(reply, now, record.messageReference);
    }
}

void CModem_Engine::InjectIncoming(const CNetwork_Message &message, CSim_Time now)
{
    // -1 means the message answers nothing, so its event has reply false.
    ScheduleIncoming(message, now, -1);
}

void CModem_Engine::ScheduleIncoming(const CNetwork_Message &m, CSim_Time now, int inReplyTo)
{
    CDeliver_Message message;
    message.serviceCentre = serviceCentre;
    message.sender = m.sender;
    message.text = m.text;
    // The alphabet is UCS-2 when asked for, or when "auto" text does not fit the GSM alphabet. Any
    // other value gives GSM 7-bit.
    message.alphabet = m.alphabet == QLatin1String("ucs2") || (m.alphabet == QLatin1String("auto") && !FitsGsmAlphabet(m.text))
                           ? ESim_Alphabet::Ucs2
                           : ESim_Alphabet::Gsm7;
    message.reference16 = m.reference16;
    if (m.reference >= 0) {
        message.reference = m.reference;
    } else {
        // Without a scripted reference, the counter moves on and wraps at 256 for 8-bit references
        // or 65536 for 16-bit ones. With 8-bit, 255 becomes 0.
        concatenationReference = (concatenationReference + 1) % (m.reference16 ? 65536 : 256);
        message.reference = concatenationReference;
    }
    message.parts = m.parts;
    // With no scripted time, the timestamp is now plus atMs rounded down to seconds. Otherwise the
    // ISO text is parsed.
    message.time = m.time.isEmpty() ? SecondsNow().addMSecs(m.atMs - m.atMs % 1000)
                                    : QDateTime::fromString(m.time, Qt::ISODate);
    const QList<CDeliver_Part> parts = SplitDeliver(message);
    // SplitDeliver gives no parts when the message cannot be split. Nothing is scheduled or logged
    // then.
    if (parts.isEmpty())
        return; // more parts asked for than the text has characters, or a single part too long
    // Valid scripted part numbers come first, each once, and missing ones follow in ascending
    // order. With 3 parts, an order of {2,2,5} gives {2,1,3}.
    QList<int> order;
    for (int n : m.order)
        if (n >= 1 && n <= parts.size() && !order.contains(n))
            order << n;
    for (int n = 1; n <= parts.size(); ++n)
        if (!order.contains(n))
            order << n;
    // The order is shuffled only when the script gives none.
    if (m.shuffle && m.order.isEmpty())
        std::shuffle(order.begin(), order.end(), random);

    CNetwork_Event event;
    event.kind = CNetwork_Event::EKind::Incoming;
    event.port = portName;
    event.imei = profile.imei;
    event.sender = m.sender;
    event.text = m.text;
    event.alphabet = message.alphabet == ESim_Alphabet::Ucs2 ? QStringLiteral("ucs2") : QStringLiteral("gsm7");
    event.parts = int(parts.size());
    // The concatenation reference is reported only for multipart messages.
    event.reference = parts.size() > 1 ? message.reference : -1;
    event.reference16 = parts.size() > 1 && message.reference16;
    event.order = order;
    event.reply = inReplyTo >= 0;
    event.inReplyTo = inReplyTo;
    // The k-th part in order is due k*partGapMs after the first. Only the first carries the event,
    // so each message is logged once.
    for (qsizetype k = 0; k < order.size(); ++k) {
        CNetwork_Item item;
        item.message = message;
        item.part = parts[order[k] - 1];
        const CSim_Time due = now + std::chrono::milliseconds(m.atMs + k * m.partGapMs);
        arrivals.emplace(due, CArrival{item, k == 0 ? std::optional<CNetwork_Event>(event) : std::nullopt, false, {}});
    }
}

// ---- arrival and routing ---------------------------------------------------------

void CModem_Engine::RunArrivals(CSim_Time now)
{
    // Arrivals are handled in due order. Equal times keep the order they were added in.
    while (!arrivals.empty() && arrivals.begin()->first <= now) {
        // Indications wait for the end of a command or a body, as a modem's do.
        if (!Idle(now)) {
            arrivalRetry = now + std::chrono::milliseconds(20);
            return;
        }
        CArrival arrival = std::move(arrivals.begin()->second);
        arrivals.erase(arrivals.begin());
        // Raw lines are indications replayed by DoIndications. They go out directly, bypassing
        // Arrive and Indicate.
        if (!arrival.lines.isEmpty()) {
            Send("\r\n" + arrival.lines + "\r\n", now);
            continue;
        }
        if (arrival.event) {
            // The event is timestamped when it actually arrives, to the millisecond.
            arrival.event->time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            if (network)
                network->Append(*arrival.event);
        }
        // A lost item reaches the log but never the modem.
        if (!arrival.lost)
            Arrive(arrival.item, now);
    }
}

// One report or part reaches the modem: routed to the client or kept, as AT+CNMI says.
void CModem_Engine::Arrive(const CNetwork_Item &item, CSim_Time now)
{
    // cnmi holds <mode>,<mt>,<bm>,<ds>,<bfr> in that order.
    const int mode = cnmi[0], mt = cnmi[1], ds = cnmi[3];
    const bool canRouteDirect = clientPresent && mode != 0;
    // <mt>=3 routes class 3 messages only directly; the network's messages carry no class.
    if (canRouteDirect && (item.report ? ds == 1 : mt == 2)) {
        RouteDirect(item, now);
        return;
    }
    const QString store = item.report ? profile.reportStore : receiveStore;
    const std::optional<int> index = Store(store, item, now);
    // Without a store index, nothing is announced.
    if (!index)
        return;
    // <ds> 2 announces reports and any <mt> of 1 or more announces messages, e.g. "+CMTI:
    // \"SM\",3". With <ds> 1 or <mt> 0, the item is kept silently.
    const bool announce = item.report ? ds == 2 : mt >= 1;
    if (announce)
        Indicate(QStringLiteral("%1: \"%2\",%3").arg(item.report ? QStringLiteral("+CDSI") : QStringLiteral("+CMTI"), store).arg(*index).toLatin1(), now);
}

void CModem_Engine::RouteDirect(const CNetwork_Item &item, CSim_Time now)
{
    // With AT+CSMS 0, direct indications need no acknowledgement and go out at once.
    if (smsService == 1) {
        // Phase 2+: one at a time, each waiting for its AT+CNMA.
        if (awaitingAck) {
            // Items that come while one is unacknowledged queue in order. DoAcknowledge releases
            // them one by one.
            waitingDirect.push_back(item);
            return;
        }
        awaitingAck = item;
        ackDeadline = now + std::chrono::milliseconds(profile.ackTimeoutMs);
        ackResent = false;
    }
    Indicate(DirectLines(item), now);
}

void CModem_Engine::CheckAcknowledgement(CSim_Time now)
{
    // Nothing happens until the acknowledgement deadline passes.
    if (!awaitingAck || now < ackDeadline)
        return;
    // Both the first and the second missed deadline are counted.
    if (network)
        network->NoteMissedAcknowledgement();
    // The first timeout repeats the indication once, with a fresh deadline.
    if (!ackResent) {
        ackResent = true;
        ackDeadline = now + std::chrono::milliseconds(profile.ackTimeoutMs);
        Indicate(DirectLines(*awaitingAck), now);
        return;
    }
    // Still no acknowledgement: the modem stops routing to the client (27.005 sets <mt>
    // and <ds> to 0) until AT+CNMI is given again; what was waiting is kept in the stores.
    cnmi[1] = 0;
    cnmi[3] = 0;
    // The unacknowledged item comes first, then the queue. With <mt> and <ds> now 0, Arrive stores
    // them all without announcing.
    std::vector<CNetwork_Item> pending{*awaitingAck};
    pending.insert(pending.end(), waitingDirect.begin(), waitingDirect.end());
    awaitingAck.reset();
    waitingDirect.clear();
    for (const CNetwork_Item &item : pending)
        Arrive(item, now);
}

void CModem_Engine::Indicate(const QByteArray &lines, CSim_Time now)
{
    // With <mode> 0, indications are buffered. The 65th pushes out the oldest.
    if (cnmi[0] == 0) {
        bufferedIndications.push_back(lines);
        if (bufferedIndications.size() > maxBufferedIndications)
            bufferedIndications.erase(bufferedIndications.begin());
        return;
    }
    // Each indication is framed by CR LF on both sides.
    Send("\r\n" + lines + "\r\n", now);
}

// ---- how the client sees them --------------------------------------------------------

QString CModem_Engine::TeAddress(const QString &number) const
{
    // Under AT+CSCS "UCS2" an address is given as UCS-2 hexadecimal.
    return charset == QLatin1String("UCS2") ? Ucs2Hex(number) : number;
}

// Text mode <data>: hexadecimal when the message is UCS-2 or has a header, else the
// text in the character set of AT+CSCS.
QString CModem_Engine::TeText(const CNetwork_Item &item) const
{
    // A header or UCS-2 alphabet forces hexadecimal user data, whatever the character set.
    if (item.part.hasHeader || item.message.alphabet == ESim_Alphabet::Ucs2)
        return Hex(item.part.userData);
    const QString &text = item.part.text;
    if (charset == QLatin1String("UCS2"))
        return Ucs2Hex(text);
    if (charset == QLatin1String("HEX"))
        return Hex(ToGsmSeptets(text));
    if (charset == QLatin1String("GSM"))
        return QString::fromLatin1(ToGsmSeptets(text));
    QString out;
    // Any set not handled above is treated as 7-bit IRA; "8859-1" allows 8 bits. Characters beyond
    // become '?', so 'é' (0xE9) is '?' in IRA and kept in 8859-1.
    const bool ira = charset != QLatin1String("8859-1");
    for (QChar c : text)
        out += c.unicode() > (ira ? 0x7F : 0xFF) ? QLatin1Char('?') : c;
    return out;
}

QByteArray CModem_Engine::DirectLines(const CNetwork_Item &item) const
{
    // The encoder fills this in. It is the <length> shown in the PDU-mode header line.
    int length = 0;
    if (item.report) {
        const CStatus_Report_Pdu &r = item.statusReport;
        // <format> 0 is PDU mode; any other value gives the text-mode fields.
        if (format == 0) {
            const QByteArray pdu = EncodeStatusReport(r, &length);
            return QStringLiteral("+CDS: %1\r\n%2").arg(length).arg(Hex(pdu)).toLatin1();
        }
        // Without the address setting, the address and type fields stay empty, e.g. "+CDS:
        // 6,12,,,".
        const QString address = profile.reportAddressInText ? QLatin1Char('"') + TeAddress(r.recipient) + QLatin1Char('"') : QString();
        return QStringLiteral("+CDS: %1,%2,%3,%4,\"%5\",\"%6\",%7")
            .arg(r.FirstOctet())
            .arg(r.messageReference)
            .arg(address)
            .arg(profile.reportAddressInText ? QString::number(CSim_Address{r.recipient}.Type()) : QString())
            .arg(TextTimestamp(r.serviceCentreTime), TextTimestamp(r.dischargeTime))
            .arg(r.status)
            .toLatin1();
    }
    if (format == 0) {
        const QByteArray pdu = EncodeDeliver(item.message, item.part, &length);
        // The alpha field before the length is left empty.
        return QStringLiteral("+CMT: ,%1\r\n%2").arg(length).arg(Hex(pdu)).toLatin1();
    }
    // In text mode the header line carries sender, empty alpha and timestamp, and the data follows
    // on its own line.
    return QStringLiteral("+CMT: \"%1\",,\"%2\"\r\n%3")
        .arg(TeAddress(item.message.sender), TextTimestamp(item.message.time), TeText(item))
        .toLatin1();
}

// ---- commands ------------------------------------------------------------------------

bool CModem_Engine::DoMessageService(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CSMS: (0,1)"));
    // The read form shows the service, then 1,1,1 for the three support flags.
    if (c.read)
        return c.Info(QStringLiteral("+CSMS: %1,1,1,1").arg(smsService));
    // A missing or non-numeric value reads as -1 and fails, as does anything outside 0-1.
    if (!c.set || c.Int(0).value_or(-1) < 0 || c.Int(0).value_or(-1) > 1)
        return c.Fail();
    smsService = *c.Int(0);
    return c.Info(QStringLiteral("+CSMS: 1,1,1"));
}

bool CModem_Engine::DoIndications(CCall &c)
{
    // One list of accepted values per parameter, in cnmi order, indexed by argument position.
    const QList<int> *accepted[] = {&profile.cnmiModes, &profile.cnmiMt, &profile.cnmiBm, &profile.cnmiDs, &profile.cnmiBfr};
    if (c.test) {
        QStringList ranges;
        for (const QList<int> *values : accepted)
            ranges << ValueRange(*values);
        return c.Info(QStringLiteral("+CNMI: ") + ranges.join(QLatin1Char(',')));
    }
    if (c.read)
        return c.Info(QStringLiteral("+CNMI: %1,%2,%3,%4,%5").arg(cnmi[0]).arg(cnmi[1]).arg(cnmi[2]).arg(cnmi[3]).arg(cnmi[4]));
    if (!c.set || c.args.size() > 5)
        return c.Fail();
    // Work starts from the current values so omitted ones are kept. cnmi changes only after every
    // argument passes, so a failing command leaves it untouched.
    int wanted[5] = {cnmi[0], cnmi[1], cnmi[2], cnmi[3], cnmi[4]};
    for (int i = 0; i < c.args.size(); ++i) {
        if (c.args[i].value.isEmpty())
            continue; // left out: kept
        const std::optional<int> v = c.Int(i);
        if (!v || !accepted[i]->contains(*v))
            return c.Fail();
        wanted[i] = *v;
    }
    std::copy(std::begin(wanted), std::end(wanted), std::begin(cnmi));
    // Leaving <mode> 0 empties the buffer: with <bfr> 0 it is replayed, otherwise discarded.
    if (cnmi[0] != 0) {
        // Indications kept while <mode> was 0: given now (<bfr> 0) or dropped (1).
        std::vector<QByteArray> kept;
        kept.swap(bufferedIndications);
        if (cnmi[4] == 0) // after this command's OK
            for (const QByteArray &lines : kept)
                arrivals.emplace(c.now, CArrival{{}, std::nullopt, false, lines});
    }
    return true;
}

bool CModem_Engine::DoAcknowledge(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CNMA: (0-2)"));
    // Plain AT+CNMA counts as kind 0. A set value outside 0-2 fails.
    const int kind = c.set ? c.IntOrZero().value_or(-1) : 0;
    if (kind < 0 || kind > 2)
        return c.Fail();
    // Any kind fails with a CMS error unless phase 2+ is on and an item awaits.
    if (smsService != 1 || !awaitingAck)
        return c.Fail(CmsError(cmsNoAckExpected));
    // 2 refuses it: the network offers it again later, which here means it is kept.
    const CNetwork_Item refused = *awaitingAck;
    awaitingAck.reset();
    // Kinds 0 and 1 settle the item. Kind 2 puts it into its store without an announcement.
    if (kind == 2)
        Store(refused.report ? profile.reportStore : receiveStore, refused, c.now);
    if (!waitingDirect.empty()) {
        const CNetwork_Item next = waitingDirect.front();
        waitingDirect.pop_front();
        // The next queued item re-enters through RunArrivals and Arrive with no event. If still
        // routed directly, it becomes the next awaited item.
        arrivals.emplace(c.now, CArrival{next, std::nullopt, false, {}}); // after this command's OK
    }
    return true;
}
