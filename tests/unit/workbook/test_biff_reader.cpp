/*
 * Builds BIFF8 streams byte by byte and checks the workbook reader against them. CBiff_Builder
 * appends each record as a little-endian 16-bit type, a 16-bit data length and the data.
 * BuildWorkbook and BuildBook write a globals part, then patch the sheet entry's U32 with the
 * offset where the worksheet's BOF begins, then write the worksheet. ParseBiffGlobals runs first
 * and fills a CBiff_Workbook, and ReadBiffSheet takes that workbook together with the same stream
 * to turn the sheet's records into CSheet_Row cells. Cut and locked streams must end in a result
 * code and never in a read past the data.
 */
#include "core/workbook/biff_workbook.h"

#include <QtEndian>

#include "param_names.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a BIFF8 workbook stream record by record.
class CBiff_Builder
{
public:
    QByteArray stream;
    void Record(quint16 type, const QByteArray &data)
    {
        stream += U16(type) + U16(quint16(data.size())) + data;
    }
    static QByteArray U16(quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; }
    static QByteArray U32(quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; }
    static QByteArray F64(double d) { QByteArray b(8, 0); std::memcpy(b.data(), &d, 8); return b; }
    // Cell header: row, column, then XF index 15 for every cell built this way.
    static QByteArray Cell(quint16 row, quint16 col) { return U16(row) + U16(col) + U16(15); }
    static QByteArray Compressed(const char *text)
    {
        // A 16-bit character count, then a flags byte of 0, so each character takes one byte.
        return U16(quint16(std::strlen(text))) + QByteArray(1, 0) + QByteArray(text);
    }
};

