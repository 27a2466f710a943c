#include "core/export/workbook_writers.h"
#include "core/workbook/xlsx_workbook_writer.h"

#include <vector>

// The workbook is written in two passes over the rows, neither of which keeps
// their text: the first runs the filter and the sheet plan once, marking the
// passing rows and measuring each sheet (see xlsx_workbook_writer.h for why the
// format needs that); the second feeds the marked rows to the package.

namespace {

struct CSheet_Span
{
    qsizetype endListRow = 0; // one past the last list row the sheet holds
    CXlsx_Sheet_Measure measure;
};

class CXlsx_Export
{
public:
    CXlsx_Export(const CExport_Table &table, const CExport_Member_Info &info)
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
            spans_.push_back({spans_.empty() ? 0 : spans_.back().endListRow, CXlsx_Sheet_Measure(headers_)});
            return true;
        };
        calls.onRow = [&](qsizetype listRow, qsizetype sheetRow) {
            passing_[std::size_t(listRow)] = true;
            CSheet_Span &span = spans_.back();
            span.endListRow = listRow + 1;
            span.measure.AddRow();
            for (int c = 0; c < columns_; ++c)
                span.measure.AddCell(sheetRow, c, table_.Cell(listRow, c));
            return true;
        };
        CSheet_Walk_Result walk = WalkSheets(table_, info, filter, plan, calls);
        if (!spans_.empty())
            spans_.back().endListRow = table_.RowCount();
        return walk;
    }

    bool Write(CXlsx_Workbook_Writer &book)
    {
        if (!book.BeginWorkbook(int(spans_.size())))
            return false;
        qsizetype begin = 0;
        for (std::size_t s = 0; s < spans_.size(); ++s) {
            if (!WriteSheet(book, int(s + 1), begin, spans_[s]))
                return false;
            begin = spans_[s].endListRow;
        }
        return true;
    }

    qsizetype failedRow = -1;

private:
    bool WriteSheet(CXlsx_Workbook_Writer &book, int number, qsizetype begin, const CSheet_Span &span)
    {
        if (!book.BeginSheet(number, span.measure))
            return false;
        for (qsizetype r = begin; r < span.endListRow; ++r) {
            if (!passing_[std::size_t(r)])
                continue;
            book.BeginRow();
            for (int c = 0; c < columns_; ++c)
                book.AddCell(c, table_.Cell(r, c));
            if (!book.EndRow()) {
                failedRow = r;
                return false;
            }
        }
        return book.EndSheet();
    }

    const CExport_Table &table_;
    const QStringList &headers_;
    const int columns_;
    std::vector<bool> passing_; // one bit a list row: the filter runs once
    std::vector<CSheet_Span> spans_;
};

} // namespace

CResult_Of<CExport_Outcome> WriteWorkbookXlsx(const QString &path, const CExport_Table &table,
                                              const CExport_Member_Info &info, const CExport_Filter &filter,
                                              const CSheet_Plan &plan, quint64 zip64From)
{
    CXlsx_Export exporter(table, info);
    const CSheet_Walk_Result walk = exporter.Plan(filter, plan, info);
    CXlsx_Workbook_Writer book(path, info.headers, zip64From);
    if (!walk.completed || !exporter.Write(book))
        return CXlsx_Workbook_Writer::Failed(exporter.failedRow);
    const CResult closed = book.Close();
    if (!closed.ok())
        return closed;
    CExport_Outcome outcome;
    outcome.path = path;
    outcome.successText = info.successText;
    outcome.rowsWritten = walk.rowsWritten;
    outcome.sheets = walk.sheets;
    return outcome;
}
