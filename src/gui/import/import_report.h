#pragma once

#include "core/import/import_summary.h"

class QWidget;

// The end-of-import message when an import added nothing (caption "Message",
// information icon, the owner window as parent).
void ReportImportOutcome(QWidget *owner, EImport_Owner kind, const ImportCounters &counters);
