/*
 * Builds small .xls and .xlsx workbooks in a temporary directory and checks how the import opens
 * them, reads their rows and stages numbers. For .xls, a BIFF record stream built with Record and
 * Label is stored in a compound file by WriteCompoundFile, while .xlsx packages come from the zip
 * builder helpers. OpenWorkbookByMethods picks a reader and logs the methods it tried under "Mode
 * : <letter>" prefixes. ImportSheetColumns then offers the chosen columns of each record to a
 * CImport_Inserter, whose rows reach the list only after CommitStaged. The last tests call the
 * compound-file stream reader directly.
 */
#include "core/import/excel_import.h"
#include "core/import/workbook_source.h"
#include "core/workbook/compound_file_reader.h"

#include "zip_builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <gtest/gtest.h>

namespace {

// A compound file with one stream, as an .xls keeps its records.
bool WriteCompoundFile(const QString &path, const char *streamName, const QByteArray &bytes)
{
    // The child stream is closed before the outer file, so it is complete when libgsf writes the
    // compound directory on closing the outfile. Only the result of the stream write is returned.
    gsf_init();
    GsfOutput *out = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!out)
        return false;
    GsfOutfile *ole = gsf_outfile_msole_new(out);
    GsfOutput *stream = gsf_outfile_new_child(ole, streamName, FALSE);
    const bool ok = gsf_output_write(stream, size_t(bytes.size()), reinterpret_cast<const guint8 *>(bytes.constData()));
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(out);
    return ok;
}

// Four-byte header: the record type, then the data length, each little-endian; for example
// Record(0x000A, {}) gives the bytes 0A 00 00 00 followed by no data.
QByteArray Record(quint16 type, const QByteArray &data)
{
    QByteArray r(4, 0);
    r[0] = char(type & 0xFF), r[1] = char(type >> 8), r[2] = char(data.size() & 0xFF), r[3] = char(data.size() >> 8);
    return r + data;
}

// Only the low byte of row, column and text length is written, so each must stay below 256; the
// text follows the three length bytes as single-byte characters.
QByteArray Label(quint16 row, quint16 col, const QByteArray &text)
{
    QByteArray d(6, 0);
    d[0] = char(row), d[2] = char(col), d[4] = 15;
    QByteArray len(3, 0);
    len[0] = char(text.size());
    return Record(0x0204, d + len + text);
}

// Sheet "Contacts": Mobile | Name, then two records.
QByteArray SmallBiffStream()
{
    // bof[0..1] hold the BOF version (0x0600 here); the two BOF records of the stream differ only
    // in byte 2.
    QByteArray bof(16, 0);
    bof[1] = 0x06, bof[2] = 0x05;
    QByteArray s = Record(0x0809, bof);
    // Data offset of the sheet-list record appended next: the first BOF takes 4 + 16 = 20 bytes,
    // so posAt is 24, where the first four data bytes are later patched.
    const qsizetype posAt = s.size() + 4;
    // The name length byte 8 matches the eight letters of "Contacts"; the first four of the six
    // zero bytes are overwritten below.
    s += Record(0x0085, QByteArray(6, 0) + QByteArray(1, 8) + QByteArray(1, 0) + "Contacts");
    s += Record(0x000A, {});
    // 24 + 20 bytes of the sheet-list record + 4 bytes of the end record gives 44, the stream
    // offset of the sheet's BOF, written little-endian into bytes 24 to 27.
    const qsizetype sheet = s.size();
    for (int i = 0; i < 4; ++i)
        s[posAt + i] = char((sheet >> (8 * i)) & 0xFF);
    bof[2] = 0x10;
    s += Record(0x0809, bof);
    // Row 0 holds the captions, one of them empty; rows 1 and 2 are the records, with "Asha" the
    // only cell that is not a number.
    s += Label(0, 0, "Mobile") + Label(0, 1, "") + Label(1, 0, "9876543210") + Label(1, 1, "Asha");
    s += Label(2, 0, "9876543211") + Label(2, 1, "9876543212");
    s += Record(0x000A, {});
    return s;
}

// gtest builds a fresh fixture for each test, so every test starts with an empty temporary
// directory, list, exclusion set and zeroed counters.
class ExcelMethods : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    CRecipient_List list;
    CExclusion_Numbers exclusion;
    ImportCounters counters;
    CImport_Request request = CImport_Request::ForMainWindow(true, false, QStringLiteral("Hi"), 0);
};

