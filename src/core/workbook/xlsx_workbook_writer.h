#pragma once

#include "core/app/result.h"
#include "core/workbook/xlsx_sheet_xml.h"
#include "core/workbook/zip_package_writer.h"

#include <QString>
#include <QStringList>

// An Excel 2007 workbook of text cells, written in one pass into the package,
// sheet by sheet and row by row, without keeping the texts. Every cell is an inline
// string, so a spreadsheet shows exactly the given texts ("0123" stays "0123",
// "=1+1" is no formula); CR LF pairs in a cell become a space, texts past
// kMaxCellUnits are cut. The sheets are "Sheet1", "Sheet2", ..., each headed by the
// same header row.
//
// A worksheet names its <dimension> before its rows, and one whose XML may pass
// 4 GiB needs Zip64 sizes reserved before its first byte, so each sheet is measured
// (CXlsx_Sheet_Measure) over the same rows before it is written.

// A worksheet whose XML may reach this many bytes gets Zip64 sizes.
inline constexpr quint64 kXlsxZip64From = 0xFFFFFFFFu;

// The extent and the most bytes one sheet's XML can take: the header row, then
// every data row and its cells as they will be written.
struct CXlsx_Sheet_Measure
{
    explicit CXlsx_Sheet_Measure(const QStringList &header);

    void AddRow() { sizeBound += CXlsx_Sheet_Xml::kRowBound; }
    void AddCell(qint64 row, int column, const QString &text); // an empty text is no cell

    CXlsx_Extent extent;
    quint64 sizeBound = 0;
};

class CXlsx_Workbook_Writer
{
public:
    // Opens the package at `path`; `header` heads every sheet. Tests lower
    // `zip64From` to read the Zip64 form back without writing 4 GiB.
    CXlsx_Workbook_Writer(const QString &path, const QStringList &header, quint64 zip64From = kXlsxZip64From);

    // The package parts other than the worksheets; once, before the first sheet.
    bool BeginWorkbook(int sheets);
    // Sheet `number` (1-based) with its header row, measured over the rows to come.
    bool BeginSheet(int number, const CXlsx_Sheet_Measure &measure);
    void BeginRow();
    void AddCell(int column, const QString &text); // an empty text is no cell
    bool EndRow(); // false when the package could not take the row
    bool EndSheet();

    // Finishes the package; WriteFailed with the product's text when it cannot.
    CResult Close();
    // The same failure for a step above that returned false; `offset` says where.
    static CResult Failed(qint64 offset = -1);

private:
    const QStringList &header_;
    const quint64 zip64From_;
    CZip_Package_Writer zip_;
    CXlsx_Sheet_Xml xml_;
    qint64 sheetRow_ = 0;
};
