// Profiles read from JSON, and the modemsim program as a user starts it.

#include "bulksms_test_paths.h"
#include "delivery_log.h"
#include "modem_profile.h"
#include "pseudo_terminal.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <csignal>

namespace {

// Parses a JSON literal into an object. A malformed literal gives a null document whose object()
// is empty, so a typo in a test string tests an empty profile instead of failing here.
QJsonObject Json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Every field named in the JSON replaces the value from the "huawei" base profile. Fields left
// out, such as the manufacturer, keep the base's value.
TEST(ModemProfiles, JsonOverridesItsBase)
{
    QString error;
    const auto p = ProfileFromJson(Json(R"({"base": "huawei", "name": "my stick", "imei": "111",
        "serviceCentreForm": "ucs2", "formats": [1], "echo": false, "commandLatencyMs": 5,
        "replies": {"+CUSTOM": ["+CUSTOM: 1"]}, "errorCommands": ["+COPS?"],
        "unsolicited": [{"line": "RING", "periodMs": 1000}],
        "failures": [{"reply": "+CMS ERROR: 500", "destination": "^\\+33", "everyNth": 2, "probability": 0.5}],
        "seed": 9})"),
                                   &error);
    ASSERT_TRUE(p.has_value()) << error.toStdString();
    EXPECT_EQ(p->name, QLatin1String("my stick"));
    EXPECT_EQ(p->manufacturer, QLatin1String("huawei")); // from the base
    // The base's own reply survives beside "+CUSTOM", so a profile's "replies" map is merged into
    // the base's map key by key rather than replacing it whole.
    EXPECT_TRUE(p->replies.contains(QStringLiteral("^CURC=*")));
    EXPECT_EQ(p->replies.value(QStringLiteral("+CUSTOM")), QStringList{QStringLiteral("+CUSTOM: 1")});
    EXPECT_EQ(p->imei, QLatin1String("111"));
    // The JSON spelling "ucs2" maps to the Ucs2Hex enumerator, so the file's names and the enum
    // names differ.
    EXPECT_EQ(p->serviceCentreForm, EService_Centre_Form::Ucs2Hex);
    EXPECT_EQ(p->formats, QList<int>{1});
    EXPECT_FALSE(p->echo);
    EXPECT_EQ(p->commandLatencyMs, 5);
    EXPECT_EQ(p->errorCommands, QStringList{QStringLiteral("+COPS?")});
    ASSERT_EQ(p->unsolicited.size(), 1);
    EXPECT_EQ(p->unsolicited[0].periodMs, 1000);
    ASSERT_EQ(p->failures.size(), 1);
    EXPECT_EQ(p->failures[0].everyNth, 2);
    EXPECT_DOUBLE_EQ(p->failures[0].probability, 0.5);
    EXPECT_EQ(p->seed, 9u);
}

