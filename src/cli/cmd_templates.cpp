// bulksms templates: the templates store, as the Templates window shows and edits it.

#include "cli_command.h"
#include "cli_store_text.h"
#include "cli_workbook.h"

#include "core/app/data_folder.h"
#include "core/import/list_import.h"
#include "core/recipients/recipient_rules.h"
#include "core/stores/store_texts.h"
#include "core/stores/template_store.h"

namespace {

// Prints the templates in the order Load returns them, one escaped template per line.
int List(const CCli_Command &self, const CTemplate_Store &store)
{
    QStringList templates;
    CText_File_Mark mark;
    if (const auto r = store.Load(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    for (const QString &t : templates)
        CliOut(CliEscape(t));
    return 0;
}

// As "Add New" of the window: the exact text must not be a template yet.
int Add(const CCli_Command &self, const CTemplate_Store &store, const QString &text)
{
    // Text made only of whitespace is refused, but accepted text is stored untrimmed, with its
    // spaces.
    if (text.trimmed().isEmpty())
        return CliRefuse(self, kMsgEnterText);
    // The limit is compared with QString::size(), which counts UTF-16 code units.
    if (text.size() > kTemplateLimit)
        return CliRefuse(self, QStringLiteral("A template holds at most %1 characters.").arg(kTemplateLimit));
    QStringList templates;
    CText_File_Mark mark;
    if (const auto r = store.Load(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    // The comparison is exact, so "Hello" and "hello " both count as new when "Hello " is stored.
    if (templates.contains(text))
        return CliRefuse(self, kMsgTemplateExists);
    // The new text goes to the store through Append rather than by saving the loaded list back.
    if (const auto r = store.Append(text); !r.ok())
        return CliStoreFailure(self, r);
    return 0;
}

int Delete(const CCli_Command &self, const CTemplate_Store &store, const QStringList &positions)
{
    QStringList templates;
    CText_File_Mark mark;
    if (const auto r = store.Load(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    if (templates.isEmpty())
        return CliRefuse(self, kMsgStoreListEmpty);
    const auto rows = CliPositions(self, positions, templates.size());
    if (!rows)
        return 1;
    // Removing from the back keeps the remaining indices valid when rows are ascending: for {0,2},
    // index 2 is removed before index 0.
    for (auto it = rows->rbegin(); it != rows->rend(); ++it)
        templates.removeAt(*it);
    // Save is given the mark from Load.
    if (const auto r = store.Save(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    return 0;
}

// As "Import Templates" of the window: the chosen columns of an Excel sheet, each
// cell a template unless it is blank or listed already (exact text); the new ones
// go on top, in file order, and are printed one a line.
int Import(const CCli_Command &self, const CTemplate_Store &store, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("sheet"), QStringLiteral("columns")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (options.positional().size() != 1)
        return CliUsageError(self, QStringLiteral("import takes one FILE"));
    // Returns the option's value when it is present, and the fallback when it is not.
    auto valueOr = [&](const QString &name, const QString &fallback) {
        return options.has(name) ? options.value(name) : fallback;
    };
    // The defaults are sheet 1 and column 1, and both values must parse as numbers.
    const std::optional<int> sheet = CliPosition(valueOr(QStringLiteral("sheet"), QStringLiteral("1")));
    const auto columns = CliNumberList(valueOr(QStringLiteral("columns"), QStringLiteral("1")));
    if (!sheet || !columns)
        return CliUsageError(self, QStringLiteral("--sheet and --columns take numbers from 1, such as 1,3"));
    QStringList templates;
    CText_File_Mark mark;
    if (const auto r = store.Load(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    // The request is built with the current template count, for the template viewer's import.
    CImport_Request request = CImport_Request::ForTemplateViewer(templates.size());
    request.path = options.positional().first();
    // The import is given the loaded templates, which is how cells whose text is already stored
    // get skipped.
    CList_Import import(templates, request);
    // Text files are refused; only workbooks are imported here.
    if (ClassifyRequestFile(request) == EImport_File_Kind::Text)
        return CliRefuse(self, kMsgSelectValidFile);
    CImport_Error_Log log;
    const auto source = CliOpenWorkbook(request.path, log);
    // Exit code 1 covers both a workbook that fails to open and a sheet import that fails.
    if (!source || !CliImportSheet(*source, *sheet, *columns, import.Inserter(), log))
        return 1;
    const QStringList added = import.Added();
    // When nothing new was found, the refusal text is built from the import counters, as the
    // window would report it.
    if (added.isEmpty())
        return CliRefuse(self, ImportOutcomeText(EImport_Owner::TemplateViewer, import.Counters()));
    // WithImported combines the added templates with the loaded ones, and the result is saved with
    // the mark taken at load time.
    if (const auto r = store.Save(WithImported(added, templates), mark); !r.ok())
        return CliStoreFailure(self, r);
    for (const QString &t : added)
        CliOut(CliEscape(t));
    return 0;
}

// Argument counts are checked per verb: list takes none, add takes exactly one (so text with
// spaces must be quoted as a single argument), delete takes at least one, and import parses its
// own options.
int RunTemplates(const CCli_Command &self, const QStringList &args)
{
    const QString verb = args.value(0);
    const QStringList rest = args.mid(1);
    const CTemplate_Store store(AppPaths().templates);
    if (verb == u"list" && rest.isEmpty())
        return List(self, store);
    if (verb == u"add" && rest.size() == 1)
        return Add(self, store, rest.first());
    if (verb == u"delete" && !rest.isEmpty())
        return Delete(self, store, rest);
    if (verb == u"import")
        return Import(self, store, rest);
    // The error message repeats the whole argument list, so the user sees what was rejected.
    return CliUsageError(self, verb.isEmpty() ? QStringLiteral("list, add, delete or import?")
                                              : QStringLiteral("wrong action or arguments '%1'").arg(args.join(u' ')));
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("templates"),
    QStringLiteral("templates list | add TEXT | delete N... | import FILE [--sheet N] [--columns 1,3]"),
    QStringLiteral("Lists the message templates (newest first, one a line), adds one, deletes them by their "
                   "position as listed, or imports the cells of an Excel sheet's columns (default sheet 1, "
                   "column 1) as \"Import Templates\" does, printing the ones added."),
    RunTemplates}};

} // namespace
