#pragma once

#include "core/app/result.h"
#include "core/import/import_error_log.h"
#include "core/workbook/sheet_row.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One workbook opened by one of the reading methods ("ODBC" for .xls through the
// BIFF8 reader, "XML" for .xlsx through the package reader), as the sheet dialog
// and the import see it.
class CWorkbook_Source
{
public:
    using FRow = std::function<bool(CSheet_Row &&)>;
    virtual ~CWorkbook_Source() = default;

    virtual QString Method() const = 0; // "ODBC" or "XML"
    virtual QString Prefix() const = 0; // its error prefix
    virtual const QStringList &SheetNames() const = 0;

    // The sheet's column captions, empty ones as they stand; fails when the sheet
    // cannot be read. No captions: the sheet is empty.
    virtual CResult Captions(int sheet, QStringList &captions) = 0;

    // The rows the import reads, in order. Under "ODBC" the first sheet row holds
    // the field names and is not a record; under "XML" every row from the first
    // sheet row on is read. Every record position from 0 to `rows` - 1 is handed
    // on in order (a sheet row without cells as an empty row), and a row's
    // sheetRow is that position. `columns` gets the column count; onRow returns
    // false to stop.
    virtual CResult ReadRecords(int sheet, const FRow &onRow, int &columns, int &rows) = 0;
};

// Tries the methods in the product's order for one .xls or .xlsx file: automation
// (never available here: logged under its prefix), the driver method (.xls only; an
// .xlsx counts as a driver error and goes on), then the package reader (.xlsx).
// Returns the first method that opened the file, or null with the log filled.
std::unique_ptr<CWorkbook_Source> OpenWorkbookByMethods(const QString &path, CImport_Error_Log &log);

// The sources on their own (tests, fuzzing): the source when it opened, else why not.
CResult_Of<std::unique_ptr<CWorkbook_Source>> OpenXlsSource(const QString &path);
CResult_Of<std::unique_ptr<CWorkbook_Source>> OpenXlsxSource(const QString &path);

// The captions as the column lists show them: an empty caption is
// "Untitled Column " with a running number counting the untitled columns from 1.
QStringList ColumnListCaptions(const QStringList &captions);
