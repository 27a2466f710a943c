// The simulator behaves like a strict modem: exact framing, identity quirks of its
// profiles, PDU and text-mode submissions and their checks, failure injection,
// unsolicited lines, and hostile clients that must never wedge it. Every test talks to
// it through its pseudo-terminal, as the program does.

#include "delivery_log.h"
#include "modem_profile.h"
#include "modem_simulator.h"
#include "pseudo_terminal.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "param_names.h"
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace {

// A PDU that gammu sent for "Hello from gammu" to +447700900123 (service centre
// +447785016005 in the PDU): AT+CMGS=28.
const QByteArray helloPdu = "079144775810065011000C914477000910320000FF10C8329BFD0699E5EF36E81C6EB7EB";
// AT+CMGS takes the TPDU length in octets, without the service-centre part. helloPdu has 72 hex
// digits, which is 36 octets; its first octet 07 is followed by 7 service-centre octets, and 36 -
// 1 - 7 = 28.
constexpr int helloTpduLength = 28;

// A missing profile records a failure but still returns a default profile, so the test goes on and
// reports every problem in one run.
CModem_Profile Profile(const char *name)
{
    const auto p = BuiltInProfile(QLatin1String(name));
    EXPECT_TRUE(p.has_value()) << name;
    return p.value_or(CModem_Profile());
}

class ModemBehaviour : public ::testing::Test
{
protected:
    // Starts the simulator with default options, so no directory or log path is set, and opens the
    // client on the first modem's port.
    void StartWith(const QList<CModem_Profile> &profiles)
    {
        CModem_Simulator::COptions options;
        options.profiles = profiles;
        QString error;
        ASSERT_TRUE(sim.Start(options, &error)) << error.toStdString();
        ASSERT_TRUE(client.Open(sim.PortPaths().first()));
    }
    // Overload for the common case of a single modem.
    void StartWith(const CModem_Profile &profile) { StartWith(QList<CModem_Profile>{profile}); }

    // Switches echo off so that replies can be compared byte for byte.
    void Quiet() { ASSERT_EQ(client.Command("ATE0"), QByteArray("ATE0\r\r\nOK\r\n")); }

    // Submits one PDU. If the reply to AT+CMGS does not end with the "> " prompt, that reply (an
    // error, for example) is returned as it is. Otherwise the body goes out with Ctrl-Z and the
    // final result is awaited for up to 3 s; the result is empty when nothing came.
    QByteArray Submit(const QByteArray &pdu, int length)
    {
        const QByteArray prompt = client.Command("AT+CMGS=" + QByteArray::number(length));
        if (!prompt.endsWith("> "))
            return prompt;
        client.Write(pdu + "\x1A");
        return client.ReadFinal(3000);
    }

    CModem_Simulator sim;
    CPty_Client client;
};

TEST_F(ModemBehaviour, EchoesByDefaultFramesRepliesAndRestoresDefaults)
{
    StartWith(Profile("generic"));
    EXPECT_EQ(client.Command("AT"), QByteArray("AT\r\r\nOK\r\n"));
    EXPECT_EQ(client.Command("ATE0"), QByteArray("ATE0\r\r\nOK\r\n"));
    // With echo off, the command line is no longer sent back before the reply.
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+NOSUCH"), QByteArray("\r\nERROR\r\n"));
    // The command is accepted in lower case, and PDU mode (0) is the default.
    EXPECT_EQ(client.Command("at+cmgf?"), QByteArray("\r\n+CMGF: 0\r\n\r\nOK\r\n"));
    // Several commands on one line; the reply of each in order, one final result.
    EXPECT_EQ(client.Command("AT+CMGF=1;+CMGF?"), QByteArray("\r\n+CMGF: 1\r\n\r\nOK\r\n"));
    // A failing command ends the line: the ones after it do not run.
    EXPECT_EQ(client.Command("AT+CMGF=7;+CMGF=0"), QByteArray("\r\nERROR\r\n"));
    // The earlier CMGF=1 is still in force, which shows that the =0 after the failing =7 never
    // ran.
    EXPECT_EQ(client.Command("AT+CMGF?"), QByteArray("\r\n+CMGF: 1\r\n\r\nOK\r\n"));
    // AT&F brings back echo and PDU mode; ATZ does the same.
    EXPECT_EQ(client.Command("AT&F"), QByteArray("\r\nOK\r\n"));
    // AT&F itself was answered without echo, because echo was off when its line arrived; the next
    // command is echoed again, and PDU mode is back.
    EXPECT_EQ(client.Command("AT+CMGF?"), QByteArray("AT+CMGF?\r\r\n+CMGF: 0\r\n\r\nOK\r\n"));
    // This line is echoed because echo is on; the Z after E0 on the same line restores the
    // defaults again.
    EXPECT_EQ(client.Command("ATE0Z"), QByteArray("ATE0Z\r\r\nOK\r\n"));
}

// AT+CMEE picks the form of errors: 0 gives plain ERROR, 1 the numeric +CME ERROR code, and 2 its
// text. An unknown character set such as KOI8 provides the failing command.
TEST_F(ModemBehaviour, ErrorModeShapesTheErrorsOfGeneralCommands)
{
    StartWith(Profile("generic"));
    Quiet();
    EXPECT_EQ(client.Command("AT+CSCS=\"KOI8\""), QByteArray("\r\nERROR\r\n"));
    client.Command("AT+CMEE=1");
    EXPECT_EQ(client.Command("AT+CSCS=\"KOI8\""), QByteArray("\r\n+CME ERROR: 4\r\n"));
    client.Command("AT+CMEE=2");
    EXPECT_EQ(client.Command("AT+CSCS=\"KOI8\""), QByteArray("\r\n+CME ERROR: operation not supported\r\n"));
    EXPECT_EQ(client.Command("AT+CMEE?"), QByteArray("\r\n+CMEE: 2\r\n\r\nOK\r\n"));
}

struct CIdentityRow
{
    const char *profile;
    const char *command;
    const char *reply; // with echo off
};

void PrintTo(const CIdentityRow &row, std::ostream *out) { *out << row.profile << " " << row.command; }

class ProfileReplies : public ModemBehaviour, public ::testing::WithParamInterface<CIdentityRow>
{
};

// Each row starts its own simulator with the row's profile and compares one reply exactly.
TEST_P(ProfileReplies, AnswerAsTheModelDoes)
{
    StartWith(Profile(GetParam().profile));
    Quiet();
    EXPECT_EQ(client.Command(GetParam().command), QByteArray(GetParam().reply))
        << GetParam().profile << " " << GetParam().command;
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileReplies,
    ::testing::Values(
        CIdentityRow{"generic", "AT+CGMI", "\r\nSIMULATED\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+GMM", "\r\nMODEMSIM-1\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+CGSN", "\r\n356938035643809\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+CSCA?", "\r\n+CSCA: \"+447785016005\",145\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+CMGF=?", "\r\n+CMGF: (0,1)\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+CSCS=?", "\r\n+CSCS: (\"GSM\",\"IRA\",\"UCS2\",\"HEX\")\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+CSQ", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+COPS?", "\r\n+COPS: 0,0,\"SIMNET\",2\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+CSMS=0", "\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n"},
        CIdentityRow{"generic", "AT+CMGS=?", "\r\nOK\r\n"},
        // Wavecom: prefixed identity and the MODEL= form.
        CIdentityRow{"wavecom", "AT+CGMI", "\r\n+CGMI: WAVECOM MODEM\r\n\r\nOK\r\n"},
        CIdentityRow{"wavecom", "AT+CGMM", "\r\nMODEL=FASTRACK M1306B\r\n\r\nOK\r\n"},
        // "Undefined" from the V.250 forms; the 27.007 forms answer.
        CIdentityRow{"undefined-ids", "AT+GMI", "\r\nUndefined\r\n\r\nOK\r\n"},
        CIdentityRow{"undefined-ids", "AT+CGMI", "\r\nSiemens\r\n\r\nOK\r\n"},
        CIdentityRow{"undefined-ids", "AT+GSN", "\r\nUndefined\r\n\r\nOK\r\n"},
        CIdentityRow{"ucs2-smsc", "AT+CSCA?",
                     "\r\n+CSCA: \"002B003400340037003700380035003000310036003000300035\",145\r\n\r\nOK\r\n"},
        CIdentityRow{"gsm-smsc", "AT+CSCA?", "\r\n+CSCA: \"2B1AED76C3D560311B0C5603\",145\r\n\r\nOK\r\n"},
        CIdentityRow{"no-smsc", "AT+CSCA?", "\r\n+CSCA: \"\",129\r\n\r\nOK\r\n"},
        CIdentityRow{"pdu-only", "AT+CMGF=?", "\r\n+CMGF: (0)\r\n\r\nOK\r\n"},
        CIdentityRow{"pdu-only", "AT+CMGF=1", "\r\nERROR\r\n"},
        CIdentityRow{"text-only", "AT+CMGF=?", "\r\n+CMGF: (1)\r\n\r\nOK\r\n"},
        CIdentityRow{"error-queries", "AT+CSQ", "\r\nERROR\r\n"},
        CIdentityRow{"error-queries", "AT+CSCA?", "\r\nERROR\r\n"},
        CIdentityRow{"huawei", "AT^CURC=0", "\r\nOK\r\n"},
        CIdentityRow{"huawei", "AT^PORTSEL=1", "\r\nOK\r\n"}),
    [](const ::testing::TestParamInfo<CIdentityRow> &info) {
        // Builds names such as "generic_AT_CGMI_0". Characters that are not letters or digits
        // become underscores, and the row index is appended because different commands can clean
        // up to the same name: "AT+CMGF?" and "AT+CMGF=" both give "AT_CMGF_".
        std::string name = std::string(info.param.profile) + "_" + info.param.command;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name + "_" + std::to_string(info.index);
    });

// The type in the AT+CSCA? reply follows the number: 145 for one with a leading "+", 129
// otherwise. The empty number of the no-smsc profile also shows 129.
TEST_F(ModemBehaviour, ServiceCentreFollowsAtCsca)
{
    StartWith(Profile("no-smsc"));
    Quiet();
    EXPECT_EQ(client.Command("AT+CSCA=\"+441234567890\",145"), QByteArray("\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CSCA?"), QByteArray("\r\n+CSCA: \"+441234567890\",145\r\n\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CSCA=\"01234\""), QByteArray("\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CSCA?"), QByteArray("\r\n+CSCA: \"01234\",129\r\n\r\nOK\r\n"));
    // With the UCS2 character set the number is written and shown as UCS-2 hexadecimal.
    client.Command("AT+CSCS=\"UCS2\"");
    // Under UCS2 the number is written as four hex digits per character; read back under GSM it is
    // the plain "+4499".
    EXPECT_EQ(client.Command("AT+CSCA=\"002B0034003400390039\""), QByteArray("\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CSCA?"), QByteArray("\r\n+CSCA: \"002B0034003400390039\",145\r\n\r\nOK\r\n"));
    client.Command("AT+CSCS=\"GSM\"");
    EXPECT_EQ(client.Command("AT+CSCA?"), QByteArray("\r\n+CSCA: \"+4499\",145\r\n\r\nOK\r\n"));
}

struct CPduRow
{
    const char *name;
    // Includes its terminator: Ctrl-Z (0x1A) to submit, or ESC (0x1B) to cancel.
    QByteArray body; // sent after the prompt
    int length;
    const char *reply; // first line of the result
    // How many deliveries the simulator must hold afterwards.
    size_t deliveries;
};

void PrintTo(const CPduRow &row, std::ostream *out) { *out << row.name; }

class PduSubmission : public ModemBehaviour, public ::testing::WithParamInterface<CPduRow>
{
};

TEST_P(PduSubmission, ChecksLengthAndHexBeforeAccepting)
{
    StartWith(Profile("generic"));
    Quiet();
    // The prompt is "\r\n> " with no line end after it, and the body follows on the same line.
    ASSERT_EQ(client.Command("AT+CMGS=" + QByteArray::number(GetParam().length)), QByteArray("\r\n> "));
    client.Write(GetParam().body);
    const QByteArray reply = client.ReadFinal(1000);
    EXPECT_TRUE(reply.startsWith(GetParam().reply)) << GetParam().name << ": " << reply.toStdString();
    EXPECT_EQ(sim.Deliveries().size(), GetParam().deliveries) << GetParam().name;
    // A plain AT answered with OK afterwards shows that no submission state is left over, whatever
    // the body was.
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n")) << GetParam().name;
}

// Hex digits may be lower case. A length one octet off either way, an odd number of digits, a
// non-hex digit and an empty body are each refused with +CMS ERROR: 304 and deliver nothing. ESC
// anywhere in the body cancels the submission with a plain OK.
INSTANTIATE_TEST_SUITE_P(
    Bodies, PduSubmission,
    ::testing::Values(
        CPduRow{"accepted", helloPdu + "\x1A", helloTpduLength, "\r\n+CMGS: 0\r\n\r\nOK\r\n", 1},
        CPduRow{"lower case hex", helloPdu.toLower() + "\x1A", helloTpduLength, "\r\n+CMGS: 0\r\n", 1},
        CPduRow{"length one short", helloPdu + "\x1A", helloTpduLength - 1, "\r\n+CMS ERROR: 304\r\n", 0},
        CPduRow{"length one long", helloPdu + "\x1A", helloTpduLength + 1, "\r\n+CMS ERROR: 304\r\n", 0},
        CPduRow{"odd hex", helloPdu.chopped(1) + "\x1A", helloTpduLength, "\r\n+CMS ERROR: 304\r\n", 0},
        CPduRow{"not hex", "07914477581006Z011000C91\x1A", helloTpduLength, "\r\n+CMS ERROR: 304\r\n", 0},
        CPduRow{"empty", "\x1A", helloTpduLength, "\r\n+CMS ERROR: 304\r\n", 0},
        CPduRow{"escape cancels", helloPdu + "\x1B", helloTpduLength, "\r\nOK\r\n", 0},
        CPduRow{"escape at once", "\x1B", helloTpduLength, "\r\nOK\r\n", 0}),
    RowName<CPduRow>);

// Submits the same PDU twice and checks the first record field by field. The +CMGS numbers count
// up from 0, and the second record's messageReference matches its "+CMGS: 1".
TEST_F(ModemBehaviour, PduDeliveryRecordHoldsWhatWasSent)
{
    StartWith(Profile("generic"));
    Quiet();
    ASSERT_TRUE(Submit(helloPdu, helloTpduLength).startsWith("\r\n+CMGS: 0\r\n\r\nOK\r\n"));
    ASSERT_TRUE(Submit(helloPdu, helloTpduLength).startsWith("\r\n+CMGS: 1\r\n"));
    const std::vector<CDelivery_Record> records = sim.Deliveries();
    ASSERT_EQ(records.size(), 2u);
    const CDelivery_Record &r = records[0];
    EXPECT_EQ(r.mode, QLatin1String("pdu"));
    EXPECT_EQ(r.destination, QLatin1String("+447700900123"));
    EXPECT_EQ(r.serviceCentre, QLatin1String("+447785016005"));
    EXPECT_EQ(r.text, QLatin1String("Hello from gammu"));
    EXPECT_EQ(r.alphabet, QLatin1String("gsm7"));
    // Both fields are -1 for this single-part submission.
    EXPECT_EQ(r.messageClass, -1);
    EXPECT_EQ(r.reference, -1);
    EXPECT_EQ(r.imei, QLatin1String("356938035643809"));
    EXPECT_EQ(r.pdu, QString::fromLatin1(helloPdu));
    EXPECT_EQ(r.port, sim.PortPaths().first());
    EXPECT_EQ(records[1].messageReference, 1);
    // The record survives a round trip through its JSON line.
    const auto back = CDelivery_Record::FromJson(r.ToJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->text, r.text);
    EXPECT_EQ(back->pdu, r.pdu);
}

// In PDU mode AT+CMGS takes a length. A quoted number, which is the text-mode form, gives plain
// ERROR, while the lengths 0 and 200 are refused with +CMS ERROR: 304 before any prompt appears.
TEST_F(ModemBehaviour, PduModeRejectsATextModeSubmitCommand)
{
    StartWith(Profile("generic"));
    Quiet();
    EXPECT_EQ(client.Command("AT+CMGS=\"+447700900123\""), QByteArray("\r\nERROR\r\n"));
    EXPECT_EQ(client.Command("AT+CMGS=0"), QByteArray("\r\n+CMS ERROR: 304\r\n"));
    EXPECT_EQ(client.Command("AT+CMGS=200"), QByteArray("\r\n+CMS ERROR: 304\r\n"));
}

struct CTextRow
{
    const char *name;
    const char *charset;
    int dcs;
    QByteArray body;
    const char *result;   // first line of the result
    const char16_t *text; // decoded text of the delivery (when accepted); null: the body itself
    const char *alphabet;
    // -1 where the coding scheme gives no class; 0 for the flash rows.
    int messageClass;
};

void PrintTo(const CTextRow &row, std::ostream *out) { *out << row.name; }

class TextSubmission : public ModemBehaviour, public ::testing::WithParamInterface<CTextRow>
{
};

// Switches to text mode, picks the character set, passes the row's data coding scheme as the
// fourth value of AT+CSMP, then submits to one fixed number.
TEST_P(TextSubmission, HonoursCharacterSetAndCodingScheme)
{
    const CTextRow &row = GetParam();
    StartWith(Profile("generic"));
    Quiet();
    ASSERT_EQ(client.Command("AT+CMGF=1"), QByteArray("\r\nOK\r\n"));
    ASSERT_EQ(client.Command("AT+CSCS=\"" + QByteArray(row.charset) + "\""), QByteArray("\r\nOK\r\n"));
    ASSERT_EQ(client.Command("AT+CSMP=17,167,0," + QByteArray::number(row.dcs)), QByteArray("\r\nOK\r\n"));
    ASSERT_EQ(client.Command("AT+CMGS=\"+447700900123\""), QByteArray("\r\n> "));
    client.Write(row.body + "\x1A");
    const QByteArray reply = client.ReadFinal(1000);
    EXPECT_TRUE(reply.startsWith(row.result)) << row.name << ": " << reply.toStdString();
    const auto records = sim.Deliveries();
    // Rows whose expected result holds +CMGS are accepted and must give exactly one text-mode
    // record; every other row must leave no delivery at all.
    if (QByteArray(row.result).contains("+CMGS")) {
        ASSERT_EQ(records.size(), 1u) << row.name;
        EXPECT_EQ(records[0].mode, QLatin1String("text"));
        EXPECT_EQ(records[0].text, row.text ? QString::fromUtf16(row.text) : QString::fromLatin1(row.body)) << row.name;
        EXPECT_EQ(records[0].alphabet, QLatin1String(row.alphabet)) << row.name;
        EXPECT_EQ(records[0].messageClass, row.messageClass) << row.name;
        EXPECT_EQ(records[0].destination, QLatin1String("+447700900123"));
        EXPECT_EQ(records[0].serviceCentre, QLatin1String("+447785016005"));
    } else {
        EXPECT_TRUE(records.empty()) << row.name;
    }
}

// IRA bodies are taken as they are, GSM bytes are septet values, and UCS2 and HEX bodies carry hex
// digits. Coding scheme 8 gives ucs2 and 4 gives 8bit, while 16 and 24 add class 0. In the gsm
// septets row the trailing 1B is taken as ESC and cancels, so the reply is a plain OK. On limits,
// 160 septets pass and 161 fail with 305, 81 "[" are 162 septets, and 71 UCS-2 characters are 142
// octets, over the 140 of one message.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TextSubmission,
    ::testing::Values(
        CTextRow{"ira", "IRA", 0, "Hello [x]", "\r\n+CMGS: 0", nullptr, "gsm7", -1},
        // In the GSM set a byte is a septet value: 00 is "@", 1B 3C is "[".
        CTextRow{"gsm septets", "GSM", 0, QByteArray("Hi\x00 \x1B", 5), "\r\nOK", u"", "", -1},
        CTextRow{"gsm at sign", "GSM", 0, QByteArray("Hi\x00", 3), "\r\n+CMGS: 0", u"Hi@", "gsm7", -1},
        CTextRow{"ucs2 set, ucs2 coding", "UCS2", 8, "004800E9", "\r\n+CMGS: 0", u"H\u00E9", "ucs2", -1},
        CTextRow{"ucs2 set, 7-bit coding", "UCS2", 0, "00480069", "\r\n+CMGS: 0", u"Hi", "gsm7", -1},
        CTextRow{"hex set, ucs2 coding", "HEX", 8, "043F04400438", "\r\n+CMGS: 0", u"\u043F\u0440\u0438", "ucs2", -1},
        CTextRow{"hex set, septets", "HEX", 0, "48690040", "\r\n+CMGS: 0", u"Hi@\u00A1", "gsm7", -1},
        CTextRow{"flash 7-bit", "IRA", 16, "Flash", "\r\n+CMGS: 0", u"Flash", "gsm7", 0},
        CTextRow{"flash ucs2", "UCS2", 24, "0046", "\r\n+CMGS: 0", u"F", "ucs2", 0},
        CTextRow{"eight-bit data", "IRA", 4, "AB", "\r\n+CMGS: 0", u"", "8bit", -1},
        CTextRow{"bad ucs2 hex", "UCS2", 8, "00G1", "\r\n+CMS ERROR: 305", u"", "", -1},
        CTextRow{"odd hex", "HEX", 8, "004", "\r\n+CMS ERROR: 305", u"", "", -1},
        CTextRow{"161 septets", "IRA", 0, QByteArray(161, 'a'), "\r\n+CMS ERROR: 305", u"", "", -1},
        CTextRow{"160 septets", "IRA", 0, QByteArray(160, 'a'), "\r\n+CMGS: 0", nullptr, "gsm7", -1},
        CTextRow{"81 brackets are 162 septets", "IRA", 0, QByteArray(81, '['), "\r\n+CMS ERROR: 305", u"", "", -1},
        CTextRow{"71 ucs2 characters", "UCS2", 8, QByteArray(71 * 4, '0').replace(3, 1, "1"), "\r\n+CMS ERROR: 305", u"", "", -1}),
    RowName<CTextRow>);

