/*
 * Tests, first, the checks that screen a typed exclusion number and a new list name, each
 * returning the refusal text or an empty string. It then runs the exclusion store on a fresh data
 * folder in a temporary directory, covering five things: the numbers written to list files, the
 * index and in-force name files, the keys loaded for screening, renaming and deleting. Recipient
 * validation is fed the loaded keys to show that numbers typed in other forms still match.
 */
#include "core/stores/exclusion_rules.h"
#include "core/stores/exclusion_store.h"

#include "core/app/data_folder.h"
#include "core/recipients/recipient_list.h"
#include "core/recipients/recipient_rules.h"

#include "param_names.h"
#include "store_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row of a check's table: the text typed and the exact text the check must return.
struct CText_Case
{
    const char *name;
    QString input;
    QString refusal; // empty: accepted
};

// Lets googletest print a case by its name in failure output.
void PrintTo(const CText_Case &c, std::ostream *os) { *os << c.name; }

class ExclusionNumberRule : public ::testing::TestWithParam<CText_Case>
{
};

TEST_P(ExclusionNumberRule, Check)
{
    // The list already holds the key 9876500000, so a number typed as 98765-00000 counts as a
    // duplicate once normalised.
    const QSet<QString> inList{QStringLiteral("9876500000")};
    EXPECT_EQ(CheckExclusionNumber(GetParam().input, inList), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExclusionNumberRule,
    ::testing::Values(
        CText_Case{"digits", "919876543210", ""},
        CText_Case{"leading plus", "+919876543210", ""},
        CText_Case{"blanks and dashes as typed", " 98765 43210 ", ""},
        CText_Case{"second plus", "+91+9876543210", kMsgInvalidNumber},
        CText_Case{"letters", "98765abc", kMsgInvalidNumber},
        CText_Case{"empty", "   ", kMsgInvalidNumber},
        CText_Case{"21 characters", "123456789012345678901", kMsgInvalidNumber},
        // Already in the list once normalised, though typed differently.
        CText_Case{"duplicate typed otherwise", "98765-00000", kMsgNumberExists}),
    RowName<CText_Case>);

class ExclusionListName : public ::testing::TestWithParam<CText_Case>
{
};

TEST_P(ExclusionListName, Check)
{
    // The existing name "Team A" differs from "team a" only in case, so the duplicate case shows
    // that names are compared without regard to case. "aux" and "com3" are refused but "com10" is
    // accepted, and "ExListIndex" is refused with its own message.
    EXPECT_EQ(CheckNewListName(GetParam().input, {QStringLiteral("Team A")}), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExclusionListName,
    ::testing::Values(
        CText_Case{"plain", "Staff", ""},
        CText_Case{"com10", "com10", ""},
        CText_Case{"aux", "aux", kMsgInvalidName},
        CText_Case{"com3", "com3", kMsgInvalidName},
        CText_Case{"colon", "a:b", kMsgInvalidName},
        CText_Case{"slash", "../x", kMsgInvalidName},
        CText_Case{"blank", "  ", kMsgInvalidName},
        CText_Case{"51 characters", QString(51, u'x'), kMsgInvalidName},
        CText_Case{"index file", "ExListIndex", kMsgAnotherName},
        CText_Case{"duplicate in other case", "team a", kMsgListNameExists}),
    RowName<CText_Case>);

class ExclusionStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built from the same root as the store, so the test can reach the files the store writes;
        // dir is declared before store because store's initialiser reads dir.path().
        paths = CData_Paths::ForRoot(dir.path());
        ASSERT_TRUE(PrepareDataFolder(paths));
    }
    QStringList Index() const
    {
        QStringList names;
        // EXPECT rather than ASSERT because the helper returns a value; on failure the caller gets
        // whatever was read.
        EXPECT_TRUE(store.ReadIndex(names).ok());
        return names;
    }
    QStringList InForce() const
    {
        QStringList names;
        EXPECT_TRUE(store.ReadInForce(names).ok());
        return names;
    }

    QTemporaryDir dir;
    CData_Paths paths;
    CExclusion_Store store{CExclusion_Store::ForPaths(CData_Paths::ForRoot(dir.path()))};
};

