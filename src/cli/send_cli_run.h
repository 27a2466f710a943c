#pragma once

#include "core/app/pacing.h"
#include "core/recipients/recipient_list.h"
#include "core/sending/send_options.h"
#include "core/sending/send_run.h"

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
    QString simulateLog;       // the simulated modems' delivery log; empty: one in their folder
    bool continueWithoutFailed = false;
    bool dryRun = false;
    bool quiet = false;
    std::vector<CCli_Quota_Entry> quota; // --quota, in the order given (quota mode)
    std::optional<CRun_Definition> resumeDefinition; // --resume: the new run's record
    int waitReportsMs = 0; // --wait-reports: listening for reports after the run
    // The product's; with --simulate, BULKSMS_SIMULATE_PAUSES may cut its pauses.
    CPacing pacing = CPacing::Product();
};

// A store the run must write (sent items, the run database) cannot be written: the run
// was refused before its first message, or stopped when a record failed.
inline constexpr int kExitStoreFailed = 4;

class CModem_Simulator;
// Starts cli.simulate simulated modems in `folder` as COM401...; with no devices
// given, the run uses all of them. False (said on stderr) when they cannot start.
// BULKSMS_SIMULATE_PAUSES=MS (for tests and trying the program) cuts every pause of
// cli.pacing to at most MS milliseconds; real modems always get the product's pauses.
bool StartSimulation(CSend_Cli &cli, CModem_Simulator &sim, const QString &folder);
// The device check of the command line: a failed device ends the command unless
// --continue-without-failed lets the others go on (they are then left out).
bool CheckDevices(CSend_Cli &cli);

// Checks the devices, runs (or plans) and reports; returns the exit status.
int ExecuteSend(CSend_Cli &cli);
