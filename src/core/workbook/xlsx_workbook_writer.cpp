/*
 * Writes a workbook of text cells into a zip package in one pass, after a measure taken over the
 * same rows. CXlsx_Sheet_Measure starts from a fixed allowance plus one row and the header's
 * cells, then grows with each row and non-empty cell the caller adds. BeginSheet reads its size
 * bound to choose Zip64 and hands its extent to the sheet XML. Calls run BeginWorkbook once, then
 * for each sheet BeginSheet, BeginRow, AddCell and EndRow for every data row, and EndSheet, then
 * Close.
 */
#include "core/workbook/xlsx_workbook_writer.h"
#include "core/app/product.h"
#include "core/workbook/cell_text.h"
#include "core/workbook/xlsx_package_parts.h"

#include <QDateTime>

namespace {

// Bytes of XML gathered before they are handed to the deflate stream.
constexpr std::size_t kXmlChunk = 128 * 1024;

} // namespace

CXlsx_Sheet_Measure::CXlsx_Sheet_Measure(const QStringList &header) : sizeBound(2048 + CXlsx_Sheet_Xml::kRowBound)
{
    for (int c = 0; c < header.size(); ++c)
        AddCell(0, c, header[c]);
}

void CXlsx_Sheet_Measure::AddCell(qint64 row, int column, const QString &text)
{
    if (text.isEmpty())
        return; // the cut and the joined line breaks never empty a text
    extent.Add(row, column);
    sizeBound += CXlsx_Sheet_Xml::CellBound(qMin(text.size(), kMaxCellUnits));
}

CXlsx_Workbook_Writer::CXlsx_Workbook_Writer(const QString &path, const QStringList &header, quint64 zip64From)
    : header_(header)
    , zip64From_(zip64From)
    , zip_(path)
{
}

bool CXlsx_Workbook_Writer::BeginWorkbook(int sheets)
{
    for (const CXlsx_Part &part : XlsxFixedParts(sheets, QDateTime::currentDateTimeUtc())) {
        if (!zip_.AddMember(part.name, part.content))
            return false;
    }
    return true;
}

bool CXlsx_Workbook_Writer::BeginSheet(int number, const CXlsx_Sheet_Measure &measure)
{
    // A deflate stream can outgrow its input by a few bytes per block.
    const bool zip64 = measure.sizeBound + measure.sizeBound / 64 + 4096 >= zip64From_;
    // Example: a bound of 4,230,000,000 plus 66,093,750 plus 4096 is 4,296,097,846, past
    // 0xFFFFFFFF, so that sheet gets Zip64 sizes.
    if (!zip_.BeginMember(XlsxSheetPartName(number).constData(), zip64))
        return false;
    xml_.Begin(measure.extent, number == 1);
    xml_.BeginRow(0);
    for (int c = 0; c < header_.size(); ++c)
        xml_.AddCell(c, XlsxCellText(header_[c]));
    xml_.EndRow();
    // The header took sheet row 0, so BeginRow numbers the data rows from 1 upward.
    sheetRow_ = 1;
    return true;
}

void CXlsx_Workbook_Writer::BeginRow() { xml_.BeginRow(sheetRow_++); }

void CXlsx_Workbook_Writer::AddCell(int column, const QString &text) { xml_.AddCell(column, XlsxCellText(text)); }

bool CXlsx_Workbook_Writer::EndRow()
{
    xml_.EndRow();
    // Only the XML that TakeReady releases for kXmlChunk goes to the deflate stream here; EndSheet
    // takes the rest with 0.
    return zip_.WriteMember(xml_.TakeReady(kXmlChunk));
}

bool CXlsx_Workbook_Writer::EndSheet()
{
    xml_.End();
    return zip_.WriteMember(xml_.TakeReady(0)) && zip_.EndMember();
}

CResult CXlsx_Workbook_Writer::Close()
{
    if (!zip_.Close())
        return Failed();
    return {};
}

CResult CXlsx_Workbook_Writer::Failed(qint64 offset)
{
    return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError, offset);
}