QByteArray BuildWorkbook()
{
    CBiff_Builder b;
    // Globals BOF: version 0x0600 and substream type 5, padded with 12 zero bytes to 16 data
    // bytes.
    b.Record(0x0809, CBiff_Builder::U16(0x0600) + CBiff_Builder::U16(0x0005) + QByteArray(12, 0));
    // Offset of the next record's data, 4 bytes past its header, where the sheet entry's U32
    // position sits until it is patched below.
    const qsizetype sheetPosAt = b.stream.size() + 4;
    // Sheet entry: position placeholder, a visibility byte, sheet type 0, name length 8, flags 0
    // for one-byte characters, then the name.
    b.Record(0x0085, CBiff_Builder::U32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 8) + QByteArray(1, 0)
                         + "Contacts");
    // Same layout with type byte 2, so sheetNames must hold Contacts alone.
    b.Record(0x0085, CBiff_Builder::U32(0) + QByteArray(1, 0) + QByteArray(1, 2) + QByteArray(1, 5) + QByteArray(1, 0)
                         + "Chart"); // a chart sheet is not a worksheet
    // SST: "Mobile"; a 10-character string cut after 4 characters, the rest 16-bit in
    // a CONTINUE; a rich string whose run data crosses into a second CONTINUE.
    QByteArray sst = CBiff_Builder::U32(3) + CBiff_Builder::U32(3) + CBiff_Builder::Compressed("Mobile");
    // String 1 declares 10 characters but the record ends after abcd, so the reader has to take
    // the other 6 from the next CONTINUE.
    sst += CBiff_Builder::U16(10) + QByteArray(1, 0) + "abcd";
    b.Record(0x00FC, sst);
    // A CONTINUE that resumes a cut string starts with a fresh flags byte; 1 switches the rest of
    // the string to two bytes per character.
    QByteArray cont(1, 1);
    // The range loop also visits the literal's closing zero, which is skipped so only efghi€ is
    // written.
    for (char16_t c : u"efghi\u20AC")
        if (c)
            cont += CBiff_Builder::U16(c);
    // String 2: 2 characters, flags 0x08 for rich text, one run, "ok", then only 2 of the run's 4
    // bytes.
    cont += CBiff_Builder::U16(2) + QByteArray(1, 0x08) + CBiff_Builder::U16(1) + "ok" + QByteArray(2, 0);
    b.Record(0x003C, cont);
    // The run's last 2 bytes come in a second CONTINUE; skipping them must still leave exactly
    // three strings.
    b.Record(0x003C, QByteArray(2, 0)); // the rest of the run
    b.Record(0x000A, {});

    const quint32 sheetPos = quint32(b.stream.size());
    // The Contacts entry now points at the worksheet BOF written next, which ReadBiffSheet with
    // index 0 depends on.
    qToLittleEndian(sheetPos, b.stream.data() + sheetPosAt);
    b.Record(0x0809, CBiff_Builder::U16(0x0600) + CBiff_Builder::U16(0x0010) + QByteArray(12, 0));
    b.Record(0x00FD, CBiff_Builder::Cell(0, 0) + CBiff_Builder::U32(0));
    b.Record(0x0204, CBiff_Builder::Cell(0, 1) + CBiff_Builder::Compressed("Name"));
    b.Record(0x0203, CBiff_Builder::Cell(1, 0) + CBiff_Builder::F64(919876543210.0));
    b.Record(0x027E, CBiff_Builder::Cell(1, 1) + CBiff_Builder::U32((42u << 2) | 2u));
    // Row 2 from column 0 to 1, each value an XF and an RK: 1234 with bits 0 and 1 set reads as
    // 1234 / 100 = 12.34, and integer 7 reads as 7.
    b.Record(0x00BD, CBiff_Builder::U16(2) + CBiff_Builder::U16(0) + CBiff_Builder::U16(15)
                         + CBiff_Builder::U32((1234u << 2) | 3u) + CBiff_Builder::U16(15)
                         + CBiff_Builder::U32((7u << 2) | 2u) + CBiff_Builder::U16(1));
    // Result bytes 6 and 7 set to FFFF with byte 0 at 0 mark a string result, whose text is the
    // record that follows.
    QByteArray stringResult(8, 0);
    stringResult[6] = char(0xFF), stringResult[7] = char(0xFF);
    b.Record(0x0006, CBiff_Builder::Cell(3, 0) + stringResult + QByteArray(6, 0));
    b.Record(0x0207, CBiff_Builder::Compressed("formula text"));
    b.Record(0x0006, CBiff_Builder::Cell(3, 1) + CBiff_Builder::F64(5.5) + QByteArray(6, 0));
    // Row 4, column 0: value 1 with error flag 0 is a boolean and reads as true.
    b.Record(0x0205, CBiff_Builder::Cell(4, 0) + QByteArray(1, 1) + QByteArray(1, 0));
    b.Record(0x00FD, CBiff_Builder::Cell(4, 1) + CBiff_Builder::U32(1));
    b.Record(0x00FD, CBiff_Builder::Cell(5, 0) + CBiff_Builder::U32(2));
    b.Record(0x00FD, CBiff_Builder::Cell(5, 1) + CBiff_Builder::U32(99)); // beyond the table
    b.Record(0x000A, {});
    return b.stream;
}

TEST(BiffReader, SheetsStringsAndCells)
{
    const QByteArray stream = BuildWorkbook();
    CBiff_Workbook wb;
    // Globals are parsed first because the sheet's index cells resolve against the shared strings
    // found here.
    ASSERT_TRUE(ParseBiffGlobals(stream, wb).ok());
    EXPECT_EQ(wb.sheetNames, QStringList{QStringLiteral("Contacts")});
    ASSERT_EQ(wb.sharedStrings.size(), 3u);
    EXPECT_EQ(wb.sharedStrings[1], QStringLiteral("abcdefghi\u20AC"));
    EXPECT_EQ(wb.sharedStrings[2], QStringLiteral("ok"));

    std::vector<CSheet_Row> rows;
    ASSERT_TRUE(ReadBiffSheet(stream, wb, 0, rows).ok());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].Cell(0), QStringLiteral("Mobile"));
    EXPECT_EQ(rows[0].Cell(1), QStringLiteral("Name"));
    EXPECT_EQ(rows[1].Cell(0), QStringLiteral("919876543210"));
    EXPECT_EQ(rows[1].Cell(1), QStringLiteral("42"));
    EXPECT_EQ(rows[2].Cell(0), QStringLiteral("12.34"));
    EXPECT_EQ(rows[2].Cell(1), QStringLiteral("7"));
    EXPECT_EQ(rows[3].sheetRow, 3);
    EXPECT_EQ(rows[3].Cell(0), QStringLiteral("formula text"));
    EXPECT_EQ(rows[3].Cell(1), QStringLiteral("5.5"));
    EXPECT_EQ(rows[4].Cell(0), QStringLiteral("true"));
    EXPECT_EQ(rows[4].Cell(1), QStringLiteral("abcdefghi\u20AC"));
    EXPECT_EQ(rows[5].Cell(0), QStringLiteral("ok"));
    EXPECT_EQ(rows[5].Cell(1), QString()); // an index beyond the table reads nothing
}

