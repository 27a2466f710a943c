// bulksms import-dynamic: the personalised-message import of the dynamic message wizard.

#include "cli_workbook.h"

#include "core/import/dynamic_messages.h"
#include "core/import/import_request.h"
#include "core/import/import_summary.h"


namespace {

// The wizard's choice from the options; an empty text when it is complete.
QString ReadChoice(const CCli_Options &options, CDynamic_Choice &choice)
{
    // The sheet is checked before the mode, so a bad --sheet is reported even when the column
    // options are also wrong.
    const auto sheet = CliPosition(options.value(QStringLiteral("sheet")));
    if (!sheet)
        return QStringLiteral("--sheet takes a number from 1");
    choice.sheet = *sheet;
    // Giving either option of a pair selects that mode, and the check below needs exactly one
    // mode.
    const bool columnMode = options.has(QStringLiteral("number-column")) || options.has(QStringLiteral("message-column"));
    const bool templateMode = options.has(QStringLiteral("numbers")) || options.has(QStringLiteral("template"));
    // Both modes at once, such as --number-column with --template, make the two flags true and are
    // refused. No mode option makes both false and is refused as well.
    if (columnMode == templateMode)
        return QStringLiteral("give --number-column and --message-column, or --numbers and --template");
    if (columnMode) {
        const auto number = CliPosition(options.value(QStringLiteral("number-column")));
        const auto message = CliPosition(options.value(QStringLiteral("message-column")));
        // Both columns must parse; in this mode the single number column becomes a one-element
        // list.
        if (!number || !message)
            return QStringLiteral("--number-column and --message-column take numbers from 1");
        choice.mode = EDynamic_Mode::MessageColumn;
        choice.numberColumns = {*number};
        choice.messageColumn = *message;
        return {};
    }
    const auto numbers = CliNumberList(options.value(QStringLiteral("numbers")));
    // templateMode is true with --numbers alone, so --template is checked again here. Without it
    // the choice is refused even when the numbers parse.
    if (!numbers || !options.has(QStringLiteral("template")))
        return QStringLiteral("--numbers takes numbers from 1 and --template a text");
    choice.mode = EDynamic_Mode::Template;
    choice.numberColumns = *numbers;
    // Sorting and then applying unique drops repeated columns and the given order, so columns read
    // as {3, 1, 3} become {1, 3}.
    std::sort(choice.numberColumns.begin(), choice.numberColumns.end());
    choice.numberColumns.erase(std::unique(choice.numberColumns.begin(), choice.numberColumns.end()),
                               choice.numberColumns.end());
    choice.templ = options.value(QStringLiteral("template"));
    return {};
}

// Options are parsed with five value options and no flags, and exactly one positional FILE is
// needed. The choice is then read, the workbook opened, the page checked, the rows imported, and
// the rows and summary printed.
int RunImportDynamic(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args,
                               {QStringLiteral("sheet"), QStringLiteral("number-column"),
                                QStringLiteral("message-column"), QStringLiteral("numbers"),
                                QStringLiteral("template")},
                               {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (options.positional().size() != 1)
        return CliUsageError(self, QStringLiteral("one FILE expected"));
    CDynamic_Choice choice;
    // ReadChoice returns an empty text only when the choice is complete, so any text means a usage
    // error.
    if (const QString usage = ReadChoice(options, choice); !usage.isEmpty())
        return CliUsageError(self, usage);
    CImport_Error_Log log;
    const auto source = CliOpenWorkbook(options.positional().first(), log);
    // A workbook that cannot be opened gives exit code 1, not a usage error, since the arguments
    // themselves were well formed.
    if (!source)
        return 1;
    QStringList captions;
    // A sheet index past the last sheet becomes a Missing failure instead of a Captions call, so
    // the page state below sees the sheet as not loaded.
    CResult r = choice.sheet < source->SheetNames().size() ? source->Captions(choice.sheet, captions)
                                                           : CResult::Fail(EResult_Code::Missing, {});
    CDynamic_Page_State page{true, r.ok(), int(captions.size()), choice.mode, true, true};
    // Each chosen number column must be below the caption count. With 4 captions, index 4 turns
    // numberColumnChosen false, and it stays false.
    for (int c : choice.numberColumns)
        page.numberColumnChosen = page.numberColumnChosen && c < captions.size();
    // Template mode has no message column, so it counts as chosen.
    page.messageColumnChosen = choice.mode != EDynamic_Mode::MessageColumn || choice.messageColumn < captions.size();
    // CheckDynamicFilePage decides the refusal, so the command refuses what the wizard page
    // refuses.
    if (const QString refusal = CheckDynamicFilePage(page); !refusal.isEmpty()) {
        CliErr(refusal);
        return 1;
    }
    CRecipient_List list;
    const CImport_Request request = CImport_Request::ForMainWindow(false, false, {}, 0);
    ImportCounters counters;
    CExclusion_Numbers exclusion;
    CImport_Inserter inserter(list, request, exclusion, counters);
    ImportDynamicMessages(*source, choice, inserter, log);
    // The log is printed before the rows, so import problems appear ahead of the JSON lines.
    CliPrintLog(log);
    // The rows the import staged are committed before RowCount and the getters read the list.
    list.CommitStaged();
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        CliOut(QStringLiteral("{\"number\":%1,\"message\":%2}")
                   .arg(CliJsonString(list.Number(i)), CliJsonString(list.Message(i))));
    CliOut(BuildImportSummary(counters));
    // The exit code is 1 when no row was imported, even if the log holds no error.
    return list.RowCount() > 0 ? 0 : 1;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("import-dynamic"),
    QStringLiteral("import-dynamic FILE --sheet N (--number-column N --message-column M | --numbers 1,2 --template TEXT)"),
    QStringLiteral("Imports numbers with a message per row, from a column or a <COL-n> template; prints one JSON "
                   "object {number, message} a line, then the import summary."),
    RunImportDynamic}};

} // namespace
