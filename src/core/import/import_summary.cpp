/*
 * Turns the import counters into the text shown when an import added nothing. The main window gets
 * a framed summary of its four counters. The exclusion wizard and the template viewer get a fixed
 * explanation that does not use the counters.
 */
#include "core/import/import_summary.h"

QString BuildImportSummary(const ImportCounters &c)
{
    const QString rule = QStringLiteral("=====================");
    QString s = QStringLiteral("\n\n\nHere is the summary:\n\n");
    s += rule + QLatin1String("\n");
    // Each counter line but the last is followed by an empty line; the excluded count runs
    // straight into the closing rule.
    s += QStringLiteral("Total readable records = %1\n").arg(c.totalReadable) + QLatin1String("\n");
    s += QStringLiteral("Valid numbers = %1\n").arg(c.validNumbers) + QLatin1String("\n");
    s += QStringLiteral("Skipped due to user settings = %1\n").arg(c.skippedDuplicates)
         + QLatin1String("\n");
    s += QStringLiteral("Excluded due to user settings = %1\n").arg(c.excludedNumbers);
    s += rule + QLatin1String("\n");
    return s;
}

QString ImportOutcomeText(EImport_Owner owner, const ImportCounters &counters)
{
    switch (owner) {
    case EImport_Owner::ExclusionWizard:
        return QStringLiteral(
            "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\n"
            "Numbers are skipped because of duplicate number already exists in the exclusion "
            "list.");
    case EImport_Owner::TemplateViewer:
        return QStringLiteral(
            "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\n"
            "Templates are skipped because of duplicate template already exists in the "
            "template list.");
    // The main window leaves the switch and takes the shared ending: the no-contacts line with the
    // summary after it.
    case EImport_Owner::MainWindow:
        break;
    }
    return kMsgNoContactsImported + BuildImportSummary(counters);
}
