#pragma once

#include "core/export/export_filter.h"
#include "core/export/export_member.h"
#include "core/export/export_outcome.h"
#include "core/export/export_table.h"

#include <QString>

#include <vector>

// One export, as every window and the command line start it: the extension rule,
// the writable check, the writer of the format, a temporary file in the target
// folder renamed over the old file only when complete. Runs on the export's
// worker; questions are asked before it starts (see NeedsCapacityQuestion).
struct CExport_Request
{
    EExport_Member member = EExport_Member::RecipientList;
    EExport_Format format = EExport_Format::Xlsx;
    QString path;                 // as chosen; the extension rule is applied here
    CExport_Filter filter;        // sent items: status class and date range; progress list: status class
    // The capacity question's answer for the filtered lists (sent items, progress
    // list): No writes the first full sheet only. The other lists ask before
    // starting and do not start on No.
    bool continuePastFirstSheet = true;
    int waitBeforeReportMs = 0;   // the pause the text and HTML reports make before writing
};

// The formats a member can be exported to, in the order of its save-file filter.
std::vector<EExport_Format> ExportFormatsOf(EExport_Member member);

// The save-file dialog's filter entry of one format ("Excel Files(*.xlsx)", ...).
QString ExportFilterText(EExport_Format format);

CResult_Of<CExport_Outcome> RunExport(const CExport_Request &request, const CExport_Table &table);
