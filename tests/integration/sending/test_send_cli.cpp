// bulksms send against simulated modems: output lines, exit status, rows file,
// sent-items store.

#include "bulksms_test_paths.h"
#include "sim_fixture.h"

#include "core/app/text_file.h"
#include "file_size_limit.h"
#include "core/runs/sqlite_run_store.h"
#include "core/stores/sent_item.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QThread>

#include <csignal>

namespace {

// Exit status and UTF-8 decoded stdout and stderr of one bulksms child process; Run always
// overwrites the -1 default with what QProcess reports once the child ends.
struct CCli_Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Every test here starts the real bulksms binary against two simulated modems. The first profile
// is plain. The second is addressed as COM402 in the tests and refuses the destinations its
// failure pattern matches.
class SendCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CModem_Profile failing;
        // Destinations matching "999$" get "+CMS ERROR: 38" from this modem.
        // AFailedRowMakesExitOne relies on it with +447700900999 on COM402.
        failing.failures = {{QStringLiteral("+CMS ERROR: 38"), QStringLiteral("999$"), 0, 1.0}};
        // An ASSERT in SetUp ends the test before its body when the simulator cannot start.
        ASSERT_TRUE(fx.Start({CModem_Profile(), failing}));
    }
    // Writes the bytes into the fixture's folder and returns the absolute path. An open failure is
    // only an EXPECT, so the path is still returned and the command under test then meets a
    // missing or empty file.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(fx.dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    CCli_Result Send(QStringList args) { return Run(QStringLiteral("send"), std::move(args)); }
    // Points the child at the simulator's ports and the fixture's data folder through environment
    // variables. BULKSMS_TRACE is removed so a value in the test's own environment never reaches
    // the child.
    CCli_Result Run(const QString &command, QStringList args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_PORTS"), fx.sim.PortsSetting());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), fx.dir.path());
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        // The subcommand must come first, so it is prepended to the option list.
        args.prepend(command);
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), args);
        // 120 s per run. On a time-out only this EXPECT fails; the output read so far and
        // QProcess's exit code are still returned.
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    CSimFixture fx;
};

// Four input lines, the fourth repeating the second. --skip-duplicates screens it, so three
// messages go out and stderr counts one skip. The second line carries its own text after a tab.
// COM402 gets a ":text" mode suffix beside the default COM401.
TEST_F(SendCli, SendsEveryRowOnceAndWritesRowsAndSentItems)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n+447700900002\tOwn text\n"
                                                                     "447700900003\n+447700900002\n");
    const QString rowsOut = fx.dir.filePath(QStringLiteral("rows.tsv"));
    const CCli_Result r = Send({QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                                QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--port"),
                                QStringLiteral("COM402:text"), QStringLiteral("--skip-duplicates"),
                                QStringLiteral("--save-sent-items"), QStringLiteral("--rows-out"), rowsOut});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Skipped due to user settings = 1"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 / 3 Message or 100.00%")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sent 3, Failed 0, Unconfirmed 0, Skipped 0, Excluded 0, Stopped 0")));
    // Each of the three sent rows prints one stdout line ending in the success text.
    EXPECT_EQ(r.out.split(u'\n').filter(QStringLiteral("\tMessage sent successfully.")).size(), 3);

    QStringList destinations;
    for (const CDelivery_Record &record : fx.sim.Deliveries())
        destinations << record.destination;
    // Two modems deliver in any order, so the destinations are sorted first. The third number
    // keeps no plus sign because the file wrote it without one.
    destinations.sort();
    EXPECT_EQ(destinations, (QStringList{QStringLiteral("+447700900001"), QStringLiteral("+447700900002"),
                                         QStringLiteral("447700900003")}));
    QFile rows(rowsOut);
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(rows.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Line index 1 is the second input row. It has 8 tab-separated columns, and its own text
    // replaced --text ("Hi").
    EXPECT_EQ(lines[1].split(u'\t').size(), 8);
    EXPECT_EQ(lines[1].split(u'\t')[1], QStringLiteral("Own text"));
    // With --save-sent-items the store sits in BULK_SMS_DATA under the folder given as
    // BULKSMS_DATA_DIR, one line per sent row.
    const auto items = TextFile::ReadAllLines(fx.dir.filePath(QStringLiteral("BULK_SMS_DATA/SentItem.zenq")));
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items.value.size(), 3);
}

