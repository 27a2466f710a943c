// The store files under concurrent writers and a full disk.

#include "core/stores/sent_items_store.h"
#include "core/app/text_file.h"

#include "file_size_limit.h"
#include "store_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

// Records differ only in their number, so the final check identifies each record by its number and
// its position.
CSent_Item Item(const QString &number)
{
    return {number, QStringLiteral("run message"), QStringLiteral("05/07/2024"), kStatusSent};
}

// A run (another process) appends while a viewer process deletes records and rewrites
// over and over: every appended record must survive, whole and once.
TEST(StoreFileProcesses, AppendsSurviveConcurrentRewrites)
{
    QTemporaryDir dir;
    const CSent_Items_Store store(dir.filePath(QStringLiteral("SentItem.zenq")));
    // Forty seeds, so that each of the forty rewrites below has exactly one seed to delete.
    constexpr int kSeeds = 40;
    constexpr int kAppends = 400;
    for (int n = 0; n < kSeeds; ++n)
        ASSERT_TRUE(store.Append(Item(QStringLiteral("seed%1").arg(n))).ok());

    // The child exits with 1 at the first refused append, so any nonzero status below means an
    // append failed.
    const pid_t runner = StartChild([&] {
        for (int n = 0; n < kAppends; ++n) {
            if (!store.Append(Item(QStringLiteral("run%1").arg(n))).ok())
                return 1;
        }
        return 0;
    });
    int rewrites = 0;
    // Each pass loads with a fresh mark, drops the first seed left and rewrites; after forty
    // passes no seed remains, and only the runner's records may be left.
    for (; rewrites < kSeeds; ++rewrites) {
        std::vector<CSent_Item> items;
        CText_File_Mark mark;
        ASSERT_TRUE(store.Load(items, mark).ok());
        // Clear Selected of the first seed left, then the rewrite at close.
        const auto seed = std::find_if(items.begin(), items.end(),
                                       [](const CSent_Item &i) { return i.number.startsWith(u"seed"); });
        ASSERT_NE(seed, items.end());
        items.erase(seed);
        ASSERT_TRUE(store.Rewrite(items, mark).ok());
    }
    ASSERT_EQ(WaitChild(runner), 0);

    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    ASSERT_TRUE(store.Load(items, mark).ok());
    // Exactly 400 records in append order shows that no rewrite lost, doubled or reordered a
    // record appended between its load and its rewrite.
    ASSERT_EQ(items.size(), size_t(kAppends));
    for (int n = 0; n < kAppends; ++n)
        EXPECT_EQ(items[size_t(n)], Item(QStringLiteral("run%1").arg(n)));
}

TEST(StoreFileFullDisk, FailedRewriteAndAppendKeepTheOldFile)
{
    QTemporaryDir dir;
    const CSent_Items_Store store(dir.filePath(QStringLiteral("SentItem.zenq")));
    for (int n = 0; n < 10; ++n)
        ASSERT_TRUE(store.Append(Item(QString::number(n))).ok());
    const QByteArray before = ReadBytes(store.Path());

    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    ASSERT_TRUE(store.Load(items, mark).ok());
    // Doubling the list roughly doubles the rewrite's size, far beyond the 100 spare bytes allowed
    // next.
    items.insert(items.end(), items.begin(), items.end()); // twice as large: over the limit
    {
        const CFileSizeLimit full(rlim_t(before.size() + 100));
        const auto r = store.Rewrite(items, mark);
        EXPECT_EQ(r.code, EResult_Code::WriteFailed);
        EXPECT_FALSE(r.text.isEmpty());
    }
    EXPECT_EQ(ReadBytes(store.Path()), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("SentItem.zenq")})
        << "no temporary file is left behind";

    {
        // Twenty spare bytes cannot hold the new record, since its number alone is 13 characters,
        // 26 bytes in UTF-16.
        const CFileSizeLimit full(rlim_t(before.size() + 20));
        EXPECT_EQ(store.Append(Item(QStringLiteral("+919876543210"))).code, EResult_Code::WriteFailed);
    }
    EXPECT_EQ(ReadBytes(store.Path()), before) << "no torn record";
}

TEST(StoreFile, ReadsEightBitFilesAndMarksAnywhere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.zenq"));
    QStringList lines;
    auto collect = [&](QStringView line, bool complete) {
        lines << line.toString() + (complete ? QString() : QStringLiteral("<open>"));
    };
    // Without an FF FE mark the bytes are read as 8-bit text, with E9 giving é. The split at the
    // line feed keeps the CR, and the last line without a line feed arrives with complete set to
    // false.
    WriteBytes(path, "caf\xE9\r\nlast");
    ASSERT_TRUE(TextFile::ReadLines(path, collect).ok());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("café\r"), QStringLiteral("last<open>")}));

    lines.clear();
    // A second FF FE mark in mid-file is skipped like the first, so line b carries nothing extra.
    WriteBytes(path, QByteArray("\xFF\xFE") + Utf16(QStringLiteral("a\n")) + "\xFF\xFE" + Utf16(QStringLiteral("b\n")));
    ASSERT_TRUE(TextFile::ReadLines(path, collect).ok());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    EXPECT_EQ(TextFile::ReadLines(dir.filePath(QStringLiteral("missing")), collect).code, EResult_Code::CannotOpen);
}

} // namespace
