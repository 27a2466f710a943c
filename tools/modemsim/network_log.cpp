#include "network_log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

QJsonObject CNetwork_Event::ToJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("kind"), kind == EKind::StatusReport ? QStringLiteral("status-report") : QStringLiteral("incoming"));
    o.insert(QLatin1String("time"), time);
    o.insert(QLatin1String("port"), port);
    o.insert(QLatin1String("imei"), imei);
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

std::vector<CNetwork_Event> ReadNetworkLog(const QString &path, int *badLines)
{
    std::vector<CNetwork_Event> events;
    int bad = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            std::optional<CNetwork_Event> e;
            if (doc.isObject())
                e = CNetwork_Event::FromJson(doc.object());
            if (e)
                events.push_back(*e);
            else
                ++bad;
        }
    }
    if (badLines)
        *badLines = bad;
    return events;
}

bool CNetwork_Log::Open(const QString &logPath, QString *error)
{
    std::lock_guard lock(mutex);
    path = logPath;
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void CNetwork_Log::Append(const CNetwork_Event &event)
{
    std::lock_guard lock(mutex);
    events.push_back(event);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(event.ToJson()).toJson(QJsonDocument::Compact) + '\n');
}

std::vector<CNetwork_Event> CNetwork_Log::Events() const
{
    std::lock_guard lock(mutex);
    return events;
}

size_t CNetwork_Log::Count(CNetwork_Event::EKind kind) const
{
    std::lock_guard lock(mutex);
    return size_t(std::count_if(events.begin(), events.end(), [kind](const CNetwork_Event &e) { return e.kind == kind; }));
}

void CNetwork_Log::Clear()
{
    std::lock_guard lock(mutex);
    events.clear();
}
