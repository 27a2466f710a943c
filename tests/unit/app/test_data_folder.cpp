/*
 * Checks that preparing a data folder creates exactly the fixed set of files, leaves existing
 * files alone on a second run, and leaves no half-written file when a size limit makes writing
 * fail. CData_Paths::ForRoot derives every path from one temporary root, and PrepareDataFolder is
 * called on those paths once or twice in order. It also checks how the data root is chosen and
 * which program folders count as system folders.
 */
#include "core/app/data_folder.h"

#include "file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns a marker rather than empty bytes when the file cannot be opened, so a missing file never
// compares equal to an expected empty one.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(DataFolder, FreshFolderGetsExactlyTheFixedFiles)
{
    QTemporaryDir root;
    const CData_Paths paths = CData_Paths::ForRoot(root.path());
    EXPECT_TRUE(PrepareDataFolder(paths));
    // Sent items and templates hold only the two-byte mark, while the two exclusion files below
    // are created with no bytes at all.
    EXPECT_EQ(ReadBytes(paths.sentItems), QByteArray("\xFF\xFE"));
    EXPECT_EQ(ReadBytes(paths.templates), QByteArray("\xFF\xFE"));
    EXPECT_EQ(ReadBytes(paths.appExclusion), QByteArray());
    EXPECT_EQ(ReadBytes(paths.exclusionIndex), QByteArray());
    // Hidden entries are listed too, so any stray or temporary file left behind would make this
    // list differ.
    EXPECT_EQ(QDir(paths.dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("AppExclusion.zenq"), QStringLiteral("Exclusion"),
                           QStringLiteral("SentItem.zenq"), QStringLiteral("Templates.zenq")}));
    EXPECT_EQ(QDir(paths.exclusionFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("ExListIndex.zenq")});
    // The error log sits at the root, outside the data folder, and preparing does not create it.
    EXPECT_EQ(paths.errorLog, root.path() + QStringLiteral("/Error_Log.txt"));
    EXPECT_FALSE(QFile::exists(paths.errorLog));
}

TEST(DataFolder, SecondStartChangesNothing)
{
    QTemporaryDir root;
    const CData_Paths paths = CData_Paths::ForRoot(root.path());
    ASSERT_TRUE(PrepareDataFolder(paths));
    for (const QString &p : {paths.sentItems, paths.templates, paths.appExclusion, paths.exclusionIndex}) {
        QFile f(p);
        // Each file is given content that no freshly prepared file holds, so a second preparation
        // that recreated any of them would show.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("kept");
    }
    EXPECT_TRUE(PrepareDataFolder(paths));
    for (const QString &p : {paths.sentItems, paths.templates, paths.appExclusion, paths.exclusionIndex})
        EXPECT_EQ(ReadBytes(p), QByteArray("kept")) << p.toStdString();
}

// A full disk: the files that must start with the mark are not made, rather than made
// empty; the failure is reported, and the next start makes them whole.
TEST(DataFolder, FullDiskLeavesNoHalfMadeFile)
{
    QTemporaryDir root;
    const CData_Paths paths = CData_Paths::ForRoot(root.path());
    bool prepared = true;
    {
        // With a one-byte limit the empty exclusion file can still be made, but the mark cannot be
        // written. The block ends the limit before the retry below.
        const CFileSizeLimit limit(1);
        prepared = PrepareDataFolder(paths);
    }
    EXPECT_FALSE(prepared);
    EXPECT_FALSE(QFile::exists(paths.sentItems));
    EXPECT_FALSE(QFile::exists(paths.templates));
    EXPECT_EQ(QDir(paths.dataFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("AppExclusion.zenq")});

    EXPECT_TRUE(PrepareDataFolder(paths));
    EXPECT_EQ(ReadBytes(paths.sentItems), QByteArray("\xFF\xFE"));
    EXPECT_EQ(ReadBytes(paths.templates), QByteArray("\xFF\xFE"));
}

TEST(DataFolder, SettingNamesTheRoot)
{
    QTemporaryDir root;
    qputenv("BULKSMS_DATA_DIR", root.path().toUtf8());
    EXPECT_EQ(ResolveDataRoot(), root.path());
    qunsetenv("BULKSMS_DATA_DIR");
    // Without the setting: the executable's folder when writable (the test binary's is).
    EXPECT_EQ(ResolveDataRoot(), ProgramFolder());
}

TEST(DataFolder, InstalledProgramsKeepDataOutOfSystemFolders)
{
    const struct {
        const char *folder;
        bool system;
    } cases[] = {
        {"/usr/bin", true},           {"/usr/local/bin", true}, {"/usr", true},
        {"/usr/bin/../bin", true},    {"/bin", true},           {"/opt/bulksms", false},
        {"/home/ann/bulksms", false}, {"/usrdata/bin", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsSystemProgramFolder(QString::fromLatin1(c.folder)), c.system) << c.folder;
}
