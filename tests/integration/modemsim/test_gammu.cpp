// Proof that the simulator behaves like a modem: Debian's gammu, an independent AT
// implementation, identifies the simulated modems and sends through them over
// `connection = at`, and the delivery log holds exactly what it sent.

#include "delivery_log.h"
#include "modem_profile.h"
#include "modem_simulator.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "param_names.h"

namespace {

// gammu waits several seconds on its own for some replies; a hang must fail, not block.
constexpr int gammuTimeoutMs = 90000;

// Outcome of one gammu run. finished is false when the timeout ran out and the process was killed.
// output holds stdout and stderr merged, and log holds the tail of gammu's own log file.
struct CGammu_Run
{
    int exitCode = -1;
    bool finished = false;
    QString output;
    QString log;
};

class GammuThroughSimulator : public ::testing::Test
{
protected:
    // GTEST_SKIP here skips the test body when gammu is not on the search path, so machines
    // without it report the test as skipped rather than failed.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gammu")).isEmpty())
            GTEST_SKIP() << "gammu is not installed (deps/debian-packages.txt lists it)";
        ASSERT_TRUE(dir.isValid());
    }

    // Starts a simulator with the single given profile inside the temporary directory, then writes
    // a gammurc that points gammu at its first port. Gammu() reads that file, so this must run
    // first.
    void StartWith(const CModem_Profile &profile)
    {
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.logPath = dir.filePath(QStringLiteral("delivered.jsonl"));
        options.profiles = {profile};
        QString error;
        ASSERT_TRUE(sim.Start(options, &error)) << error.toStdString();
        QFile rc(dir.filePath(QStringLiteral("gammurc")));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        // textall logging makes gammu write its traffic to gammu.log, which Describe() shows when
        // an assertion fails.
        rc.write(QStringLiteral("[gammu]\ndevice = %1\nconnection = at\nlogfile = %2\nlogformat = textall\n")
                     .arg(sim.PortPaths().first(), dir.filePath(QStringLiteral("gammu.log")))
                     .toUtf8());
    }

    // Runs gammu with the gammurc from StartWith() plus the given arguments and waits up to
    // gammuTimeoutMs. On a timeout it kills the process and waits a further 5 s, so the exit code
    // and output can still be collected.
    CGammu_Run Gammu(const QStringList &arguments)
    {
        QProcess gammu;
        gammu.setProcessChannelMode(QProcess::MergedChannels);
        gammu.start(QStringLiteral("gammu"), QStringList{QStringLiteral("-c"), dir.filePath(QStringLiteral("gammurc"))} + arguments);
        CGammu_Run run;
        run.finished = gammu.waitForFinished(gammuTimeoutMs);
        if (!run.finished) {
            gammu.kill();
            gammu.waitForFinished(5000);
        }
        run.exitCode = gammu.exitCode();
        run.output = QString::fromUtf8(gammu.readAll());
        QFile log(dir.filePath(QStringLiteral("gammu.log")));
        if (log.open(QIODevice::ReadOnly))
            run.log = QString::fromUtf8(log.readAll().right(6000));
        return run;
    }

    QTemporaryDir dir;
    CModem_Simulator sim;
};

// Formats a run for assertion messages: both flags, then gammu's output, then the end of its log.
std::string Describe(const CGammu_Run &run)
{
    return QStringLiteral("finished=%1 exit=%2\n--- output\n%3\n--- end of gammu log\n%4")
        .arg(run.finished)
        .arg(run.exitCode)
        .arg(run.output, run.log)
        .toStdString();
}

// ---- identify ---------------------------------------------------------------------

