#pragma once

#include "core/recipients/import_counters.h"

#include <QString>

// Who asked for an import: the end-of-import text depends on it.
enum class EImport_Owner { MainWindow, ExclusionWizard, TemplateViewer };

// The four counters framed as the import summary.
QString BuildImportSummary(const ImportCounters &counters);

// The text shown when an import added nothing.
QString ImportOutcomeText(EImport_Owner owner, const ImportCounters &counters);

inline const QString kMsgNoContactsImported =
    QStringLiteral("\nNo contacts have been imported to the list.");