struct CFailureRow
{
    const char *name;
    CSubmission_Failure failure;
    QList<bool> accepted; // outcome of submissions 1, 2, 3 ... (to +447700900123)
    const char *error;
};

void PrintTo(const CFailureRow &row, std::ostream *out) { *out << row.name; }

class FailureInjection : public ModemBehaviour, public ::testing::WithParamInterface<CFailureRow>
{
};

// A fixed seed makes any probabilistic rule repeat from run to run.
TEST_P(FailureInjection, FailsTheChosenSubmissions)
{
    CModem_Profile profile = Profile("generic");
    profile.failures = {GetParam().failure};
    profile.seed = 42;
    StartWith(profile);
    Quiet();
    size_t expectedDeliveries = 0;
    for (qsizetype i = 0; i < GetParam().accepted.size(); ++i) {
        const QByteArray reply = Submit(helloPdu, helloTpduLength);
        if (GetParam().accepted[i]) {
            EXPECT_TRUE(reply.startsWith("\r\n+CMGS: ")) << GetParam().name << " #" << i + 1 << ": " << reply.toStdString();
            ++expectedDeliveries;
        } else {
            // An empty error stands for a submission that is never answered.
            const QByteArray error(GetParam().error);
            // For a submission that is never answered, Submit() runs out its 3 s wait and returns
            // nothing.
            EXPECT_EQ(reply, error.isEmpty() ? QByteArray() : "\r\n" + error + "\r\n") << GetParam().name << " #" << i + 1;
        }
        // A plain AT after each submission, whether it failed or went unanswered, must still get
        // OK.
        EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n")) << GetParam().name;
    }
    EXPECT_EQ(sim.Deliveries().size(), expectedDeliveries);
}

