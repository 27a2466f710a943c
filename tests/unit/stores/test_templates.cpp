/*
 * Checks the template store on disk. It keeps a UTF-16 file with a leading FF FE mark and one
 * template per line, oldest first, and writes a line feed inside a template as the marker. Load
 * returns the templates newest first and fills a mark, and Save must get that mark so it keeps
 * templates appended after the load. AddIfAbsent rereads the file, compares without regard to case
 * and skips blank text, even when threads and another process add at the same time.
 */
#include "core/stores/template_store.h"

#include "store_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

class TemplateStore : public ::testing::Test
{
protected:
    // Returns whatever was read even if loading failed; the mark is copied out only when a pointer
    // is given.
    QStringList Load(CText_File_Mark *mark = nullptr)
    {
        QStringList list;
        CText_File_Mark m;
        EXPECT_TRUE(store.Load(list, m).ok());
        if (mark)
            *mark = m;
        return list;
    }

    QTemporaryDir dir;
    CTemplate_Store store{dir.filePath(QStringLiteral("Templates.zenq"))};
};

TEST_F(TemplateStore, BytesAndNewestFirstOrder)
{
    WriteBytes(store.Path(), "\xFF\xFE");
    EXPECT_TRUE(Load().isEmpty());
    ASSERT_TRUE(store.Append(QStringLiteral("first")).ok());
    ASSERT_TRUE(store.Append(QStringLiteral("two\nlines")).ok());
    EXPECT_EQ(ReadBytes(store.Path()), QByteArray("\xFF\xFE") + Utf16(QStringLiteral("first\ntwo|AP*|DX/lines\n")));
    CText_File_Mark mark;
    const QStringList list = Load(&mark);
    // Load reverses the file order, so the later append comes first.
    EXPECT_EQ(list, (QStringList{QStringLiteral("two\nlines"), QStringLiteral("first")}));

    // Saving what was loaded gives the same file; a template added meanwhile stays.
    const QByteArray before = ReadBytes(store.Path());
    // Save takes the newest-first list and writes it back oldest first, which reproduces the same
    // bytes.
    ASSERT_TRUE(store.Save(list, mark).ok());
    EXPECT_EQ(ReadBytes(store.Path()), before);
    ASSERT_TRUE(store.Append(QStringLiteral("by the run")).ok());
    // The mark is from before the "by the run" append, so that template survives a save that lists
    // only "first".
    ASSERT_TRUE(store.Save({QStringLiteral("first")}, mark).ok());
    EXPECT_EQ(Load(), (QStringList{QStringLiteral("by the run"), QStringLiteral("first")}));

    // Blank lines and CR LF ends are read as the other stores read them.
    WriteBytes(store.Path(), QByteArray("\xFF\xFE") + Utf16(QStringLiteral("a\r\n  \n\nb\n")));
    // Whitespace-only and empty lines are dropped and the CR before each line feed is stripped.
    EXPECT_EQ(Load(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(TemplateStore, AutomaticAddingIgnoresCase)
{
    bool added = false;
    ASSERT_TRUE(store.AddIfAbsent(QStringLiteral("Meeting at 5"), &added).ok());
    EXPECT_TRUE(added);
    for (const char *same : {"meeting AT 5", "MEETING AT 5", "Meeting at 5"}) {
        ASSERT_TRUE(store.AddIfAbsent(QString::fromLatin1(same), &added).ok());
        EXPECT_FALSE(added) << same;
    }
    ASSERT_TRUE(store.AddIfAbsent(QStringLiteral("Meeting at 6"), &added).ok());
    EXPECT_TRUE(added);
    // Text with only spaces is never added.
    ASSERT_TRUE(store.AddIfAbsent(QStringLiteral("   "), &added).ok());
    EXPECT_FALSE(added);
    // The viewer itself compares exactly: another case is another template.
    ASSERT_TRUE(store.Append(QStringLiteral("MEETING AT 6")).ok());
    EXPECT_EQ(Load().size(), 3);

    // A template added by someone else (the viewer rewrote the file) is seen.
    CText_File_Mark mark;
    const QStringList list = Load(&mark);
    // AddIfAbsent rereads the file, so it finds Other, written by this save, without its own
    // object having added it.
    ASSERT_TRUE(store.Save(QStringList{QStringLiteral("Other")} + list, mark).ok());
    ASSERT_TRUE(store.AddIfAbsent(QStringLiteral("OTHER"), &added).ok());
    EXPECT_FALSE(added);
}

TEST_F(TemplateStore, ConcurrentSendersAddOnce)
{
    const QStringList messages{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    // Each sender makes 50 rounds over the three messages, in lower or upper case.
    auto sender = [&](bool upper) {
        CTemplate_Store own(store.Path()); // each sender with its own store object
        for (int round = 0; round < 50; ++round) {
            for (const QString &m : messages) {
                if (!own.AddIfAbsent(upper ? m.toUpper() : m).ok())
                    return 1;
            }
        }
        return 0;
    };
    // A child process and two threads write to one file at once, and the case-folded result must
    // hold each message exactly once.
    const pid_t other = StartChild([&] { return sender(true); });
    std::thread a([&] { sender(false); });
    std::thread b([&] { sender(true); });
    a.join();
    b.join();
    ASSERT_EQ(WaitChild(other), 0);
    QStringList folded;
    for (const QString &t : Load())
        folded << t.toCaseFolded();
    folded.sort();
    EXPECT_EQ(folded, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
}

} // namespace
