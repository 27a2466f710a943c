/*
 * Opens an .xls or .xlsx workbook behind one interface for the sheet dialog and the import. The
 * .xls source reads the BIFF stream out of the compound file and parses its globals once. The
 * .xlsx source passes every call on to the package reader. OpenWorkbookByMethods picks the source
 * by the file's suffix and writes each failure into the error log under that method's prefix.
 */
#include "core/import/workbook_source.h"

#include "core/workbook/biff_workbook.h"
#include "core/workbook/compound_file_reader.h"
#include "core/workbook/xlsx_workbook.h"

#include <QFileInfo>

namespace {

// Largest Workbook stream read: an .xls holds at most 65536 x 256 cells.
constexpr qint64 kMaxWorkbookStream = qint64(512) << 20;

class CXls_Source final : public CWorkbook_Source
{
public:
    CResult Open(const QString &path)
    {
        // The raw stream is kept in the source, so each later Captions or ReadRecords call can
        // parse the sheet again from it.
        CResult r = ReadCompoundStream(path, QStringLiteral("Workbook"), kMaxWorkbookStream, stream);
        // Excel 97 and some exporters name the BIFF8 stream "Book" (as Excel 5 did,
        // whose own streams the parse then refuses as not BIFF8).
        if (r.code == EResult_Code::Missing)
            r = ReadCompoundStream(path, QStringLiteral("Book"), kMaxWorkbookStream, stream);
        if (!r.ok())
            return r;
        return ParseBiffGlobals(stream, workbook);
    }
    QString Method() const override { return QStringLiteral("ODBC"); }
    QString Prefix() const override { return kPrefixOdbc; }
    const QStringList &SheetNames() const override { return workbook.sheetNames; }

    CResult Captions(int sheet, QStringList &captions) override
    {
        captions.clear();
        std::vector<CSheet_Row> rows;
        CResult r = ReadBiffSheet(stream, workbook, sheet, rows);
        if (!r.ok() || rows.empty())
            return r;
        // The caption count is the width of the widest row in the sheet, not of the first row
        // alone.
        const int width = Width(rows);
        for (int c = 0; c < width; ++c)
            captions << rows.front().Cell(c);
        return r;
    }

    CResult ReadRecords(int sheet, const FRow &onRow, int &columns, int &count) override
    {
        std::vector<CSheet_Row> rows;
        CResult r = ReadBiffSheet(stream, workbook, sheet, rows);
        columns = rows.empty() ? 0 : Width(rows);
        // Example: field names on sheet row 2 and the last row on sheet row 7 give a count of 5,
        // records 0 to 4.
        count = rows.empty() ? 0 : rows.back().sheetRow - rows.front().sheetRow;
        if (!r.ok() || rows.empty())
            return r;
        // Record n is sheet row n below the field names: a row without cells is
        // an empty record.
        const int header = rows.front().sheetRow;
        int next = 0;
        // Example: rows on sheet rows 2, 4 and 7 make row 4 record 1, after an empty record 0, and
        // make row 7 record 4, after empty records 2 and 3; a false from onRow stops both the gap
        // filling and the loop.
        for (size_t i = 1; i < rows.size(); ++i) {
            const int record = rows[i].sheetRow - header - 1;
            for (; next < record; ++next) {
                CSheet_Row empty;
                empty.sheetRow = next;
                if (!onRow(std::move(empty)))
                    return r;
            }
            rows[i].sheetRow = record;
            ++next;
            if (!onRow(std::move(rows[i])))
                break;
        }
        return r;
    }

private:
    static int Width(const std::vector<CSheet_Row> &rows)
    {
        int width = 0;
        for (const CSheet_Row &row : rows)
            width = qMax(width, row.Width());
        return width;
    }
    QByteArray stream;
    CBiff_Workbook workbook;
};

class CXlsx_Source final : public CWorkbook_Source
{
public:
    CResult Open(const QString &path) { return workbook.Open(path); }
    QString Method() const override { return QStringLiteral("XML"); }
    QString Prefix() const override { return kPrefixXml; }
    const QStringList &SheetNames() const override { return workbook.SheetNames(); }

    CResult Captions(int sheet, QStringList &captions) override
    {
        CXlsx_Workbook::CSheet_Shape shape;
        return workbook.ReadCaptions(sheet, captions, shape);
    }

    CResult ReadRecords(int sheet, const FRow &onRow, int &columns, int &rows) override
    {
        CXlsx_Workbook::CSheet_Shape shape;
        CResult r = workbook.ReadRows(sheet, onRow, shape);
        columns = shape.columns;
        rows = shape.rows;
        return r;
    }

private:
    CXlsx_Workbook workbook;
};

} // namespace

// Open is not part of the interface, so the source is opened as its concrete type and turned into
// the base pointer only once opening succeeded; on failure only the result is returned.
CResult_Of<std::unique_ptr<CWorkbook_Source>> OpenXlsSource(const QString &path)
{
    auto source = std::make_unique<CXls_Source>();
    if (CResult opened = source->Open(path); !opened.ok())
        return opened;
    return std::unique_ptr<CWorkbook_Source>(std::move(source));
}

CResult_Of<std::unique_ptr<CWorkbook_Source>> OpenXlsxSource(const QString &path)
{
    auto source = std::make_unique<CXlsx_Source>();
    if (CResult opened = source->Open(path); !opened.ok())
        return opened;
    return std::unique_ptr<CWorkbook_Source>(std::move(source));
}

std::unique_ptr<CWorkbook_Source> OpenWorkbookByMethods(const QString &path, CImport_Error_Log &log)
{
    // Spreadsheet automation does not exist on this platform: it fails at once.
    log.Append(kPrefixAutomation + kMsgExcelNotInstalled);
    // Only the suffix "xls", in any letter case, goes to the BIFF reader; every other suffix,
    // including .xlsm, .xltx and .xltm, goes to the package reader.
    const bool isXls = QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0;
    if (isXls) {
        auto opened = OpenXlsSource(path);
        if (!opened.ok())
            log.Append(kPrefixOdbc + opened.result.text);
        return std::move(opened.value);
    }
    auto opened = OpenXlsxSource(path);
    if (!opened.ok())
        log.Append(kPrefixXml + kMsgXmlLoadError + opened.result.text);
    return std::move(opened.value);
}

QStringList ColumnListCaptions(const QStringList &captions)
{
    QStringList shown;
    int untitled = 0;
    // Example: {"Name", "", "Phone", ""} shows as {"Name", "Untitled Column 1", "Phone", "Untitled
    // Column 2"}; captions that have text do not move the counter.
    for (const QString &caption : captions)
        shown << (caption.isEmpty() ? QStringLiteral("Untitled Column %1").arg(++untitled) : caption);
    return shown;
}