// Reading the rows: the failure reply comes first (empty means no answer at all), then a
// destination pattern (empty matches any). Next is a count, where 2 fails submissions 2 and 4 and
// 0 applies to every matching one. Last is a probability, where 0.0 fails none.
INSTANTIATE_TEST_SUITE_P(
    Rules, FailureInjection,
    ::testing::Values(
        CFailureRow{"every second", {QStringLiteral("+CMS ERROR: 500"), QString(), 2, 1.0},
                    {true, false, true, false}, "+CMS ERROR: 500"},
        CFailureRow{"matching destination", {QStringLiteral("+CME ERROR: 10"), QStringLiteral("^\\+4477009"), 0, 1.0},
                    {false, false}, "+CME ERROR: 10"},
        CFailureRow{"other destination", {QStringLiteral("+CMS ERROR: 500"), QStringLiteral("^\\+33"), 0, 1.0},
                    {true, true}, ""},
        CFailureRow{"never answers", {QString(), QString(), 1, 1.0}, {false}, ""},
        CFailureRow{"never", {QStringLiteral("+CMS ERROR: 500"), QString(), 0, 0.0}, {true, true, true}, ""}),
    RowName<CFailureRow>);

// The same profile and seed must give the same 12 outcomes twice. On the second run SetProfile()
// resets modem 0 as at power-on, which brings echo back (hence Quiet() again) and must restart the
// random choices from the seed.
TEST_F(ModemBehaviour, SeededProbabilityRepeatsItsChoices)
{
    CModem_Profile profile = Profile("generic");
    profile.failures = {{QStringLiteral("+CMS ERROR: 38"), QString(), 0, 0.5}};
    profile.seed = 7;
    QList<bool> first;
    for (int run = 0; run < 2; ++run) {
        sim.SetProfile(0, profile);
        if (run == 0)
            StartWith(profile);
        Quiet();
        QList<bool> outcomes;
        for (int i = 0; i < 12; ++i)
            outcomes.append(Submit(helloPdu, helloTpduLength).contains("+CMGS"));
        if (run == 0)
            first = outcomes;
        else
            EXPECT_EQ(outcomes, first);
    }
    // A probability of 0.5 over 12 submissions must produce both outcomes, or the comparison would
    // prove nothing.
    EXPECT_TRUE(first.contains(true) && first.contains(false));
}

