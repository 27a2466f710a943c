/*
 * Builds a small BIFF8 workbook stream in memory and checks the reader against it.
 * ParseBiffGlobals must run first: it fills a CBiff_Workbook with worksheet names and shared
 * strings, and ReadBiffSheet then uses that workbook to turn one sheet's records into rows of
 * text. CBiff_Builder appends little-endian records. BuildWorkbook writes the globals, patches the
 * sheet's stream offset into the sheet-list record, and then writes the cells. Further tests cut
 * the stream at every length, feed text that is not BIFF, insert a FILEPASS record and decode RK
 * numbers directly.
 */
#include "import/biff_workbook.h"

#include <QtEndian>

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
        // Each record is a 16-bit type and a 16-bit data length, both little-endian, followed by
        // the data; the cast keeps only 16 bits of the length.
        stream += U16(type) + U16(quint16(data.size())) + data;
    }
    static QByteArray U16(quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; }
    static QByteArray U32(quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; }
    static QByteArray F64(double d) { QByteArray b(8, 0); std::memcpy(b.data(), &d, 8); return b; }
    // A cell header: row, column, then format index 15.
    static QByteArray Cell(quint16 row, quint16 col) { return U16(row) + U16(col) + U16(15); }
    static QByteArray Compressed(const char *text)
    {
        // A 16-bit character count and a flags byte of 0, meaning one byte per character, then the
        // characters without a terminator.
        return U16(quint16(std::strlen(text))) + QByteArray(1, 0) + QByteArray(text);
    }
};

