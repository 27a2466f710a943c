// bulksms import: the import of "Load Contacts From File", the sheet dialog's
// choice given as options.

#include "cli_workbook.h"

#include "core/app/text_file.h"
#include "core/import/excel_import.h"
#include "core/import/import_request.h"
#include "core/import/import_summary.h"
#include "core/import/text_import.h"
#include "core/stores/exclusion_store.h"

namespace {

// The sheet and columns handed to the workbook reader. The defaults here apply unless --sheet or
// --columns replaces them.
struct CImport_Options
{
    int sheet = 0;
    std::vector<int> columns{0};
};

// Reads the chosen columns of an Excel file; false when nothing could be read.
bool ImportExcel(const QString &path, const CImport_Options &opts, CImport_Inserter &inserter)
{
    CImport_Error_Log log;
    const auto source = CliOpenWorkbook(path, log);
    if (!source)
        return false;
    // False when the sheet could not be read; RunImport does not use this result.
    return CliImportSheet(*source, opts.sheet, opts.columns, inserter, log);
}

int RunImport(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args,
                               {QStringLiteral("sheet"), QStringLiteral("columns"), QStringLiteral("exclude"),
                                QStringLiteral("message")},
                               {QStringLiteral("skip-duplicates")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (options.positional().size() != 1)
        return CliUsageError(self, QStringLiteral("one FILE expected"));
    CImport_Options opts;
    // CliPosition accepts numbers from 1 only, and its value replaces the default sheet.
    if (options.has(QStringLiteral("sheet"))) {
        const auto sheet = CliPosition(options.value(QStringLiteral("sheet")));
        if (!sheet)
            return CliUsageError(self, QStringLiteral("--sheet takes a number from 1"));
        opts.sheet = *sheet;
    }
    if (options.has(QStringLiteral("columns"))) {
        const auto columns = CliNumberList(options.value(QStringLiteral("columns")));
        if (!columns)
            return CliUsageError(self, QStringLiteral("--columns takes numbers from 1, such as 1,3"));
        opts.columns = *columns;
    }
    // Without --exclude the exclusion set stays empty. With it, the file's keys replace the set,
    // and a file that cannot be read ends the import with 1.
    CExclusion_Numbers exclusion;
    if (options.has(QStringLiteral("exclude"))) {
        QStringList keys;
        if (const CResult r = LoadExclusionFile(options.value(QStringLiteral("exclude")), keys); !r.ok()) {
            CliErr(QStringLiteral("bulksms import: cannot read %1: %2").arg(options.value(QStringLiteral("exclude")), r.text));
            return 1;
        }
        exclusion.Replace(keys);
    }
    const QString path = options.positional().first();
    CRecipient_List list;
    // The request carries the duplicate and exclusion switches and the message given to every
    // imported row.
    CImport_Request request = CImport_Request::ForMainWindow(
        options.has(QStringLiteral("skip-duplicates")), options.has(QStringLiteral("exclude")),
        options.value(QStringLiteral("message")), 0);
    request.path = path;
    ImportCounters counters;
    // The inserter adds accepted rows to the list, checks them against the exclusion set and
    // counts in counters what it accepts and leaves out.
    CImport_Inserter inserter(list, request, exclusion, counters);
    // The file kind picks the reader. Anything other than missing, invalid or text is read as a
    // workbook.
    switch (ClassifyImportFile(path)) {
    case EImport_File_Kind::Missing: CliErr(kMsgFileMissing); return 1;
    case EImport_File_Kind::Invalid: CliErr(kMsgSelectValidFile); return 1;
    case EImport_File_Kind::Text: {
        const EText_Import_Outcome outcome = ImportTextFile(path, inserter);
        if (outcome != EText_Import_Outcome::Read) {
            CliErr(TextImportRefusal(outcome));
            return 1;
        }
        break;
    }
    default:
        // The workbook reader's result is ignored: the exit code depends only on how many rows
        // were accepted.
        ImportExcel(path, opts, inserter);
        break;
    }
    // Staged rows are committed before they are listed, so the loop sees every accepted row.
    list.CommitStaged();
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        CliOut(list.Number(i) + u'\t' + list.Message(i));
    CliOut(BuildImportSummary(counters));
    // Exits with 1 when no row was accepted, even though the summary has already been printed.
    return list.RowCount() > 0 ? 0 : 1;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("import"),
    QStringLiteral("import FILE [--sheet N] [--columns 1,3] [--skip-duplicates] [--exclude FILE] [--message TEXT]"),
    QStringLiteral("Imports numbers from a .txt, .xls or .xlsx file as \"Load Contacts From File\" does; prints "
                   "number, tab, message per accepted row, then the import summary."),
    RunImport}};

} // namespace
