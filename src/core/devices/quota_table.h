#pragma once

#include <QString>

#include <vector>

// One device's line of the quota table: its port, the details shown beside it, its
// share (Auto: no fixed share; Manual: an amount of messages) and whether it is
// chosen. The wizard's confirmation writes every device Auto and chosen; the quota
// assignment window rewrites the table.
struct CQuota_Line
{
    QString portName;    // "COMn"
    QString portDetails;
    bool manual = false;
    int amount = 0;      // the share of a manual line
    bool chosen = true;

    bool IsAuto() const { return !manual; }
    bool IsChosen() const { return chosen; }
    int Amount() const { return amount; }
    // The line's cells as the assignment window shows them.
    QString TypeText() const;   // "Auto" or "Manual"
    QString AmountText() const; // "Auto" or the amount
    // ";" port name ";" port details ";" type ";" amount ";" "Y"/"N" ";" LF, as
    // `bulksms connect` prints the table.
    QString Text() const;
};

inline const QString kQuotaAuto = QStringLiteral("Auto");
inline const QString kQuotaManual = QStringLiteral("Manual");

// The integer value of an amount cell as the window reads it: leading spaces, an
// optional sign, then the digits up to the first other character; 0 when none.
int QuotaIntegerValue(const QString &text);

// The n of "COMn" (any case); 0 when the name is not of that form. Ports are told
// apart by this number, never by text containment: COM1 is not part of COM11.
int QuotaPortNumber(const QString &portName);
bool SamePort(const QString &a, const QString &b);

// The quota table; the look-ups find a port's first line.
class CQuota_Table
{
public:
    CQuota_Table() = default;
    explicit CQuota_Table(std::vector<CQuota_Line> lines) : lines_(std::move(lines)) {}

    const std::vector<CQuota_Line> &Lines() const { return lines_; }
    bool Empty() const { return lines_.empty(); }
    const CQuota_Line *LineOf(const QString &portName) const;

    bool IsPortInQuota(const QString &portName) const;
    bool IsPortChosen(const QString &portName) const;
    bool IsManual(const QString &portName) const;
    // The amount of a manual line; otherwise the recipient list's row count.
    qint64 QuotaAmountOf(const QString &portName, qint64 rowCount) const;
    bool HasChosenAutoDevice() const;
    qint64 AssignedManualQuota() const;

    // Every line's Text(), in table order.
    QString Text() const;

private:
    std::vector<CQuota_Line> lines_;
};