QByteArray BuildWorkbook()
{
    CBiff_Builder b;
    b.Record(0x0809, CBiff_Builder::U16(0x0600) + CBiff_Builder::U16(0x0005) + QByteArray(12, 0));
    // The sheet-list record's stream offset sits just past the 4-byte record header; it is written
    // as 0 here and patched once the sheet's position is known.
    const qsizetype sheetPosAt = b.stream.size() + 4;
    // After the offset come a visibility byte, a sheet-type byte (0 here, 2 for the chart), the
    // name length 8 and a flags byte of 0, then "Contacts".
    b.Record(0x0085, CBiff_Builder::U32(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 8) + QByteArray(1, 0)
                         + "Contacts");
    b.Record(0x0085, CBiff_Builder::U32(0) + QByteArray(1, 0) + QByteArray(1, 2) + QByteArray(1, 5) + QByteArray(1, 0)
                         + "Chart"); // a chart sheet is not a worksheet
    // SST: "Mobile"; a 10-character string cut after 4 characters, the rest 16-bit in
    // a CONTINUE; a rich string whose run data crosses into a second CONTINUE.
    QByteArray sst = CBiff_Builder::U32(3) + CBiff_Builder::U32(3) + CBiff_Builder::Compressed("Mobile");
    // The string claims length 10, but only "abcd" fits before the record ends.
    sst += CBiff_Builder::U16(10) + QByteArray(1, 0) + "abcd";
    b.Record(0x00FC, sst);
    // The continuation restarts the cut string with a fresh flags byte of 1, so the remaining six
    // characters are 16-bit; the `if` skips the literal's terminating zero.
    QByteArray cont(1, 1);
    for (char16_t c : u"efghi\u20AC")
        if (c)
            cont += CBiff_Builder::U16(c);
    // The third string has length 2 and flags 0x08 for rich text with one run; "ok" is followed by
    // only two of the run's four bytes.
    cont += CBiff_Builder::U16(2) + QByteArray(1, 0x08) + CBiff_Builder::U16(1) + "ok" + QByteArray(2, 0);
    b.Record(0x003C, cont);
    b.Record(0x003C, QByteArray(2, 0)); // the rest of the run
    b.Record(0x000A, {});

    const quint32 sheetPos = quint32(b.stream.size());
    // The sheet's BOF record starts at this offset, and the placeholder now points to it.
    qToLittleEndian(sheetPos, b.stream.data() + sheetPosAt);
    b.Record(0x0809, CBiff_Builder::U16(0x0600) + CBiff_Builder::U16(0x0010) + QByteArray(12, 0));
    // By row: 0 holds shared string 0 and an inline label; 1 a double and an RK integer; 2 one
    // multi-RK record over columns 0 to 1; 3 formulas with a string and a numeric result; 4 a
    // boolean and shared string 1; 5 shared strings 2 and 99.
    b.Record(0x00FD, CBiff_Builder::Cell(0, 0) + CBiff_Builder::U32(0));
    b.Record(0x0204, CBiff_Builder::Cell(0, 1) + CBiff_Builder::Compressed("Name"));
    b.Record(0x0203, CBiff_Builder::Cell(1, 0) + CBiff_Builder::F64(919876543210.0));
    b.Record(0x027E, CBiff_Builder::Cell(1, 1) + CBiff_Builder::U32((42u << 2) | 2u));
    b.Record(0x00BD, CBiff_Builder::U16(2) + CBiff_Builder::U16(0) + CBiff_Builder::U16(15)
                         + CBiff_Builder::U32((1234u << 2) | 3u) + CBiff_Builder::U16(15)
                         + CBiff_Builder::U32((7u << 2) | 2u) + CBiff_Builder::U16(1));
    QByteArray stringResult(8, 0);
    // 0xFF in bytes 6 and 7 of the result marks a string result, whose text comes in the record
    // that follows.
    stringResult[6] = char(0xFF), stringResult[7] = char(0xFF);
    b.Record(0x0006, CBiff_Builder::Cell(3, 0) + stringResult + QByteArray(6, 0));
    b.Record(0x0207, CBiff_Builder::Compressed("formula text"));
    b.Record(0x0006, CBiff_Builder::Cell(3, 1) + CBiff_Builder::F64(5.5) + QByteArray(6, 0));
    // A value byte of 1 with a type byte of 0 reads back as "true".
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
    ASSERT_TRUE(ParseBiffGlobals(stream, wb).ok());
    EXPECT_EQ(wb.sheetNames, QStringList{QStringLiteral("Contacts")});
    // There are three strings despite the cuts: the second joins its 8-bit and 16-bit parts, and
    // the third reads whole although its run data spans two continuations.
    ASSERT_EQ(wb.sharedStrings.size(), 3u);
    EXPECT_EQ(wb.sharedStrings[1], QStringLiteral("abcdefghi\u20AC"));
    EXPECT_EQ(wb.sharedStrings[2], QStringLiteral("ok"));

    std::vector<CSheet_Row> rows;
    ASSERT_TRUE(ReadBiffSheet(stream, wb, 0, rows).ok());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].Cell(0), QStringLiteral("Mobile"));
    EXPECT_EQ(rows[0].Cell(1), QStringLiteral("Name"));
    // The 12-digit double reads back with all its digits and no exponent or decimals.
    EXPECT_EQ(rows[1].Cell(0), QStringLiteral("919876543210"));
    EXPECT_EQ(rows[1].Cell(1), QStringLiteral("42"));
    // With both low bits set, the RK value is an integer divided by 100: 1234 gives 12.34.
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
    // Offset 20 is just past the BOF record (a 4-byte header and 16 bytes of data); the inserted
    // record has type 0x2F and no data.
    locked.insert(20, QByteArray("\x2F\x00\x00\x00", 4)); // FILEPASS right after BOF
    EXPECT_EQ(ParseBiffGlobals(locked, wb).code, CImport_Result::Refused);
}

TEST(BiffReader, RkValues)
{
    // Bit 1 set means the upper 30 bits hold a signed integer, and bit 0 set divides the value by
    // 100.
    EXPECT_EQ(DecodeRk((42u << 2) | 2u), 42.0);
    EXPECT_EQ(DecodeRk((1234u << 2) | 3u), 12.34);
    EXPECT_EQ(DecodeRk(quint32(-5 << 2) | 2u), -5.0);
    EXPECT_EQ(DecodeRk(0x3FF00000u), 1.0); // the high 30 bits of a double
}

} // namespace
