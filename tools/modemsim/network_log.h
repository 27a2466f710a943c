#pragma once

#include "json_lines_log.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

// What the simulated network sent back to the modems: every status report it produced
// and every message it delivered to a modem (scripted, injected or a recipient's reply).
// The truth a test holds the program's matching of reports and its reassembly of
// replies against; kept in memory and appended as JSON lines beside the delivery log.

struct CNetwork_Event
{
    enum class EKind { StatusReport, Incoming };
    EKind kind = EKind::StatusReport;
    QString time;   // ISO 8601 UTC with milliseconds: when the network produced it
    QString port;
    QString imei;

    // Status reports.
    int messageReference = 0; // TP-MR: the one +CMGS answered for the submission
    QString recipient;        // TP-RA: the submission's destination
    int status = 0;           // TP-ST
    QString serviceCentreTime; // TP-SCTS and TP-DT as ISO 8601
    QString dischargeTime;
    bool final = true;        // false: the service centre is still trying (0x20..0x3F)
    bool lost = false;        // never reached the modem
    bool duplicated = false;  // reached the modem twice

    // Incoming messages.
    QString sender;
    QString text;
    QString alphabet;        // "gsm7" or "ucs2"
    int parts = 1;
    int reference = -1;      // concatenation reference, -1 for a single part
    bool reference16 = false;
    QList<int> order;        // the order the parts were sent in
    bool reply = false;      // a recipient's answer to one of our messages
    int inReplyTo = -1;      // then the TP-MR of the message answered

    QJsonObject ToJson() const;
    static std::optional<CNetwork_Event> FromJson(const QJsonObject &object);
};

// Reads a network log file; lines that are not events are skipped and counted.
inline std::vector<CNetwork_Event> ReadNetworkLog(const QString &path, int *badLines = nullptr)
{
    return ReadJsonLinesLog<CNetwork_Event>(path, badLines);
}

// Appends events to a file (one JSON line each) and keeps them in memory. Thread-safe.
class CNetwork_Log : public CJson_Lines_Log<CNetwork_Event>
{
public:
    std::vector<CNetwork_Event> Events() const { return Items(); }
    size_t Count(CNetwork_Event::EKind kind) const
    {
        return CountIf([kind](const CNetwork_Event &e) { return e.kind == kind; });
    }
    // Phase 2+: a +CMT or +CDS whose AT+CNMA did not come in time (each time-out counts:
    // the one that made the network send it again, the one that stopped routing).
    void NoteMissedAcknowledgement() { ++missedAcknowledgements; }
    int MissedAcknowledgements() const { return missedAcknowledgements.load(); }

private:
    std::atomic<int> missedAcknowledgements{0};
};
