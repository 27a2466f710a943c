/*
 * Exercises TextFile's append, rewrite and line-reading functions on temporary files. It covers
 * the mark written before UTF-16 text, reading marked and 8-bit files into lines without their
 * line ends, lines longer than a read chunk, appends from several threads, and writes that fail
 * under a size limit. ReadBytes and WriteBytes work on raw bytes so the tests can plant and check
 * exact encodings.
 */
#include "core/app/text_file.h"

#include "file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    // Unlike the data-folder test's helper, this one reads a missing file as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(TextFile, FirstAppendWritesMarkThenUtf16)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zenq"));
    ASSERT_TRUE(TextFile::Append(path, QStringLiteral("A\n")).ok());
    ASSERT_TRUE(TextFile::Append(path, QStringLiteral("€")).ok());
    // The expected bytes are the mark followed by little-endian 16-bit units for 'A', the line
    // feed and the euro sign. The explicit length of 8 keeps the zero bytes that would otherwise
    // end the literal.
    EXPECT_EQ(ReadBytes(path), QByteArray("\xFF\xFE" "A\0\n\0\xAC\x20", 8));

    // A file created empty gets its mark from the first append as well.
    const QString empty = dir.filePath(QStringLiteral("b.zenq"));
    ASSERT_TRUE(TextFile::CreateIfMissing(empty, false).ok());
    EXPECT_EQ(QFile(empty).size(), 0);
    ASSERT_TRUE(TextFile::Append(empty, QStringLiteral("x")).ok());
    EXPECT_EQ(ReadBytes(empty), QByteArray("\xFF\xFEx\0", 4));
}

TEST(TextFile, ReadsBothEncodingsAndStripsLineEnds)
{
    QTemporaryDir dir;
    const QString utf16 = dir.filePath(QStringLiteral("u.txt"));
    // A lone trailing carriage return also ends a line, and the empty line between two breaks is
    // kept.
    ASSERT_TRUE(TextFile::RewriteText(utf16, QStringLiteral("one\r\ntwo\n\nΩ three\r")).ok());
    EXPECT_EQ(TextFile::ReadAllLines(utf16).value,
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QString(), QStringLiteral("Ω three")}));

    const QString ansi = dir.filePath(QStringLiteral("a.txt"));
    // Without the mark the bytes are read as the 8-bit code page, where 0xE9 and 0x80 give é and
    // €. Both CRLF and LF end a line, and the final break adds no empty line.
    WriteBytes(ansi, QByteArray("caf\xE9\r\n\x80 5\n"));
    EXPECT_EQ(TextFile::ReadAllLines(ansi).value, (QStringList{QStringLiteral("café"), QStringLiteral("€ 5")}));

    // A one-byte 8-bit file and a file holding only the mark.
    WriteBytes(ansi, QByteArray("7"));
    EXPECT_EQ(TextFile::ReadAllLines(ansi).value, QStringList{QStringLiteral("7")});
    WriteBytes(ansi, QByteArray("\xFF\xFE"));
    EXPECT_TRUE(TextFile::ReadAllLines(ansi).value.isEmpty());

    EXPECT_FALSE(TextFile::ReadAllLines(dir.filePath(QStringLiteral("missing"))).ok());
}

TEST(TextFile, LinesAcrossChunkBoundaries)
{
    // Lines longer than the reader's chunk, with a multi-byte character at the seam.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.zenq"));
    // At two bytes per unit, each long line is 700003 × 2 = 1,400,006 bytes, so the line runs
    // across chunk seams.
    const QString longLine = QString(700000, QChar(u'Ж')) + QStringLiteral("end");
    ASSERT_TRUE(TextFile::RewriteText(path, longLine + QStringLiteral("\r\n") + longLine + QStringLiteral("\n") + QStringLiteral("tail")).ok());
    const auto lines = TextFile::ReadAllLines(path);
    ASSERT_TRUE(lines.ok());
    ASSERT_EQ(lines.value.size(), 3);
    EXPECT_EQ(lines.value.at(0), longLine);
    EXPECT_EQ(lines.value.at(1), longLine);
    EXPECT_EQ(lines.value.at(2), QStringLiteral("tail"));
}

TEST(TextFile, ConcurrentAppendsNeverInterleave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sent.zenq"));
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes 50 copies of its own letter plus CRLF. A line that mixes letters
            // or has another length therefore reveals an interleaved write.
            const QString line = QString(50, QChar(u'a' + t)) + QStringLiteral("\r\n");
            for (int i = 0; i < kLines; ++i)
                TextFile::Append(path, line);
        });
    }
    for (auto &t : threads)
        t.join();
    const auto lines = TextFile::ReadAllLines(path);
    ASSERT_TRUE(lines.ok());
    // The expected count is 4 threads × 300 lines = 1200. A lost or merged append changes it.
    ASSERT_EQ(lines.value.size(), kThreads * kLines);
    for (const QString &l : lines.value) {
        ASSERT_EQ(l.size(), 50);
        ASSERT_EQ(l.count(l[0]), 50) << "interleaved line";
    }
}

TEST(TextFile, FailedWritesKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.zenq"));
    ASSERT_TRUE(TextFile::RewriteText(path, QStringLiteral("old\n")).ok());
    const QByteArray before = ReadBytes(path);
    QString rewriteError;
    QString appendError;
    bool rewritten = true;
    bool appended = true;
    {
        // A 64-byte limit is far below the roughly 2000 bytes of 1000 UTF-16 characters, so both
        // writes must fail partway.
        const CFileSizeLimit limit(64);
        const CResult rewrite = TextFile::RewriteText(path, QString(1000, QChar(u'n')));
        const CResult append = TextFile::Append(path, QString(1000, QChar(u'a')));
        rewritten = rewrite.ok();
        rewriteError = rewrite.text;
        appended = append.ok();
        appendError = append.text;
    }
    // Neither may report success for a partial write, and neither may leave one.
    EXPECT_FALSE(rewritten);
    EXPECT_FALSE(rewriteError.isEmpty());
    EXPECT_FALSE(appended);
    EXPECT_FALSE(appendError.isEmpty());
    EXPECT_EQ(ReadBytes(path), before);
    // Only the original file may remain, so no temporary file from the rewrite may be left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.zenq")});
}
