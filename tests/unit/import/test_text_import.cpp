/*
 * Checks the text-file import: how bytes are split into tokens, how tokens become rows at the top
 * of the list, which files are refused, and how files are classified by extension. The Tokenise
 * cases run TokeniseNumberText on raw bytes, and the TextImport fixture writes a file, builds a
 * fresh request and counters, imports through a CImport_Inserter and commits the staged rows. The
 * final test covers ClassifyImportFile and the file-dialog filter strings.
 */
#include "core/import/text_import.h"

#include "param_names.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One tokenizer case: the name labels the test instance, and the tokens are expected in order.
struct CToken_Case
{
    const char *name;
    const char *bytes;
    std::vector<const char *> tokens;
};

class Tokenise : public ::testing::TestWithParam<CToken_Case> {};

TEST_P(Tokenise, Tokens)
{
    QStringList got;
    // Tokens are compared as Latin-1 text, so each byte stays one character.
    TokeniseNumberText(QByteArrayView(GetParam().bytes), [&](QByteArrayView t) { got << QString::fromLatin1(t); });
    QStringList want;
    for (const char *t : GetParam().tokens)
        want << QString::fromLatin1(t);
    EXPECT_EQ(got, want);
}

// Carriage return, line feed and comma split tokens; spaces are removed so digit runs join; tabs
// stay inside a token; empty tokens are dropped, and a final token without a line break is still
// emitted.
INSTANTIATE_TEST_SUITE_P(Rules, Tokenise, ::testing::Values(
    CToken_Case{"CRLF lines", "111\r\n222\r\n333", {"111", "222", "333"}},
    CToken_Case{"commas", "111,222,333", {"111", "222", "333"}},
    CToken_Case{"spaces join digits", "98765 43210", {"9876543210"}},
    CToken_Case{"empty tokens dropped", ",,\r\n\n111,\n", {"111"}},
    CToken_Case{"number then word", "9876543210,Hello", {"9876543210", "Hello"}},
    CToken_Case{"tab stays in the token", "1\t2", {"1\t2"}},
    CToken_Case{"last token without line break", "5\n6", {"5", "6"}}),
    RowName<CToken_Case>);

class TextImport : public ::testing::Test
{
protected:
    QString Write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("numbers.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    // The request is rebuilt on each call with the current row count, and the counters are reset,
    // so the counts checked after a call cover that import only.
    EText_Import_Outcome Import(const QByteArray &bytes, bool skipDuplicates = true)
    {
        request = CImport_Request::ForMainWindow(skipDuplicates, false, QStringLiteral("Hi"), list.RowCount());
        counters.Reset();
        CImport_Inserter inserter(list, request, exclusion, counters);
        // Rows are committed even when the outcome is a refusal; nothing staged then leaves the
        // list unchanged.
        const EText_Import_Outcome outcome = ImportTextFile(Write(bytes), inserter);
        list.CommitStaged();
        return outcome;
    }
    QTemporaryDir dir;
    CRecipient_List list;
    CExclusion_Numbers exclusion;
    CImport_Request request;
    ImportCounters counters;
};

TEST_F(TextImport, LinesAndCommasGiveTheSameRowsOnTop)
{
    // A pre-existing row shows that imported rows go above it: after three imports it sits at
    // index 3.
    list.InsertRow(0, {QStringLiteral("5550000"), {}});
    ASSERT_EQ(Import("111\r\n222\r\n333\r\n"), EText_Import_Outcome::Read);
    ASSERT_EQ(list.RowCount(), 4);
    EXPECT_EQ(list.Number(0), QStringLiteral("111"));
    EXPECT_EQ(list.Number(2), QStringLiteral("333"));
    EXPECT_EQ(list.Message(0), QStringLiteral("Hi"));
    EXPECT_EQ(list.Number(3), QStringLiteral("5550000"));
    list.Clear();
    ASSERT_EQ(Import("111,222,333"), EText_Import_Outcome::Read);
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Number(0), QStringLiteral("111"));
}

