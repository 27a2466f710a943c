#include "app/message_file.h"

#include "param_names.h"
#include "qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct CDecodeRow
{
    const char *name;
    QByteArray bytes;
    EResult_Code code;
    QString text;       // when Ok
    qint64 offset = -1; // when failed
};

void PrintTo(const CDecodeRow &row, std::ostream *os) { *os << row.name; }

class DecodeMessage : public ::testing::TestWithParam<CDecodeRow>
{
};

TEST_P(DecodeMessage, TakesTextAndRefusesWhatIsNot)
{
    const CDecodeRow &row = GetParam();
    const CResult_Of<QString> got = DecodeMessageBytes(row.bytes);
    EXPECT_EQ(got.result.code, row.code) << got.result.text.toStdString();
    if (row.code == EResult_Code::Ok) {
        EXPECT_EQ(got.value, row.text);
    } else {
        EXPECT_FALSE(got.result.text.isEmpty());
        EXPECT_EQ(got.result.offset, row.offset);
    }
}

const QString kRussian = QString::fromUtf8("Привет");

INSTANTIATE_TEST_SUITE_P(Rows, DecodeMessage, ::testing::Values(
    CDecodeRow{"utf8 final line break dropped", QByteArray("h\xC3\xA9llo\ntwo\n"), EResult_Code::Ok, QString::fromUtf8("héllo\ntwo")},
    CDecodeRow{"utf8 with mark", QByteArray("\xEF\xBB\xBFhi\r\n"), EResult_Code::Ok, QStringLiteral("hi")},
    CDecodeRow{"utf16 with mark", QByteArray("\xFF\xFE\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04\r\0\n\0", 18),
               EResult_Code::Ok, kRussian},
    CDecodeRow{"windows 1252", QByteArray("caf\xE9 \x80"), EResult_Code::Ok, QString::fromUtf8("café €")},
    CDecodeRow{"tab kept", QByteArray("a\tb"), EResult_Code::Ok, QStringLiteral("a\tb")},
    CDecodeRow{"empty", QByteArray(), EResult_Code::Ok, QString()},
    CDecodeRow{"nul byte", QByteArray("h\0i", 3), EResult_Code::InvalidText, {}, 1},
    CDecodeRow{"utf16 without mark", QByteArray("h\0i\0", 4), EResult_Code::InvalidText, {}, 1},
    CDecodeRow{"control code", QByteArray("ok\x1B[2J"), EResult_Code::InvalidText, {}, 2},
    CDecodeRow{"utf16 odd length", QByteArray("\xFF\xFEh\0i", 5), EResult_Code::InvalidText, {}, -1},
    CDecodeRow{"utf16 lone surrogate", QByteArray("\xFF\xFEh\0\x00\xD8", 6), EResult_Code::InvalidText, {}, -1},
    CDecodeRow{"utf16 control code", QByteArray("\xFF\xFEh\0\x07\0", 6), EResult_Code::InvalidText, {}, 4}),
    RowName<CDecodeRow>);

QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(ReadMessageFile, RefusesWhatIsNoMessageFileWithoutReadingIt)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString atLimit = WriteFile(dir, "limit.txt", QByteArray(kMaxMessageFileBytes, 'a'));
    const QString overLimit = WriteFile(dir, "over.txt", QByteArray(kMaxMessageFileBytes + 1, 'a'));

    EXPECT_EQ(ReadMessageFile(QStringLiteral("/dev/zero")).result.code, EResult_Code::NotRegularFile);
    EXPECT_EQ(ReadMessageFile(fifo).result.code, EResult_Code::NotRegularFile); // no wait for a writer
    EXPECT_EQ(ReadMessageFile(dir.path()).result.code, EResult_Code::NotRegularFile);
    EXPECT_EQ(ReadMessageFile(dir.filePath(QStringLiteral("missing"))).result.code, EResult_Code::CannotOpen);
    EXPECT_EQ(ReadMessageFile(overLimit).result.code, EResult_Code::TooLarge);
    const CResult_Of<QString> kept = ReadMessageFile(atLimit);
    EXPECT_TRUE(kept.ok());
    EXPECT_EQ(kept.value.size(), kMaxMessageFileBytes);
}

} // namespace