TEST(BiffReader, CutStreamsFailWithoutOverreading)
{
    const QByteArray stream = BuildWorkbook();
    // Every prefix gives a value or an error, never a crash (ASan watches).
    for (qsizetype n = 0; n < stream.size(); ++n) {
        const QByteArray cut = stream.left(n);
        CBiff_Workbook wb;
        if (ParseBiffGlobals(cut, wb).ok()) {
            std::vector<CSheet_Row> rows;
            ReadBiffSheet(cut, wb, 0, rows);
        }
    }
    CBiff_Workbook wb;
    EXPECT_FALSE(ParseBiffGlobals(QByteArray("not biff"), wb).ok());
    QByteArray locked = stream;
    // The BOF is 4 header bytes plus 16 data bytes, so offset 20 places the inserted empty record
    // right after it.
    locked.insert(20, QByteArray("\x2F\x00\x00\x00", 4)); // FILEPASS right after BOF
    EXPECT_EQ(ParseBiffGlobals(locked, wb).code, EResult_Code::Refused);
}

// One worksheet "S" after globals that end with `globals`; `body` is the sheet's
// records between its BOF and EOF.
QByteArray BuildBook(const QByteArray &globals, const QByteArray &body)
{
    using B = CBiff_Builder;
    B b;
    b.Record(0x0809, B::U16(0x0600) + B::U16(0x0005) + QByteArray(12, 0));
    const qsizetype sheetPosAt = b.stream.size() + 4;
    b.Record(0x0085, B::U32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 1) + QByteArray(1, 0) + "S");
    // Extra globals such as XF, FORMAT or the date-system record go before the globals EOF.
    b.stream += globals;
    b.Record(0x000A, {});
    qToLittleEndian(quint32(b.stream.size()), b.stream.data() + sheetPosAt);
    b.Record(0x0809, B::U16(0x0600) + B::U16(0x0010) + QByteArray(12, 0));
    b.stream += body;
    b.Record(0x000A, {});
    return b.stream;
}

QByteArray Rec(quint16 type, const QByteArray &data)
{
    CBiff_Builder b;
    b.Record(type, data);
    return b.stream;
}
QByteArray Number(quint16 row, quint16 col, double v, quint16 xf = 0)
{
    return Rec(0x0203, CBiff_Builder::U16(row) + CBiff_Builder::U16(col) + CBiff_Builder::U16(xf) + CBiff_Builder::F64(v));
}
// An XF of 20 data bytes whose second 16-bit field is the number format id; everything else is
// zero.
QByteArray Xf(quint16 format) { return Rec(0x00E0, CBiff_Builder::U16(0) + CBiff_Builder::U16(format) + QByteArray(16, 0)); }
QByteArray Format(quint16 id, const char *code)
{
    return Rec(0x041E, CBiff_Builder::U16(id) + CBiff_Builder::Compressed(code));
}
// BOF with substream type 0x0020; the reader has to skip the records up to the matching EOF.
QByteArray ChartBof() { return Rec(0x0809, CBiff_Builder::U16(0x0600) + CBiff_Builder::U16(0x0020) + QByteArray(12, 0)); }
QByteArray Eof() { return Rec(0x000A, {}); }

struct CSheet_Case
{
    const char *name;
    QByteArray globals;
    QByteArray body;
    std::vector<QStringList> rows; // each row's cells up to its last
};

class BiffSheet : public ::testing::TestWithParam<CSheet_Case> {};

TEST_P(BiffSheet, Cells)
{
    const QByteArray stream = BuildBook(GetParam().globals, GetParam().body);
    CBiff_Workbook wb;
    ASSERT_TRUE(ParseBiffGlobals(stream, wb).ok());
    std::vector<CSheet_Row> rows;
    ASSERT_TRUE(ReadBiffSheet(stream, wb, 0, rows).ok());
    std::vector<QStringList> texts;
    for (const CSheet_Row &row : rows) {
        QStringList cells;
        for (int c = 0; c < row.Width(); ++c)
            cells << row.Cell(c);
        texts.push_back(cells);
    }
    EXPECT_EQ(texts, GetParam().rows);
}