TEST_F(TextImport, RefusalsAndCounts)
{
    EXPECT_EQ(Import("\xEF\xBB\xBF" "123"), EText_Import_Outcome::ByteOrderMark);
    EXPECT_EQ(TextImportRefusal(EText_Import_Outcome::ByteOrderMark), QStringLiteral("Please select the ANSI encoded text file."));
    // A UTF-16 byte order mark is refused as well, with duplicate skipping turned off.
    EXPECT_EQ(Import("\xFF\xFE" "1\0", false), EText_Import_Outcome::ByteOrderMark);
    EXPECT_EQ(Import(""), EText_Import_Outcome::Empty);
    EXPECT_EQ(TextImportRefusal(EText_Import_Outcome::Empty), QStringLiteral("File is empty."));

    Import("9876543210,Hello\n");
    // Two tokens are read but only the number is accepted.
    EXPECT_EQ(counters, (ImportCounters{2, 1, 0, 0}));
    // All already listed: nothing added, every line skipped.
    Import("9876543210\n9876543210\n");
    EXPECT_EQ(list.RowCount(), 1);
    // Both lines are read, accepted as numbers and skipped as duplicates of the row already
    // listed, so the list keeps one row.
    EXPECT_EQ(counters, (ImportCounters{2, 2, 2, 0}));
    // A byte outside ASCII fails the number test.
    Import("12\xE9" "4\n");
    EXPECT_EQ(counters, (ImportCounters{1, 0, 0, 0}));
}

TEST_F(TextImport, ValueCheckForTemplates)
{
    request = CImport_Request::ForTemplateViewer(0);
    CImport_Inserter inserter(list, request, exclusion, counters);
    // Offer trims surrounding blanks and returns the value it takes.
    EXPECT_EQ(inserter.Offer(QStringLiteral("  Hello there ")), QStringLiteral("Hello there"));
    EXPECT_TRUE(inserter.Offer(QStringLiteral("Hello there")).isEmpty()); // duplicate
    // A value that is blank after trimming is refused like a duplicate.
    EXPECT_TRUE(inserter.Offer(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(counters, ImportCounters{}); // the value check does not count
}

TEST(ImportFiles, KindsAndFilters)
{
    QTemporaryDir dir;
    // Empty files are enough, since classification goes by extension; the mixed case checks that
    // it ignores case.
    for (const char *name : {"a.TXT", "b.xls", "c.XLSX", "d.csv", "e.xlsm", "f.XLTX", "g.xltm", "h.xlsb"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
    }
    EXPECT_EQ(ClassifyImportFile(dir.filePath(QStringLiteral("a.TXT"))), EImport_File_Kind::Text);
    EXPECT_EQ(ClassifyImportFile(dir.filePath(QStringLiteral("b.xls"))), EImport_File_Kind::Xls);
    EXPECT_EQ(ClassifyImportFile(dir.filePath(QStringLiteral("c.XLSX"))), EImport_File_Kind::Xlsx);
    EXPECT_EQ(ClassifyImportFile(dir.filePath(QStringLiteral("d.csv"))), EImport_File_Kind::Invalid);
    // Macro-enabled workbooks and templates are the same package as .xlsx.
    for (const char *name : {"e.xlsm", "f.XLTX", "g.xltm"})
        EXPECT_EQ(ClassifyImportFile(dir.filePath(QString::fromLatin1(name))), EImport_File_Kind::Xlsx) << name;
    EXPECT_EQ(ClassifyImportFile(dir.filePath(QStringLiteral("h.xlsb"))), EImport_File_Kind::Invalid);
    // A file that does not exist is reported as Missing even though its extension is .txt.
    EXPECT_EQ(ClassifyImportFile(dir.filePath(QStringLiteral("gone.txt"))), EImport_File_Kind::Missing);
    EXPECT_EQ(QtFileFilter(kImportFilterAll), QStringLiteral("Text & Excel Files(*.txt *.xls *.xlsx *.xlsm *.xltx *.xltm)"));
    EXPECT_EQ(QtFileFilter(kImportFilterExcel), QStringLiteral("Excel Files(*.xls *.xlsx *.xlsm *.xltx *.xltm)"));
}

} // namespace