TEST_F(ExcelMethods, XlsReadsRecordsAfterTheFieldNamesRowByRow)
{
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    ASSERT_TRUE(WriteCompoundFile(path, "Workbook", SmallBiffStream()));
    CImport_Error_Log log;
    auto source = OpenWorkbookByMethods(path, log);
    ASSERT_TRUE(source);
    // The M method fails and is logged, and the ODBC method then opens the .xls.
    EXPECT_EQ(source->Method(), QStringLiteral("ODBC"));
    EXPECT_EQ(log.Text(), QStringLiteral("Mode : M - Microsoft Excel must be installed to use this feature.\n"));
    QStringList captions;
    ASSERT_TRUE(source->Captions(0, captions).ok());
    // The empty caption in column B is shown as "Untitled Column 1".
    EXPECT_EQ(ColumnListCaptions(captions), (QStringList{"Mobile", "Untitled Column 1"}));

    // Both columns are selected, so column B's "Asha" and "9876543212" are read as well.
    CSheet_Choice choice{0, QStringLiteral("Contacts"), captions, {true, true}};
    CImport_Inserter inserter(list, request, exclusion, counters);
    ASSERT_TRUE(ImportSheetColumns(*source, choice, inserter, log));
    EXPECT_TRUE(log.IsEmpty()); // a finished reading empties the log
    // Rows staged by the inserter appear in the list only after this commit.
    list.CommitStaged();
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Number(0), QStringLiteral("9876543210"));
    EXPECT_EQ(list.Number(1), QStringLiteral("9876543211")); // row 2, column A before row 2, column B
    EXPECT_EQ(list.Number(2), QStringLiteral("9876543212"));
    // The record rows hold four cells: three numbers accepted and "Asha" refused.
    EXPECT_EQ(counters, (ImportCounters{4, 3, 0, 0})); // "Asha" read and refused; captions are not records
}

TEST_F(ExcelMethods, XmlReadsTheCaptionRowAsData)
{
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(WriteZip(path, MinimalWorkbook({"<row><c t=\"inlineStr\"><is><t>Mobile</t></is></c></row>"
                                                "<row><c><v>9876543210</v></c></row>"})));
    CImport_Error_Log log;
    auto source = OpenWorkbookByMethods(path, log);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Method(), QStringLiteral("XML"));
    CSheet_Choice choice{0, {}, {QStringLiteral("Mobile")}, {true}};
    CImport_Inserter inserter(list, request, exclusion, counters);
    ASSERT_TRUE(ImportSheetColumns(*source, choice, inserter, log));
    // Unlike the .xls reader, "Mobile" from the caption row is read and refused, giving two cells
    // read and one number accepted.
    EXPECT_EQ(counters, (ImportCounters{2, 1, 0, 0}));
}

// Both readers hand on every record position, a sheet row without cells as an
// empty row, and as many as they count.
TEST_F(ExcelMethods, MissingRowsReadAsEmptyRecords)
{
    QByteArray xls = SmallBiffStream();
    // Move the last record down two rows: sheet rows 3 and 4 have no cells.
    const QByteArray last = Label(2, 0, "9876543211") + Label(2, 1, "9876543212");
    // Both sequences are the same size, so the sheet offset patched into the sheet-list record
    // still points at the sheet's BOF.
    xls.replace(last, Label(4, 0, "9876543211") + Label(4, 1, "9876543212"));
    const QString xlsPath = dir.filePath(QStringLiteral("gaps.xls"));
    ASSERT_TRUE(WriteCompoundFile(xlsPath, "Workbook", xls));
    const QString xlsxPath = dir.filePath(QStringLiteral("gaps.xlsx"));
    ASSERT_TRUE(WriteZip(xlsxPath, MinimalWorkbook({WorksheetXml(
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"5\"><c r=\"B5\"><v>2</v></c></row>",
        "<dimension ref=\"A1:B7\"/>")})));
    // The .xls reader leaves out the caption row and reports sheet rows 1 to 4; the .xlsx reader
    // reports every row up to the dimension's row 7, rows 6 and 7 being empty, and its row 5 pads
    // the missing A5 with an empty cell.
    struct
    {
        QString path;
        std::vector<QStringList> records;
    } cases[] = {
        {xlsPath, {{"9876543210", "Asha"}, {}, {}, {"9876543211", "9876543212"}}},
        {xlsxPath, {{}, {"1"}, {}, {}, {"", "2"}, {}, {}}},
    };
    for (const auto &c : cases) {
        // "gaps.xlsx" does not end with "xls", so only the first case goes to the BIFF reader.
        const auto opened = c.path.endsWith(u"xls") ? OpenXlsSource(c.path) : OpenXlsxSource(c.path);
        ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
        const auto &source = opened.value;
        std::vector<QStringList> got;
        int columns = 0, rows = 0;
        ASSERT_TRUE(source->ReadRecords(0, [&](CSheet_Row &&row) {
            // sheetRow must equal the index of the record, so no position is skipped or repeated.
            EXPECT_EQ(row.sheetRow, int(got.size()));
            QStringList cells;
            for (int k = 0; k < row.Width(); ++k)
                cells << row.Cell(k);
            got.push_back(cells);
            return true;
        }, columns, rows).ok());
        EXPECT_EQ(got, c.records) << c.path.toStdString();
        // The row count reported by ReadRecords must match the number of records delivered.
        EXPECT_EQ(rows, int(got.size())) << c.path.toStdString();
    }
}

