#pragma once

#include "recipients/recipient_list.h"
#include "sending/send_options.h"
#include "sending/send_run.h"

#include <QString>

#include <optional>
#include <vector>

// One device's share of --quota.
struct CCli_Quota_Entry
{
    int portNumber = 0;
    std::optional<int> amount; // none: "auto"
};

// Everything `bulksms send` read from its arguments and files.
struct CSend_Cli
{
    CSend_Options options;
    std::vector<CRun_Input_Row> rows;
    CExclusion_Numbers exclusion;
    QString rowsOut;
    int simulate = 0;          // simulated modems to start in the process
    QString simulateProfile;   // built-in profile name or profile file; empty: generic
    bool continueWithoutFailed = false;
    bool dryRun = false;
    bool quiet = false;
    std::vector<CCli_Quota_Entry> quota; // --quota, in the order given (quota mode)
};

// Checks the devices, runs (or plans) and reports; returns the exit status.
int ExecuteSend(CSend_Cli &cli);
