/*
 * Connects the template, exclusion and sent-item viewers to the shared import runner and the
 * export flow. Imports hand the viewer's current list to RunListImport with a request shaped for
 * that viewer; exports copy the rows into an export table and run the export flow modally. The
 * sent-items export first runs a status-class dialog and then an option dialog, either of which
 * can end it, before the job is built.
 */
#include "gui/stores/list_file_commands.h"

#include "gui/export/export_flow.h"
#include "gui/export/export_option_dlg.h"
#include "gui/export/status_export_opt_dlg.h"
#include "gui/widgets/dialog_runner.h"

#include "core/export/export_run.h"
#include "core/stores/exclusion_rules.h"

namespace {

const QString kMsgImportingTemplates = QStringLiteral("Importing templates from file, Please wait ...");

// Builds a one-column table with one row per text, offering the formats ExportFormatsOf gives for
// the member.
CExport_Job OneColumnJob(EExport_Member member, const QStringList &rows)
{
    CExport_Job job;
    job.member = member;
    job.formats = ExportFormatsOf(member);
    job.table = CExport_Table(1);
    job.table.Reserve(rows.size());
    for (const QString &row : rows)
        job.table.AddRow({row});
    return job;
}

} // namespace

CList_Import_Outcome ImportTemplateFile(QWidget *owner, const QStringList &templates)
{
    return RunListImport(owner, CImport_Request::ForTemplateViewer(templates.size()), templates,
                         kMsgImportingTemplates);
}

void ExportTemplateList(QWidget *owner, const QStringList &templates)
{
    CExport_Flow::RunModal(owner, OneColumnJob(EExport_Member::TemplateMessages, templates));
}

CList_Import_Outcome ImportExclusionFile(QWidget *owner, const QStringList &numbers, const QString &path)
{
    QStringList keys;
    // The listed numbers are turned into exclusion keys before the import, so file entries are
    // compared with normalised numbers and one written differently from a listed number still
    // counts as listed.
    keys.reserve(numbers.size());
    for (const QString &n : numbers)
        keys << ExclusionKey(n);
    CImport_Request request = CImport_Request::ForExclusionWizard(numbers.size());
    request.path = path;
    return RunListImport(owner, request, keys, kMsgImportingValues);
}

void ExportExclusionNumbers(QWidget *owner, const QStringList &numbers)
{
    CExport_Flow::RunModal(owner, OneColumnJob(EExport_Member::ExclusionNumbers, numbers));
}

void ExportSentItemList(QWidget *owner, const std::vector<CSent_Item> &items,
                        const CSent_Item_Deliveries &deliveries)
{
    // The column count, 4 or 5, also picks the ExportMemberInfo below, so the headers follow the
    // table's width.
    CExport_Table table(deliveries.Any() ? 5 : 4);
    table.Reserve(qsizetype(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        const CSent_Item &item = items[i];
        table.AddRow({item.number, item.message, item.date, item.status, deliveries.TextOf(i)});
    }
    const CExport_Member_Info info = ExportMemberInfo(EExport_Member::SentItems, table.ColumnCount());
    CStatus_Export_Opt status(owner, CStatus_Export_Opt::EForm::SentItems,
                              [&](EExport_Status c) { return HasRowOfClass(table, info, c); });
    // Cancelling either dialog ends the export with nothing written.
    if (CDialog_Runner::Run(status) != QDialog::Accepted)
        return;
    CExport_Option options(owner, status.StatusClass(),
                           [&](const CExport_Filter &filter) { return HasPassingRow(table, info, filter); });
    if (CDialog_Runner::Run(options) != QDialog::Accepted)
        return;
    CExport_Job job;
    job.member = EExport_Member::SentItems;
    job.formats = {options.Format()}; // the save dialog offers the chosen format only
    job.filter = options.Filter();
    // The table is moved into the job only here, after the last predicate that reads it.
    job.table = std::move(table);
    CExport_Flow::RunModal(owner, std::move(job));
}