// The 999 number on COM402 hits the failing profile: one failed row gives exit 1. The summary
// still reaches stdout under --quiet.
TEST_F(SendCli, AFailedRowMakesExitOne)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900999\n");
    const CCli_Result r = Send({QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                                QStringLiteral("--port"), QStringLiteral("COM402"), QStringLiteral("--quiet")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sent 0, Failed 1,"))) << r.out.toStdString();
}

// 200 characters do not fit one SMS, so each message takes 2 parts; 2 numbers × 2 parts = 4.
// --dry-run prints this plan and the simulator receives nothing.
TEST_F(SendCli, DryRunPlansWithoutSending)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n+447700900002\n");
    const CCli_Result r = Send({QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QString(200, u'a'),
                                QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--dry-run")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("SMS per message: 2"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Total SMS: 4")));
    EXPECT_TRUE(fx.sim.Deliveries().empty());
}

// Each list breaks one rule of an otherwise valid send, and each must exit 2. In order: no --port;
// no --text; an unknown ":fast" port mode; --pause-every alone; a bare "401" port; a negative
// quota; two quotas for one port.
TEST_F(SendCli, UsageErrorsExitTwo)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n");
    const QList<QStringList> cases{
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--port"), QStringLiteral("COM401")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401:fast")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--pause-every"), QStringLiteral("5")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--port"), QStringLiteral("401")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--quota"), QStringLiteral("COM401=-1")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--quota"), QStringLiteral("COM401=2,COM401=auto")},
    };
    for (const QStringList &args : cases)
        EXPECT_EQ(Send(args).exitCode, 2) << args.join(u' ').toStdString();
}

// Ten numbers, COM401 may send 3 and COM402 4: the "lesser than" question is
// answered by --continue-without-failed, each modem sends exactly its share, and the
// summary shows each share and its use.
TEST_F(SendCli, QuotasHoldAndTheQuestionNeedsAnAnswer)
{
    QByteArray list;
    // Numbers +447700900100 to +447700900109.
    for (int i = 0; i < 10; ++i)
        list += QByteArray("+44770090010") + QByteArray::number(i) + '\n';
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), list);
    const QStringList args{QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                           QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--port"),
                           QStringLiteral("COM402"), QStringLiteral("--quota"), QStringLiteral("COM401=3,com402=4"),
                           QStringLiteral("--quiet")};
    // 10 rows against a total quota of 3 + 4 = 7. Without --continue-without-failed the run is
    // refused before any message, with exit 1.
    const CCli_Result refused = Send(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The Total number of SMS in list is 10\nBut only 7 messages")))
        << refused.err.toStdString();
    EXPECT_TRUE(fx.sim.Deliveries().empty());

    // The same run, told to go on. The 7 rows the quotas allow go out and 3 end Stopped, so the
    // exit is still 1.
    const CCli_Result r = Send(args + QStringList{QStringLiteral("--continue-without-failed")});
    EXPECT_EQ(r.exitCode, 1) << "three rows stay unsent";
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sent 7, Failed 0, Unconfirmed 0, Skipped 0, Excluded 0, Stopped 3")))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(": quota 3, used 3")));
    EXPECT_TRUE(r.out.contains(QStringLiteral(": quota 4, used 4")));
    // A delivery record's port is the simulator's port path. The first path is COM401's, so any
    // other delivery here counts for COM402.
    const QStringList paths = fx.sim.PortPaths();
    int first = 0, second = 0;
    for (const CDelivery_Record &record : fx.sim.Deliveries())
        (record.port == paths[0] ? first : second) += 1;
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 4);
}

