// The wizard's commands (scan, connect, unlock) run as a user runs them, against
// simulated modems.

#include "bulksms_test_paths.h"
#include "modem_simulator.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct CRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

CModem_Profile Profile(const char *name, const char *imei)
{
    CModem_Profile profile = BuiltInProfile(QLatin1String(name)).value_or(CModem_Profile());
    profile.imei = QLatin1String(imei);
    profile.imeiFixed = true;
    return profile;
}

// connect --port COM401:text --port COM402:smsc=+447700900001 on a generic, a
// no-service-centre and a text-only modem: the third is not chosen.
const char *const kExpectedConnect =
    "[run-devices]\n"
    "COM401 - MODEMSIM-1 Modem at COM401\t401\t2\n"
    "COM402 - MODEMSIM-1 Modem at COM402\t402\t1\n"
    "All Device\t0\t0\n"
    "[selector]\n"
    "COM401 - MODEMSIM-1 Modem at COM401\n"
    "COM402 - MODEMSIM-1 Modem at COM402\n"
    "All Device\n"
    "[label]\n"
    "(2) USB Modem selected.\n"
    "[quota]\n"
    ";COM401;MODEMSIM-1 Modem at COM401;Auto;Auto;Y;\n"
    ";COM402;MODEMSIM-1 Modem at COM402;Auto;Auto;Y;\n"
    "[report]\n"
    "\r\n"
    "Connected Device Details:\r\n"
    "--------------------------------\r\n"
    "\r\n"
    "Port: COM401\r\n"
    "\r\n"
    "Port Details: MODEMSIM-1 Modem at COM401\r\n"
    "\r\n"
    "Device Details: SIMULATED MODEMSIM-1\r\n"
    "\r\n"
    "Default SMSC No.: +447785016005\r\n"
    "\r\n"
    "SMS Mode: Text Mode\r\n"
    "\r\n"
    "Operator: SIMNET\r\n"
    "\r\n"
    "Signal: High (20)\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "Connected Device Details:\r\n"
    "--------------------------------\r\n"
    "\r\n"
    "Port: COM402\r\n"
    "\r\n"
    "Port Details: MODEMSIM-1 Modem at COM402\r\n"
    "\r\n"
    "Device Details: SIMULATED MODEMSIM-1\r\n"
    "\r\n"
    "Default SMSC No.: \r\n"
    "\r\n"
    "Custom SMSC No.: +447700900001\r\n"
    "\r\n"
    "SMS Mode: PDU Mode\r\n"
    "\r\n"
    "Operator: SIMNET\r\n"
    "\r\n"
    "Signal: High (20)\r\n"
    "\r\n"
    "\r\n";

class WizardCli : public ::testing::Test
{
protected:
    void Start(const QList<CModem_Profile> &profiles)
    {
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = profiles;
        QString error;
        ASSERT_TRUE(sim.Start(options, &error)) << error.toStdString();
    }
    void TearDown() override { sim.Stop(); }

    CRun Run(const QStringList &args, const QByteArray &input = {}, bool trace = false)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_PORTS"), sim.PortsSetting());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), dir.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        if (trace)
            env.insert(QStringLiteral("BULKSMS_TRACE"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), args);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir dir;
    CModem_Simulator sim;
};

// What connect prints is what the confirmation published, section by section;
// the quota lines and the report are data that the quota window reads back.
TEST_F(WizardCli, ConnectPrintsThePublishedSections)
{
    Start({Profile("generic", "356938035643801"), Profile("no-smsc", "356938035643802"),
           Profile("text-only", "356938035643803")});
    const CRun run = Run({QStringLiteral("connect"), QStringLiteral("--port"), QStringLiteral("COM401:text"),
                          QStringLiteral("--port"), QStringLiteral("COM402:smsc=+447700900001")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("? "))) << run.err.toStdString(); // nothing asked
    EXPECT_EQ(run.out, QString::fromUtf8(kExpectedConnect));
}

// A device that cannot be used is asked about on stderr; cancel publishes nothing.
TEST_F(WizardCli, ConnectCancelledOnAQuestionPublishesNothing)
{
    Start({Profile("generic", "356938035643801"), Profile("no-smsc", "356938035643802")});
    const CRun run = Run({QStringLiteral("connect"), QStringLiteral("--answer"), QStringLiteral("cancel")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QString());
    // (Other ports of the machine may be reported as busy before the question.)
    EXPECT_TRUE(run.err.contains(QStringLiteral("\n? COM402 - MODEMSIM-1 Modem at COM402\r\n\r\nDefault SMSC Number could not be located"))
                || run.err.startsWith(QStringLiteral("? COM402 - MODEMSIM-1 Modem at COM402\r\n\r\nDefault SMSC Number could not be located")))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1String("? COM")), 1);
}

// A SIM that wants its PIN: listed and explained by scan, asked about by connect,
// unlocked by unlock with the PIN from standard input (never from the arguments,
// never in the trace), and then connected with its service centre.
TEST_F(WizardCli, ASimPinIsShownAskedAndEnteredFromStandardInput)
{
    CModem_Profile locked = Profile("pin", "356938035643809");
    locked.pin = QStringLiteral("8642"); // a PIN that no other part of the trace can hold
    Start({locked});
    const CRun scan = Run({QStringLiteral("scan")});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.startsWith(QStringLiteral("COM401\tMODEMSIM-1 Modem at COM401\t"))) << scan.out.toStdString();
    EXPECT_TRUE(scan.err.contains(QStringLiteral("COM401: SIM PIN required"))) << scan.err.toStdString();

    const CRun asked = Run({QStringLiteral("connect"), QStringLiteral("--answer"), QStringLiteral("cancel")});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_TRUE(asked.err.contains(QStringLiteral("SIM PIN required\n\nAre you sure you want to continue without selecting device?")))
        << asked.err.toStdString();

    EXPECT_EQ(Run({QStringLiteral("unlock"), QStringLiteral("COM401"), QStringLiteral("8642")}).exitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("unlock"), QStringLiteral("COM401")}, "12\n").exitCode, 2);
    const CRun wrong = Run({QStringLiteral("unlock"), QStringLiteral("COM401")}, "0000\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, QStringLiteral("Wrong PIN: 2 attempts left.\n"));
    const CRun right = Run({QStringLiteral("unlock"), QStringLiteral("COM401")}, "8642\n", true);
    EXPECT_EQ(right.exitCode, 0) << right.err.toStdString();
    EXPECT_TRUE(right.err.contains(QStringLiteral("AT+CPIN?"))) << "the trace is on";
    EXPECT_FALSE(right.err.contains(QStringLiteral("8642"))) << right.err.toStdString();
    EXPECT_TRUE(right.err.endsWith(QStringLiteral("PIN accepted.\n")));

    const CRun connected = Run({QStringLiteral("connect")});
    EXPECT_EQ(connected.exitCode, 0) << connected.err.toStdString();
    EXPECT_TRUE(connected.out.contains(QStringLiteral("Default SMSC No.: +447785016005\r\n"))) << connected.out.toStdString();
}

} // namespace
