#pragma once

#include "core/modem/deliver_pdu.h"
#include "core/modem/pdu_decoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <tuple>

// Puts concatenated incoming messages back together (TS 23.040 9.2.3.24.1). Parts are
// grouped by the port they came in on, the sender, the reference (8- or 16-bit) and the
// number of parts; they may arrive in any order and between other senders' parts. No
// clock inside: the caller says when each part arrived and how old is too old.

struct CReceived_Part
{
    QString port;                                // the device the part came in on
    QString sender;                              // originator as decoded
    std::optional<CConcatenation> concatenation; // none: a message of one part
    EAlphabet alphabet = EAlphabet::Gsm7;
    QByteArray septets;     // 7-bit: joined septet by septet, so an escape split at a part end survives
    QString text;           // UCS-2 (and 7-bit when no septets are given)
    QByteArray payload;     // 8-bit
    QDateTime serviceCentreTime;
    QDateTime arrived;      // the caller's clock
};

// The part an SMS-DELIVER brings, as it arrived on `port` at `arrived`.
CReceived_Part ReceivedPartOf(const CSms_Deliver &sms, const QString &port, const QDateTime &arrived);

struct CReceived_Message
{
    QString port;
    QString sender;
    QString text;            // the parts' texts in part order (8-bit parts add nothing)
    QByteArray payload;      // the 8-bit parts' octets in part order
    int total = 1;           // parts announced
    QList<int> missing;      // sequence numbers that never came (empty when complete)
    std::optional<CConcatenation> concatenation; // reference and total of the group (sequence 0)
    QDateTime serviceCentreTime; // of the earliest part present
    QDateTime firstArrived;

    bool complete() const { return missing.isEmpty(); }
};

class CSms_Reassembler
{
public:
    // Takes one part: the whole message when it was the last one missing (or the only
    // one), nullopt while parts are still missing. A part already held is ignored.
    std::optional<CReceived_Message> Add(CReceived_Part part);

    // Every group whose first part arrived before `cutoff`, as an incomplete message
    // (what arrived, in part order, and the list of the missing parts). They leave the
    // reassembler: a part arriving later starts a new group.
    QList<CReceived_Message> TakeStale(const QDateTime &cutoff);

    // Every group still waiting, as incomplete messages (at shutdown).
    QList<CReceived_Message> TakeAll();

    int PendingGroups() const { return int(groups_.size()); }

private:
    using Key = std::tuple<QString, QString, bool, quint16, int>; // port, sender, 16-bit, reference, total
    struct CGroup
    {
        std::map<int, CReceived_Part> parts; // by sequence
        QDateTime firstArrived;
    };

    static CReceived_Message Join(const Key &key, const CGroup &group);

    std::map<Key, CGroup> groups_;
};
