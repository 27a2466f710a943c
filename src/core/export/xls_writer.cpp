#include "core/export/workbook_writers.h"
#include "core/workbook/biff8_records.h"
#include "core/workbook/cell_text.h"
#include "core/workbook/compound_file_writer.h"

#include <QHash>

#include <limits>
#include <vector>

namespace {

constexpr std::uint32_t kEmptyCell = std::numeric_limits<std::uint32_t>::max();

// The cells laid out before anything is written: the shared strings in order of
// first use, one string index per cell of every written row, the rows per sheet.
// Strings are views of the table's own texts, so the plan costs no text copies.
struct CXls_Layout
{
    std::vector<QStringView> strings;
    QHash<QStringView, std::uint32_t> lookup;
    std::uint32_t references = 0;
    std::vector<std::uint32_t> headerCells;
    std::vector<std::uint32_t> cells;       // row-major, `columns` per written row
    std::vector<qsizetype> rowsPerSheet;
    std::vector<qsizetype> cellsPerSheet;   // non-empty cells, header included
    int columns = 0;

    std::uint32_t Intern(QStringView text)
    {
        text = CutCellText(text);
        if (text.isEmpty())
            return kEmptyCell;
        ++references;
        auto it = lookup.constFind(text);
        if (it != lookup.constEnd())
            return it.value();
        const auto index = std::uint32_t(strings.size());
        strings.push_back(text);
        lookup.insert(text, index);
        return index;
    }
};

CXls_Layout PlanLayout(const CExport_Table &table, const CExport_Member_Info &info, const CExport_Filter &filter,
                       const CSheet_Plan &plan)
{
    CXls_Layout layout;
    layout.columns = int(std::min<qsizetype>(info.headers.size(), table.ColumnCount()));
    for (int c = 0; c < layout.columns; ++c)
        layout.headerCells.push_back(layout.Intern(info.headers[c]));
    const qsizetype headerCells = std::count_if(layout.headerCells.begin(), layout.headerCells.end(),
                                                [](std::uint32_t i) { return i != kEmptyCell; });
    CSheet_Walk_Calls calls;
    calls.onSheet = [&](int sheet) {
        if (sheet > 1)
            layout.references += std::uint32_t(headerCells);
        layout.rowsPerSheet.push_back(0);
        layout.cellsPerSheet.push_back(headerCells);
        return true;
    };
    calls.onRow = [&](qsizetype listRow, qsizetype) {
        for (int c = 0; c < layout.columns; ++c) {
            const std::uint32_t index = layout.Intern(table.Cell(listRow, c));
            layout.cells.push_back(index);
            if (index != kEmptyCell)
                ++layout.cellsPerSheet.back();
        }
        ++layout.rowsPerSheet.back();
        return true;
    };
    WalkSheets(table, info, filter, plan, calls);
    return layout;
}

QString SheetName(std::size_t index) { return QStringLiteral("Sheet%1").arg(index + 1); }

// Writes the workbook stream through a buffer; false when the sink failed.
class CXls_Stream
{
public:
    explicit CXls_Stream(CCompound_File_Writer &file) : file_(file) { buffer_.reserve(kChunk + 64); }

    bool Put(const QByteArray &bytes)
    {
        buffer_ += bytes;
        return buffer_.size() < kChunk || Flush();
    }
    QByteArray &Buffer() { return buffer_; }
    bool Settle() { return buffer_.size() < kChunk || Flush(); }
    bool Flush()
    {
        const bool ok = file_.Write(buffer_.constData(), std::size_t(buffer_.size()));
        buffer_.clear();
        return ok;
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    CCompound_File_Writer &file_;
    QByteArray buffer_;
};

bool WriteSheet(CXls_Stream &out, const CXls_Layout &layout, std::size_t sheet, std::size_t &nextCell)
{
    const qsizetype rows = layout.rowsPerSheet[sheet];
    if (!out.Put(BiffSheetHead(std::uint32_t(rows + 1), std::uint16_t(layout.columns), sheet == 0)))
        return false;
    for (int c = 0; c < layout.columns; ++c) {
        if (layout.headerCells[size_t(c)] != kEmptyCell)
            AppendBiffLabelSst(out.Buffer(), 0, std::uint16_t(c), layout.headerCells[size_t(c)]);
    }
    for (qsizetype r = 1; r <= rows; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            const std::uint32_t index = layout.cells[nextCell++];
            if (index != kEmptyCell)
                AppendBiffLabelSst(out.Buffer(), std::uint16_t(r), std::uint16_t(c), index);
        }
        if (!out.Settle())
            return false;
    }
    return out.Put(BiffEof());
}

// Globals, shared strings, then the sheets, whose offsets the sheet directory
// names before them.
bool WriteStream(CXls_Stream &out, const CXls_Layout &layout)
{
    const QByteArray head = BiffGlobalsHead();
    std::size_t directorySize = 0;
    for (std::size_t s = 0; s < layout.rowsPerSheet.size(); ++s)
        directorySize += std::size_t(BiffBoundSheet(0, SheetName(s)).size());
    const std::uint32_t sstOffset = std::uint32_t(std::size_t(head.size()) + directorySize);
    const qint64 sstSize = WriteBiffSst(layout.strings, layout.references, sstOffset,
                                        [](const char *, std::size_t) { return true; });
    std::uint32_t sheetOffset = std::uint32_t(sstOffset + sstSize + BiffEof().size());
    if (!out.Put(head))
        return false;
    for (std::size_t s = 0; s < layout.rowsPerSheet.size(); ++s) {
        if (!out.Put(BiffBoundSheet(sheetOffset, SheetName(s))))
            return false;
        const std::size_t sheetSize = std::size_t(BiffSheetHead(0, 0, s == 0).size() + BiffEof().size())
                                      + std::size_t(layout.cellsPerSheet[s]) * kBiffLabelSstSize;
        sheetOffset += std::uint32_t(sheetSize);
    }
    const qint64 written = WriteBiffSst(layout.strings, layout.references, sstOffset,
                                        [&](const char *data, std::size_t size) {
                                            return out.Put(QByteArray::fromRawData(data, qsizetype(size)));
                                        });
    if (written != sstSize || !out.Put(BiffEof()))
        return false;
    std::size_t nextCell = 0;
    for (std::size_t s = 0; s < layout.rowsPerSheet.size(); ++s) {
        if (!WriteSheet(out, layout, s, nextCell))
            return false;
    }
    return out.Flush();
}

} // namespace

CResult_Of<CExport_Outcome> WriteWorkbookXls(const QString &path, const CExport_Table &table,
                                             const CExport_Member_Info &info, const CExport_Filter &filter,
                                             const CSheet_Plan &plan)
{
    const CXls_Layout layout = PlanLayout(table, info, filter, plan);
    CCompound_File_Writer file;
    CXls_Stream out(file);
    bool ok = file.Open(path, "Workbook") && WriteStream(out, layout);
    ok = file.Close() && ok;
    if (!ok)
        return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
    CExport_Outcome outcome;
    outcome.path = path;
    outcome.successText = info.successText;
    for (qsizetype rows : layout.rowsPerSheet)
        outcome.rowsWritten += rows;
    outcome.sheets = int(layout.rowsPerSheet.size());
    return outcome;
}
