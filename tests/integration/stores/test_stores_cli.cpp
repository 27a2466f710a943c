// The store commands of the command line, with sent items written by a real send.
#include "bulksms_test_paths.h"
#include "sim_fixture.h"

#include "core/import/list_import.h"
#include "core/import/text_import.h"
#include "core/stores/exclusion_store.h"
#include "core/stores/sent_item.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Result of one run: the exit code (-1 until set) and stdout and stderr decoded as UTF-8.
struct CRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class StoresCli : public ::testing::Test
{
protected:
    // Two simulated modems: a plain one and one with a failure rule carrying "+CMS ERROR: 38" and
    // "999". The tests send through COM401 to succeed and to 999 through COM402 to get that error.
    void SetUp() override
    {
        CModem_Profile failing = CSimFixture::Profile("generic");
        failing.failures = {{QStringLiteral("+CMS ERROR: 38"), QStringLiteral("999"), 0, 1.0}};
        ASSERT_TRUE(fx.Start({CSimFixture::Profile("generic"), failing}));
    }

    // Starts the built bulksms binary as a child process and adds BULKSMS_PORTS and
    // BULKSMS_DATA_DIR to the inherited environment. Each run therefore talks to the fixture's
    // simulated ports and reads and writes stores in the fixture's directory, so what one run
    // saves, the next run sees. If the run takes longer than 60 s, a failure is recorded but the
    // partial result is still returned.
    CRun Run(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_PORTS"), fx.sim.PortsSetting());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), fx.dir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Owns the simulator and the temporary data directory for one test.
    CSimFixture fx;
};

TEST_F(StoresCli, SentItemsOfASendAreListedFilteredAndDeleted)
{
    // Formatted with the store's own date helper so the expected list lines match byte for byte.
    const QString today = SentItemDateText(QDate::currentDate());
    // The text holds a newline and a backslash to check escaping in the list output: the newline
    // comes back as \n and the backslash doubled, as in the expected first line below.
    const CRun ok = Run({"send-one", "--port", "COM401", "--to", "+447700900123", "--text", "Two\nlines \\ here",
                         "--save-sent-items"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    const CRun failed =
        Run({"send-one", "--port", "COM402", "--to", "999", "--text", "x", "--save-sent-items"});
    // A failed send exits 1 but is still saved, with the modem's error as its status.
    ASSERT_EQ(failed.exitCode, 1);
    // Without --save-sent-items this send leaves no item, so the list below holds only two.
    EXPECT_EQ(Run({"send-one", "--port", "COM401", "--to", "555", "--text", "not saved"}).exitCode, 0);

    // Each list line is number, date, status text and escaped text, separated by tabs.
    const QString first = QStringLiteral("+447700900123\t%1\tMessage sent successfully.\tTwo\\nlines \\\\ here\n").arg(today);
    const QString second = QStringLiteral("999\t%1\tError : +CMS ERROR: 38\tx\n").arg(today);
    EXPECT_EQ(Run({"sent-items", "list"}).out, first + second);
    // FAL keeps only the failed item, SUC only the successful one, and from/to bounds of today
    // keep it.
    EXPECT_EQ(Run({"sent-items", "list", "--status", "FAL"}).out, second);
    EXPECT_EQ(Run({"sent-items", "list", "--status", "SUC", "--from", today, "--to", today}).out, first);
    EXPECT_EQ(Run({"sent-items", "list", "--to", "01/01/2000"}).out, QString());
    // A dash-separated ISO date is a usage error (exit 2), not an empty result.
    EXPECT_EQ(Run({"sent-items", "list", "--from", "2024-01-01"}).exitCode, 2);

    // Indexes count from 1 in list order; with two items, 3 is refused with exit 1 and 1 removes
    // the successful item, leaving the failed one.
    EXPECT_EQ(Run({"sent-items", "delete", "3"}).exitCode, 1);
    EXPECT_EQ(Run({"sent-items", "delete", "1"}).exitCode, 0);
    EXPECT_EQ(Run({"sent-items", "list"}).out, second);
    // Clearing leaves the file holding only the two-byte UTF-16 little-endian byte order mark.
    EXPECT_EQ(Run({"sent-items", "clear"}).exitCode, 0);
    QFile store(fx.dir.filePath(QStringLiteral("BULK_SMS_DATA/SentItem.zenq")));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), QByteArray("\xFF\xFE"));
    // Clearing an already empty store fails with exit 1.
    const CRun empty = Run({"sent-items", "clear"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(empty.err.contains(QStringLiteral("List is empty."))) << empty.err.toStdString();
}

TEST_F(StoresCli, TemplatesAndExclusionLists)
{
    EXPECT_EQ(Run({"templates", "add", "Hello"}).exitCode, 0);
    // A second identical add is refused, and the message goes to stderr.
    EXPECT_EQ(Run({"templates", "add", "Hello"}).err,
              QStringLiteral("bulksms templates: Entered template already exists.\n"));
    EXPECT_EQ(Run({"templates", "add", "HELLO\nthere"}).exitCode, 0);
    // Listed newest first with newlines escaped, so delete 2 below removes "Hello".
    EXPECT_EQ(Run({"templates", "list"}).out, QStringLiteral("HELLO\\nthere\nHello\n"));
    EXPECT_EQ(Run({"templates", "delete", "2"}).exitCode, 0);
    EXPECT_EQ(Run({"templates", "list"}).out, QStringLiteral("HELLO\\nthere\n"));
    // A bare group with no subcommand is a usage error.
    EXPECT_EQ(Run({"templates"}).exitCode, 2);

    const QString numbers = fx.dir.filePath(QStringLiteral("numbers.txt"));
    QFile file(numbers);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "98765 43210" loses its inner blank and becomes 9876543210, "+91+1" is read but not valid,
    // and the blank line is not counted: 3 readable records, 2 valid.
    file.write("98765 43210\n+91+1\n\n12345\n");
    file.close();
    const CRun created = Run({"exclusion", "create", "Team", "--numbers", numbers});
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_EQ(created.out, QStringLiteral("Exclusion List has been saved successfully.\n"));
    // Read as the wizard's Browse File reads it: blanks inside a number go, "+91+1" is
    // not a number, and the summary says so.
    EXPECT_TRUE(created.err.contains(QStringLiteral("Total readable records = 3"))) << created.err.toStdString();
    EXPECT_TRUE(created.err.contains(QStringLiteral("Valid numbers = 2")));
    // List names compare without regard to case, so "team" clashes with "Team" and "TEAM" and
    // "team" find it below.
    EXPECT_EQ(Run({"exclusion", "create", "team", "--numbers", numbers}).err,
              QStringLiteral("bulksms exclusion: List name already exists.\n"));
    // The name com3 is refused with exit 1.
    EXPECT_EQ(Run({"exclusion", "create", "com3", "--numbers", numbers}).exitCode, 1);
    EXPECT_EQ(Run({"exclusion", "show", "TEAM"}).out, QStringLiteral("9876543210\n12345\n"));
    EXPECT_EQ(Run({"exclusion", "use", "team"}).exitCode, 0);
    // A list put in use is shown with a tab and "in force".
    EXPECT_EQ(Run({"exclusion", "lists"}).out, QStringLiteral("Team\tin force\n"));
    EXPECT_EQ(Run({"exclusion", "use", "nosuch"}).exitCode, 1);
    EXPECT_EQ(Run({"exclusion", "delete", "Team"}).exitCode, 0);
    EXPECT_EQ(Run({"exclusion", "lists"}).out, QString());
}

// The sheet comes from our own export, so its first row is the header the export
// writes; the package reader takes every row from the first.
TEST_F(StoresCli, TemplatesImportFromAnExcelSheet)
{
    // Exported before Beta is deleted, so the sheet still holds both templates below its header
    // row.
    for (const char *text : {"Alpha", "Beta"})
        ASSERT_EQ(Run({"templates", "add", text}).exitCode, 0);
    const QString book = fx.dir.filePath(QStringLiteral("book.xlsx"));
    const CRun exported = Run({"export", "templates", "--format", "xlsx", "--out", book});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    ASSERT_EQ(Run({"templates", "delete", "1"}).exitCode, 0); // Beta, the newest

    // Each imported template is echoed on stdout: the header row and Beta. Alpha is still stored,
    // so it is skipped as a duplicate without failing the run.
    const CRun imported = Run({"templates", "import", book});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, QStringLiteral("Template Message\nBeta\n"));
    EXPECT_EQ(Run({"templates", "list"}).out, QStringLiteral("Template Message\nBeta\nAlpha\n"));

    // Every row is now a duplicate, so the import fails with exit 1.
    const CRun again = Run({"templates", "import", book});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("Templates are skipped because of duplicate template")))
        << again.err.toStdString();

