#pragma once

#include "core/export/export_filter.h"
#include "core/export/export_member.h"
#include "core/export/export_outcome.h"
#include "core/export/export_table.h"
#include "core/export/sheet_walker.h"
#include "core/workbook/xlsx_workbook_writer.h"

#include <QString>

// The two workbook writers. Both write the member's header row and the passing rows
// as text cells, so a spreadsheet shows exactly the listed texts ("0123" stays
// "0123", "=1+1" is no formula), on "Sheet1", "Sheet2", ... as the plan fills them.
// They write to `path` directly and report failures as values; the caller owns
// temporary files and renames (see export_run.h).

// The file formats are core/workbook's (xlsx_workbook_writer.h,
// biff8_workbook_writer.h); these walk the plan and the filter and feed them.

// Excel 2007 format, written in one pass into the package with every cell an
// inline string; CR LF pairs in a cell become a space. A worksheet whose XML may
// reach `zip64From` bytes gets Zip64 sizes (tests lower the limit to read that
// form back without writing 4 GiB).
CResult_Of<CExport_Outcome> WriteWorkbookXlsx(const QString &path, const CExport_Table &table,
                                              const CExport_Member_Info &info, const CExport_Filter &filter,
                                              const CSheet_Plan &plan, quint64 zip64From = kXlsxZip64From);

// Excel 97-2003 format (BIFF8 in a compound file); line breaks stay in the cells.
CResult_Of<CExport_Outcome> WriteWorkbookXls(const QString &path, const CExport_Table &table,
                                             const CExport_Member_Info &info, const CExport_Filter &filter,
                                             const CSheet_Plan &plan);
