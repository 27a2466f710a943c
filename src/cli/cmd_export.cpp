// bulksms export: a list, the sent items, the templates or an exclusion list to a
// workbook, text or HTML file, with the checks and questions of the export windows.

#include "cli_command.h"
#include "export_sources.h"

#include "core/app/app_services.h"
#include "core/app/data_folder.h"
#include "core/app/product.h"
#include "core/export/export_filter.h"
#include "core/export/export_run.h"
#include "core/export/sheet_walker.h"
#include "core/recipients/recipient_rules.h"

#include <QDir>

#include <optional>

namespace {

// The list to export and how to describe it. member stays RecipientList for a numbers file, and
// table is filled only when ReadSource succeeds.
struct CExport_Source
{
    EExport_Member member = EExport_Member::RecipientList;
    std::optional<CExport_Table> table;
    QString emptyText; // what the window says for an empty list
};

// Reads the list the arguments name; returns an exit code on failure, 0 on success.
int ReadSource(const CCli_Command &self, const CCli_Options &options, CExport_Source &source)
{
    // The first positional word picks the source, and the number of positional words is checked
    // per kind: one word, or two for an exclusion list.
    const QStringList words = options.positional();
    const QString kind = words.value(0);
    CResult_Of<CExport_Table> read;
    if (kind == u"list") {
        if (!options.has(QStringLiteral("in")) || words.size() != 1)
            return CliUsageError(self, QStringLiteral("list needs --in FILE"));
        int skipped = 0;
        read = ReadNumbersFile(options.value(QStringLiteral("in")), skipped);
        // Lines without a valid number are reported on stderr but do not stop the export.
        if (skipped > 0)
            CliErr(QStringLiteral("bulksms export: %1 line(s) without a valid number skipped").arg(skipped));
        source.emptyText = kMsgListEmpty;
    } else if (kind == u"sent-items" && words.size() == 1) {
        source.member = EExport_Member::SentItems;
        read = ReadSentItemsStore(AppPaths().sentItems);
    } else if (kind == u"templates" && words.size() == 1) {
        source.member = EExport_Member::TemplateMessages;
        read = ReadTemplatesStore(AppPaths().templates);
    } else if (kind == u"exclusion" && words.size() == 2) {
        source.member = EExport_Member::ExclusionNumbers;
        const QString name = words[1];
        // The name is checked before a path is built from it, and ExListIndex is refused along
        // with invalid names.
        if (HasForbiddenNameCharacters(name) || !IsValidListName(name) || name == u"ExListIndex") {
            CliErr(kMsgInvalidName);
            return 1;
        }
        // Builds the list's file path in the exclusion folder with the .zenq extension.
        const QString path = QDir(AppPaths().exclusionFolder).filePath(name + QStringLiteral(".zenq"));
        if (!QFile::exists(path)) {
            CliErr(QStringLiteral("bulksms export: no exclusion list named '%1'").arg(name));
            return 1;
        }
        read = ReadExclusionList(path);
    } else {
        return CliUsageError(self, QStringLiteral("name what to export: list, sent-items, templates or exclusion NAME"));
    }
    if (!read.ok()) {
        CliErr(FileErrorText(read.result.text));
        return 1;
    }
    source.table = std::move(read.value);
    // Any source without its own empty text gets the generic one.
    if (source.emptyText.isEmpty())
        source.emptyText = QStringLiteral("List is empty.");
    return 0;
}

// The status and date options of the sent items, with the windows' checks.
int ReadSentItemsFilter(const CCli_Command &self, const CCli_Options &options, const CExport_Table &table,
                        CExport_Filter &filter)
{
    // Sent items are described with four columns for the filter checks.
    const CExport_Member_Info info = ExportMemberInfo(EExport_Member::SentItems, 4);
    if (options.has(QStringLiteral("status"))
        && !ParseExportStatus(options.value(QStringLiteral("status")), filter.statusClass))
        return CliUsageError(self, QStringLiteral("--status takes ALL, SUC or FAL"));
    // The date window's defaults: the last 30 days up to today.
    QDate to = QDate::currentDate();
    QDate from = to.addDays(-30);
    // Each date given as an option replaces its default through the pointer; a date that cannot be
    // parsed is a usage error.
    for (auto [name, date] : {std::pair{QStringLiteral("from"), &from}, std::pair{QStringLiteral("to"), &to}}) {
        if (!options.has(name))
            continue;
        const std::optional<QDate> parsed = ParseStoredDate(options.value(name));
        if (!parsed)
            return CliUsageError(self, QStringLiteral("--%1 takes a date as DD/MM/YYYY").arg(name));
        *date = *parsed;
    }
    filter.from = from;
    filter.to = to;
    // The checks run in the windows' order: no row of the chosen status, then a start after the
    // end, then no row passing the whole filter. Each one prints its own message and exits with 1.
    if (!HasRowOfClass(table, info, filter.statusClass)) {
        CliErr(kExportNoItem);
        return 1;
    }
    if (from > to) {
        CliErr(kExportEndBeforeStart);
        return 1;
    }
    if (!HasPassingRow(table, info, filter)) {
        CliErr(kExportNoRecord);
        return 1;
    }
    return 0;
}

int RunExportCommand(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("in"), QStringLiteral("format"), QStringLiteral("out"),
                                      QStringLiteral("status"), QStringLiteral("from"), QStringLiteral("to")},
                               {QStringLiteral("yes"), QStringLiteral("no")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    CExport_Request request;
    // The format is parsed before the source is read, so a wrong format never touches the data
    // folder.
    if (!ParseExportFormat(options.value(QStringLiteral("format")), request.format))
        return CliUsageError(self, QStringLiteral("--format takes xls, xlsx, txt or html"));
    if (options.value(QStringLiteral("out")).isEmpty())
        return CliUsageError(self, QStringLiteral("--out PATH is needed"));
    if (options.has(QStringLiteral("yes")) && options.has(QStringLiteral("no")))
        return CliUsageError(self, QStringLiteral("--yes and --no exclude each other"));
    CExport_Source source;
    if (const int code = ReadSource(self, options, source); code != 0)
        return code;
    request.member = source.member;
    // Refuses a member and format pair the member does not offer, before the table is examined.
    const auto formats = ExportFormatsOf(request.member);
    if (std::find(formats.begin(), formats.end(), request.format) == formats.end())
        return CliUsageError(self, QStringLiteral("%1 cannot be exported as %2")
                                       .arg(ExportMemberName(request.member), ExportFormatText(request.format)));
    const CExport_Table &table = *source.table;
    // An empty table stops the export with the source's own empty-list message.
    if (table.RowCount() == 0) {
        CliErr(source.emptyText);
        return 1;
    }
    if (request.member == EExport_Member::SentItems) {
        if (const int code = ReadSentItemsFilter(self, options, table, request.filter); code != 0)
            return code;
    }
    // A relative --out is resolved against the current directory, so the path printed at the end
    // is absolute.
    request.path = QDir::current().absoluteFilePath(options.value(QStringLiteral("out")));
    const CExport_Member_Info info = ExportMemberInfo(request.member, table.ColumnCount());
    // The capacity question arises only for .xls when the rows exceed what one sheet holds. Then
    // --yes or --no must be given, because there is nobody to ask.
    if (request.format == EExport_Format::Xls && NeedsCapacityQuestion(table, info, request.filter)) {
        if (!options.has(QStringLiteral("yes")) && !options.has(QStringLiteral("no"))) {
            CliErr(kExportCapacityQuestion);
            return CliUsageError(self, QStringLiteral("answer the question with --yes or --no"));
        }
        request.continuePastFirstSheet = options.has(QStringLiteral("yes"));
        // No stops the export only for members whose info asks before writing. Otherwise No writes
        // without continuing past the first sheet.
        if (!request.continuePastFirstSheet && info.asksBeforeWriting) {
            CliErr(QStringLiteral("bulksms export: nothing written (answered No)"));
            return 1;
        }
    }
    const CResult_Of<CExport_Outcome> written = RunExport(request, table);
    if (!written.ok()) {
        CliErr(written.result.text);
        return 1;
    }
    // On success, prints the written path, then the success text.
    CliOut(written.value.path);
    CliOut(written.value.successText);
    return 0;
}

const CCli_Registration registration({
    QStringLiteral("export"),
    QStringLiteral("export (list --in FILE | sent-items | templates | exclusion NAME) --format xls|xlsx|txt|html "
                   "--out PATH [--status ALL|SUC|FAL] [--from DD/MM/YYYY] [--to DD/MM/YYYY] [--yes|--no]"),
    QStringLiteral("Writes a numbers file or a store of the data folder to a workbook, text or HTML file "
                   "(sent items: the last 30 days unless --from/--to say otherwise); --yes/--no answer the "
                   "question about more rows than one .xls sheet holds."),
    RunExportCommand,
});

} // namespace
