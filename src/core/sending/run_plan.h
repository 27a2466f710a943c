#pragma once

#include "core/app/pacing.h"
#include "core/sending/send_options.h"
#include "core/sending/send_run.h"

#include <functional>
#include <vector>

// What a run would do, without sending: the rows the screens leave, the SMS they
// make, and the time the product's pauses alone would take (the modems' own answer
// time and the wire come on top).
struct CRun_Plan
{
    qint64 rows = 0;        // rows handed to the run
    qint64 excluded = 0;    // screened out by the exclusion numbers
    qint64 skipped = 0;     // screened out as duplicates
    qint64 toSend = 0;      // rows left to send
    int minParts = 0;       // SMS per message, over the rows to send
    int maxParts = 0;
    qint64 totalSms = 0;
    int devices = 0;
    qint64 estimatedMs = 0;
};

CRun_Plan PlanRun(const std::vector<CRun_Input_Row> &rows, const CSend_Options &options,
                  const std::function<bool(const QString &)> &isExcluded,
                  const CPacing &pacing = CPacing::Product());

// The parts one message makes in a device's mode.
int MessageParts(const QString &message, const QString &number, ESms_Mode mode, const CSms_Format_Choice &format);
