/*
 * Shows the outcome text built from the counters in an information box over the owner.
 */
#include "gui/import/import_report.h"

#include "gui/widgets/message_box.h"

void ReportImportOutcome(QWidget *owner, EImport_Owner kind, const ImportCounters &counters)
{
    CMessage_Box::Inform(owner, ImportOutcomeText(kind, counters));
}