    const QString text = fx.dir.filePath(QStringLiteral("templates.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Hello\n");
    file.close();
    struct CCase
    {
        QStringList args;
        int exitCode;
        QString err;
    };
    // Each case gives the expected exit code and a piece of stderr. A plain text file and a
    // missing path fail with exit 1, while a zero --columns and no file are usage errors with exit
    // 2.
    const CCase cases[] = {
        {{"templates", "import", text}, 1, QStringLiteral("Please select a valid file.")},
        {{"templates", "import", book + QStringLiteral(".gone.xlsx")}, 1,
         QStringLiteral("File does not exist on selected location.")},
        {{"templates", "import", book, "--columns", "0"}, 2, QStringLiteral("--columns")},
        {{"templates", "import"}, 2, QStringLiteral("one FILE")},
    };
    for (const CCase &c : cases) {
        const CRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
    }
    // None of the failing imports changed the stored templates.
    EXPECT_EQ(Run({"templates", "list"}).out, QStringLiteral("Template Message\nBeta\nAlpha\n"));
}

// The command-line twins of the exclusion windows, one row per file: `exclusion
// create` keeps what the wizard's Browse File imports from the same file, and
// `send --exclude` leaves out what the lists in force, loaded by the same loader,
// leave out, as does `import --exclude`.
struct CTwin_Case
{
    // Used as the instantiation's test name.
    const char *name;
    // Raw bytes written as the exclusion file, line endings included.
    QByteArray file;
    int excluded; // of the four recipients below, by the file as an exclusion file (one number a line)
};

// Reuses the StoresCli fixture, so each case gets its own simulator and data directory.
class ExclusionTwins : public StoresCli, public ::testing::WithParamInterface<CTwin_Case>
{
};

TEST_P(ExclusionTwins, AgreeWithTheWindowsCoreFunctions)
{
    const QString path = fx.dir.filePath(QStringLiteral("exclude.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().file);
    file.close();

    // Runs the wizard's import in-process, starting from an empty list. Added() then gives the
    // numbers the window would keep, and `exclusion create` must store exactly those, one per
    // line.
    CImport_Request request = CImport_Request::ForExclusionWizard(0);
    request.path = path;
    CList_Import window(QStringList(), request);
    ASSERT_EQ(ImportTextFile(path, window.Inserter()), EText_Import_Outcome::Read);
    const QStringList imported = window.Added();
    ASSERT_FALSE(imported.isEmpty());
    const CRun created = Run({"exclusion", "create", "Twin", "--numbers", path});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_EQ(Run({"exclusion", "show", "Twin"}).out, imported.join(u'\n') + u'\n');

    QStringList keys;
    // Loads the file as a list in force and counts which of the four recipients it covers. That
    // count must match both CLI reports and the table value.
    ASSERT_TRUE(LoadExclusionFile(path, keys).ok());
    CExclusion_Numbers inForce;
    inForce.Replace(keys);
    const QStringList recipients{QStringLiteral("9876543210"), QStringLiteral("+447700900123"),
                                 QStringLiteral("447700900125"), QStringLiteral("447700900999")};
    const auto excluded = std::count_if(recipients.begin(), recipients.end(),
                                        [&](const QString &n) { return inForce.ContainsNumber(n); });
    const QString numbers = fx.dir.filePath(QStringLiteral("numbers.txt"));
    QFile list(numbers);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Written as Latin-1, which is enough for digits and "+".
    list.write(recipients.join(u'\n').toLatin1());
    list.close();
    // --dry-run plans without sending, and its summary goes to stderr, while import prints its
    // summary on stdout.
    const CRun plan = Run({"send", "--numbers", numbers, "--text", "x", "--port", "COM401", "--exclude", path, "--dry-run"});
    EXPECT_TRUE(plan.err.contains(QStringLiteral("Excluded due to user settings = %1").arg(excluded))) << plan.err.toStdString();
    const CRun importRun = Run({"import", numbers, "--exclude", path});
    EXPECT_TRUE(importRun.out.contains(QStringLiteral("Excluded due to user settings = %1").arg(excluded)))
        << "import --exclude loads the file as send --exclude does\n" << importRun.out.toStdString();
    // For example, SpacesInANumber expects 2: 9876543210 once its blank is removed, and
    // 447700900125.
    EXPECT_EQ(excluded, GetParam().excluded);
}

// The last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Files, ExclusionTwins,
    ::testing::Values(CTwin_Case{"CommasOnOneLine", "+447700900123,447700900123\r\n98765-43210\r\n", 1},
                      CTwin_Case{"SpacesInANumber", "98765 43210\n447700900125\n", 2},
                      CTwin_Case{"OneALine", "447700900125\n", 1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
