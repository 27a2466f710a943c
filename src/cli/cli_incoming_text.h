#pragma once

// What came back, one tab-separated line per record: the same fields wherever a
// command prints a status report (reports list, inbox, send --wait-reports) or a reply
// (replies list, inbox).

#include "core/runs/run_store.h"

#include <QString>

// Time read, device, message reference, recipient, state, "final" or "not final", the
// status text, and "run R row N part P" or "unmatched".
QString CliReportLine(const CReport_Record &record);

// Time read, device, sender, text, "run R row N" or "-", and "opt-out" / "incomplete".
QString CliReplyLine(const CReply_Record &record);