// XF 0 is General; the cases add their own XFs after it.
const QByteArray kXfGeneral = Xf(0);

// XFs are numbered in order of appearance, so in the date case XF 1 is format 14, XF 2 dd/mm/yyyy
// hh:mm, XF 3 [h]:mm, XF 4 format 22 and XF 5 format 45, and 1.5 under [h]:mm reads as 1899-12-31
// 12:00. In the first case the chart holds a nested chart BOF, so only the second EOF returns to
// the sheet. Only rows with cells are listed, so row 2 follows row 0 directly.
INSTANTIATE_TEST_SUITE_P(Records, BiffSheet, ::testing::Values(
    CSheet_Case{"embedded chart's cached series are not cells", {},
                Number(0, 0, 1) + ChartBof() + Number(0, 0, 99) + Number(1, 0, 2) + ChartBof() + Eof() + Eof()
                    + Number(2, 0, 3),
                {{"1"}, {"3"}}},
    CSheet_Case{"sheet holding only a chart is blank", {}, ChartBof() + Number(0, 0, 2) + Number(1, 0, 6) + Eof(), {}},
    CSheet_Case{"BIFF4 formula record number carries its cached value", {},
                Rec(0x0406, CBiff_Builder::Cell(0, 0) + CBiff_Builder::F64(42) + QByteArray(6, 0))
                    + Rec(0x0006, CBiff_Builder::Cell(0, 1) + CBiff_Builder::F64(0.5) + QByteArray(6, 0)),
                {{"42", "0.5"}}},
    CSheet_Case{"small fraction without exponent", {}, Number(0, 0, 0.0004) + Number(0, 1, 1234.5678),
                {{"0.0004", "1234.5678"}}},
    CSheet_Case{"number formats give the General text", kXfGeneral + Xf(3) + Xf(7) + Format(164, "0") + Xf(164),
                Number(0, 0, 919876543210.0, 1) + Number(0, 1, 12.5, 2) + Number(0, 2, 9876543210.0, 3),
                {{"919876543210", "12.5", "9876543210"}}},
    CSheet_Case{"date formats give the date text",
                kXfGeneral + Xf(14) + Format(164, "dd/mm/yyyy hh:mm") + Xf(164) + Format(165, "[h]:mm") + Xf(165)
                    + Xf(22) + Xf(45),
                Number(0, 0, 45000.5, 1) + Number(0, 1, 45000.25, 2) + Number(0, 2, 1.5, 3)
                    + Number(0, 3, 45000, 4) + Number(0, 4, 0.75, 5),
                {{"2023-03-15 12:00:00", "2023-03-15 06:00:00", "1899-12-31 12:00:00", "2023-03-15 00:00:00",
                  "1899-12-30 18:00:00"}}},
    CSheet_Case{"1904 date system", Rec(0x0022, CBiff_Builder::U16(1)) + kXfGeneral + Xf(14),
                Number(0, 0, 0, 1), {{"1904-01-01 00:00:00"}}},
    CSheet_Case{"GENERAL in capitals and quoted letters are no date",
                kXfGeneral + Format(164, "GENERAL") + Xf(164) + Format(165, "\"day\" 0") + Xf(165),
                Number(0, 0, 7, 1) + Number(0, 1, 8, 2), {{"7", "8"}}}),
    RowName<CSheet_Case>);

TEST(BiffReader, RkValues)
{
    // Bit 1 marks a signed 30-bit integer in the high bits, and bit 0 divides the value by 100, so
    // -5 keeps its sign.
    EXPECT_EQ(DecodeRk((42u << 2) | 2u), 42.0);
    EXPECT_EQ(DecodeRk((1234u << 2) | 3u), 12.34);
    EXPECT_EQ(DecodeRk(quint32(-5 << 2) | 2u), -5.0);
    EXPECT_EQ(DecodeRk(0x3FF00000u), 1.0); // the high 30 bits of a double
}

} // namespace
