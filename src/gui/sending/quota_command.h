#pragma once

#include "gui/app/command_context.h"
#include "core/sending/device_check.h"
#include "core/sending/send_options.h"

#include <QObject>

#include <vector>

// Quota management: the quota switch and the assignment window behind the quota link.
class CQuota_Command : public QObject
{
    Q_OBJECT
public:
    CQuota_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // The quota switch changed: checking it makes the link live; unchecking changes nothing.
    void SwitchToggled(bool on);

    // Opens the quota assignment (the link only answers while enabled); a confirmed
    // assignment checks the quota switch.
    void OpenAssignment();

private:
    CCommand_Context context;
};

// Send in quota mode, before anything else of the command: no table stops it; a
// table whose manual shares leave rows unsent asks first. False: Send stops.
bool QuotaGate(QWidget *window, qint64 rowCount);

// The devices quota mode tests for this Send: the quota table's chosen devices with a
// share, of the selected device or of all, with their limits.
std::vector<CRun_Device> QuotaDevicesForSend(const std::vector<CRun_Device> &published, const QString &selectorText,
                                             qint64 rowCount);

// After the device check of quota mode: the messages and the question; `devices`
// loses the failed ones. False: no run.
bool AcceptQuotaCheck(QWidget *window, std::vector<CRun_Device> &devices,
                      const std::vector<CDevice_Check_Failure> &failures);
