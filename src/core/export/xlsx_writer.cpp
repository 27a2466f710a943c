#include "export/cell_text.h"
#include "export/workbook_writers.h"
#include "export/xlsx_check.h"

#include <QByteArray>
#include <QFile>

#include <xlsxwriter.h>

namespace {

// Zip64 only where the parts may pass the 4 GB of a plain zip: older readers
// handle the plain form better.
bool NeedsZip64(const CExport_Table &table)
{
    qint64 units = 0;
    for (qsizetype r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColumnCount(); ++c)
            units += table.Cell(r, c).size() + 16;
    }
    return units * 3 > (qint64(3) << 30);
}

class CXlsx_Book
{
public:
    CXlsx_Book(const QString &path, const QString &scratchFolder, bool zip64)
        : path_(QFile::encodeName(path))
        , scratch_(QFile::encodeName(scratchFolder))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = scratch_.isEmpty() ? nullptr : scratch_.data();
        options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
        book_ = workbook_new_opt(path_.constData(), &options);
    }
    ~CXlsx_Book()
    {
        if (book_ != nullptr)
            workbook_close(book_); // failure path only: the file is discarded
    }
    CXlsx_Book(const CXlsx_Book &) = delete;
    CXlsx_Book &operator=(const CXlsx_Book &) = delete;

    bool Opened() const { return book_ != nullptr; }

    // Rows that got a cell, per sheet: what the check after closing expects.
    std::vector<qint64> rowsPerSheet;

    bool AddSheet(int number, const QStringList &headers)
    {
        rowsPerSheet.push_back(0);
        const QByteArray name = QStringLiteral("Sheet%1").arg(number).toUtf8();
        sheet_ = workbook_add_worksheet(book_, name.constData());
        if (sheet_ == nullptr)
            return false;
        for (int c = 0; c < headers.size(); ++c) {
            if (!Write(0, c, headers[c]))
                return false;
        }
        NoteRow();
        return true;
    }

    void NoteRow()
    {
        if (rowHasCell_)
            ++rowsPerSheet.back();
        rowHasCell_ = false;
    }

    bool Write(qsizetype row, int column, const QString &text)
    {
        const QString cell = XlsxCellText(text);
        if (cell.isEmpty())
            return true; // an empty text is an empty cell
        rowHasCell_ = true;
        const QByteArray utf8 = cell.toUtf8();
        return worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr)
               == LXW_NO_ERROR;
    }

    // Writes the package; the book is gone afterwards whatever the outcome.
    bool Close()
    {
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        return error == LXW_NO_ERROR;
    }

private:
    QByteArray path_;
    QByteArray scratch_;
    lxw_workbook *book_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    bool rowHasCell_ = false;
};

} // namespace

CExport_Result WriteWorkbookXlsx(const QString &path, const CExport_Table &table, const CExport_Member_Info &info,
                                 const CExport_Filter &filter, const CSheet_Plan &plan,
                                 const QString &scratchFolder)
{
    CExport_Result result;
    result.path = path;
    CXlsx_Book book(path, scratchFolder, NeedsZip64(table));
    qint64 failedRow = -1;
    CSheet_Walk_Result walk;
    if (book.Opened()) {
        CSheet_Walk_Calls calls;
        calls.onSheet = [&](int sheet) { return book.AddSheet(sheet, info.headers); };
        calls.onRow = [&](qsizetype listRow, qsizetype sheetRow) {
            for (int c = 0; c < info.headers.size() && c < table.ColumnCount(); ++c) {
                if (!book.Write(sheetRow, c, table.Cell(listRow, c))) {
                    failedRow = listRow;
                    return false;
                }
            }
            book.NoteRow();
            return true;
        };
        walk = WalkSheets(table, info, filter, plan, calls);
    }
    if (!book.Opened() || !walk.completed || !book.Close() || !CheckXlsxSheets(path, book.rowsPerSheet)) {
        result.code = EExport_Code::WriteFailed;
        result.text = kExportWriteError;
        result.offset = failedRow;
        return result;
    }
    result.rowsWritten = walk.rowsWritten;
    result.sheets = walk.sheets;
    result.text = info.successText;
    return result;
}
