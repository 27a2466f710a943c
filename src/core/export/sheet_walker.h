#pragma once

#include "core/export/export_filter.h"
#include "core/export/export_member.h"
#include "core/export/export_table.h"

#include <functional>

// Data rows of one .xls sheet: with its header row, the 65,536 rows of the format.
inline constexpr qsizetype kXlsRowsPerSheet = 65535;
// Data rows of one .xlsx sheet: with its header row, the 1,048,576 rows of the format.
inline constexpr qsizetype kXlsxRowsPerSheet = 1048575;

// How the rows of a list fill the sheets of a workbook. A full sheet is followed by
// a new one only while list rows remain (filtered or not, so a sheet that only gets
// its header is kept); `firstSheetOnly` stops at the first full sheet instead (the
// capacity question answered No for a filtered list).
struct CSheet_Plan
{
    qsizetype rowsPerSheet = kXlsRowsPerSheet;
    bool firstSheetOnly = false;
};

struct CSheet_Walk_Calls
{
    // A new sheet starts (1-based number). Returning false ends the walk.
    std::function<bool(int sheet)> onSheet;
    // A passing list row goes to data row `sheetRow` (1-based; row 0 is the header).
    std::function<bool(qsizetype listRow, qsizetype sheetRow)> onRow;
};

struct CSheet_Walk_Result
{
    bool completed = true; // false when a call refused
    qsizetype rowsWritten = 0;
    int sheets = 0;
};

CSheet_Walk_Result WalkSheets(const CExport_Table &table, const CExport_Member_Info &info,
                              const CExport_Filter &filter, const CSheet_Plan &plan, const CSheet_Walk_Calls &calls);

// True when the rows overflow the first sheet: the capacity question is due. For a
// filtered list the passing rows are counted, so asking before writing gives the
// same answers and the same file as asking when the first sheet fills.
bool NeedsCapacityQuestion(const CExport_Table &table, const CExport_Member_Info &info,
                           const CExport_Filter &filter, qsizetype rowsPerSheet = kXlsRowsPerSheet);
