#include "core/export/workbook_writers.h"
#include "core/workbook/biff8_workbook_writer.h"

#include <algorithm>

// The BIFF8 writer lays the whole workbook out before writing it, keeping views of
// the table's own texts, so the plan costs no text copies; the table and the
// member's headers outlive it here.
CResult_Of<CExport_Outcome> WriteWorkbookXls(const QString &path, const CExport_Table &table,
                                             const CExport_Member_Info &info, const CExport_Filter &filter,
                                             const CSheet_Plan &plan)
{
    const int columns = int(std::min<qsizetype>(info.headers.size(), table.ColumnCount()));
    CBiff8_Workbook_Writer book(info.headers, columns);
    CSheet_Walk_Calls calls;
    calls.onSheet = [&](int) {
        book.BeginSheet();
        return true;
    };
    calls.onRow = [&](qsizetype listRow, qsizetype) {
        book.BeginRow();
        for (int c = 0; c < columns; ++c)
            book.AddCell(table.Cell(listRow, c));
        return true;
    };
    WalkSheets(table, info, filter, plan, calls);
    const CResult written = book.Write(path);
    if (!written.ok())
        return written;
    CExport_Outcome outcome;
    outcome.path = path;
    outcome.successText = info.successText;
    outcome.rowsWritten = book.Rows();
    outcome.sheets = book.Sheets();
    return outcome;
}
