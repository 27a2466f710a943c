/*
 * Runs one export from request to final file. RunExport fixes the path's extension, checks that
 * the member offers the format, probes the target, and refuses a date range with no rows for
 * members with a date column. Then CExport_Target creates a temporary file, which WriteFormat
 * fills with the format's writer. Only a successful write is renamed over the final name; on every
 * earlier return the target's destructor removes any temporary file, so the old file is left as it
 * was.
 */
#include "core/export/export_run.h"

#include "core/app/app_services.h"
#include "core/export/export_target.h"
#include "core/export/sheet_walker.h"
#include "core/export/text_reports.h"
#include "core/export/workbook_writers.h"

#include <QThread>

#include <algorithm>

// Csv appears in no member's list, so RunExport refuses it before any writer runs.
std::vector<EExport_Format> ExportFormatsOf(EExport_Member member)
{
    using F = EExport_Format;
    switch (member) {
    case EExport_Member::RecipientList:
    case EExport_Member::ProgressList: return {F::Xlsx, F::Xls};
    case EExport_Member::SentItems: return {F::Txt, F::Html, F::Xls, F::Xlsx};
    case EExport_Member::ExclusionNumbers: return {F::Xlsx, F::Xls, F::Txt};
    case EExport_Member::TemplateMessages: return {F::Xlsx, F::Xls, F::Txt, F::Html};
    }
    // Reached only for a value outside the enumerators; the empty list makes RunExport refuse
    // every format.
    return {};
}

QString ExportFilterText(EExport_Format format)
{
    switch (format) {
    case EExport_Format::Txt: return QStringLiteral("Text Files(*.txt)");
    case EExport_Format::Csv: return QStringLiteral("CSV Files(*.csv)");
    case EExport_Format::Html: return QStringLiteral("Html Files(*.html)");
    case EExport_Format::Xls: return QStringLiteral("Excel(97-2003) Files(*.xls)");
    case EExport_Format::Xlsx: return QStringLiteral("Excel Files(*.xlsx)");
    }
    return {};
}

namespace {

bool AnyRowInRange(const CExport_Table &table, const CExport_Member_Info &info, const CExport_Filter &filter)
{
    // The status class is set to All, so the check asks only whether the range holds rows: a range
    // whose rows all have another status passes here.
    CExport_Filter dates = filter;
    dates.statusClass = EExport_Status::All;
    return HasPassingRow(table, info, dates);
}

CResult_Of<CExport_Outcome> WriteFormat(const CExport_Request &request, const CExport_Table &table,
                                        const CExport_Member_Info &info, const QString &path)
{
    CSheet_Plan plan;
    // True only for members that do not ask before writing and whose capacity question was
    // answered No.
    plan.firstSheetOnly = !info.asksBeforeWriting && !request.continuePastFirstSheet;
    const bool report = request.format == EExport_Format::Txt || request.format == EExport_Format::Html;
    // The pause runs on the worker thread before the report file is written.
    if (report && request.waitBeforeReportMs > 0)
        QThread::msleep(unsigned(request.waitBeforeReportMs));
    switch (request.format) {
    case EExport_Format::Xls: return WriteWorkbookXls(path, table, info, request.filter, plan);
    case EExport_Format::Xlsx:
        // Xlsx always writes every sheet, whatever the answer to the capacity question.
        plan.rowsPerSheet = kXlsxRowsPerSheet;
        plan.firstSheetOnly = false;
        return WriteWorkbookXlsx(path, table, info, request.filter, plan);
    case EExport_Format::Txt:
        if (request.member == EExport_Member::SentItems)
            return WriteSentItemsText(path, table, request.filter);
        if (request.member == EExport_Member::ExclusionNumbers)
            return WriteExclusionText(path, table);
        // TemplateMessages is the only other member offering Txt.
        return WriteTemplatesText(path, table);
    case EExport_Format::Html:
        if (request.member == EExport_Member::SentItems)
            return WriteSentItemsHtml(path, table, request.filter);
        return WriteTemplatesHtml(path, table);
    case EExport_Format::Csv: break;
    }
    // Csv, and any value outside the enumerators, ends as a write failure.
    return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
}

} // namespace

CResult_Of<CExport_Outcome> RunExport(const CExport_Request &request, const CExport_Table &table)
{
    const QString path = WithExportExtension(request.path, request.format);
    const CExport_Member_Info info = ExportMemberInfo(request.member, table.ColumnCount());
    const auto formats = ExportFormatsOf(request.member);
    if (std::find(formats.begin(), formats.end(), request.format) == formats.end())
        return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
    CExport_Target target(path);
    if (const CResult writable = target.CheckWritable(); !writable.ok())
        return CResult::Fail(EResult_Code::CannotOpen, FileErrorText(writable.text));
    // A range without rows writes nothing: the old file stays as it was.
    if (info.dateColumn >= 0 && !AnyRowInRange(table, info, request.filter))
        return CResult::Fail(EResult_Code::Refused, kExportNoRecord);
    // Prepare comes after the refusals, so a refused export never creates a temporary file.
    if (!target.Prepare().ok())
        return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
    CResult_Of<CExport_Outcome> written = WriteFormat(request, table, info, target.TempPath());
    // The target is not committed, so its destructor removes the partial temporary file.
    if (!written.ok())
        return written;
    if (!target.Commit().ok())
        return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
    // The writers record the temporary path they were given; the caller sees the final one.
    written.value.path = path;
    return written;
}