// Excel 97 and some exporters name the BIFF8 stream "Book"; Excel 5's own BIFF5
// stream of that name stays refused.
TEST_F(ExcelMethods, XlsWorkbookStreamNames)
{
    // "BOOK" checks that the stream name is matched regardless of case.
    for (const char *name : {"Workbook", "Book", "BOOK"}) {
        const QString path = dir.filePath(QStringLiteral("%1.xls").arg(QLatin1String(name)));
        ASSERT_TRUE(WriteCompoundFile(path, name, SmallBiffStream()));
        const auto opened = OpenXlsSource(path);
        ASSERT_TRUE(opened.ok()) << name << ": " << opened.result.text.toStdString();
        EXPECT_EQ(opened.value->SheetNames(), QStringList{QStringLiteral("Contacts")});
    }
    QByteArray biff5 = SmallBiffStream();
    // The BOF data starts after the 4-byte header, so index 5 is bof[1], the high byte of the
    // version.
    biff5[5] = 0x05; // BOF version 0x0500
    const QString path = dir.filePath(QStringLiteral("excel95.xls"));
    ASSERT_TRUE(WriteCompoundFile(path, "Book", biff5));
    const auto opened = OpenXlsSource(path);
    EXPECT_FALSE(opened.value);
    EXPECT_EQ(opened.result.text, QStringLiteral("not a BIFF8 workbook stream"));
}

