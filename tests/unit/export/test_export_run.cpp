// A whole export: extension rule, replacement of the old file only when the new one
// is complete, and the failures that must leave the old file alone.

#include "core/export/export_run.h"

#include "param_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Written before each run so that a failed or refused export can be checked for leaving these
// exact bytes in place.
const QByteArray kOldContent = "the previous export";

// Messages of pseudo-random letters, so that no format compresses them away.
QString Noise(quint32 &seed, int length)
{
    // Each character advances a 32-bit linear congruential step, with unsigned wrap giving the
    // modulus, and maps the top eight bits (0..255) modulo 26 onto a..z; the seed is passed by
    // reference so that successive calls continue one sequence.
    QString text(length, Qt::Uninitialized);
    for (QChar &c : text) {
        seed = seed * 1664525u + 1013904223u;
        c = QChar(u'a' + (seed >> 24) % 26);
    }
    return text;
}

CExport_Table SentItems(int rows)
{
    // Every row has the 05/07/2024 date inside SetUp's July range and a 200-letter message; seed 1
    // makes the table the same on every run, and the 64-bit literal keeps the 12-digit numbers
    // from overflowing int.
    CExport_Table table(4);
    quint32 seed = 1;
    for (int i = 0; i < rows; ++i)
        table.AddRow({QString::number(447700900000LL + i), Noise(seed, 200),
                      QStringLiteral("05/07/2024"), QStringLiteral("Message sent successfully.")});
    return table;
}

struct CRun_Case
{
    const char *name;
    EExport_Format format;
};

class ExportRun : public ::testing::TestWithParam<CRun_Case>
{
protected:
    void SetUp() override
    {
        request.member = EExport_Member::SentItems;
        request.format = GetParam().format;
        request.filter.from = QDate(2024, 7, 1);
        request.filter.to = QDate(2024, 7, 31);
        // The request path has no extension; the expected final path adds a dot and the format's
        // text, following the extension rule.
        request.path = dir.filePath(QStringLiteral("export"));
        finalPath = request.path + u'.' + ExportFormatText(request.format);
    }
    void WriteOld() const
    {
        QFile file(finalPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOldContent);
    }
    QByteArray Content() const
    {
        QFile file(finalPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Only the final file (or nothing): no temporary file is left behind.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Each test gets a fresh temporary directory that is removed with the fixture, so Files() sees
    // only what this run left.
    QTemporaryDir dir;
    CExport_Request request;
    QString finalPath;
};

TEST_P(ExportRun, ReplacesTheOldFileWhenComplete)
{
    WriteOld();
    // Three in-range rows with an old file present: the result must report the final path, 3 rows
    // and the member's success text, and only the final file may remain.
    const CResult_Of<CExport_Outcome> written = RunExport(request, SentItems(3));
    ASSERT_TRUE(written.ok()) << written.result.text.toStdString();
    EXPECT_EQ(written.value.path, finalPath);
    EXPECT_EQ(written.value.rowsWritten, 3);
    EXPECT_EQ(written.value.successText, QStringLiteral("Sent Items have been exported successfully."));
    EXPECT_NE(Content(), kOldContent);
    EXPECT_EQ(Files(), QStringList{QFileInfo(finalPath).fileName()});
    EXPECT_EQ(QFile::permissions(finalPath) & QFileDevice::ReadOwner, QFileDevice::ReadOwner);
}

TEST_P(ExportRun, NoRowInTheRangeKeepsTheOldFile)
{
    WriteOld();
    // A January 2025 range excludes every 05/07/2024 row, so the export is refused and the old
    // file keeps its bytes.
    request.filter.from = QDate(2025, 1, 1);
    request.filter.to = QDate(2025, 1, 31);
    const CResult result = RunExport(request, SentItems(3)).result;
    EXPECT_EQ(result.code, EResult_Code::Refused);
    EXPECT_EQ(result.text, QStringLiteral("There is no record for selected duration."));
    EXPECT_EQ(Content(), kOldContent);
}

// The disk fills up (a file-size limit stands in for it): the export fails with
// the product's text and the old file stays whole.
TEST_P(ExportRun, FailedWriteKeepsTheOldFile)
{
    WriteOld();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that crossing the limit makes the write fail with an error instead of
    // ending the test process; 5000 rows of 200-letter messages go far past 64 KiB.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const CResult result = RunExport(request, SentItems(5000)).result;
    // The limit and the handler are put back straight after the run, before any expectation is
    // checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result.code, EResult_Code::WriteFailed);
    EXPECT_EQ(result.text, QStringLiteral("Error in file.\n\nOR\n\nThere is not enough space on the disk."));
    EXPECT_EQ(Content(), kOldContent);
    EXPECT_EQ(Files(), QStringList{QFileInfo(finalPath).fileName()});
}

TEST_P(ExportRun, UnwritableTargetIsRefusedBeforeWriting)
{
    ASSERT_TRUE(QDir().mkpath(finalPath)); // a folder where the file should go
    const CResult result = RunExport(request, SentItems(3)).result;
    EXPECT_EQ(result.code, EResult_Code::CannotOpen);
    EXPECT_TRUE(result.text.startsWith(QStringLiteral("Error in file accessing.")));
    // Files() lists only files, so an empty list means nothing was created beside the folder.
    EXPECT_TRUE(Files().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Export, ExportRun,
                         ::testing::Values(CRun_Case{"xlsx", EExport_Format::Xlsx}, CRun_Case{"xls", EExport_Format::Xls},
                                           CRun_Case{"txt", EExport_Format::Txt}, CRun_Case{"html", EExport_Format::Html}),
                         RowName<CRun_Case>);

TEST(ExportRunFormats, AMemberRefusesFormatsItDoesNotOffer)
{
    QTemporaryDir dir;
    CExport_Request request;
    request.member = EExport_Member::RecipientList;
    request.format = EExport_Format::Txt;
    request.path = dir.filePath(QStringLiteral("list"));
    CExport_Table table(2);
    table.AddRow({QStringLiteral("123"), QString()});
    // A recipient list does not offer Txt, so the run fails and the directory stays empty.
    EXPECT_FALSE(RunExport(request, table).ok());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
