// The command-line front end against simulated modems.
#include "bulksms_test_paths.h"
#include "sim_fixture.h"

#include "core/devices/sim_pin.h"
#include "core/modem/modem_identification.h"
#include "core/modem/serial_port.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

struct CRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// How to start the program beyond its arguments.
struct CRun_Setup
{
    bool trace = false;
    QString stdoutFile; // empty: captured
};

// Starts the built binary with BULKSMS_PORTS and BULKSMS_DATA_DIR pointing at the given simulator
// and directory, waits for it to finish, and only then reads both streams, decoding them as UTF-8.
CRun RunCli(const QStringList &args, const QString &ports, const QString &dataDir, const CRun_Setup &setup = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BULKSMS_PORTS"), ports);
    env.insert(QStringLiteral("BULKSMS_DATA_DIR"), dataDir);
    // The variable is removed first so that a BULKSMS_TRACE inherited from the test runner cannot
    // add trace lines to stderr, which several tests compare exactly.
    env.remove(QStringLiteral("BULKSMS_TRACE"));
    if (setup.trace)
        env.insert(QStringLiteral("BULKSMS_TRACE"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    if (!setup.stdoutFile.isEmpty())
        process.setStandardOutputFile(setup.stdoutFile);
    process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), args);
    // A timeout records a failure, but the run still returns whatever exit code and output were
    // captured.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

class Cli : public ::testing::Test
{
protected:
    // Order matters: the ports come up as COM401 to COM405 in this order (huawei, failing, silent,
    // vanishing, pin), and every test picks its modem by that number.
    void SetUp() override
    {
        CModem_Profile failing = CSimFixture::Profile("generic");
        // SendOne's refused case sends to 999 on COM402 and expects this error text back.
        failing.failures = {{QStringLiteral("+CMS ERROR: 38"), QStringLiteral("999"), 0, 1.0}};
        CModem_Profile huawei = CSimFixture::Profile("huawei");
        // Identify expects this value to appear as "Signal Quality : High (20)".
        huawei.signal = 20;
        // Takes the body, delivers it and goes away before its result.
        CModem_Profile vanishing = CSimFixture::Profile("generic");
        CSubmission_Failure gone;
        gone.deliver = gone.hangup = true;
        vanishing.failures = {gone};
        // An ASSERT in SetUp stops the test before its body runs if the simulator cannot start.
        ASSERT_TRUE(fx.Start({huawei, failing, CSimFixture::Profile("silent"), vanishing, CSimFixture::Profile("pin")}));
    }
    CRun Run(const QStringList &args, const CRun_Setup &setup = {})
    {
        // Every run in a test talks to this fixture's simulator and uses its temporary directory
        // as the data directory.
        return RunCli(args, fx.sim.PortsSetting(), fx.dir.path(), setup);
    }

    CSimFixture fx;
};

TEST_F(Cli, PortsListsTheSimulatedPorts)
{
    const CRun run = Run({QStringLiteral("ports")});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList paths = fx.sim.PortPaths();
    // Only the first three ports are checked; for i = 0 the line must read "COM401\t<first
    // path>\t(COM401)\n".
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(run.out.contains(QStringLiteral("COM%1\t%2\t(COM%1)\n").arg(401 + i).arg(paths[i]))) << run.out.toStdString();
}

TEST_F(Cli, IdentifyPrintsTheReportAndTheImei)
{
    const CRun run = Run({QStringLiteral("identify"), QStringLiteral("COM401")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Manufacturer : huawei\nModel : E173\nSupported SMS Mode : PDU Mode & Text Mode\n"
                                      "Default SMSC No. : +447785016005\nOperator Code : SIMNET\n"
                                      "Signal Quality : High (20)\nIMEI : 861234567890123\n"));

    const CRun silent = Run({QStringLiteral("identify"), QStringLiteral("COM403")});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(silent.err.contains(QStringLiteral("Failed to receive a response from the modem.")));

    // Exit status 2 marks a usage error: here a missing port and a port that cannot be read.
    EXPECT_EQ(Run({QStringLiteral("identify")}).exitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("identify"), QStringLiteral("COMX")}).exitCode, 2);
    // COM499 is well formed but has no modem behind it, so this is a runtime failure (1), not a
    // usage error (2).
    const CRun missing = Run({QStringLiteral("identify"), QStringLiteral("COM499")});
    EXPECT_EQ(missing.exitCode, 1);
}

// A SIM that wants its PIN: identify says what the scan says of it, through the
// scan's own reading of the SIM.
TEST_F(Cli, IdentifySaysTheSimWantsItsPinAsTheScanDoes)
{
    QString scanSays;
    {
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(405, 2000, 9600));
        ASSERT_TRUE(CheckConnection(port));
        scanSays = SimLockText(ReadSimState(port));
    }
    ASSERT_EQ(scanSays, QStringLiteral("SIM PIN required"));
    const CRun run = Run({QStringLiteral("identify"), QStringLiteral("COM405")});
    EXPECT_EQ(run.exitCode, 1);
    // The command prints the scan's text on stdout and still exits with 1.
    EXPECT_EQ(run.out, scanSays + u'\n');
}

