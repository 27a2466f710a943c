#pragma once

#include "core/runs/run_store.h"
#include "core/sending/send_options.h"
#include "core/sending/send_run.h"

#include <vector>

// Taking up a run that ended before all of its rows went out (stopped, interrupted,
// or finished with refusals): a new run over the rows not sent, with the same
// message, options and devices. Rows that may already be on a phone (unconfirmed)
// are listed apart and go again only when the user asks for them.
struct CResume_Plan
{
    CRun_Summary run;                         // the run taken up
    CSend_Options options;                    // its options and devices
    std::vector<CRun_Input_Row> rows;         // the rows to send, in their order
    std::vector<CRun_Row_Record> unconfirmed; // rows that may have been delivered
    std::vector<CRun_Row_Record> notSent;     // the records behind `rows` not counting unconfirmed

    // The new run's definition: same message and options, resuming `run`.
    CRun_Definition Definition(const QString &origin) const;
};

// The plan for resuming run `id`; with includeUnconfirmed, the unconfirmed rows are
// among `rows` too. Fails when the run is still sending, was taken up already, was not
// recorded by a sending run of this program, or has nothing left to send.
CResult_Of<CResume_Plan> PlanResume(CRun_Store &store, qint64 id, bool includeUnconfirmed);

// "A sending run was interrupted on DATE: N sent, U unconfirmed, W not sent. Resume it?"
QString InterruptedRunQuestion(const CRun_Summary &run);
