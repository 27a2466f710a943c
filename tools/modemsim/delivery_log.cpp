/*
 * Converts the simulator's delivery records to and from JSON objects and joins the records of
 * concatenated messages into whole messages. FromJson rejects an object only when mode or
 * destination is not a string. Other missing fields take defaults: -1 for class and ref, 1 for
 * part and total, and empty or zero otherwise. ToJson writes a negative class or ref as null,
 * which FromJson reads back as -1, and leaves data, septets and body out when they are empty.
 * JoinDeliveries keeps messages in the order their first record appears and builds the joined
 * texts only after every record is grouped.
 */
#include "delivery_log.h"

#include "core/modem/pdu_decoder.h"


#include <map>
#include <tuple>

QJsonObject CDelivery_Record::ToJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("time"), time);
    o.insert(QLatin1String("port"), port);
    o.insert(QLatin1String("imei"), imei);
    o.insert(QLatin1String("mode"), mode);
    o.insert(QLatin1String("smsc"), serviceCentre);
    o.insert(QLatin1String("destination"), destination);
    o.insert(QLatin1String("dcs"), dcs);
    // A negative class means none and is written as null; toInt(-1) in FromJson turns that null
    // back into -1.
    o.insert(QLatin1String("class"), messageClass < 0 ? QJsonValue() : QJsonValue(messageClass));
    o.insert(QLatin1String("alphabet"), alphabet);
    o.insert(QLatin1String("text"), text);
    if (!data.isEmpty())
        o.insert(QLatin1String("data"), data);
    if (!septets.isEmpty())
        o.insert(QLatin1String("septets"), septets);
    o.insert(QLatin1String("ref"), reference < 0 ? QJsonValue() : QJsonValue(reference));
    o.insert(QLatin1String("part"), part);
    o.insert(QLatin1String("total"), total);
    o.insert(QLatin1String("mr"), messageReference);
    o.insert(QLatin1String("pdu"), pdu);
    if (!body.isEmpty())
        o.insert(QLatin1String("body"), body);
    return o;
}

std::optional<CDelivery_Record> CDelivery_Record::FromJson(const QJsonObject &o)
{
    // Only these two fields are required. Every other field falls back to its default when missing
    // or of the wrong type.
    if (!o.value(QLatin1String("mode")).isString() || !o.value(QLatin1String("destination")).isString())
        return std::nullopt;
    CDelivery_Record r;
    r.time = o.value(QLatin1String("time")).toString();
    r.port = o.value(QLatin1String("port")).toString();
    r.imei = o.value(QLatin1String("imei")).toString();
    r.mode = o.value(QLatin1String("mode")).toString();
    r.serviceCentre = o.value(QLatin1String("smsc")).toString();
    r.destination = o.value(QLatin1String("destination")).toString();
    r.dcs = o.value(QLatin1String("dcs")).toInt();
    r.messageClass = o.value(QLatin1String("class")).toInt(-1);
    r.alphabet = o.value(QLatin1String("alphabet")).toString();
    r.text = o.value(QLatin1String("text")).toString();
    r.data = o.value(QLatin1String("data")).toString();
    r.septets = o.value(QLatin1String("septets")).toString();
    r.reference = o.value(QLatin1String("ref")).toInt(-1);
    // Part and total default to 1, so a record without them joins as a single message.
    r.part = o.value(QLatin1String("part")).toInt(1);
    r.total = o.value(QLatin1String("total")).toInt(1);
    r.messageReference = o.value(QLatin1String("mr")).toInt();
    r.pdu = o.value(QLatin1String("pdu")).toString();
    r.body = o.value(QLatin1String("body")).toString();
    return r;
}

