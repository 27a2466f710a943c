#pragma once

#include "core/sending/device_check.h"
#include "core/devices/quota_table.h"
#include "core/sending/send_options.h"

#include <QString>

#include <map>
#include <vector>

// Quota management below the windows: the per-device limit of a run, the gate
// before Send, the device check of quota mode and the texts they show.

struct CDevice_Quota
{
    qint64 quota = 0;
    bool manual = false; // "M"; otherwise "A", no fixed share
};

// A device's limit: from the table when the quota switch is on, else the list's rows, "A".
CDevice_Quota QuotaForDevice(bool quotaMode, const CQuota_Table &table, const QString &portName, qint64 rowCount);

// What a device may still send: a manual amount less what it sent earlier in the run.
qint64 StartingQuota(qint64 quota, bool manual, qint64 used);

// Confirmed messages of a port over the run, from the run's booking by port number.
qint64 UsedQuotaOf(const std::map<int, int> &usage, const QString &portName);

inline const QString kMsgNoQuotaAssigned = QStringLiteral("No quota assigned.");
inline const QString kMsgQuotaTooLarge = QStringLiteral(
    "Currently assigned SMS Quota should not be greater than the Total number of Messages to be sent in your SMS list.");
inline const QString kMsgResetQuota =
    QStringLiteral("This option will clear the all assigned quota. Are you sure you want to continue?");
inline const QString kMsgQuotaSettings = QStringLiteral(
    "Please check your Quota Management settings.\n\nIn your Quota Management Settings, No device or Selected "
    "Device has not been assigned sufficient quota to send sms.");
inline const QString kQuotaInformation = QStringLiteral(
    "Quota assignments are set as per ideal circumstances. Actual quota may vary on the basis of network errors, "
    "retries attempts and other connectivity parameters.");

// The "lesser than" question, from the three texts the window shows (total,
// assigned, unassigned).
QString LesserQuotaQuestion(const QString &total, const QString &assigned, const QString &available);
QString LesserQuotaQuestion(qint64 total, qint64 assigned);

// The gate before Send in quota mode.
enum class EQuota_Gate { Stop, Ask, Go };
struct CQuota_Gate_Verdict
{
    EQuota_Gate step = EQuota_Gate::Go;
    QString text; // the message (Stop) or the question (Ask; OK/Cancel, Cancel stops)
};
CQuota_Gate_Verdict QuotaGateVerdict(const CQuota_Table &table, qint64 rowCount, qint64 totalAtAssignment);

// The devices quota mode tests, in table order: chosen lines of the selected device
// (or of all, for "All Device"), a manual amount above 0, and a published device on
// the line's port (same port number). Each carries its limit for the run.
std::vector<CRun_Device> QuotaRunDevices(const CQuota_Table &table, const QString &selectorText,
                                         const std::vector<CRun_Device> &published, qint64 rowCount);

// After the device check of quota mode. Stop: show the text and end; Ask: the
// Yes/No question, No ends; Go: run with the devices that passed.
struct CQuota_Check_Verdict
{
    EQuota_Gate step = EQuota_Gate::Go;
    QString text;
};
// `tested` are the devices QuotaRunDevices gave; failures among them. An "all
// failed" needs every tested device failed, never the table's line count.
CQuota_Check_Verdict QuotaCheckVerdict(const std::vector<CRun_Device> &tested,
                                       const std::vector<CDevice_Check_Failure> &failures);
// Once the failed devices are left out (WithoutFailed), none left gives the quota
// settings message.

