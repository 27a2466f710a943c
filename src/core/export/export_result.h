#pragma once

#include "core/app/product.h"

#include <QString>

// How an export ended. Below the windows, failures are values: the window or the
// command line shows `text` in the box or on the stream the product names.
enum class EExport_Code {
    Ok,
    NotWritable,  // an existing file could not be opened for writing: nothing changed
    WriteFailed,  // a write, a close or the final rename failed: the old file stays
    NoRecord,     // no row in the date range: no file written, the old file stays
};

struct CExport_Result
{
    EExport_Code code = EExport_Code::Ok;
    QString text;        // success text of the member, or the error text to show
    qint64 offset = -1;  // on a write failure: the data row being written, when known
    QString path;        // the file written (the final path)
    qsizetype rowsWritten = 0;
    int sheets = 0;      // workbook formats: sheets in the file

    bool Ok() const { return code == EExport_Code::Ok; }
};

inline const QString kExportNoRecord = QStringLiteral("There is no record for selected duration.");
inline const QString kExportNoItem = QStringLiteral("There is no item for selected Export Option.");
inline const QString kExportEndBeforeStart = QStringLiteral("End date should be greater than or equal to Start date.");
inline const QString kExportCapacityQuestion = QStringLiteral(
    "Number of rows in table is greater than the capacity of MS Excel worksheet so remaining rows convert in new "
    "worksheet of same MS Excel File.\n\nAre you sure you want to continue?");
