/*
 * Converts a network event to and from one JSON object, the form each line of the network log
 * takes. ToJson writes the keys both kinds share, then only those of the event's own kind.
 * FromJson reads every key whatever the kind, so a key a line lacks falls back to the struct's
 * default, and an event that was written reads back with the same values.
 */
#include "network_log.h"

#include <QJsonArray>

QJsonObject CNetwork_Event::ToJson() const
{
    QJsonObject o;
    // FromJson accepts only these two strings back; any other kind value is rejected there.
    o.insert(QLatin1String("kind"), kind == EKind::StatusReport ? QStringLiteral("status-report") : QStringLiteral("incoming"));
    o.insert(QLatin1String("time"), time);
    o.insert(QLatin1String("port"), port);
    o.insert(QLatin1String("imei"), imei);
    // A status report returns here, so its line carries none of the incoming-message keys.
    if (kind == EKind::StatusReport) {
        o.insert(QLatin1String("mr"), messageReference);
        o.insert(QLatin1String("recipient"), recipient);
        o.insert(QLatin1String("st"), status);
        o.insert(QLatin1String("scts"), serviceCentreTime);
        o.insert(QLatin1String("dt"), dischargeTime);
        o.insert(QLatin1String("final"), final);
        o.insert(QLatin1String("lost"), lost);
        o.insert(QLatin1String("duplicated"), duplicated);
        return o;
    }
    o.insert(QLatin1String("sender"), sender);
    o.insert(QLatin1String("text"), text);
    o.insert(QLatin1String("alphabet"), alphabet);
    o.insert(QLatin1String("parts"), parts);
    // -1 is written as JSON null, and FromJson's toInt(-1) turns null back into -1, so a
    // single-part message round-trips.
    o.insert(QLatin1String("ref"), reference < 0 ? QJsonValue() : QJsonValue(reference));
    o.insert(QLatin1String("ref16"), reference16);
    QJsonArray sent;
    for (int n : order)
        sent.append(n);
    o.insert(QLatin1String("order"), sent);
    o.insert(QLatin1String("reply"), reply);
    o.insert(QLatin1String("inReplyTo"), inReplyTo < 0 ? QJsonValue() : QJsonValue(inReplyTo));
    return o;
}

std::optional<CNetwork_Event> CNetwork_Event::FromJson(const QJsonObject &o)
{
    const QString kind = o.value(QLatin1String("kind")).toString();
    // A missing kind reads as an empty string and fails this test too, so an object without one is
    // not taken as an event.
    if (kind != QLatin1String("status-report") && kind != QLatin1String("incoming"))
        return std::nullopt;
    CNetwork_Event e;
    e.kind = kind == QLatin1String("incoming") ? EKind::Incoming : EKind::StatusReport;
    e.time = o.value(QLatin1String("time")).toString();
    e.port = o.value(QLatin1String("port")).toString();
    e.imei = o.value(QLatin1String("imei")).toString();
    e.messageReference = o.value(QLatin1String("mr")).toInt();
    e.recipient = o.value(QLatin1String("recipient")).toString();
    e.status = o.value(QLatin1String("st")).toInt();
    e.serviceCentreTime = o.value(QLatin1String("scts")).toString();
    e.dischargeTime = o.value(QLatin1String("dt")).toString();
    // These defaults match the struct's (final true, parts 1, both references -1), so a
    // status-report line, which has no incoming keys, reads back exactly as it was written.
    e.final = o.value(QLatin1String("final")).toBool(true);
    e.lost = o.value(QLatin1String("lost")).toBool();
    e.duplicated = o.value(QLatin1String("duplicated")).toBool();
    e.sender = o.value(QLatin1String("sender")).toString();
    e.text = o.value(QLatin1String("text")).toString();
    e.alphabet = o.value(QLatin1String("alphabet")).toString();
    e.parts = o.value(QLatin1String("parts")).toInt(1);
    e.reference = o.value(QLatin1String("ref")).toInt(-1);
    e.reference16 = o.value(QLatin1String("ref16")).toBool();
    for (const QJsonValue &n : o.value(QLatin1String("order")).toArray())
        e.order.append(n.toInt());
    e.reply = o.value(QLatin1String("reply")).toBool();
    e.inReplyTo = o.value(QLatin1String("inReplyTo")).toInt(-1);
    return e;
}