// One port and two numbers. A quota of 3 exceeds the list. A quota of 0 is refused even with
// --continue-without-failed. COM402 is not in the run. Only "auto" sends.
TEST_F(SendCli, QuotaRefusalsNameTheirReason)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n+447700900002\n");
    const QStringList base{QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                           QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--quota")};
    const CCli_Result tooMuch = Send(base + QStringList{QStringLiteral("COM401=3")});
    EXPECT_EQ(tooMuch.exitCode, 1);
    EXPECT_TRUE(tooMuch.err.contains(QStringLiteral("should not be greater than"))) << tooMuch.err.toStdString();
    const CCli_Result none = Send(base + QStringList{QStringLiteral("COM401=0"), QStringLiteral("--continue-without-failed")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Please check your Quota Management settings."))) << none.err.toStdString();
    const CCli_Result stranger = Send(base + QStringList{QStringLiteral("COM402=1")});
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_TRUE(stranger.err.contains(QStringLiteral("not a device of the run")));
    const CCli_Result automatic = Send(base + QStringList{QStringLiteral("COM401=auto")});
    EXPECT_EQ(automatic.exitCode, 0) << automatic.err.toStdString();
    EXPECT_TRUE(automatic.out.contains(QStringLiteral(": quota auto, used 2")));
    // The three refused runs delivered nothing, so both deliveries come from the automatic run.
    EXPECT_TRUE(fx.sim.Deliveries().size() == 2u);
}

// Characters 7-bit SMS cannot carry: both sending commands refuse them (naming one)
// unless told to send Unicode or question marks; what the phone gets follows the choice.
struct CNon_Gsm_Row
{
    // Subcommand under test: "send" or "send-one".
    const char *command;
    const char *flag; // "" for none
    // Exit code the command must return for this row.
    int exitCode;
    const char16_t *received; // nullptr: nothing sent
};

// The SendCli fixture with its two simulated modems, run once per CNon_Gsm_Row.
class SendCliNonGsm : public SendCli, public ::testing::WithParamInterface<CNon_Gsm_Row> {};

TEST_P(SendCliNonGsm, RefusesOrSendsAsChosen)
{
    const CNon_Gsm_Row row = GetParam();
    // Every Greek letter here except Γ is one the 7-bit alphabet lacks. ε is the first of them,
    // and it is the one a refusal must name.
    const QString text = QString::fromUtf16(u"Γειά σου!");
    const QString command = QString::fromLatin1(row.command);
    QStringList args{QStringLiteral("--text"), text};
    // "send" reads numbers from a file, while "send-one" takes a single number with --to.
    if (command == u"send")
        args << QStringLiteral("--numbers") << WriteFile(QStringLiteral("n.txt"), "+447700900001\n")
             << QStringLiteral("--port") << QStringLiteral("COM401") << QStringLiteral("--quiet");
    else
        args << QStringLiteral("--to") << QStringLiteral("+447700900001") << QStringLiteral("--port")
             << QStringLiteral("COM401");
    // An empty flag string adds no option, which gives the refusal case.
    if (*row.flag)
        args << QString::fromLatin1(row.flag);
    const CCli_Result r = Run(command, args);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err.toStdString();
    // A null expected text marks a refusal. The error must name the character, point to
    // --allow-question-marks, and nothing may be delivered.
    if (!row.received) {
        EXPECT_TRUE(r.err.contains(QString::fromUtf16(u"\"ε\" (U+03B5)"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--allow-question-marks")));
        EXPECT_TRUE(fx.sim.Deliveries().empty());
        return;
    }
    ASSERT_EQ(fx.sim.Deliveries().size(), 1u);
    EXPECT_EQ(fx.sim.Deliveries().front().text, QString::fromUtf16(row.received));
}

INSTANTIATE_TEST_SUITE_P(Commands, SendCliNonGsm, ::testing::Values(
    CNon_Gsm_Row{"send", "", 2, nullptr},
    CNon_Gsm_Row{"send", "--unicode", 0, u"Γειά σου!"},
    CNon_Gsm_Row{"send", "--allow-question-marks", 0, u"Γ??? ??\?!"},
    CNon_Gsm_Row{"send-one", "", 2, nullptr},
    CNon_Gsm_Row{"send-one", "--unicode", 0, u"Γειά σου!"},
    CNon_Gsm_Row{"send-one", "--allow-question-marks", 0, u"Γ??? ??\?!"}));

// A run of the command line watched while it goes: its own modems, numbers and data
// folder; the delivery log is the truth.
class SendCliLive : public ::testing::Test
{
protected:
    // `throughHead`: stdout goes to `head -1`, which leaves after the first line.
    void Start(const QList<CModem_Profile> &profiles, int rows, QStringList extra = {}, bool throughHead = false)
    {
        // Unlike SendCli, each live test starts the simulator itself with the modem profiles it
        // needs.
        ASSERT_TRUE(fx.Start(profiles));
        QByteArray list;
        // 10 + i makes the numbers +447700900210, +447700900211 and so on. The second Ctrl-C test
        // expects the first of them on row 1.
        for (int i = 0; i < rows; ++i)
            list += QByteArray("+4477009002") + QByteArray::number(10 + i) + '\n';
        QFile file(fx.dir.filePath(QStringLiteral("numbers.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_PORTS"), fx.sim.PortsSetting());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), fx.dir.path());
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        QStringList args{QStringLiteral("send"), QStringLiteral("--numbers"), file.fileName(), QStringLiteral("--text"),
                         QStringLiteral("Hi"), QStringLiteral("--port"), QStringLiteral("COM401"),
                         QStringLiteral("--rows-out"), RowsOut()};
        const QString program = QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms");
        // In bash -c the program becomes $0 and the options $@. stdout goes through head -1, and
        // ${PIPESTATUS[0]} makes the shell exit with bulksms's status rather than head's.
        if (throughHead)
            process.start(QStringLiteral("/bin/bash"), QStringList{QStringLiteral("-c"),
                                                                   QStringLiteral("\"$0\" \"$@\" | head -1; exit ${PIPESTATUS[0]}"),
                                                                   program} + args + extra);
        else
            process.start(program, args + extra);
        // Only the start is awaited. Tests then read output, send signals and call Finish while
        // the child runs.
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QString RowsOut() const { return fx.dir.filePath(QStringLiteral("rows.tsv")); }
    // The lines --rows-out has within a second (it takes the rows done at its next look).
    qsizetype RowsOutLinesSoon(qsizetype atLeast) const
    {
        // Polls up to 50 times 20 ms, about one second, and returns early once atLeast lines are
        // there.
        for (int i = 0; i < 50 && RowsOutLines().size() < atLeast; ++i)
            QThread::msleep(20);
        return RowsOutLines().size();
    }
    QStringList RowsOutLines() const
    {
        QFile rows(RowsOut());
        return rows.open(QIODevice::ReadOnly) ? QString::fromUtf8(rows.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // The first row line on stdout, as soon as it is printed.
    QString FirstRowLine()
    {
        // Waits until a whole line is buffered, or 30 s pass with no new data. On time-out it
        // returns whatever partial or empty text readLine gives.
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        return QString::fromUtf8(process.readLine());
    }
    // POSIX kill to the child's pid, so any signal, SIGKILL included, reaches bulksms directly.
    void Signal(int signal) { ::kill(pid_t(process.processId()), signal); }
    bool Finish(int ms)
    {
        const bool done = process.waitForFinished(ms);
        // Appended because FirstRowLine may already have consumed the first stdout line; out then
        // holds only the rest.
        out += QString::fromUtf8(process.readAllStandardOutput());
        err = QString::fromUtf8(process.readAllStandardError());
        return done;
    }

    CSimFixture fx;
    QProcess process;
    QString out;
    QString err;
};

// Each row line is on stdout and in --rows-out as soon as the row is done; a
// SIGTERM or SIGHUP stops the run as Ctrl-C does (the row in hand finishes, the
// summary and the whole --rows-out are written).
class StopSignal : public SendCliLive, public ::testing::WithParamInterface<int>
{
};

TEST_P(StopSignal, StopsTheRunAsCtrlCDoes)
{
    // One healthy modem and 20 rows. The signal comes right after the first row line, so most rows
    // are still waiting.
    Start({CModem_Profile()}, 20);
    const QString first = FirstRowLine();
    EXPECT_TRUE(first.contains(kStatusSent)) << first.toStdString();
    EXPECT_GE(RowsOutLinesSoon(1), 1) << "a row is in --rows-out when it is done";
    Signal(GetParam());
    ASSERT_TRUE(Finish(30000));
    // A normal exit with code 1 shows the signal was handled as a stop, not a termination by
    // signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const int delivered = int(fx.sim.Deliveries().size());
    EXPECT_LT(delivered, 20);
    // Every row either went out or was stopped: delivered plus stopped must equal 20.
    EXPECT_TRUE(out.contains(QStringLiteral("Sent %1, Failed 0, Unconfirmed 0, Skipped 0, Excluded 0, Stopped %2")
                                 .arg(delivered).arg(20 - delivered)))
        << out.toStdString();
    // Stopped rows are written too, so --rows-out ends with all 20 lines.
    EXPECT_EQ(RowsOutLines().size(), 20);
}

// Gives the instances readable names, Term and Hangup, instead of signal numbers.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(info.param == SIGTERM ? "Term" : "Hangup"); });

// A second Ctrl-C ends the wait for a modem that took the body and went silent at
// once: the row is unconfirmed everywhere, the rest stopped.
TEST_F(SendCliLive, ASecondCtrlCAbortsTheWaitAndTheRowIsUnconfirmed)
{
    // The "mute-after-body" modem takes the first message body and then answers nothing, which
    // leaves the run waiting for a result.
    Start({CSimFixture::Profile("mute-after-body")}, 3, {QStringLiteral("--save-sent-items")});
    ASSERT_TRUE(fx.sim.WaitForDeliveries(1, 30000));
    // The first SIGINT asks for a stop. The second, 300 ms later, aborts the wait for the silent
    // modem.
    Signal(SIGINT);
    QThread::msleep(300);
    Signal(SIGINT);
    // Five seconds is far shorter than the result wait, so finishing in time shows the wait was
    // cut off.
    ASSERT_TRUE(Finish(5000)) << "the abort does not wait for the modem";
    // Row line format: row index (1), number, port, status.
    EXPECT_TRUE(out.contains(QStringLiteral("1\t+447700900210\tCOM401\t") + kStatusUnconfirmed)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Sent 0, Failed 0, Unconfirmed 1, Skipped 0, Excluded 0, Stopped 2")));
    EXPECT_TRUE(out.contains(QStringLiteral(": sent 0, failed 0, unconfirmed 1")));
    EXPECT_TRUE(RowsOutLines().value(0).contains(kStatusUnconfirmed));
    const auto items = TextFile::ReadAllLines(fx.dir.filePath(QStringLiteral("BULK_SMS_DATA/SentItem.zenq")));
    ASSERT_TRUE(items.ok());
    // Exactly one sent-item line, formatted like a saved item for the first number with the
    // unconfirmed status.
    EXPECT_EQ(items.value, QStringList{FormatSentItemLine(MakeSentItem(QStringLiteral("+447700900210"), QStringLiteral("Hi"),
                                                                  kStatusUnconfirmed)).trimmed()});
}

// A reader that goes away (`| head -1`) does not end the run: it is said once on
// stderr and every row goes out.
TEST_F(SendCliLive, AClosedOutputPipeDoesNotEndTheRun)
{
    // head -1 leaves after the first line, so later writes meet a closed pipe. The run must still
    // send all 4 rows and exit 0.
    Start({CModem_Profile()}, 4, {}, true);
    ASSERT_TRUE(Finish(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    // The closed output is reported once only, not once per later row.
    EXPECT_EQ(err.count(QStringLiteral("standard output was closed")), 1) << err.toStdString();
    EXPECT_EQ(fx.sim.Deliveries().size(), size_t(4));
    EXPECT_EQ(RowsOutLines().size(), 4);
}

// With the sent items saved, a store that cannot be opened refuses the run before
// its first message; one that fills up stops it at once. Both exit 4.
TEST_F(SendCliLive, ASentItemsStoreThatCannotBeWrittenRefusesOrStopsTheRun)
{
    // A folder where the sent-items file should be means the store cannot open. The run is refused
    // with exit 4 and no delivery.
    ASSERT_TRUE(QDir(fx.dir.path()).mkpath(QStringLiteral("BULK_SMS_DATA/SentItem.zenq"))); // a folder: no file opens
    Start({CModem_Profile()}, 3, {QStringLiteral("--save-sent-items")});
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(process.exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("the sent items cannot be saved"))) << err.toStdString();
    EXPECT_TRUE(fx.sim.Deliveries().empty());
}

// Every file the child writes is capped at kLimit bytes. The sent-items file is prefilled near the
// cap, so it hits the limit first.
TEST_F(SendCliLive, ADiskThatFillsStopsTheRunAtOnce)
{
    // The sent items are one record short of the limit, so they fill before the run
    // database (its own files stay far below it).
    constexpr int kLimit = 512 * 1024;
    const QString sentItems = fx.dir.filePath(QStringLiteral("BULK_SMS_DATA/SentItem.zenq"));
    ASSERT_TRUE(QDir(fx.dir.path()).mkpath(QStringLiteral("BULK_SMS_DATA")));
    int earlier = 0;
    {
        QFile file(sentItems);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file starts with these two bytes. Each record follows as the line's UTF-16 code
        // units copied raw.
        QByteArray bytes("\xFF\xFE", 2);
        const QString line = QStringLiteral("+447700900000\t01/01/2026\tMessage sent successfully.\tearlier\r\n");
        const QByteArray utf16(reinterpret_cast<const char *>(line.utf16()), line.size() * 2);
        // Adds records while the file stays under kLimit − 400 bytes, leaving room for only a few
        // new ones. earlier counts the prefilled records.
        while (bytes.size() + utf16.size() < kLimit - 400) {
            bytes += utf16;
            ++earlier;
        }
        file.write(bytes);
    }
    {
        // The limit holds only while Start spawns the child, which inherits it; the test process
        // gets its own limit back when the scope ends.
        CFileSizeLimit limit(kLimit); // a few records; the child keeps the limit
        Start({CModem_Profile()}, 30, {QStringLiteral("--save-sent-items"), QStringLiteral("--quiet")});
    }
    ASSERT_TRUE(Finish(120000));
    EXPECT_EQ(process.exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("a sent item could not be saved"))) << err.toStdString();
    const auto items = TextFile::ReadAllLines(sentItems);
    ASSERT_TRUE(items.ok());
    EXPECT_LT(fx.sim.Deliveries().size(), 30u) << "the run stopped at once";
    // New lines are items.value.size() − earlier. One more delivery than new lines means exactly
    // one row went out whose record could not be written.
    EXPECT_EQ(fx.sim.Deliveries().size(), size_t(items.value.size() - earlier + 1)) << "only the row whose record failed is unrecorded";
}

TEST_F(SendCliLive, ARunDatabaseThatCannotBeWrittenRefusesTheRun)
{
    {
        // 600 bytes cannot hold even the first page of the run database, so the run is refused
        // before any message.
        CFileSizeLimit limit(600); // not even the run database's first page
        Start({CModem_Profile()}, 3, {QStringLiteral("--quiet")});
    }
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(process.exitCode(), 4) << err.toStdString();
    // The error names the run database file.
    EXPECT_TRUE(err.contains(QStringLiteral("Runs.sqlite"))) << err.toStdString();
    EXPECT_TRUE(fx.sim.Deliveries().empty());
}

} // namespace

namespace {

// Killed with SIGKILL at a chosen moment of a run on a modem that takes a while per
// message: the run database then holds the run as interrupted, every number that went
// out as sent or unconfirmed (never as waiting, failed or not sent, which a resume
// would send again), and no row as sent that did not go out.
class KilledRun : public SendCliLive, public ::testing::WithParamInterface<int> {};

TEST_P(KilledRun, ItsRecordNeverUnderstatesWhatWentOut)
{
    CModem_Profile slow;
    // Each submission takes 120 ms, so 40 rows span several seconds. The kill moments from 150 to
    // 2600 ms fall at different stages of the run.
    slow.submitLatencyMs = 120;
    Start({slow}, 40, {QStringLiteral("--quiet")});
    QThread::msleep(GetParam());
    Signal(SIGKILL);
    ASSERT_TRUE(Finish(10000));

    const QString database = fx.dir.filePath(QStringLiteral("BULK_SMS_DATA/Runs.sqlite"));
    // With no database file, nothing may have been sent.
    if (!QFile::exists(database)) { // killed before the run was recorded: nothing may have gone out
        EXPECT_TRUE(fx.sim.Deliveries().empty());
        return;
    }
    // The database the killed process left behind is reopened from the test, the way a later
    // resume would read it.
    auto store = CSqlite_Run_Store::Open(database);
    ASSERT_TRUE(store.ok()) << store.result.text.toStdString();
    auto runs = store.value->ListRuns();
    ASSERT_TRUE(runs.ok());
    // A database with no run recorded must also match an empty delivery log.
    if (runs.value.empty()) {
        EXPECT_TRUE(fx.sim.Deliveries().empty());
        return;
    }
    ASSERT_EQ(runs.value.size(), 1u);
    // The process never finished the run, so its record must show Interrupted.
    EXPECT_EQ(runs.value[0].state, ERun_State::Interrupted);
    auto rows = store.value->Rows(runs.value[0].id);
    ASSERT_TRUE(rows.ok());
    QMap<QString, ERun_Row_State> stateOf;
    for (const CRun_Row_Record &row : rows.value)
        stateOf.insert(row.number, row.state);
    QMap<QString, int> delivered;
    for (const CDelivery_Record &record : fx.sim.Deliveries())
        ++delivered[record.destination];
    for (auto it = delivered.cbegin(); it != delivered.cend(); ++it) {
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        // A delivered number with no row record counts as Waiting, which fails the check below.
        const ERun_Row_State state = stateOf.value(it.key(), ERun_Row_State::Waiting);
        // Committing counts as recorded, beside Sent and Unconfirmed; a resume would not send
        // these rows again.
        EXPECT_TRUE(state == ERun_Row_State::Sent || state == ERun_Row_State::Committing
                    || state == ERun_Row_State::Unconfirmed)
            << it.key().toStdString() << " went out but is recorded " << RowStateKey(state).toStdString();
    }
    // The reverse check: no row recorded Sent without a matching delivery.
    for (auto it = stateOf.cbegin(); it != stateOf.cend(); ++it) {
        if (it.value() == ERun_Row_State::Sent) {
            EXPECT_TRUE(delivered.contains(it.key())) << it.key().toStdString() << " is recorded sent";
        }
    }
}

// Moments across the run: opening, the first messages, mid-run, late.
INSTANTIATE_TEST_SUITE_P(Moments, KilledRun, ::testing::Values(150, 400, 700, 1100, 1700, 2600));

} // namespace
