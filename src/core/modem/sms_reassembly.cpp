/*
 * Rebuilds concatenated incoming SMS from the parts it is handed. Add files each part in a group
 * keyed by port, sender, reference width, reference and announced total, and returns the joined
 * message once the group holds that many distinct sequence numbers. Join lays the parts out in
 * sequence order, records the gaps and glues neighbouring 7-bit parts septet by septet. TakeStale
 * and TakeAll empty the groups that are still waiting, as incomplete messages.
 */
#include "core/modem/sms_reassembly.h"

#include <utility>

CReceived_Part ReceivedPartOf(const CSms_Deliver &sms, const QString &port, const QDateTime &arrived)
{
    CReceived_Part part;
    part.port = port;
    part.sender = sms.originator.number;
    part.concatenation = sms.userData.concatenation;
    // A compressed body cannot be read as characters, so it is kept as octets like 8-bit data and
    // ends up in the message's payload.
    part.alphabet = sms.dataCoding.compressed ? EAlphabet::EightBit : sms.dataCoding.alphabet;
    part.septets = sms.userData.septets;
    part.text = sms.userData.text;
    part.payload = sms.userData.payload;
    part.serviceCentreTime = sms.serviceCentreTime.time;
    part.arrived = arrived;
    return part;
}

CReceived_Message CSms_Reassembler::Join(const Key &key, const CGroup &group)
{
    CReceived_Message m;
    m.port = std::get<0>(key);
    m.sender = std::get<1>(key);
    m.total = std::get<4>(key);
    CConcatenation c;
    c.reference16 = std::get<2>(key);
    c.reference = std::get<3>(key);
    c.total = m.total;
    m.concatenation = c;
    m.firstArrived = group.firstArrived;

    // Runs of 7-bit parts are joined by septets before they become text: the escape
    // of an extension character may end one part and its code start the next.
    QByteArray septets;
    const auto flush = [&] {
        m.text += GsmSeptetsToText(septets);
        septets.clear();
    };
    int expected = 1;
    // group.parts is ordered by sequence, so gaps show as jumps: with a total of 3 and parts 1 and
    // 3, part 3 adds 2 to missing, and the final loop adds nothing more.
    for (const auto &[sequence, part] : group.parts) {
        for (; expected < sequence; ++expected)
            m.missing.append(expected);
        expected = sequence + 1;
        if (!m.serviceCentreTime.isValid())
            m.serviceCentreTime = part.serviceCentreTime;
        if (part.alphabet == EAlphabet::Gsm7 && !part.septets.isEmpty()) {
            // Only a gap right before this part matters; the septets gathered before it are turned
            // into text on their own, so no extension character is joined across a missing part.
            if (m.missing.size() && m.missing.back() == sequence - 1)
                flush(); // a gap: nothing joins across it
            septets += part.septets;
            continue;
        }
        flush();
        if (part.alphabet == EAlphabet::EightBit)
            m.payload += part.payload;
        else
            m.text += part.text;
    }
    flush();
    for (; expected <= m.total; ++expected)
        m.missing.append(expected);
    return m;
}

std::optional<CReceived_Message> CSms_Reassembler::Add(CReceived_Part part)
{
    // A lone part skips the groups; Join would report a made-up one-part concatenation, so the
    // part's own one, if any, is put back.
    if (!part.concatenation || part.concatenation->total <= 1) {
        CGroup single;
        single.firstArrived = part.arrived;
        const Key key{part.port, part.sender, false, 0, 1};
        const bool hadConcatenation = part.concatenation.has_value();
        const std::optional<CConcatenation> c = part.concatenation;
        single.parts.emplace(1, std::move(part));
        CReceived_Message m = Join(key, single);
        m.concatenation = hadConcatenation ? c : std::nullopt;
        return m;
    }
    const CConcatenation &c = *part.concatenation;
    const Key key{part.port, part.sender, c.reference16, c.reference, c.total};
    CGroup &group = groups_[key];
    // Keeps the earliest arrival even when parts come out of order, since TakeStale ages a group
    // by it.
    if (group.parts.empty() || part.arrived < group.firstArrived)
        group.firstArrived = part.arrived;
    group.parts.emplace(c.sequence, std::move(part)); // a duplicate: the first copy stays
    if (int(group.parts.size()) < std::get<4>(key))
        return std::nullopt;
    CReceived_Message m = Join(key, group);
    groups_.erase(key);
    return m;
}

QList<CReceived_Message> CSms_Reassembler::TakeStale(const QDateTime &cutoff)
{
    QList<CReceived_Message> stale;
    // Erasing returns the next iterator, so groups can be removed during the walk.
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (it->second.firstArrived < cutoff) {
            stale.append(Join(it->first, it->second));
            it = groups_.erase(it);
        } else {
            ++it;
        }
    }
    return stale;
}

QList<CReceived_Message> CSms_Reassembler::TakeAll()
{
    QList<CReceived_Message> all;
    for (const auto &[key, group] : groups_)
        all.append(Join(key, group));
    groups_.clear();
    return all;
}