TEST_F(ModemBehaviour, UnsolicitedLinesComeBetweenReplies)
{
    CModem_Profile profile = Profile("generic");
    // RING is tied to the second reply, and ^RSSI:17 arrives while the port is idle. AT^CURC=0 is
    // added to the replies with nothing to print, and it switches the unsolicited lines off.
    profile.unsolicited = {{QStringLiteral("RING"), 2, 0}, {QStringLiteral("^RSSI:17"), 0, 50}};
    profile.unsolicitedOff = {QStringLiteral("^CURC=0")};
    profile.replies.insert(QStringLiteral("^CURC=0"), {});
    StartWith(profile);
    Quiet();                                    // reply 1
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n")); // reply 2, RING follows it
    const QByteArray idle = client.ReadFor(200);
    EXPECT_TRUE(idle.startsWith("\r\nRING\r\n")) << idle.toStdString();
    EXPECT_TRUE(idle.contains("\r\n^RSSI:17\r\n")) << idle.toStdString();
    // The test can also inject a line into modem 0 at any moment.
    sim.SendUnsolicited(0, QStringLiteral("+CMTI: \"SM\",3"));
    EXPECT_TRUE(client.ReadUntil("\r\n+CMTI: \"SM\",3\r\n", 1000).endsWith("\r\n+CMTI: \"SM\",3\r\n"));
    client.Command("AT^CURC=0");
    // Drains the reply to AT^CURC=0 and anything already queued before silence is checked.
    client.ReadFor(60);
    EXPECT_EQ(client.ReadFor(200), QByteArray()); // silenced
}