class GammuIdentify : public GammuThroughSimulator, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(GammuIdentify, ReadsTheProfilesIdentity)
{
    const CModem_Profile profile = BuiltInProfile(QLatin1String(GetParam())).value();
    StartWith(profile);
    const CGammu_Run run = Gammu({QStringLiteral("identify")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Describe(run);
    // The revision is escaped so that any regular-expression characters in it match literally.
    EXPECT_TRUE(run.output.contains(QRegularExpression(QStringLiteral("IMEI\\s+: ") + profile.imei))) << Describe(run);
    EXPECT_TRUE(run.output.contains(QRegularExpression(QStringLiteral("Firmware\\s+: ") + QRegularExpression::escape(profile.revision))))
        << Describe(run);
    EXPECT_TRUE(run.output.contains(QRegularExpression(QStringLiteral("SIM IMSI\\s+: ") + profile.imsi))) << Describe(run);
    // Only the manufacturer's first space-separated word is sought, and case is ignored: for "ABC
    // Modems" that word is "ABC".
    EXPECT_TRUE(run.output.contains(profile.manufacturer.section(QLatin1Char(' '), 0, 0), Qt::CaseInsensitive))
        << Describe(run);
}

// Test names may hold only letters, digits and underscores, so hyphens in profile names become
// underscores; "undefined-ids" gives "undefined_ids".
INSTANTIATE_TEST_SUITE_P(Profiles, GammuIdentify,
                         ::testing::Values("generic", "huawei", "wavecom", "undefined-ids", "echo-off", "noisy",
                                           "text-only"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// ---- sendsms ----------------------------------------------------------------------

struct CSendRow
{
    const char *name;
    const char *profile;
    const char16_t *text;
    // unicode adds -unicode to the command and expects the ucs2 alphabet in every record; parts is
    // both the expected record count and the joined message's total.
    bool unicode;
    int parts;
    const char *mode; // "pdu" or "text": what gammu chose for the profile
};

// Lets gtest print a row by its name rather than as raw bytes.
void PrintTo(const CSendRow &row, std::ostream *out) { *out << row.name; }

class GammuSendSms : public GammuThroughSimulator, public ::testing::WithParamInterface<CSendRow>
{
};

TEST_P(GammuSendSms, DeliveryLogHoldsWhatGammuSent)
{
    const CSendRow &row = GetParam();
    StartWith(BuiltInProfile(QLatin1String(row.profile)).value());
    const QString text = QString::fromUtf16(row.text);
    const QString destination = QStringLiteral("+447700900123");
    QStringList arguments = {QStringLiteral("sendsms"), QStringLiteral("TEXT"), destination};
    // Texts longer than 160 UTF-16 units get -len with their length, so longText is sent with
    // "-len 300"; shorter texts go without it.
    if (text.size() > 160)
        arguments << QStringLiteral("-len") << QString::number(text.size());
    if (row.unicode)
        arguments << QStringLiteral("-unicode");
    arguments << QStringLiteral("-text") << text;
    const CGammu_Run run = Gammu(arguments);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << row.name << "\n" << Describe(run);

    // The simulator writes one log line per part, so a two-part text gives two records.
    const std::vector<CDelivery_Record> records = ReadDeliveryLog(dir.filePath(QStringLiteral("delivered.jsonl")));
    ASSERT_EQ(records.size(), static_cast<size_t>(row.parts)) << row.name;
    for (const CDelivery_Record &r : records) {
        EXPECT_EQ(r.mode, QLatin1String(row.mode)) << row.name;
        EXPECT_EQ(r.alphabet, QLatin1String(row.unicode ? "ucs2" : "gsm7")) << row.name;
        // Every record names the port path that gammu opened, which is the first entry of
        // PortPaths().
        EXPECT_EQ(r.port, sim.PortPaths().first());
    }
    // Joining the parts must give back exactly one complete message whose text equals what gammu
    // was given. This checks gammu's splitting and the simulator's decoding together.
    const std::vector<CJoined_Message> joined = JoinDeliveries(records);
    ASSERT_EQ(joined.size(), 1u) << row.name;
    EXPECT_TRUE(joined[0].complete) << row.name;
    EXPECT_EQ(joined[0].total, row.parts) << row.name;
    EXPECT_EQ(joined[0].destination, destination) << row.name;
    EXPECT_EQ(joined[0].text, text) << row.name << "\n" << joined[0].text.toStdString();
}

// 300 plain characters: two parts.
const char16_t longText[] =
    u"This is a long message of exactly three hundred characters, sent by gammu through the simulated modem. It needs two parts, and the recipient's phone m"
    u"ust show it as one text again, with every word in its place. This is a long message of exactly three hundred characters, sent by gammu through the sim";

// Characters of the GSM extension table take two septets each: 286 characters, 301
// septets, two parts whose texts are read from their septets.
const char16_t escapeText[] =
    u"Order [4711] ships today. Totals: {EUR 12,50} | ~3 days. Track it at example.org/track?id=4711 "
    u"or call us. Thanks! The escape characters of the GSM alphabet sit around the split of the parts, "
    u"so the join must read an escape with its next septet: [ ] { } | ~ ^ \\ and the euro sign \u20AC too.";

// The mode column records what gammu used: PDU for every profile except text-only, which offers
// only text mode.
INSTANTIATE_TEST_SUITE_P(
    Texts, GammuSendSms,
    ::testing::Values(
        CSendRow{"short", "generic", u"Hello from gammu", false, 1, "pdu"},
        CSendRow{"long", "generic", longText, false, 2, "pdu"},
        CSendRow{"unicode", "generic", u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! \u00DCn\u00EFc\u00F6d\u00E9 \u2713", true, 1, "pdu"},
        CSendRow{"huawei short", "huawei", u"Hello through a Huawei stick", false, 1, "pdu"},
        CSendRow{"huawei long", "huawei", longText, false, 2, "pdu"},
        CSendRow{"escapes near the split", "generic", escapeText, false, 2, "pdu"},
        CSendRow{"huawei unicode", "huawei", u"\u4F60\u597D\uFF0C\u4E16\u754C \u2014 caf\u00E9", true, 1, "pdu"},
        CSendRow{"wavecom short", "wavecom", u"Hello Wavecom @ \u00A3 5", false, 1, "pdu"},
        CSendRow{"echo off short", "echo-off", u"No echo here", false, 1, "pdu"},
        CSendRow{"noisy short", "noisy", u"RING RING between replies", false, 1, "pdu"},
        CSendRow{"text mode short", "text-only", u"Sent in text mode", false, 1, "text"}),
    RowName<CSendRow>);

} // namespace
