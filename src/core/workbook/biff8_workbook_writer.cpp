/*
 * Collects a text table in memory and writes it as a BIFF8 workbook stream in a compound file. The
 * constructor interns the header, and the caller then calls BeginSheet, BeginRow and AddCell; each
 * row needs exactly columns AddCell calls, since WriteSheet takes that many cells per row from
 * cells_. Intern keeps each distinct text once and counts every reference for the SST. Write opens
 * the stream, and WriteStream measures the shared strings before writing, because the sheet
 * directory that comes first names every sheet's offset.
 */
#include "core/workbook/biff8_workbook_writer.h"
#include "core/app/product.h"
#include "core/workbook/biff8_records.h"
#include "core/workbook/cell_text.h"
#include "core/workbook/compound_file_writer.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint32_t kEmptyCell = std::numeric_limits<std::uint32_t>::max();

QString SheetName(std::size_t index) { return QStringLiteral("Sheet%1").arg(index + 1); }

} // namespace

// Writes the workbook stream through a buffer; false when the sink failed.
class CBiff8_Workbook_Writer::CStream
{
public:
    explicit CStream(CCompound_File_Writer &file) : file_(file) { buffer_.reserve(kChunk + 64); }

    bool Put(const QByteArray &bytes)
    {
        buffer_ += bytes;
        // The buffer is sent to the file once it reaches 1 MiB; smaller amounts just accumulate.
        return buffer_.size() < kChunk || Flush();
    }
    QByteArray &Buffer() { return buffer_; }
    // Callers append cells straight into Buffer() and then call Settle, which flushes under the
    // same 1 MiB rule.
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

CBiff8_Workbook_Writer::CBiff8_Workbook_Writer(const QStringList &header, int columns) : columns_(columns)
{
    for (int c = 0; c < columns_; ++c)
        headerCells_.push_back(Intern(header[c]));
    // Empty header cells get no record, so only the others count toward each sheet's cells.
    headerCellCount_ = std::count_if(headerCells_.begin(), headerCells_.end(),
                                     [](std::uint32_t i) { return i != kEmptyCell; });
}

std::uint32_t CBiff8_Workbook_Writer::Intern(QStringView text)
{
    text = CutCellText(text);
    // An empty text, after CutCellText, produces no cell at all and is not counted as a reference.
    if (text.isEmpty())
        return kEmptyCell;
    // Every reference is counted, repeats included, because the SST's total is references while
    // the list holds only distinct strings.
    ++references_;
    auto it = lookup_.constFind(text);
    if (it != lookup_.constEnd())
        return it.value();
    const auto index = std::uint32_t(strings_.size());
    strings_.push_back(text);
    lookup_.insert(text, index);
    return index;
}

void CBiff8_Workbook_Writer::BeginSheet()
{
    // The header's strings were counted once when it was interned.
    if (!rowsPerSheet_.empty())
        references_ += std::uint32_t(headerCellCount_);
    rowsPerSheet_.push_back(0);
    cellsPerSheet_.push_back(headerCellCount_);
}

void CBiff8_Workbook_Writer::BeginRow() { ++rowsPerSheet_.back(); }

void CBiff8_Workbook_Writer::AddCell(QStringView text)
{
    const std::uint32_t index = Intern(text);
    cells_.push_back(index);
    if (index != kEmptyCell)
        ++cellsPerSheet_.back();
}

qsizetype CBiff8_Workbook_Writer::Rows() const
{
    qsizetype rows = 0;
    for (qsizetype sheetRows : rowsPerSheet_)
        rows += sheetRows;
    return rows;
}

bool CBiff8_Workbook_Writer::WriteSheet(CStream &out, std::size_t sheet, std::size_t &nextCell) const
{
    const qsizetype rows = rowsPerSheet_[sheet];
    if (!out.Put(BiffSheetHead(std::uint32_t(rows + 1), std::uint16_t(columns_), sheet == 0)))
        return false;
    for (int c = 0; c < columns_; ++c) {
        if (headerCells_[size_t(c)] != kEmptyCell)
            AppendBiffLabelSst(out.Buffer(), 0, std::uint16_t(c), headerCells_[size_t(c)]);
    }
    // Data rows start at 1 below the header in row 0. cells_ is consumed in order across sheets,
    // and nextCell carries the position from one sheet to the next.
    for (qsizetype r = 1; r <= rows; ++r) {
        for (int c = 0; c < columns_; ++c) {
            const std::uint32_t index = cells_[nextCell++];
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
bool CBiff8_Workbook_Writer::WriteStream(CStream &out) const
{
    const QByteArray head = BiffGlobalsHead();
    std::size_t directorySize = 0;
    // A BOUNDSHEET's size depends only on the name, so measuring with offset 0 gives the real
    // directory size.
    for (std::size_t s = 0; s < rowsPerSheet_.size(); ++s)
        directorySize += std::size_t(BiffBoundSheet(0, SheetName(s)).size());
    const std::uint32_t sstOffset = std::uint32_t(std::size_t(head.size()) + directorySize);
    // The first pass sends the SST to a sink that discards it, only to learn its size. The sheets
    // come after the SST and the globals EOF, so their offsets depend on that size.
    const qint64 sstSize = WriteBiffSst(strings_, references_, sstOffset,
                                        [](const char *, std::size_t) { return true; });
    std::uint32_t sheetOffset = std::uint32_t(sstOffset + sstSize + BiffEof().size());
    if (!out.Put(head))
        return false;
    for (std::size_t s = 0; s < rowsPerSheet_.size(); ++s) {
        if (!out.Put(BiffBoundSheet(sheetOffset, SheetName(s))))
            return false;
        // Each sheet is 64 bytes of head and EOF plus 14 per non-empty cell, header included; for
        // example, 10 cells make 64 + 140 = 204.
        const std::size_t sheetSize = std::size_t(BiffSheetHead(0, 0, s == 0).size() + BiffEof().size())
                                      + std::size_t(cellsPerSheet_[s]) * kBiffLabelSstSize;
        sheetOffset += std::uint32_t(sheetSize);
    }
    const qint64 written = WriteBiffSst(strings_, references_, sstOffset,
                                        [&](const char *data, std::size_t size) {
                                            return out.Put(QByteArray::fromRawData(data, qsizetype(size)));
                                        });
    // A size that differs from the measuring pass would put the directory's offsets in the wrong
    // place, so the write fails.
    if (written != sstSize || !out.Put(BiffEof()))
        return false;
    std::size_t nextCell = 0;
    for (std::size_t s = 0; s < rowsPerSheet_.size(); ++s) {
        if (!WriteSheet(out, s, nextCell))
            return false;
    }
    return out.Flush();
}

CResult CBiff8_Workbook_Writer::Write(const QString &path) const
{
    CCompound_File_Writer file;
    CStream out(file);
    bool ok = file.Open(path, "Workbook") && WriteStream(out);
    // Close runs even when Open or the writing failed, and its result is combined with theirs.
    ok = file.Close() && ok;
    if (!ok)
        return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
    return {};
}
