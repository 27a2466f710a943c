#pragma once

#include "core/app/product.h"
#include "core/app/result.h"

#include <QString>

// What an export wrote. The export and its writers return it as
// CResult_Of<CExport_Outcome>; below the windows, failures are values, and the window
// or the command line shows the result's text in the box or on the stream the
// product names:
//   CannotOpen   an existing file could not be opened for writing: nothing changed
//   WriteFailed  a write, a close or the final rename failed: the old file stays;
//                `offset` is the data row being written, when known
//   Refused      no row in the date range: no file written, the old file stays
struct CExport_Outcome
{
    QString path;        // the file written (the final path)
    QString successText; // the member's saved-file notice
    qsizetype rowsWritten = 0;
    int sheets = 0;      // workbook formats: sheets in the file
};

inline const QString kExportNoRecord = QStringLiteral("There is no record for selected duration.");
inline const QString kExportNoItem = QStringLiteral("There is no item for selected Export Option.");
inline const QString kExportEndBeforeStart = QStringLiteral("End date should be greater than or equal to Start date.");
inline const QString kExportCapacityQuestion = QStringLiteral(
    "Number of rows in table is greater than the capacity of MS Excel worksheet so remaining rows convert in new "
    "worksheet of same MS Excel File.\n\nAre you sure you want to continue?");
