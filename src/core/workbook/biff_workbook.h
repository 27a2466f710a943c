#pragma once

#include "core/app/result.h"
#include "core/workbook/sheet_row.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

// The records of a BIFF8 workbook stream (the "Workbook" stream of an .xls file):
// the sheet list and shared strings from the globals, then the cells of one sheet.
// Every read is bounds-checked; a record cut short ends the parse with an error.
struct CBiff_Workbook
{
    QStringList sheetNames;         // worksheets in workbook order
    std::vector<quint32> sheetOffsets; // stream offset of each worksheet's BOF
    std::vector<QString> sharedStrings;
    std::vector<int> cellFormats; // effective number format per XF record
    bool date1904 = false;

    int FormatOf(quint16 xf) const { return xf < cellFormats.size() ? cellFormats[xf] : 0; }
};

CResult ParseBiffGlobals(QByteArrayView stream, CBiff_Workbook &workbook);

// The cells of worksheet `index` as rows in sheet order (only rows with cells;
// each row's cells in column order), texts as the import reads them. Charts and
// other substreams nested in the sheet are skipped: their cached series are not cells.
CResult ReadBiffSheet(QByteArrayView stream, const CBiff_Workbook &workbook, int index,
                      std::vector<CSheet_Row> &rows);

// The value of an RK-encoded number.
double DecodeRk(quint32 rk);
