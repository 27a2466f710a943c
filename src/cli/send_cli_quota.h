#pragma once

// The quota of `bulksms send`: --quota COMn=N|auto[,...] becomes the quota table the
// assignment window would write, and goes through the window's checks, the gate
// before Send and the device check of quota mode.

#include "send_cli_run.h"

#include "core/app/result.h"
#include "core/devices/quota_table.h"

#include <QString>

#include <vector>

// One --quota value; fails (Refused, with the error text) when it is malformed.
CResult_Of<std::vector<CCli_Quota_Entry>> ParseQuotaArgument(const QString &text);

// The table for the run's devices, in their order: a named port gets its amount
// ("Manual") or "Auto"; a port not named keeps the confirmation's "Auto". Every
// line is chosen. Fails (Refused, with the error text) when a named port is not a device.
CResult_Of<CQuota_Table> QuotaTableFor(const std::vector<CRun_Device> &devices,
                                       const std::vector<CCli_Quota_Entry> &entries);

// The window's OK checks, the gate and the choice of devices with their limits;
// questions are answered by --continue-without-failed, else refused (text on
// stderr). False: no run.
bool PlanQuotaRun(CSend_Cli &cli);

// The device check of quota mode over the planned devices. False: no run.
bool CheckQuotaDevices(CSend_Cli &cli);
