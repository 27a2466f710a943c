/*
 * Turns the progress list into an export job and starts it once the user has picked a status
 * class. ProgressListExportJob copies five cells of each row from the run. ExportProgressRows
 * builds that job, asks through CStatus_Export_Opt which class to keep, and hands the job with
 * that filter to the flow.
 */
#include "gui/sending/progress_export.h"

#include "core/export/export_run.h"
#include "gui/export/status_export_opt_dlg.h"
#include "core/sending/send_run.h"
#include "gui/widgets/dialog_runner.h"

namespace {

// The exported cells of a progress row.
constexpr int kNumber = 0, kMessage = 1, kCurrentStatus = 4, kStatus = 5, kRetry = 6;

} // namespace

CExport_Job ProgressListExportJob(const CSend_Run &run, bool retryOn)
{
    CExport_Job job;
    job.member = EExport_Member::ProgressList;
    job.formats = ExportFormatsOf(job.member);
    // Four columns, or five with retry on; QStringList::value gives an empty string for any cell a
    // row lacks.
    job.table = CExport_Table(retryOn ? 5 : 4);
    job.table.Reserve(run.RowCount());
    for (int i = 0; i < run.RowCount(); ++i) {
        const QStringList cells = run.RowCells(i);
        job.table.AddRow({cells.value(kNumber), cells.value(kMessage), cells.value(kCurrentStatus), cells.value(kStatus),
                          cells.value(kRetry)});
    }
    return job;
}

void ExportProgressRows(CExport_Flow &flow, const CSend_Run &run, bool retryOn)
{
    // A second Export while a file is being written does nothing.
    if (flow.Running())
        return;
    CExport_Job job = ProgressListExportJob(run, retryOn);
    const CExport_Member_Info info = ExportMemberInfo(job.member, job.table.ColumnCount());
    const CExport_Table &rows = job.table;
    CStatus_Export_Opt options(flow.Window(), CStatus_Export_Opt::EForm::ProgressList,
                               [&rows, &info](EExport_Status statusClass) { return HasRowOfClass(rows, info, statusClass); });
    if (CDialog_Runner::Run(options) != QDialog::Accepted)
        return;
    job.filter.statusClass = options.StatusClass();
    flow.Start(std::move(job));
}
