#include "core/export/workbook_writers.h"
#include "core/workbook/cell_text.h"
#include "core/workbook/xlsx_package_parts.h"
#include "core/workbook/xlsx_sheet_xml.h"
#include "core/workbook/zip_package_writer.h"

#include <QDateTime>

#include <vector>

// The workbook is written in two passes over the rows, neither of which keeps
// their text: the first runs the filter and the sheet plan once, marking the
// passing rows and measuring each sheet (the <dimension> comes before the rows in
// a worksheet, and a sheet that may pass 4 GiB needs Zip64 sizes reserved before
// its first byte); the second turns the marked rows into XML that goes straight
// into the sheet's deflate stream.

namespace {

// Bytes of XML gathered before they are handed to the deflate stream.
constexpr std::size_t kXmlChunk = 128 * 1024;

struct CSheet_Span
{
    qsizetype endListRow = 0; // one past the last list row the sheet holds
    CXlsx_Extent extent;
    quint64 sizeBound = 0; // the most bytes its XML can take
};

class CXlsx_Writer
{
public:
    CXlsx_Writer(const CExport_Table &table, const CExport_Member_Info &info)
        : table_(table)
        , headers_(info.headers)
        , columns_(int(qMin<qsizetype>(info.headers.size(), table.ColumnCount())))
        , passing_(std::size_t(table.RowCount()), false)
    {
    }

    CSheet_Walk_Result Plan(const CExport_Filter &filter, const CSheet_Plan &plan, const CExport_Member_Info &info)
    {
        CSheet_Walk_Calls calls;
        calls.onSheet = [&](int) {
            CSheet_Span span;
            span.endListRow = spans_.empty() ? 0 : spans_.back().endListRow;
            span.sizeBound = 2048 + CXlsx_Sheet_Xml::kRowBound;
            for (int c = 0; c < headers_.size(); ++c)
                Measure(span, 0, c, headers_[c]);
            spans_.push_back(span);
            return true;
        };
        calls.onRow = [&](qsizetype listRow, qsizetype sheetRow) {
            passing_[std::size_t(listRow)] = true;
            CSheet_Span &span = spans_.back();
            span.endListRow = listRow + 1;
            span.sizeBound += CXlsx_Sheet_Xml::kRowBound;
            for (int c = 0; c < columns_; ++c)
                Measure(span, sheetRow, c, table_.Cell(listRow, c));
            return true;
        };
        CSheet_Walk_Result walk = WalkSheets(table_, info, filter, plan, calls);
        if (!spans_.empty())
            spans_.back().endListRow = table_.RowCount();
        return walk;
    }

    bool Write(CZip_Package_Writer &zip, quint64 zip64From)
    {
        for (const CXlsx_Part &part : XlsxFixedParts(int(spans_.size()), QDateTime::currentDateTimeUtc())) {
            if (!zip.AddMember(part.name, part.content))
                return false;
        }
        qsizetype begin = 0;
        for (std::size_t s = 0; s < spans_.size(); ++s) {
            if (!WriteSheet(zip, int(s + 1), begin, spans_[s], zip64From))
                return false;
            begin = spans_[s].endListRow;
        }
        return true;
    }

    qsizetype failedRow = -1;

private:
    static void Measure(CSheet_Span &span, qsizetype sheetRow, int column, const QString &text)
    {
        if (text.isEmpty())
            return; // the cut and the joined line breaks never empty a text
        span.extent.Add(sheetRow, column);
        span.sizeBound += CXlsx_Sheet_Xml::CellBound(qMin(text.size(), kMaxCellUnits));
    }

    bool WriteSheet(CZip_Package_Writer &zip, int number, qsizetype begin, const CSheet_Span &span,
                    quint64 zip64From)
    {
        // A deflate stream can outgrow its input by a few bytes per block.
        const bool zip64 = span.sizeBound + span.sizeBound / 64 + 4096 >= zip64From;
        if (!zip.BeginMember(XlsxSheetPartName(number).constData(), zip64))
            return false;
        xml_.Begin(span.extent, number == 1);
        xml_.BeginRow(0);
        for (int c = 0; c < headers_.size(); ++c)
            xml_.AddCell(c, XlsxCellText(headers_[c]));
        xml_.EndRow();
        qsizetype sheetRow = 1;
        for (qsizetype r = begin; r < span.endListRow; ++r) {
            if (!passing_[std::size_t(r)])
                continue;
            xml_.BeginRow(sheetRow++);
            for (int c = 0; c < columns_; ++c)
                xml_.AddCell(c, XlsxCellText(table_.Cell(r, c)));
            xml_.EndRow();
            if (!zip.WriteMember(xml_.TakeReady(kXmlChunk))) {
                failedRow = r;
                return false;
            }
        }
        xml_.End();
        return zip.WriteMember(xml_.TakeReady(0)) && zip.EndMember();
    }

    const CExport_Table &table_;
    const QStringList &headers_;
    const int columns_;
    std::vector<bool> passing_; // one bit a list row: the filter runs once
    std::vector<CSheet_Span> spans_;
    CXlsx_Sheet_Xml xml_;
};

} // namespace

CResult_Of<CExport_Outcome> WriteWorkbookXlsx(const QString &path, const CExport_Table &table,
                                              const CExport_Member_Info &info, const CExport_Filter &filter,
                                              const CSheet_Plan &plan, quint64 zip64From)
{
    CXlsx_Writer writer(table, info);
    const CSheet_Walk_Result walk = writer.Plan(filter, plan, info);
    CZip_Package_Writer zip(path);
    if (!walk.completed || !writer.Write(zip, zip64From) || !zip.Close())
        return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError, writer.failedRow);
    CExport_Outcome outcome;
    outcome.path = path;
    outcome.successText = info.successText;
    outcome.rowsWritten = walk.rowsWritten;
    outcome.sheets = walk.sheets;
    return outcome;
}
