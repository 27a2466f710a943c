/*
 * Runs a table of byte sequences through ReadUserTextFile with a per-row size limit. It checks the
 * result code, the text on success and the reported offset on failure. When the bytes fit the
 * limit, DecodeUserText on the same bytes must give the same code and text, so the in-memory
 * decoder and the file reader agree. PrintTo and RowName give each row its name in test output.
 */
#include "core/app/user_text_file.h"

#include "param_names.h"
#include "qstring_printer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row: the bytes of a file, the limit its reader sets, and what comes out.
struct CUser_Text_Row
{
    const char *name;
    QByteArray bytes;
    EResult_Code code;
    QString text;       // when Ok
    qint64 offset = -1; // when failed
    // This is the limit passed to the reader. Most rows keep the default of 64, and the limit rows
    // set 8.
    qint64 maxBytes = 64;
};

void PrintTo(const CUser_Text_Row &row, std::ostream *os) { *os << row.name; }

class UserTextFile : public ::testing::TestWithParam<CUser_Text_Row>
{
};

// Every row goes through the file reader, so the size rule and the decoding are
// checked together, as a command meets them.
TEST_P(UserTextFile, TakesTextAndRefusesWhatIsNot)
{
    const CUser_Text_Row &row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(row.bytes), row.bytes.size());
    file.close();

    const CResult_Of<QString> got = ReadUserTextFile(path, row.maxBytes);
    EXPECT_EQ(got.result.code, row.code) << got.result.text.toStdString();
    if (row.code == EResult_Code::Ok) {
        EXPECT_EQ(got.value, row.text);
    } else {
        EXPECT_FALSE(got.result.text.isEmpty());
        // The offset is counted from the file start, including any mark. It is 1 for the nul in
        // "h\0i", 4 for the UTF-16 control after the mark and 'h', the limit (8) for TooLarge, and
        // -1 where no single byte is named.
        EXPECT_EQ(got.result.offset, row.offset);
    }
    // Only rows within the limit are decoded again from memory, since only their file result comes
    // from the content alone.
    if (row.bytes.size() <= row.maxBytes) {
        const CResult_Of<QString> decoded = DecodeUserText(row.bytes);
        EXPECT_EQ(decoded.result.code, got.result.code);
        EXPECT_EQ(decoded.value, got.value);
    }
}

const QString kRussian = QString::fromUtf8("Привет");

// A UTF-16 file needs its mark, and an 8-bit byte with no code-page letter, such as 0x81, becomes
// the control character of the same code. Only one trailing line break is dropped. The oversize
// all-nul row shows that size is judged before content.
INSTANTIATE_TEST_SUITE_P(Rows, UserTextFile, ::testing::Values(
    CUser_Text_Row{"utf8 without mark", QByteArray("h\xC3\xA9llo\ntwo\n"), EResult_Code::Ok, QString::fromUtf8("héllo\ntwo")},
    CUser_Text_Row{"utf8 with mark", QByteArray("\xEF\xBB\xBFhi\r\n"), EResult_Code::Ok, QStringLiteral("hi")},
    CUser_Text_Row{"utf8 with mark only", QByteArray("\xEF\xBB\xBF"), EResult_Code::Ok, QString()},
    CUser_Text_Row{"utf16 with mark", QByteArray("\xFF\xFE\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04\r\0\n\0", 18),
                   EResult_Code::Ok, kRussian},
    CUser_Text_Row{"utf16 surrogate pair", QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6), EResult_Code::Ok,
                   QString::fromUtf8("\xF0\x9F\x98\x80")},
    CUser_Text_Row{"windows 1252", QByteArray("caf\xE9 \x80"), EResult_Code::Ok, QString::fromUtf8("café €")},
    CUser_Text_Row{"windows 1252 undefined byte", QByteArray("a\x81"), EResult_Code::Ok, QString::fromUtf8("a\xC2\x81")},
    CUser_Text_Row{"only one final line break dropped", QByteArray("a\n\n"), EResult_Code::Ok, QStringLiteral("a\n")},
    CUser_Text_Row{"tab kept", QByteArray("a\tb"), EResult_Code::Ok, QStringLiteral("a\tb")},
    CUser_Text_Row{"empty", QByteArray(), EResult_Code::Ok, QString()},
    CUser_Text_Row{"nul byte", QByteArray("h\0i", 3), EResult_Code::InvalidText, {}, 1},
    CUser_Text_Row{"utf16 without mark", QByteArray("h\0i\0", 4), EResult_Code::InvalidText, {}, 1},
    CUser_Text_Row{"control code", QByteArray("ok\x1B[2J"), EResult_Code::InvalidText, {}, 2},
    CUser_Text_Row{"delete", QByteArray("ok\x7F"), EResult_Code::InvalidText, {}, 2},
    CUser_Text_Row{"utf16 odd length", QByteArray("\xFF\xFEh\0i", 5), EResult_Code::InvalidText, {}, -1},
    CUser_Text_Row{"utf16 lone surrogate", QByteArray("\xFF\xFEh\0\x00\xD8", 6), EResult_Code::InvalidText, {}, -1},
    CUser_Text_Row{"utf16 control code", QByteArray("\xFF\xFEh\0\x07\0", 6), EResult_Code::InvalidText, {}, 4},
    CUser_Text_Row{"at the limit", QByteArray(8, 'a'), EResult_Code::Ok, QString(8, u'a'), -1, 8},
    CUser_Text_Row{"one byte over the limit", QByteArray(9, 'a'), EResult_Code::TooLarge, {}, 8, 8},
    CUser_Text_Row{"oversize binary refused for its size", QByteArray(9, '\0'), EResult_Code::TooLarge, {}, 8, 8}),
    RowName<CUser_Text_Row>);

} // namespace
