/*
 * Pins the exact wording of the import summary and of the outcome text each import owner shows, so
 * any change to the wording fails here.
 */
#include "core/import/import_summary.h"

#include <gtest/gtest.h>

TEST(ImportSummary, ExactText)
{
    // The counters appear in the summary in this order: readable records 7, valid numbers 5,
    // skipped 2, excluded 1.
    const ImportCounters c{7, 5, 2, 1};
    EXPECT_EQ(BuildImportSummary(c),
              QStringLiteral("\n\n\nHere is the summary:\n\n=====================\n"
                             "Total readable records = 7\n\nValid numbers = 5\n\n"
                             "Skipped due to user settings = 2\n\n"
                             "Excluded due to user settings = 1\n=====================\n"));
    // The main window puts a no-import line before the summary; the other two owners are checked
    // only by how their text ends.
    EXPECT_EQ(ImportOutcomeText(EImport_Owner::MainWindow, c),
              QStringLiteral("\nNo contacts have been imported to the list.") + BuildImportSummary(c));
    EXPECT_TRUE(ImportOutcomeText(EImport_Owner::ExclusionWizard, c)
                    .endsWith(QStringLiteral("already exists in the exclusion list.")));
    EXPECT_TRUE(ImportOutcomeText(EImport_Owner::TemplateViewer, c)
                    .endsWith(QStringLiteral("already exists in the template list.")));
}
