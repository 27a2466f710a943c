#pragma once

#include <QByteArray>
#include <QDateTime>

#include <vector>

// The fixed members of an exported .xlsx package, for a workbook of `sheets`
// worksheets named "Sheet1", "Sheet2", ... at xl/worksheets/sheetN.xml. Only what a
// spreadsheet program needs to open the sheets as the export wrote them: one cell
// format (the default), no theme, no shared strings (the cells are inline strings).

struct CXlsx_Part
{
    const char *name;
    QByteArray content;
};

QByteArray XlsxSheetName(int sheet);     // "Sheet1"
QByteArray XlsxSheetPartName(int sheet); // "xl/worksheets/sheet1.xml"

// Every member but the worksheets, in the order they go into the package.
std::vector<CXlsx_Part> XlsxFixedParts(int sheets, const QDateTime &created);