TEST_F(Cli, SendOneSendsAndPrintsTheRunsResultText)
{
    const CRun pdu = Run({QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM401"),
                          QStringLiteral("--to"), QStringLiteral("+447700900123"), QStringLiteral("--text"),
                          QStringLiteral("Привет"), QStringLiteral("--unicode"), QStringLiteral("--flash")});
    // The delivery shows the Cyrillic text intact in PDU mode, and --flash appears as message
    // class 0.
    EXPECT_EQ(pdu.exitCode, 0) << pdu.err.toStdString();
    EXPECT_EQ(pdu.out, QStringLiteral("Message sent successfully.\n"));
    ASSERT_EQ(fx.sim.Deliveries().size(), size_t(1));
    EXPECT_EQ(fx.sim.Deliveries()[0].text, QStringLiteral("Привет"));
    EXPECT_EQ(fx.sim.Deliveries()[0].messageClass, 0);
    EXPECT_EQ(fx.sim.Deliveries()[0].mode, QStringLiteral("pdu"));

    // Text mode with a custom centre, the text read from a file.
    const QString file = fx.dir.filePath(QStringLiteral("message.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("line one\nline two\n");
    f.close();
    const CRun text = Run({QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM402"),
                           QStringLiteral("--to"), QStringLiteral("+447700900123"), QStringLiteral("--text-file"), file,
                           QStringLiteral("--mode"), QStringLiteral("text"), QStringLiteral("--smsc"),
                           QStringLiteral("+15550001111")});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    ASSERT_EQ(fx.sim.Deliveries().size(), size_t(2));
    // The file's trailing newline is dropped, but the line break inside the text is kept.
    EXPECT_EQ(fx.sim.Deliveries()[1].text, QStringLiteral("line one\nline two"));
    EXPECT_EQ(fx.sim.Deliveries()[1].serviceCentre, QStringLiteral("+15550001111"));
    // The device's own centre is back.
    const CRun after = Run({QStringLiteral("identify"), QStringLiteral("COM402")});
    EXPECT_TRUE(after.out.contains(QStringLiteral("Default SMSC No. : +447785016005\n"))) << after.out.toStdString();

    const CRun refused = Run({QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM402"),
                              QStringLiteral("--to"), QStringLiteral("999"), QStringLiteral("--text"),
                              QStringLiteral("x")});
    EXPECT_EQ(refused.exitCode, 1);
    // A refused send still reports on stdout, not stderr, and exits with 1.
    EXPECT_EQ(refused.out, QStringLiteral("Error : +CMS ERROR: 38\n"));

    const CRun silent = Run({QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM403"),
                             QStringLiteral("--to"), QStringLiteral("999"), QStringLiteral("--text"),
                             QStringLiteral("x")});
    EXPECT_EQ(silent.exitCode, 1);
    // A modem that never answers is reported in the same "Error : " form.
    EXPECT_EQ(silent.out, QStringLiteral("Error : +CMS ERROR: 500\n"));
}

TEST_F(Cli, SendOneUsageErrors)
{
    const QStringList base = {QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM401"),
                              QStringLiteral("--to"), QStringLiteral("+447700900123")};
    // Each argument list is a usage error: no text, both --text and --text-file, an unknown mode,
    // a recipient containing a quote and a semicolon, a malformed centre, an unknown option, and
    // no --port.
    const QList<QStringList> bad = {
        base,                                                                   // no text
        base + QStringList{QStringLiteral("--text"), QStringLiteral("a"), QStringLiteral("--text-file"), QStringLiteral("f")},
        base + QStringList{QStringLiteral("--text"), QStringLiteral("a"), QStringLiteral("--mode"), QStringLiteral("fax")},
        {QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--to"),
         QStringLiteral("+44\";ATH"), QStringLiteral("--text"), QStringLiteral("a")},
        base + QStringList{QStringLiteral("--text"), QStringLiteral("a"), QStringLiteral("--smsc"), QStringLiteral("12x")},
        base + QStringList{QStringLiteral("--text"), QStringLiteral("a"), QStringLiteral("--bogus")},
        {QStringLiteral("send-one"), QStringLiteral("--to"), QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("a")},
    };
    for (const QStringList &args : bad)
        EXPECT_EQ(Run(args).exitCode, 2) << args.join(u' ').toStdString();
    // None of the rejected runs reached a modem.
    EXPECT_TRUE(fx.sim.Deliveries().empty());
}

TEST_F(Cli, PortArgumentsAreReadStrictly)
{
    // Rejected spellings include a letter l in place of 1, trailing text, no digits, a sign, an
    // inner space, port zero and a number too large to fit. Both commands must refuse each one.
    for (const char *port : {"COM40l", "COM401abc", "401x", "COM", "COM-1", "COM 401", "+401", "COM0", "COM9999999999"}) {
        EXPECT_EQ(Run({QStringLiteral("identify"), QLatin1String(port)}).exitCode, 2) << port;
        EXPECT_EQ(Run({QStringLiteral("send-one"), QStringLiteral("--port"), QLatin1String(port), QStringLiteral("--to"),
                       QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("a")})
                      .exitCode,
                  2)
            << port;
    }
    // The COM prefix is optional and matched without regard to case.
    EXPECT_EQ(Run({QStringLiteral("identify"), QStringLiteral("com401")}).exitCode, 0);
    EXPECT_EQ(Run({QStringLiteral("identify"), QStringLiteral("401")}).exitCode, 0);
    EXPECT_TRUE(fx.sim.Deliveries().empty());
}

TEST_F(Cli, IdentifyPrintsNoControlCharacters)
{
    CModem_Profile huawei = CSimFixture::Profile("huawei");
    huawei.manufacturer = QStringLiteral("hua\x1B[2Jwei\x07\x08");
    fx.sim.SetProfile(0, huawei);
    const CRun run = Run({QStringLiteral("identify"), QStringLiteral("COM401")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Manufacturer : hua?[2Jwei??\n"))) << run.out.toStdString();
}

// Output that cannot be written fails the command instead of passing for done.
TEST_F(Cli, OutputWriteErrorsFailTheCommand)
{
    CRun_Setup full;
    // Every write to /dev/full fails with "no space left", so the program cannot write its output.
    full.stdoutFile = QStringLiteral("/dev/full");
    const CRun identify = Run({QStringLiteral("identify"), QStringLiteral("COM401")}, full);
    EXPECT_EQ(identify.exitCode, 1);
    EXPECT_TRUE(identify.err.contains(QStringLiteral("cannot write the output"))) << identify.err.toStdString();
    EXPECT_EQ(Run({QStringLiteral("--help")}, full).exitCode, 1);
    // The same --help succeeds once stdout is writable, so the failure comes from the write alone.
    EXPECT_EQ(Run({QStringLiteral("--help")}).exitCode, 0);
}

TEST_F(Cli, SendOneRefusesFilesThatAreNoMessage)
{
    const QString utf16 = fx.dir.filePath(QStringLiteral("utf16.txt"));
    QFile f(utf16);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes with embedded NUL bytes, which the command must not take as message text.
    f.write(QByteArray("h\0i\0", 4));
    f.close();
    // An endless stream of NUL bytes, the NUL-laden file and a directory must each fail with exit
    // 1, the "cannot read" message naming the path, and nothing on stdout.
    for (const QString &file : {QStringLiteral("/dev/zero"), utf16, fx.dir.path()}) {
        const CRun run = Run({QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM401"),
                              QStringLiteral("--to"), QStringLiteral("+447700900123"), QStringLiteral("--text-file"), file});
        EXPECT_EQ(run.exitCode, 1) << file.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("bulksms send-one: cannot read ") + file)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_TRUE(fx.sim.Deliveries().empty());
}

// Identifying and sending share one open channel: the port is opened once, so no
// other program can take it in between.
TEST_F(Cli, SendOneOpensThePortOnce)
{
    // Non-blocking, so the drain loop below ends when the queue is empty instead of waiting;
    // close-on-exec, so the child does not inherit the descriptor.
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    // Watches only COM401's device path, and only for opens.
    ASSERT_GE(::inotify_add_watch(notify, QFile::encodeName(fx.sim.PortPaths().first()).constData(), IN_OPEN), 0);
    const CRun run = Run({QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM401"),
                          QStringLiteral("--to"), QStringLiteral("+447700900123"), QStringLiteral("--text"),
                          QStringLiteral("ab\r\ncd")},
                         CRun_Setup{true, {}});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    // read returns -1 once no events remain, which ends the loop.
    for (ssize_t n; (n = ::read(notify, buffer, sizeof buffer)) > 0;) {
        // Each record is a header followed by len bytes of name; two records with len 0 advance at
        // by twice the header size and count 2 opens.
        for (ssize_t at = 0; at < n; ++opens)
            at += ssize_t(sizeof(inotify_event) + reinterpret_cast<const inotify_event *>(buffer + at)->len);
    }
    ::close(notify);
    // Both identifying and sending must go through a single open of the port.
    EXPECT_EQ(opens, 1);
    // The PDU submission traces how it folded the line breaks.
    EXPECT_TRUE(run.err.contains(QStringLiteral("current length : 6\n")) && run.err.contains(QStringLiteral("rep count : 1\n"))
                && run.err.contains(QStringLiteral("new length : 5\n")))
        << run.err.toStdString();
}

// A message the modem took but never confirmed is not reported as sent, nor as a
// failure to send again: its own status text and exit status.
TEST_F(Cli, SendOneTellsAnUnconfirmedMessageApart)
{
    const CRun run = Run({QStringLiteral("send-one"), QStringLiteral("--port"), QStringLiteral("COM404"),
                          QStringLiteral("--to"), QStringLiteral("+447700900123"), QStringLiteral("--text"),
                          QStringLiteral("maybe")});
    // Exit 3 keeps this case apart from success (0) and failure (1), even though the simulator did
    // record the delivery.
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Unconfirmed: the modem took the message but did not confirm it.\n"));
    EXPECT_EQ(fx.sim.Deliveries().size(), size_t(1));
}

} // namespace