// Each literal carries a single mistake: an unknown base, a misspelt key, a value of the wrong
// kind, or a number out of range. Every one must be refused.
TEST(ModemProfiles, MistakesAreReportedNotIgnored)
{
    for (const char *bad : {R"({"base": "nokia-3310"})", R"({"imie": "123"})", R"({"signal": "high"})",
                            R"({"formats": [2]})", R"({"serviceCentreForm": "octal"})",
                            R"({"failures": [{"probability": 2}]})", R"({"unsolicited": [{"periodMs": 5}]})"}) {
        QString error;
        // Both checks are needed: a parser that returns nothing but leaves the message empty would
        // give the user no reason.
        EXPECT_FALSE(ProfileFromJson(Json(bad), &error).has_value()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    // A regular expression that cannot fire is refused, naming the field.
    QString error;
    // The first failure entry is valid and the second has an unbalanced group. The message must
    // therefore name index 1, which shows that entries are counted from zero across the whole
    // array.
    EXPECT_FALSE(ProfileFromJson(Json(R"({"failures": [{"reply": "ERROR"}, {"destination": "^(\\+44"}]})"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("failures[1].destination"))) << error.toStdString();
}

TEST(ModemProfiles, TheExampleProfileFileLoads)
{
    QString error;
    // BULKSMS_SOURCE_DIR is a string macro joined to the literal at compile time. The counts and
    // indices below follow the checked-in file's contents and order, so editing that file means
    // editing these expectations.
    const auto profiles = LoadProfileFile(QStringLiteral(BULKSMS_SOURCE_DIR "/tools/modemsim/profiles/example.json"), &error);
    ASSERT_TRUE(profiles.has_value()) << error.toStdString();
    ASSERT_EQ(profiles->size(), 5);
    EXPECT_EQ(profiles->at(0).failures.size(), 2);
    EXPECT_TRUE(profiles->at(0).imeiFixed);
    EXPECT_EQ(profiles->at(2).pin, QStringLiteral("1234"));
    EXPECT_TRUE(profiles->at(4).failures.at(0).deliver && profiles->at(4).failures.at(0).hangup);
    EXPECT_EQ(profiles->at(4).hangupAfterSubmissions, 20);
    EXPECT_EQ(profiles->at(1).serviceCentreForm, EService_Centre_Form::Ucs2Hex);
    EXPECT_EQ(profiles->at(1).replies.value(QStringLiteral("+GMI")), QStringList{QStringLiteral("Undefined")});
}

TEST(ModemProfiles, TheReportsProfileFileLoads)
{
    QString error;
    const auto profiles = LoadProfileFile(QStringLiteral(BULKSMS_SOURCE_DIR "/tools/modemsim/profiles/reports.json"), &error);
    ASSERT_TRUE(profiles.has_value()) << error.toStdString();
    ASSERT_EQ(profiles->size(), 3);
    // Profiles keep their file order, so index 0 is the one whose network-side report settings are
    // checked.
    const CModem_Profile &network = profiles->at(0);
    EXPECT_TRUE(network.statusReports.enabled);
    EXPECT_EQ(network.statusReports.statusMix.size(), 4);
    EXPECT_EQ(network.statusReports.statusMix.at(1).status, 0x30);
    EXPECT_DOUBLE_EQ(network.statusReports.lostRate, 0.02);
    EXPECT_EQ(network.storageCapacity.value(QStringLiteral("SR")), 20);
    EXPECT_EQ(network.incoming.size(), 2);
    EXPECT_EQ(network.incoming.at(1).order, (QList<int>{2, 3, 1}));
    EXPECT_TRUE(network.incoming.at(1).reference16);
    EXPECT_EQ(network.ackTimeoutMs, 10000);
    const CModem_Profile &quectel = profiles->at(1);
    EXPECT_EQ(quectel.reportStore, QStringLiteral("SM"));
    EXPECT_TRUE(quectel.refuseSubmitWhenFull);
    EXPECT_EQ(quectel.firstMessageReference, 250);
    EXPECT_EQ(profiles->at(2).cnmiDs, (QList<int>{0, 2}));
    EXPECT_FALSE(profiles->at(2).reportAddressInText);
    // Off unless a profile turns them on.
    EXPECT_FALSE(CModem_Profile().statusReports.enabled);
    EXPECT_EQ(CModem_Profile().recipientReplies.rate, 0);
}

// One bad profile: the JSON text and a fragment that must appear in the resulting error.
struct CBad_Profile_Row
{
    const char *json;
    const char *error; // part of the message
};

// Empty fixture; each test reads its row through GetParam().
class BadReportProfiles : public ::testing::TestWithParam<CBad_Profile_Row>
{
};

TEST_P(BadReportProfiles, AreRefusedNamingWhatIsWrong)
{
    QString error;
    EXPECT_FALSE(ProfileFromJson(QJsonDocument::fromJson(GetParam().json).object(), &error)) << GetParam().json;
    // Only a substring is matched, so the wording around the named field may change without
    // breaking the test.
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().error))) << error.toStdString();
}

// Each row breaks one rule. For example, min 9 above max 2 is refused, and enabling reports
// without an "SR" report store is refused. "abc" cannot fill 4 parts, and the long text cannot fit
// in 1 part.
INSTANTIATE_TEST_SUITE_P(
    Fields, BadReportProfiles,
    ::testing::Values(CBad_Profile_Row{R"({"statusReports": {"delay": 5}})", "unknown field \"delay\" in statusReports"},
                      CBad_Profile_Row{R"({"statusReports": {"minDelayMs": 9, "maxDelayMs": 2}})", "minDelayMs <= maxDelayMs"},
                      CBad_Profile_Row{R"({"statusReports": {"statusMix": [{"weight": 2}]}})", "statusMix"},
                      CBad_Profile_Row{R"({"statusReports": {"enabled": true}})", "reportStore \"SR\""},
                      CBad_Profile_Row{R"({"storageCapacity": {"ME": 10}})", "\"SM\" store"},
                      CBad_Profile_Row{R"({"recipientReplies": {"rate": 2}})", "rate"},
                      CBad_Profile_Row{R"({"incoming": [{"sender": "+44", "text": "x", "alphabet": "latin"}]})", "incoming[0]"},
                      CBad_Profile_Row{R"({"incoming": [{"sender": "+44", "txt": "x"}]})", "unknown field \"txt\""},
                      CBad_Profile_Row{R"({"incoming": [{"sender": "+44", "text": "abc", "parts": 4}]})", "does not make 4 part(s)"},
                      CBad_Profile_Row{R"({"incoming": [{"sender": "+44", "text": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "parts": 1}]})",
                                       "does not make 1 part(s)"},
                      CBad_Profile_Row{R"({"cnmiDs": [3]})", "cnmiDs"},
                      CBad_Profile_Row{R"({"firstMessageReference": 256})", "firstMessageReference"}));

// Walks every listed built-in name, so a profile added without a summary fails here. An unknown
// name must give no profile.
TEST(ModemProfiles, EveryBuiltInProfileHasASummary)
{
    for (const QString &name : BuiltInProfileNames()) {
        EXPECT_TRUE(BuiltInProfile(name).has_value()) << name.toStdString();
        EXPECT_FALSE(BuiltInProfileSummary(name).isEmpty()) << name.toStdString();
    }
    EXPECT_FALSE(BuiltInProfile(QStringLiteral("no-such-modem")).has_value());
}

// ---- the program ---------------------------------------------------------------------

const QString program = QStringLiteral(BULKSMS_BINARY_DIR "/bin/modemsim");

// Starts the real program with a profile file and two modems, drives one modem over its
// pseudo-terminal link, then checks shutdown, the delivery log and the log joiner.
TEST(ModemSimProgram, ServesTwoModemsUntilSigtermThenRemovesItsLinks)
{
    QTemporaryDir dir;
    QFile profiles(dir.filePath(QStringLiteral("profiles.json")));
    ASSERT_TRUE(profiles.open(QIODevice::WriteOnly));
    // The profiles are taken in order, so the second, huawei-based profile must serve ttySIM1. The
    // IMEI check below depends on that pairing.
    profiles.write(R"([{"name": "first", "imei": "100000000000001"}, {"base": "huawei", "imei": "200000000000002"}])");
    profiles.close();

    // A folder that does not exist yet: the program makes it.
    const QString folder = dir.filePath(QStringLiteral("new/modems"));
    QProcess sim;
    sim.start(program, {QStringLiteral("--dir"), folder, QStringLiteral("--count"), QStringLiteral("2"),
                        QStringLiteral("--profile-file"), profiles.fileName()});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QString output;
    // Reads until the ports line appears. If 5 seconds pass with no output, waitForReadyRead
    // returns false and the loop ends, so a silent program fails the next check instead of hanging
    // the test.
    while (!output.contains(QStringLiteral("BULKSMS_PORTS=")) && sim.waitForReadyRead(5000))
        output += QString::fromLocal8Bit(sim.readAllStandardOutput());
    const QString link0 = folder + QStringLiteral("/ttySIM0"), link1 = folder + QStringLiteral("/ttySIM1");
    // The links are listed colon-separated in modem order and the line ends with a newline.
    EXPECT_TRUE(output.contains(QStringLiteral("BULKSMS_PORTS=%1:%2\n").arg(link0, link1))) << output.toStdString();

    CPty_Client second(link1);
    ASSERT_TRUE(second.IsOpen());
    // Echo is on at start, so the reply begins with the command itself followed by its carriage
    // return.
    EXPECT_EQ(second.Command("AT+CGSN"), QByteArray("AT+CGSN\r\r\n200000000000002\r\n\r\nOK\r\n"));
    // Turning echo off lets the submission reply below start directly with "\r\n+CMGS".
    second.Command("ATE0");
    second.Command("AT+CMGS=28");
    // The trailing \x1A (Ctrl-Z) ends PDU entry. The reference 0 in the reply is the modem's first
    // message reference.
    second.Write("079144775810065011000C914477000910320000FF10C8329BFD0699E5EF36E81C6EB7EB\x1A");
    EXPECT_TRUE(second.ReadFinal().startsWith("\r\n+CMGS: 0\r\n"));
    second.Close();

    ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link0).isSymLink());
    EXPECT_FALSE(QFileInfo(link1).isSymLink());

    // Only the second modem took a submission, and the log record carries the IMEI of the modem
    // that took it.
    const auto records = ReadDeliveryLog(folder + QStringLiteral("/delivered.jsonl"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].imei, QLatin1String("200000000000002"));

    QProcess join;
    // The whole trimmed output is parsed as one JSON object, so the joiner must print exactly one
    // message for this log. "complete" shows that all of its parts were found.
    join.start(program, {QStringLiteral("--join"), folder + QStringLiteral("/delivered.jsonl")});
    ASSERT_TRUE(join.waitForFinished(5000));
    const QJsonObject message = QJsonDocument::fromJson(join.readAllStandardOutput().trimmed()).object();
    EXPECT_EQ(message.value(QLatin1String("text")).toString(), QLatin1String("Hello from gammu"));
    EXPECT_EQ(message.value(QLatin1String("destination")).toString(), QLatin1String("+447700900123"));
    EXPECT_TRUE(message.value(QLatin1String("complete")).toBool());
}

TEST(ModemSimProgram, ListsProfilesAndRefusesBadArguments)
{
    QProcess list;
    list.start(program, {QStringLiteral("--list-profiles")});
    ASSERT_TRUE(list.waitForFinished(5000));
    const QString names = QString::fromLocal8Bit(list.readAllStandardOutput());
    for (const QString &name : BuiltInProfileNames())
        EXPECT_TRUE(names.contains(name + QLatin1Char(' '))) << name.toStdString();

    QTemporaryDir dir;
    // Missing --dir, an unknown profile name, and a count of zero. Each must exit with code 2,
    // kept apart from 0 for success.
    for (const QStringList &args : {QStringList{QStringLiteral("--count"), QStringLiteral("2")},
                                    QStringList{QStringLiteral("--dir"), dir.path(), QStringLiteral("--profile"), QStringLiteral("nokia")},
                                    QStringList{QStringLiteral("--dir"), dir.path(), QStringLiteral("--count"), QStringLiteral("0")}}) {
        QProcess bad;
        bad.start(program, args);
        ASSERT_TRUE(bad.waitForFinished(5000));
        EXPECT_EQ(bad.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
