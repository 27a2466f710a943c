/*
 * Walks the passing rows of a table through the sheets of a workbook, calling back for each sheet
 * and each row; NeedsCapacityQuestion predicts the first sheet's overflow by the same rule.
 */
#include "core/export/sheet_walker.h"

CSheet_Walk_Result WalkSheets(const CExport_Table &table, const CExport_Member_Info &info,
                              const CExport_Filter &filter, const CSheet_Plan &plan, const CSheet_Walk_Calls &calls)
{
    CSheet_Walk_Result result;
    result.sheets = 1;
    if (!calls.onSheet(1)) {
        result.completed = false;
        return result;
    }
    qsizetype onSheet = 0;
    const qsizetype rows = table.RowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        if (!filter.Passes(table, r, info))
            continue;
        if (!calls.onRow(r, onSheet + 1)) {
            result.completed = false;
            return result;
        }
        ++result.rowsWritten;
        // A new sheet needs a full one and a list row after r: with 65,535 rows per sheet, the
        // 65,535th passing row starts sheet 2 unless it is the table's last row.
        if (++onSheet < plan.rowsPerSheet || r + 1 >= rows)
            continue;
        if (plan.firstSheetOnly)
            break;
        onSheet = 0;
        if (!calls.onSheet(++result.sheets)) {
            result.completed = false;
            return result;
        }
    }
    return result;
}

bool NeedsCapacityQuestion(const CExport_Table &table, const CExport_Member_Info &info,
                           const CExport_Filter &filter, qsizetype rowsPerSheet)
{
    const qsizetype rows = table.RowCount();
    if (rows <= rowsPerSheet)
        return false;
    qsizetype passing = 0;
    // Stops before the last row, matching WalkSheets' rule that a sheet filled by the last row
    // gets no successor.
    for (qsizetype r = 0; r + 1 < rows; ++r) {
        if (filter.Passes(table, r, info) && ++passing == rowsPerSheet)
            return true;
    }
    return false;
}
