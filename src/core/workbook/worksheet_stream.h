#pragma once

#include "core/app/result.h"
#include "core/workbook/sheet_row.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// What a worksheet's cells are formatted with: the workbook's shared strings, the
// number format of each cell style, and the date system.
struct CWorkbook_Styles
{
    std::vector<QString> sharedStrings;
    std::vector<int> cellFormats; // effective number format per cellXfs entry
    bool date1904 = false;

    int FormatOf(int styleIndex) const;
};

// "A1:C10" as rows and columns (10, 3); "A1" as (1, 0). -1 where absent or unreadable.
struct CSheet_Dimension
{
    int rows = -1;
    int columns = -1;
};
CSheet_Dimension ParseDimensionRef(QStringView ref);
// "AB12" -> 28 (1-based), 0 when the letters are missing or beyond the last column.
int ColumnNumberOfRef(QStringView ref, qsizetype *letters = nullptr);

// A streaming parse of one worksheet part: rows go to onRow as they close, so a
// million-row sheet costs one row of memory. onRow returns false to stop (the
// header read stops after the first row). Any DOCTYPE is refused.
class CWorksheet_Stream
{
public:
    using FRow = std::function<bool(CSheet_Row &&)>;
    // fillGaps: a sheet row missing before or between the rows written is handed
    // on as an empty row, so that the n-th row handed on is sheet row n.
    CWorksheet_Stream(const CWorkbook_Styles &styles, FRow onRow, bool fillGaps = false);
    ~CWorksheet_Stream();
    CWorksheet_Stream(const CWorksheet_Stream &) = delete;
    CWorksheet_Stream &operator=(const CWorksheet_Stream &) = delete;

    // False once the parse has stopped (by the caller or an error).
    bool Feed(const char *data, size_t size);
    CResult Finish();

    CSheet_Dimension dimension;
    int rowsWalked = 0;
    int widestRow = 0; // highest column number seen
    int lastSheetRow = 0; // 1-based number of the last row walked
    int rowsHandedOn = 0; // with fillGaps: the sheet rows handed on so far

    struct CState; // the parser's callbacks see this

private:
    CState *state;
};