// With 300 ms of command latency the echo still comes back within 100 ms, and the OK only comes
// later.
TEST_F(ModemBehaviour, LatencyDelaysTheReplyButNotTheEcho)
{
    CModem_Profile profile = Profile("generic");
    profile.commandLatencyMs = 300;
    StartWith(profile);
    client.Write("AT\r");
    EXPECT_EQ(client.ReadFor(100), QByteArray("AT\r"));
    EXPECT_EQ(client.ReadFinal(2000), QByteArray("\r\nOK\r\n"));
}

TEST_F(ModemBehaviour, WireSpeedCanFollowTheRateTheClientSets)
{
    CModem_Profile profile = Profile("generic");
    // -1 makes the simulated line follow the speed that the client sets through termios instead of
    // a fixed rate.
    profile.baud = -1;
    StartWith(profile);
    termios settings{};
    ASSERT_EQ(tcgetattr(client.Descriptor(), &settings), 0);
    cfsetspeed(&settings, B300);
    ASSERT_EQ(tcsetattr(client.Descriptor(), TCSANOW, &settings), 0);
    // Discards anything pending, so the timed read below sees only the reply.
    client.ReadFor(50);
    // Nine bytes at 300 baud take about 300 ms: far from complete after 100 ms.
    client.Write("AT\r");
    QByteArray reply = client.ReadFor(100);
    EXPECT_LT(reply.size(), 9) << reply.toStdString();
    reply += client.ReadFinal(3000);
    EXPECT_EQ(reply, QByteArray("AT\r\r\nOK\r\n"));
}

