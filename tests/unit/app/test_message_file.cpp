/*
 * Checks that ReadMessageFile turns away, by result code, anything that is not a regular file
 * within the byte limit, and accepts a file of exactly kMaxMessageFileBytes.
 */
#include "core/app/message_file.h"

#include "param_names.h"
#include "qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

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
    // A FIFO with no writer would block a plain open, so getting NotRegularFile here also shows
    // that the call returns without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Files at the limit and one byte over it pin the boundary: an equal size is read, and a
    // larger one is TooLarge.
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
