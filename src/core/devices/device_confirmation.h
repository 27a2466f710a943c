#pragma once

#include "core/devices/device_row.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CDevice_Tables;
class CWork_Control;

// How the confirmation talks to the user: questions with OK (go on without the
// device) or Cancel (stop and stay in the window), and plain notices. Both are
// called on the confirmation's thread and block until answered.
struct CConfirm_Dialogue
{
    std::function<bool(const QString &question)> okToSkip;
    std::function<void(const QString &notice)> inform;
};

enum class EConfirm_Outcome {
    NoValidRow,      // "Please select a valid device." was shown
    Cancelled,       // a question was answered Cancel
    TooMany,         // the 33rd device was reached
    NothingAccepted, // every checked row was skipped
    Published,
};

struct CConfirm_Result
{
    EConfirm_Outcome outcome = EConfirm_Outcome::NothingAccepted;
    std::vector<CDevice_Record> chosen; // accepted devices, in row order
};

inline const QString kMsgTooManyDevices =
    QStringLiteral("You should not select more than %1 valid mobile phone device.").arg(kMaxChosenDevices);

// The questions of the confirmation, each beginning with "COMn - <details>\r\n\r\n".
QString NoDeviceQuestion(const QString &prefix);
QString NoDefaultSmscQuestion(const QString &prefix);
QString BlankModeQuestion(const QString &prefix);
QString ConnectionErrorQuestion(const QString &prefix, const QString &errorText);

// What a completed confirmation publishes for these devices, in this order: the
// devices, the connected device report and the quota text.
void PublishChosenDevices(const std::vector<CDevice_Record> &chosen, CDevice_Tables &tables);

// Checks every checked row once more (open with timeoutMs, connection check,
// reset, service centre, mode) and publishes the accepted devices, the connected
// device report and the quota text in the tables. A stop (Cancel, the 32 limit)
// publishes the accepted rows only.
CConfirm_Result ConfirmDevices(const std::vector<CDevice_Row> &rows, CDevice_Tables &tables,
                               std::uint32_t timeoutMs, const CConfirm_Dialogue &dialogue);