// A damaged package imports nothing: the reading fails before the first row.
TEST_F(ExcelMethods, DamagedPackageImportsNothing)
{
    // Each row gives a ten-digit number from 9876510000 to 9876511999, so any row that reached the
    // inserter would show in the counters.
    QByteArray rows;
    for (int i = 0; i < 2000; ++i)
        rows += QByteArray("<row><c><v>98765") + QByteArray::number(10000 + i) + "</v></c></row>";
    const QString path = dir.filePath(QStringLiteral("crc.xlsm"));
    ASSERT_TRUE(WriteZip(path, MinimalWorkbook({rows})));
    ASSERT_TRUE(CorruptCrc(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    CImport_Error_Log log;
    auto source = OpenWorkbookByMethods(path, log);
    // Opening succeeds with the damaged sheet entry; the failure only appears when the sheet is
    // read.
    ASSERT_TRUE(source);
    CSheet_Choice choice{0, {}, {QStringLiteral("x")}, {true}};
    CImport_Inserter inserter(list, request, exclusion, counters);
    EXPECT_FALSE(ImportSheetColumns(*source, choice, inserter, log));
    EXPECT_TRUE(log.Text().endsWith(QStringLiteral("\nMode : X - Failed to load excel sheet.\n"))) << log.Text().toStdString();
    EXPECT_EQ(inserter.Staged(), 0);
    EXPECT_EQ(counters, ImportCounters{});
}

TEST_F(ExcelMethods, FailuresAreLoggedUnderTheirPrefixes)
{
    const QString xlsx = dir.filePath(QStringLiteral("broken.xlsx"));
    QFile f(xlsx);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts like a zip archive but is not a valid package.
    f.write("PK not really");
    f.close();
    CImport_Error_Log log;
    EXPECT_FALSE(OpenWorkbookByMethods(xlsx, log));
    EXPECT_TRUE(log.Text().startsWith(QStringLiteral(
        "Mode : M - Microsoft Excel must be installed to use this feature.\n"
        "Mode : X - Error in loading excel file using xml option.\n")));

    const QString xls = dir.filePath(QStringLiteral("broken.xls"));
    // The same bytes under an .xls name go to the compound-file readers instead.
    QFile::copy(xlsx, xls);
    log.Clear();
    EXPECT_FALSE(OpenWorkbookByMethods(xls, log));
    EXPECT_NE(log.Text().indexOf(QStringLiteral("\nMode : O - ")), -1);
    EXPECT_EQ(log.Text().indexOf(QStringLiteral("Mode : X")), -1); // an .xls never goes to the package reader
}

TEST_F(ExcelMethods, CancelClearsTheLog)
{
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(WriteZip(path, MinimalWorkbook({"<row><c><v>9876543210</v></c></row>"})));
    CImport_Error_Log log;
    auto source = OpenWorkbookByMethods(path, log);
    ASSERT_TRUE(source);
    // Cancellation is already requested before the import starts.
    std::atomic_bool cancel{true};
    CImport_Inserter inserter(list, request, exclusion, counters);
    EXPECT_FALSE(ImportSheetColumns(*source, CSheet_Choice{0, {}, {QStringLiteral("A")}, {true}}, inserter, log, &cancel));
    EXPECT_TRUE(log.IsEmpty());
}

TEST(SheetDialogChecks, ColumnChoice)
{
    // An empty choice and a choice with nothing ticked give different messages; one ticked column
    // is enough.
    EXPECT_EQ(CheckColumnChoice({}), QStringLiteral("There is no column.\n\nOR\n\nNo column is selected."));
    EXPECT_EQ(CheckColumnChoice({false, false}), QStringLiteral("No column is selected."));
    EXPECT_EQ(CheckColumnChoice({false, true}), QString());
}

TEST(CompoundFile, StreamsByNameIgnoringCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.xls"));
    // The stream is stored as "WORKBOOK" and looked up as "Workbook", which checks the
    // case-insensitive match.
    ASSERT_TRUE(WriteCompoundFile(path, "WORKBOOK", "abc"));
    QByteArray out;
    ASSERT_TRUE(ReadCompoundStream(path, QStringLiteral("Workbook"), 1024, out).ok());
    EXPECT_EQ(out, QByteArray("abc"));
    EXPECT_EQ(ReadCompoundStream(path, QStringLiteral("Book"), 1024, out).code, EResult_Code::Missing);
    // The three-byte stream is larger than the cap of 2, so the read fails.
    EXPECT_FALSE(ReadCompoundStream(path, QStringLiteral("Workbook"), 2, out).ok()); // above the cap
}

// A root directory entry with a sibling link (a damaged file; the fuzzer's seed of
// it is fuzz/corpus/fuzz_xls_reader/root_entry_with_siblings.xls): libgsf would take
// the sibling's entry, leave it unfreed and then miss the stream under the root.
TEST(CompoundFile, RootEntrySiblingsAreCutOff)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.xls"));
    ASSERT_TRUE(WriteCompoundFile(path, "Workbook", "abc"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Header bytes 0x30 and 0x31 hold the low 16 bits of the first directory sector; sector n
    // starts at (n + 1) * 512 after the 512-byte header, so sector 1 would put the root entry at
    // 1024.
    const quint32 directory = quint32(quint8(bytes[0x30])) | quint32(quint8(bytes[0x31])) << 8;
    const qsizetype root = qsizetype(directory + 1) * 512;
    // The UTF-16 name "Root " confirms the offset found the root directory entry.
    ASSERT_EQ(bytes.mid(root, 10), QByteArray("R\0o\0o\0t\0 \0", 10));
    bytes[root + 0x44] = 1, bytes[root + 0x45] = 0, bytes[root + 0x46] = 0, bytes[root + 0x47] = 0; // left: entry 1
    f.seek(0);
    f.write(bytes);
    f.close();
    QByteArray out;
    ASSERT_TRUE(ReadCompoundStream(path, QStringLiteral("Workbook"), 1024, out).ok());
    EXPECT_EQ(out, QByteArray("abc"));
    // The in-memory reader must handle the same damaged bytes as the file reader.
    ASSERT_TRUE(ReadCompoundStreamFromMemory(bytes, QStringLiteral("Workbook"), 1024, out).ok());
    EXPECT_EQ(out, QByteArray("abc"));
}

} // namespace