TEST_F(ModemBehaviour, SilentAndEchoOnlyModems)
{
    // silent never answers, not even with an echo; echo-only sends the command back and nothing
    // more. The second client talks to the second modem's port.
    StartWith(QList<CModem_Profile>{Profile("silent"), Profile("echo-only")});
    client.Write("AT\r");
    EXPECT_EQ(client.ReadFor(200), QByteArray());
    CPty_Client echoing(sim.PortPaths()[1]);
    echoing.Write("AT\r");
    EXPECT_EQ(echoing.ReadFor(200), QByteArray("AT\r"));
}

// ---- hostile clients ----------------------------------------------------------------

TEST_F(ModemBehaviour, GarbageAndNulBytesDoNotWedgeIt)
{
    StartWith(Profile("generic"));
    Quiet();
    QByteArray garbage;
    for (int i = 0; i < 5000; ++i)
        garbage.append(static_cast<char>((i * 7919) % 256 == 0x1A ? 0 : (i * 7919) % 256));
    garbage.replace("AT", "xx").replace("at", "xx").replace("aT", "xx").replace("At", "xx");
    client.Write(garbage);
    // NULs followed by a carriage return end whatever half line the garbage left.
    client.Write(QByteArray("\0\0\0\r", 4));
    client.ReadFor(200);
    // Echo off again and a drain, so the byte-exact checks below see no echo and no leftover
    // output.
    client.Command("ATE0");
    client.ReadFor(50);
    // NUL bytes around the command are ignored.
    EXPECT_EQ(client.Command(QByteArray("\0AT\0", 4)), QByteArray("\r\nOK\r\n"));
    // An overlong line is refused as a whole.
    EXPECT_EQ(client.Command("AT" + QByteArray(3000, 'E')), QByteArray("\r\nERROR\r\n"));
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n"));
}

TEST_F(ModemBehaviour, ReopeningMidCommandOrMidBodyStartsClean)
{
    StartWith(Profile("generic"));
    Quiet();
    const QString port = sim.PortPaths().first();
    // Half a command, then the client goes away.
    client.Write("AT+CG");
    client.ReadFor(50);
    client.Close();
    // Gives the simulator time to notice the close before the port is opened again.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(client.Open(port));
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n"));
    // Half a body.
    ASSERT_EQ(client.Command("AT+CMGS=28"), QByteArray("\r\n> "));
    client.Write(helloPdu.left(20));
    client.ReadFor(50);
    client.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(client.Open(port));
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n"));
    EXPECT_TRUE(sim.Deliveries().empty());
    // Closing at once after a command and reopening quickly.
    for (int i = 0; i < 20; ++i) {
        client.Write("AT+CSQ\r");
        client.Close();
        ASSERT_TRUE(client.Open(port));
    }
    // Twenty rapid cycles of a command, a close and a reopen; replies may or may not have arrived,
    // and this drain clears whatever did before the final check.
    client.ReadFor(100);
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n"));
}

TEST_F(ModemBehaviour, RepliesAClosedClientDidNotReadAreNotLeftForTheNext)
{
    StartWith(Profile("generic"));
    Quiet();
    const QString port = sim.PortPaths().first();
    client.Write("AT+CSQ\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // answered, never read
    client.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.Open(port));
    // The reply to AT+CSQ was produced for the closed client and must not reach the new one.
    EXPECT_EQ(client.ReadFor(100), QByteArray());
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n"));
}

