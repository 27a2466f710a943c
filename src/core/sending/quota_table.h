#pragma once

#include <QString>

#include <vector>

// The quota table: one line per device,
//   ";" port name ";" port details ";" quota type ";" quota amount ";" chosen flag ";" LF
// written by the wizard's confirmation (every device "Auto") and rewritten by the
// quota assignment window.
struct CQuota_Line
{
    QString portName;    // "COMn"
    QString portDetails;
    QString quotaType;   // "Auto" or "Manual"
    QString quotaAmount; // "Auto" or a decimal number
    QString chosenFlag;  // "Y" or "N"

    bool IsAuto() const { return quotaType == QStringLiteral("Auto"); }
    bool IsChosen() const { return chosenFlag == QStringLiteral("Y"); }
    int Amount() const;  // the integer value of the amount (0 for "Auto")
    QString Text() const; // the line as the window writes it, line feed included
};

inline const QString kQuotaAuto = QStringLiteral("Auto");
inline const QString kQuotaManual = QStringLiteral("Manual");

// The integer value of a text as the table's readers take it: leading spaces, an
// optional sign, then the digits up to the first other character; 0 when none.
int QuotaIntegerValue(const QString &text);

// The n of "COMn" (any case); 0 when the name is not of that form. Ports are told
// apart by this number, never by text containment: COM1 is not part of COM11.
int QuotaPortNumber(const QString &portName);
bool SamePort(const QString &a, const QString &b);

// The quota table as its readers see it: each line up to its line feed, the first
// character dropped, then five fields each up to the next ";", trimmed; missing
// fields are empty. The look-ups find a port's first line.
class CQuota_Table
{
public:
    CQuota_Table() = default;
    explicit CQuota_Table(const QString &text);

    const std::vector<CQuota_Line> &Lines() const { return lines_; }
    const CQuota_Line *LineOf(const QString &portName) const;

    bool IsPortInQuota(const QString &portName) const;
    bool IsPortChosen(const QString &portName) const;
    // "M" for a line whose type is not "Auto"; "A" for "Auto" or no line.
    QString QuotaTypeOf(const QString &portName) const;
    // The amount of a manual line; otherwise the recipient list's row count.
    qint64 QuotaAmountOf(const QString &portName, qint64 rowCount) const;
    bool HasChosenAutoDevice() const;
    qint64 AssignedManualQuota() const;

private:
    std::vector<CQuota_Line> lines_;
};