TEST_F(ExclusionStore, SetMatchesNormalisedRecipients)
{
    ASSERT_TRUE(store.CreateList(QStringLiteral("Team"), {QStringLiteral("98765 43210"), QStringLiteral("+91-98765-00000")}).ok());
    ASSERT_TRUE(store.CreateList(QStringLiteral("Other"), {QStringLiteral("98765 43210")}).ok());
    ASSERT_TRUE(store.CreateList(QStringLiteral("Unused"), {QStringLiteral("11111")}).ok());
    // "Gone" is in force but has no list, and "Unused" has a list but is not in force; neither
    // stops the set from loading, and only Team and Other add keys.
    ASSERT_TRUE(store.SaveInForce({QStringLiteral("Team"), QStringLiteral("Other"), QStringLiteral("Gone")}).ok());
    // The files keep the numbers as typed, LF ended.
    EXPECT_EQ(ReadBytes(store.ListPath(QStringLiteral("Team"))),
              QByteArray("\xFF\xFE") + Utf16(QStringLiteral("98765 43210\n+91-98765-00000\n")));

    QStringList keys;
    ASSERT_TRUE(store.LoadExclusionSet(keys).ok());
    // Keys keep list order and duplicates: "98765 43210" becomes 9876543210 in both Team and
    // Other, and "+91-98765-00000" becomes +919876500000.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("9876543210"), QStringLiteral("+919876500000"),
                                 QStringLiteral("9876543210")}));

    CExclusion_Numbers exclusion;
    exclusion.Replace(keys);
    CRecipient_List list;
    ImportCounters counters;
    QString error;
    // An empty result for each typed form means the number was screened out, whatever blanks,
    // dashes or plus it carries.
    for (const char *typed : {"9876543210", "98765-43210", "+919876500000"}) {
        EXPECT_TRUE(ValidateRecipientNumber(list, QString::fromLatin1(typed), error, {false, true}, exclusion, counters)
                        .isEmpty())
            << typed;
    }
    // 11111 lives only in the list that is not in force, so it passes and comes back as typed.
    EXPECT_EQ(ValidateRecipientNumber(list, QStringLiteral("11111"), error, {false, true}, exclusion, counters),
              QStringLiteral("11111"));

    // Without this file the set cannot load at all: CannotOpen rather than an empty set.
    QFile::remove(paths.appExclusion);
    EXPECT_EQ(store.LoadExclusionSet(keys).code, EResult_Code::CannotOpen);
}

TEST_F(ExclusionStore, NewListIsWrittenFreshAndIndexed)
{
    // A stale file of the same name (a list deleted by hand from the index).
    WriteBytes(store.ListPath(QStringLiteral("Team")), QByteArray("\xFF\xFE") + Utf16(QStringLiteral("55555\n")));
    QFile::remove(paths.exclusionIndex); // and a missing index
    // Creating over a stale file replaces it, so ReadList yields only 123, not 55555 as well, and
    // the missing index is written anew holding just this name.
    ASSERT_TRUE(store.CreateList(QStringLiteral("Team"), {QStringLiteral("123")}).ok());
    QStringList numbers;
    ASSERT_TRUE(store.ReadList(QStringLiteral("Team"), numbers).ok());
    EXPECT_EQ(numbers, QStringList{QStringLiteral("123")});
    EXPECT_EQ(ReadBytes(paths.exclusionIndex), QByteArray("\xFF\xFE") + Utf16(QStringLiteral("Team\n")));

    // "TEAM" clashes with "Team" regardless of case; a bad name is refused even with no numbers.
    const auto again = store.CreateList(QStringLiteral("TEAM"), {QStringLiteral("9")});
    EXPECT_EQ(again.code, EResult_Code::Refused);
    EXPECT_EQ(again.text, kMsgListNameExists);
    EXPECT_EQ(store.CreateList(QStringLiteral("a/b"), {}).text, kMsgInvalidName);
}

TEST_F(ExclusionStore, NewListFailsWithoutItsFolder)
{
    // A plain file takes the folder's place, so the list cannot be written and creation must
    // report failure.
    QDir(paths.exclusionFolder).removeRecursively();
    WriteBytes(paths.exclusionFolder, "a file where the folder should be");
    EXPECT_FALSE(store.CreateList(QStringLiteral("Team"), {QStringLiteral("123")}).ok());
}

TEST_F(ExclusionStore, RenameAndDeleteReachBothNameFiles)
{
    for (const char *name : {"A", "B", "C"})
        ASSERT_TRUE(store.CreateList(QString::fromLatin1(name), {QStringLiteral("1")}).ok());
    ASSERT_TRUE(store.SaveInForce({QStringLiteral("B"), QStringLiteral("C")}).ok());

    // A rename keeps the name's position in both the index and the in-force file and moves the
    // list's file.
    ASSERT_TRUE(store.RenameList(QStringLiteral("B"), QStringLiteral("Bee")).ok());
    EXPECT_EQ(Index(), (QStringList{"A", "Bee", "C"}));
    EXPECT_EQ(InForce(), (QStringList{"Bee", "C"}));
    EXPECT_TRUE(QFile::exists(store.ListPath(QStringLiteral("Bee"))));
    EXPECT_FALSE(QFile::exists(store.ListPath(QStringLiteral("B"))));

    QFile::remove(store.ListPath(QStringLiteral("A")));
    // The index still names A but its file is gone, so the rename fails as Missing with the
    // file-access message.
    const auto missing = store.RenameList(QStringLiteral("A"), QStringLiteral("Ay"));
    EXPECT_EQ(missing.code, EResult_Code::Missing);
    EXPECT_EQ(missing.text, kMsgFileAccessError);

    // Deleting still succeeds for A, whose file was already removed, and drops both names from
    // each name file.
    ASSERT_TRUE(store.DeleteLists({QStringLiteral("C"), QStringLiteral("A")}).ok());
    EXPECT_EQ(Index(), QStringList{"Bee"});
    EXPECT_EQ(InForce(), QStringList{"Bee"});
    EXPECT_FALSE(QFile::exists(store.ListPath(QStringLiteral("C"))));
}

} // namespace