// A program opens its port with TIOCEXCL. On a serial port that ends with the last
// close; the simulator's terminals must behave the same, or a user who is not root
// could open each simulated modem once only.
TEST_F(ModemBehaviour, ExclusiveAccessEndsWithTheClientsClose)
{
    StartWith(Profile("generic"));
    client.Close();
    const QByteArray terminal = sim.TerminalPaths().first().toLocal8Bit();
    // Opens, sets TIOCEXCL, closes, then opens again; as a user without privileges.
    const auto openTwiceExclusive = [&terminal]() -> bool {
        for (int round = 0; round < 2; ++round) {
            // The simulator learns of the close from inotify; on a loaded machine that
            // can take a while, so the reopen may be refused for a moment, never for good.
            int fd = -1;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            // Retries only while open() fails with EBUSY, every 10 ms for up to 3 s; any other
            // error ends the attempt at once.
            while ((fd = ::open(terminal.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) < 0 && errno == EBUSY
                   && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fd < 0)
                return false;
            ioctl(fd, TIOCEXCL);
            // A second opener is refused while the first holds it (root is never refused).
            if (geteuid() != 0) {
                const int other = ::open(terminal.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (other >= 0) {
                    ::close(other);
                    ::close(fd);
                    return false;
                }
            }
            ::close(fd);
            // The pause lets the simulator see the close before the second round opens the
            // terminal again.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };
    // A user without privileges runs the check directly. As root, the terminal is handed to uid
    // and gid 65534 and a forked child drops to them, so the exclusive-open rule applies to it.
    if (geteuid() != 0) {
        EXPECT_TRUE(openTwiceExclusive());
        return;
    }
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(chown(terminal.constData(), nobody, nobody), 0);
    const pid_t child = fork();
    if (child == 0) {
        const bool ok = setgid(nobody) == 0 && setuid(nobody) == 0 && openTwiceExclusive();
        // _exit ends the child without running the atexit handlers and static destructors of the
        // test process it was copied from.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child reports through its exit status, which is 0 only when dropping privileges and the
    // check both succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ModemBehaviour, ABodyWithoutCtrlZTimesOut)
{
    CModem_Profile profile = Profile("generic");
    profile.bodyTimeoutMs = 150;
    StartWith(profile);
    Quiet();
    ASSERT_EQ(client.Command("AT+CMGS=28"), QByteArray("\r\n> "));
    // The body ends with a line end instead of Ctrl-Z, so only the 150 ms body timeout can end it,
    // with ERROR and no delivery.
    client.Write(helloPdu + "\r\n");
    EXPECT_EQ(client.ReadUntil("ERROR\r\n", 2000), QByteArray("\r\nERROR\r\n"));
    EXPECT_EQ(client.Command("AT"), QByteArray("\r\nOK\r\n"));
    EXPECT_TRUE(sim.Deliveries().empty());
}

TEST_F(ModemBehaviour, AClosedPortCostsNoCpu)
{
    StartWith(Profile("generic"));
    client.Command("AT");
    client.Close();
    rusage before{}, after{};
    // RUSAGE_SELF counts the user and system time of every thread of this process across the 500
    // ms; the limit is 100 ms of it.
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    getrusage(RUSAGE_SELF, &after);
    const auto micros = [](const timeval &t) { return t.tv_sec * 1000000L + t.tv_usec; };
    const long used = micros(after.ru_utime) + micros(after.ru_stime) - micros(before.ru_utime) - micros(before.ru_stime);
    // A loop spinning on the hang-up would burn the whole half second.
    EXPECT_LT(used, 100000L);
    ASSERT_TRUE(client.Open(sim.PortPaths().first()));
    // Quiet() was never called, so the default echo shows in the reply.
    EXPECT_EQ(client.Command("AT"), QByteArray("AT\r\r\nOK\r\n"));
}

// The SIM lock: "SIM PIN" until the right PIN, wrong ones counted (AT+CPINR), "SIM
// PUK" after three, and the PUK with a new PIN opens it again.
TEST_F(ModemBehaviour, SimPinLockCountsAttemptsAndFallsToPuk)
{
    CModem_Profile profile = Profile("generic");
    profile.pin = QStringLiteral("1234");
    profile.puk = QStringLiteral("87654321");
    StartWith(profile);
    Quiet();
    // From here on errors are numeric: 11 is SIM PIN required, 16 incorrect password, 12 SIM PUK
    // required and 3 operation not allowed, as 3GPP 27.007 numbers them.
    client.Command("AT+CMEE=1");
    EXPECT_EQ(client.Command("AT+CPIN?"), QByteArray("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CIMI"), QByteArray("\r\n+CME ERROR: 11\r\n"));
    EXPECT_EQ(client.Command("AT+CMGS=?"), QByteArray("\r\n+CME ERROR: 11\r\n"));
    // Querying the supported modes still works while the SIM is locked, unlike AT+CIMI and
    // AT+CMGS=?.
    EXPECT_EQ(client.Command("AT+CMGF=?"), QByteArray("\r\n+CMGF: (0,1)\r\n\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CPIN=\"0000\""), QByteArray("\r\n+CME ERROR: 16\r\n"));
    // After one wrong PIN, 2 of the 3 attempts remain.
    EXPECT_EQ(client.Command("AT+CPINR=\"SIM PIN\""), QByteArray("\r\n+CPINR: SIM PIN,2,3\r\n\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CPIN=\"1234\""), QByteArray("\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CPIN?"), QByteArray("\r\n+CPIN: READY\r\n\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CIMI"), QByteArray("\r\n234150123456789\r\n\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CMGS=?"), QByteArray("\r\nOK\r\n"));

    sim.SetProfile(0, profile); // power-on: locked again, attempts back to three
    Quiet();
    client.Command("AT+CMEE=1");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.Command("AT+CPIN=\"9999\""), QByteArray("\r\n+CME ERROR: 16\r\n"));
    EXPECT_EQ(client.Command("AT+CPIN?"), QByteArray("\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"));
    // A submission is refused with 12 while the PUK is needed.
    EXPECT_EQ(client.Command("AT+CMGS=10"), QByteArray("\r\n+CME ERROR: 12\r\n"));
    EXPECT_EQ(client.Command("AT+CPIN=\"1234\""), QByteArray("\r\n+CME ERROR: 3\r\n")); // a PIN is not enough
    EXPECT_EQ(client.Command("AT+CPIN=\"87654321\",\"4321\""), QByteArray("\r\nOK\r\n"));
    EXPECT_EQ(client.Command("AT+CPIN?"), QByteArray("\r\n+CPIN: READY\r\n\r\nOK\r\n"));
}

// Modems of one simulator are distinct devices unless a profile file fixes the IMEI.
TEST(ModemSimulator, ModemsGetDistinctImeisUnlessTheProfileSetsOne)
{
    CModem_Profile fixed = Profile("generic");
    fixed.imei = QStringLiteral("490154203237518");
    fixed.imeiFixed = true;
    CModem_Simulator sim;
    CModem_Simulator::COptions options;
    // Five modems: two with the generic profile, one huawei, and two copies of a profile with a
    // fixed IMEI.
    options.profiles = {Profile("generic"), Profile("generic"), Profile("huawei"), fixed, fixed};
    ASSERT_TRUE(sim.Start(options));
    QStringList imeis;
    for (const QString &path : sim.PortPaths()) {
        CPty_Client client(path);
        client.Command("ATE0");
        // Keeps the first line of the reply, the IMEI, and drops the OK after it.
        imeis << QString::fromLatin1(client.Command("AT+CGSN").trimmed().split('\r').first());
    }
    // The first modem keeps the generic profile's IMEI unchanged.
    EXPECT_EQ(imeis[0], Profile("generic").imei);
    EXPECT_EQ(QSet<QString>(imeis.begin(), imeis.begin() + 3).size(), 3) << imeis.join(u' ').toStdString();
    EXPECT_EQ(imeis[3], fixed.imei);
    EXPECT_EQ(imeis[4], fixed.imei);
    for (const QString &imei : imeis)
        EXPECT_EQ(imei.size(), 15) << imei.toStdString();
}

// A modem that goes away after delivering: the client sees a hang-up, the message is
// in the log, and the port is gone as a pulled-out USB modem's.
TEST_F(ModemBehaviour, HangUpAfterTheNthSubmission)
{
    CModem_Profile profile = Profile("generic");
    // After its second accepted submission the modem hangs up and its port disappears.
    profile.hangupAfterSubmissions = 2;
    StartWith(profile);
    Quiet();
    EXPECT_TRUE(Submit(helloPdu, helloTpduLength).contains("OK"));
    EXPECT_TRUE(Submit(helloPdu, helloTpduLength).contains("OK"));
    EXPECT_EQ(sim.Deliveries().size(), size_t(2));
    // Gives the simulator time to remove the port.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Either the write fails or no OK comes back.
    EXPECT_FALSE(client.Write("AT\r") && client.ReadFinal(500).contains("OK"));
    EXPECT_FALSE(QFileInfo::exists(sim.PortPaths().first()));
}

// Two programs at almost the same moment: one closes just as the other opens and
// writes; the one still there always gets its answer.
TEST_F(ModemBehaviour, ACloseRightBeforeAnotherOpenDoesNotSilenceIt)
{
    StartWith(Profile("generic"));
    client.Close();
    const QString path = sim.PortPaths().first();
    // Thirty rounds in which a second client opens and sends AT on its own thread while the first
    // closes. The jthread joins at the end of each round, so rounds never overlap.
    for (int round = 0; round < 30; ++round) {
        CPty_Client first(path);
        std::jthread second([&] {
            CPty_Client other(path);
            EXPECT_TRUE(other.Command("AT").contains("OK")) << "round " << round;
        });
        first.Close();
    }
}

TEST(ModemSimulator, SymlinksLogFileAndCleanStop)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CModem_Simulator sim;
    CModem_Simulator::COptions options;
    options.directory = dir.filePath(QStringLiteral("ports"));
    options.logPath = dir.filePath(QStringLiteral("delivered.jsonl"));
    options.profiles = {Profile("generic"), Profile("huawei")};
    ASSERT_TRUE(sim.Start(options));
    const QStringList ports = sim.PortPaths();
    ASSERT_EQ(ports.size(), 2);
    // Ports are named ttySIM followed by the modem's index, in the chosen directory, which did not
    // exist before Start().
    EXPECT_EQ(ports[1], dir.filePath(QStringLiteral("ports/ttySIM1")));
    EXPECT_EQ(sim.PortsSetting(), ports.join(QLatin1Char(':')));
    // Each port path is a symlink to the pseudo-terminal the modem serves, and PortsSetting()
    // joins the port paths with ":".
    EXPECT_EQ(QFileInfo(ports[0]).symLinkTarget(), sim.TerminalPaths()[0]);
    EXPECT_FALSE(sim.Start(options)); // already running

    CPty_Client huawei(ports[1]);
    huawei.Command("ATE0");
    // The prompt is not awaited: the body follows at once, and WaitForDeliveries() waits up to 3 s
    // for the record.
    huawei.Command("AT+CMGS=28");
    huawei.Write(helloPdu + "\x1A");
    ASSERT_TRUE(sim.WaitForDeliveries(1, 3000));
    sim.Stop();
    // Stop() removes the symlinks, while the log file keeps the delivery.
    EXPECT_FALSE(QFileInfo::exists(ports[0]));
    EXPECT_FALSE(QFileInfo(ports[1]).isSymLink());
    const auto fromFile = ReadDeliveryLog(options.logPath);
    ASSERT_EQ(fromFile.size(), 1u);
    // The second modem: the huawei profile's IMEI with its serial number moved on by one.
    EXPECT_EQ(fromFile[0].imei, QLatin1String("861234567890135"));
    EXPECT_EQ(fromFile[0].port, ports[1]);
    EXPECT_EQ(sim.Deliveries().size(), 1u); // still readable after Stop
}

} // namespace
