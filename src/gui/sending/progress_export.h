#pragma once

#include "gui/export/export_flow.h"

class CSend_Run;

// The progress list's export job: Number, Message, Current Status and Status, and
// Retry when the retry option is on; every row, filtered later by the status class.
CExport_Job ProgressListExportJob(const CSend_Run &run, bool retryOn);

// The progress window's "Export": the status choice window in its progress-list
// form, then the window's export flow (save dialog, worker, notice), which keeps
// the window disabled while the file is written.
void ExportProgressRows(CExport_Flow &flow, const CSend_Run &run, bool retryOn);
