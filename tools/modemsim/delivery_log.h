#pragma once

#include "json_lines_log.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

// What the simulated network received: one record per accepted AT+CMGS submission, kept
// in memory and appended as one JSON line to the delivery log file.

struct CDelivery_Record
{
    QString time;          // ISO 8601 UTC with milliseconds
    QString port;          // the port's symlink (or pseudo-terminal) path
    QString imei;          // of the modem that accepted it
    QString mode;          // "pdu" or "text"
    QString serviceCentre; // the one in the PDU, else the modem's stored one (AT+CSCA)
    QString destination;
    int dcs = 0;           // TP-DCS (PDU) or the DCS of AT+CSMP (text)
    int messageClass = -1; // 0..3, -1 none (0 = flash)
    QString alphabet;      // "gsm7", "8bit" or "ucs2"
    QString text;          // decoded text (empty for 8-bit data)
    QString data;          // 8-bit user data as hexadecimal (empty otherwise)
    QString septets;       // 7-bit: the septet values as hexadecimal, escapes included
    int reference = -1;    // concatenation reference, -1 when not concatenated
    int part = 1;
    int total = 1;
    int messageReference = 0; // the <mr> the modem answered with
    QString pdu;           // raw PDU hexadecimal as received (PDU mode); empty in text mode
    QString body;          // text mode: the body bytes as received, hexadecimal

    QJsonObject ToJson() const;
    static std::optional<CDelivery_Record> FromJson(const QJsonObject &object);
};

// A message as the recipient's phone shows it: the parts of one concatenated message
// (same modem, destination, reference and total) joined in part order.
struct CJoined_Message
{
    QString port;
    QString imei;
    QString destination;
    QString text;
    QString alphabet;
    int messageClass = -1;
    int reference = -1;
    int total = 1;
    int partsReceived = 1;
    bool complete = true; // every part 1..total arrived exactly once

    QJsonObject ToJson() const;
};

// Joins records in order of first arrival. 7-bit parts are joined by their septets, so
// an escape that a split left at the end of a part is read with the next part's first
// character, as a phone does.
std::vector<CJoined_Message> JoinDeliveries(const std::vector<CDelivery_Record> &records);

// Reads a delivery log file; lines that are not records are skipped and counted.
inline std::vector<CDelivery_Record> ReadDeliveryLog(const QString &path, int *badLines = nullptr)
{
    return ReadJsonLinesLog<CDelivery_Record>(path, badLines);
}

// Appends records to a file (one JSON line each, flushed at once) and keeps them in
// memory. Safe from any thread.
class CDelivery_Log : public CJson_Lines_Log<CDelivery_Record>
{
public:
    std::vector<CDelivery_Record> Records() const { return Items(); }
};