QJsonObject CJoined_Message::ToJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("port"), port);
    o.insert(QLatin1String("imei"), imei);
    o.insert(QLatin1String("destination"), destination);
    o.insert(QLatin1String("text"), text);
    o.insert(QLatin1String("alphabet"), alphabet);
    o.insert(QLatin1String("class"), messageClass < 0 ? QJsonValue() : QJsonValue(messageClass));
    o.insert(QLatin1String("ref"), reference < 0 ? QJsonValue() : QJsonValue(reference));
    o.insert(QLatin1String("total"), total);
    o.insert(QLatin1String("parts"), partsReceived);
    o.insert(QLatin1String("complete"), complete);
    return o;
}

std::vector<CJoined_Message> JoinDeliveries(const std::vector<CDelivery_Record> &records)
{
    std::vector<CJoined_Message> messages;
    // Parts of one concatenated message: index of its message and the records by part.
    using CKey = std::tuple<QString, QString, int, int>; // imei, destination, reference, total
    // Each group stores the index of its message, not a pointer, because later push_back calls may
    // move the vector. The record pointers point into records, so they are valid only during this
    // call.
    std::map<CKey, std::pair<size_t, std::map<int, std::vector<const CDelivery_Record *>>>> groups;

    for (const CDelivery_Record &r : records) {
        // Without a reference, or with one part only, the record is a message of its own with its
        // text as it stands. Its total and partsReceived keep the values CJoined_Message starts
        // with.
        if (r.reference < 0 || r.total <= 1) {
            CJoined_Message m;
            m.port = r.port;
            m.imei = r.imei;
            m.destination = r.destination;
            m.text = r.text;
            m.alphabet = r.alphabet;
            m.messageClass = r.messageClass;
            m.reference = r.reference;
            messages.push_back(m);
            continue;
        }
        // Total is part of the key, so one reference with different totals makes separate
        // messages. Port is not part of the key, so the port comes from the group's first record.
        const CKey key{r.imei, r.destination, r.reference, r.total};
        auto it = groups.find(key);
        if (it == groups.end()) {
            CJoined_Message m;
            m.port = r.port;
            m.imei = r.imei;
            m.destination = r.destination;
            m.alphabet = r.alphabet;
            m.messageClass = r.messageClass;
            m.reference = r.reference;
            m.total = r.total;
            messages.push_back(m);
            it = groups.emplace(key, std::make_pair(messages.size() - 1,
                                                    std::map<int, std::vector<const CDelivery_Record *>>()))
                     .first;
        }
        // A repeated part number adds a second record under the same number rather than replacing
        // the first.
        it->second.second[r.part].push_back(&r);
    }

    for (auto &[key, group] : groups) {
        CJoined_Message &m = messages[group.first];
        const auto &parts = group.second;
        m.partsReceived = 0;
        m.complete = true;
        QByteArray septets;
        bool bySeptets = m.alphabet == QLatin1String("gsm7");
        QString text;
        // Walks parts 1 to total in order. A missing or repeated part clears complete, and every
        // copy is counted and appended. With total 3 and parts 1, 1 and 3, partsReceived is 3,
        // complete is false and the text is part 1 twice, then part 3.
        for (int n = 1; n <= m.total; ++n) {
            const auto found = parts.find(n);
            if (found == parts.end() || found->second.size() != 1)
                m.complete = false;
            if (found == parts.end())
                continue;
            for (const CDelivery_Record *r : found->second) {
                ++m.partsReceived;
                // A gsm7 group falls back to joining texts as soon as one record has text but no
                // septets.
                if (bySeptets && r->septets.isEmpty() && !r->text.isEmpty())
                    bySeptets = false; // a text-mode record carries no septets
                septets += QByteArray::fromHex(r->septets.toLatin1());
                text += r->text;
            }
        }
        // Part numbers outside 1 to total are never joined or counted, but they still clear
        // complete.
        for (const auto &[n, list] : parts)
            if (n < 1 || n > m.total)
                m.complete = false;
        // The septets of all parts are joined as bytes first and decoded in one call.
        m.text = bySeptets ? GsmSeptetsToText(septets) : text;
    }
    return messages;
}
