// Every submission path against simulated modems: what the network received,
// decoded and with concatenated parts joined.
#include "sim_fixture.h"

#include "core/modem/at_reply_parsers.h"
#include "core/modem/modem_identification.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"
#include "core/modem/sms_submission.h"

#include <functional>
#include <thread>

namespace {

// Chooses which submission path a case runs: SubmitPdu or SubmitText.
enum class EMode { Pdu, Text };

// One message as the network received it, after JoinDeliveries has put its parts together.
struct CExpectedMessage
{
    QString text;
    int total = 1; // parts announced in the concatenation header
};

// Cases() fills this positionally, so the field order here is the order of the initialisers there.
// Passing {} for serviceCentre means no custom centre; passing {} for destination gives an empty
// string, which the test maps back to the default number. expected holds one entry per message
// received, and alphabet and messageClass must hold for each of them, with -1 meaning no class.
struct CSubmitCase
{
    const char *name;
    const char *profile;
    EMode mode;
    QString text;
    bool flash = false;
    bool unicode = false;
    QString serviceCentre;
    QString destination = QStringLiteral("+447700900123");
    std::vector<CExpectedMessage> expected;
    QString alphabet = QStringLiteral("gsm7");
    int messageClass = -1;
    std::function<void(CModem_Profile &)> tweak = {};
    quint32 fixedFormat = 0;
};

// Repeats a UTF-8 chunk; the resulting length decides how many parts go out.
QString Repeat(const char *chunk, int times) { return QString::fromUtf8(chunk).repeated(times); }

const QString kDefaultCentre = QStringLiteral("+447785016005");
const QString kCyrillic100 = Repeat("Привет мир", 10);           // 100 characters
const QString kSevenBit400 = Repeat("abcd ", 80);                // 400 characters, blanks at part ends
// In the GSM 7-bit alphabet each square bracket takes two septets, an escape plus the character,
// so 158 + 2 × 2 = 162.
const QString kWithBrackets = Repeat("a", 158) + QStringLiteral("[]"); // 160 characters, 162 septets

// Literals such as "stop\x1A" "AT..." are split because a \x escape would otherwise swallow the
// hex digits that follow, such as A or e.
std::vector<CSubmitCase> Cases()
{
    std::vector<CSubmitCase> c;
    c.push_back({"pdu_single", "generic", EMode::Pdu, QStringLiteral("Hello from the engine"), false, false, {}, {},
                 {{QStringLiteral("Hello from the engine")}}});
    // 160 plain characters fill exactly one 7-bit part, so one message with one part is expected.
    c.push_back({"pdu_160_to_12_digits", "generic", EMode::Pdu, Repeat("x", 160), false, false, {}, {},
                 {{Repeat("x", 160)}}});
    // The text has only 160 characters, but its 162 septets pass the single-part limit of 160, so
    // two parts are announced.
    c.push_back({"pdu_brackets_two_parts", "generic", EMode::Pdu, kWithBrackets, false, false, {}, {},
                 {{kWithBrackets, 2}}});
    // Each concatenated part carries 153 septets beside its header: 153 + 153 + 94 makes three
    // parts for 400 septets.
    c.push_back({"pdu_concatenated", "huawei", EMode::Pdu, kSevenBit400, false, false, {}, {}, {{kSevenBit400, 3}}});
    // 100 UCS-2 characters exceed the 70 that fit one part; at 67 per concatenated part that is 67
    // + 33, two parts.
    c.push_back({"pdu_unicode_parts", "generic", EMode::Pdu, kCyrillic100, false, true, {}, {}, {{kCyrillic100, 2}},
                 QStringLiteral("ucs2")});
    // Seventy characters sent to a longer destination number are expected in two parts.
    c.push_back({"pdu_unicode_70_long_number", "generic", EMode::Pdu, Repeat("Ж", 70), false, true, {},
                 QStringLiteral("+4477009001234"), {{Repeat("Ж", 70), 2}}, QStringLiteral("ucs2")});
    // Flash messages are expected with message class 0 in both alphabets.
    c.push_back({"pdu_flash", "generic", EMode::Pdu, QStringLiteral("Flash!"), true, false, {}, {},
                 {{QStringLiteral("Flash!")}}, QStringLiteral("gsm7"), 0});
    c.push_back({"pdu_flash_unicode", "generic", EMode::Pdu, QStringLiteral("Ωμέγα"), true, true, {}, {},
                 {{QStringLiteral("Ωμέγα")}}, QStringLiteral("ucs2"), 0});
    // The blanks around the custom centre are trimmed, and every part must carry the centre
    // without them.
    c.push_back({"pdu_custom_centre", "generic", EMode::Pdu, QStringLiteral("via my centre"), false, false,
                 QStringLiteral(" +441234567890 "), {}, {{QStringLiteral("via my centre")}}});
    // CR LF line breaks arrive as single LF characters.
    c.push_back({"pdu_line_breaks_folded", "generic", EMode::Pdu, QStringLiteral("a\r\nb\r\nc"), false, false, {}, {},
                 {{QStringLiteral("a\nb\nc")}}});
    // fixedFormat 1 outweighs the flash and Unicode flags: the message arrives as 7-bit text
    // without a class.
    c.push_back({"pdu_fixed_format", "generic", EMode::Pdu, QStringLiteral("test SMS"), true, true, {}, {},
                 {{QStringLiteral("test SMS")}}, QStringLiteral("gsm7"), -1, {}, 1});
    // The modem claims text mode right before AT+CMGS: AT+CMGF=0 goes again.
    c.push_back({"pdu_modem_in_text_format", "generic", EMode::Pdu, QStringLiteral("format check"), false, false, {}, {},
                 {{QStringLiteral("format check")}}, QStringLiteral("gsm7"), -1,
                 [](CModem_Profile &p) { p.replies.insert(QStringLiteral("+CMGF?"), {QStringLiteral("+CMGF: 1")}); }});

    c.push_back({"text_single", "generic", EMode::Text, QStringLiteral("Hello text mode"), false, false, {}, {},
                 {{QStringLiteral("Hello text mode")}}});
    // Text mode sends a long text as separate single messages of 150, 150 and 100 characters, each
    // received without its trailing blank.
    c.push_back({"text_parts", "generic", EMode::Text, kSevenBit400, false, false, {}, {},
                 {{Repeat("abcd ", 30).trimmed()}, {Repeat("abcd ", 30).trimmed()}, {Repeat("abcd ", 20).trimmed()}}});
    // In text mode, Unicode goes as separate messages of 64 and 36 characters.
    c.push_back({"text_unicode_hex", "generic", EMode::Text, kCyrillic100, false, true, {}, {},
                 {{kCyrillic100.left(64)}, {kCyrillic100.mid(64)}}, QStringLiteral("ucs2")});
    // Huawei offers UCS2 but no HEX.
    c.push_back({"text_unicode_ucs2", "huawei", EMode::Text, QStringLiteral("Привет мир"), false, true, {},
                 QStringLiteral("447700900123"), {{QStringLiteral("Привет мир")}}, QStringLiteral("ucs2")});
    // Neither HEX nor UCS2: the text goes as 8-bit text under the UCS-2 coding.
    c.push_back({"text_unicode_neither", "generic", EMode::Text, QStringLiteral("Привет"), false, true, {}, {},
                 {{QStringLiteral("??????")}}, QStringLiteral("ucs2"), -1,
                 [](CModem_Profile &p) {
                     // The modem lists only GSM and IRA, so neither HEX nor UCS2 is on offer, and
                     // each Cyrillic letter arrives as a question mark.
                     p.charsets = {QStringLiteral("GSM"), QStringLiteral("IRA")};
                     p.defaultCharset = QStringLiteral("IRA");
                 }});
    // Unicode is requested, but the text is plain ASCII, so it is expected in the case's default
    // 7-bit alphabet.
    c.push_back({"text_unicode_switch_plain_text", "generic", EMode::Text, QStringLiteral("plain ASCII"), false, true, {},
                 {}, {{QStringLiteral("plain ASCII")}}});
    c.push_back({"text_flash_unicode", "generic", EMode::Text, QStringLiteral("Ωμέγα"), true, true, {}, {},
                 {{QStringLiteral("Ωμέγα")}}, QStringLiteral("ucs2"), 0});
    c.push_back({"text_flash", "generic", EMode::Text, QStringLiteral("Flash text"), true, false, {}, {},
                 {{QStringLiteral("Flash text")}}, QStringLiteral("gsm7"), 0});
    // A text that is a single blank is delivered as it is, not dropped.
    c.push_back({"text_single_blank", "generic", EMode::Text, QStringLiteral(" "), false, false, {}, {},
                 {{QStringLiteral(" ")}}});
    // This mirrors the case above: in text mode, an echo-off modem reports PDU format when asked
    // just before AT+CMGS.
    c.push_back({"text_modem_in_pdu_format", "echo-off", EMode::Text, QStringLiteral("format check"), false, false, {},
                 {}, {{QStringLiteral("format check")}}, QStringLiteral("gsm7"), -1,
                 [](CModem_Profile &p) { p.replies.insert(QStringLiteral("+CMGF?"), {QStringLiteral("+CMGF: 0")}); }});
    // A Ctrl-Z or ESC inside the text would end or cancel the body and run the rest
    // as commands; they go as blanks.
    c.push_back({"text_control_characters", "generic", EMode::Text,
                 QStringLiteral("stop\x1A" "AT+CFUN=0\r\x1B" "end\x07"), false, false, {}, {},
                 {{QStringLiteral("stop AT+CFUN=0\r end")}}});
    return c;
}

void PrintTo(const CSubmitCase &c, std::ostream *os) { *os << c.name; }

class Submissions : public ::testing::TestWithParam<CSubmitCase>
{
};

// Starts one modem, submits one message by the case's path with zero pacing, then compares what
// the network got with the case.
TEST_P(Submissions, NetworkReceivesTheMessage)
{
    const CSubmitCase &tc = GetParam();
    CModem_Profile profile = CSimFixture::Profile(tc.profile);
    if (tc.tweak)
        tc.tweak(profile);
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({profile}));

    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
    OutgoingSms sms;
    sms.text = tc.text;
    // A case that passes {} gets an empty destination instead of the member's default, so the
    // default number is put back here.
    const QString destination = tc.destination.isEmpty() ? QStringLiteral("+447700900123") : tc.destination;
    sms.destination = destination;
    sms.serviceCentre = tc.serviceCentre;
    sms.fixedFormat = tc.fixedFormat;
    CSubmit_Options options;
    // The format pair is the case's flash and Unicode flags, in that order.
    options.format = {tc.flash, tc.unicode};
    options.pacing = CPacing::Zero();
    if (tc.mode == EMode::Pdu)
        SubmitPdu(port, sms, options);
    else
        SubmitText(port, sms, options);

    // Parts that share a concatenation header are joined, so a three-part text compares as one
    // entry with total 3.
    const auto joined = JoinDeliveries(fx.sim.Deliveries());
    ASSERT_EQ(joined.size(), tc.expected.size());
    for (size_t i = 0; i < joined.size(); ++i) {
        EXPECT_EQ(joined[i].text, tc.expected[i].text) << "message " << i;
        EXPECT_EQ(joined[i].total, tc.expected[i].total);
        EXPECT_TRUE(joined[i].complete);
        EXPECT_EQ(joined[i].destination, destination);
        EXPECT_EQ(joined[i].alphabet, tc.alphabet);
        EXPECT_EQ(joined[i].messageClass, tc.messageClass);
    }
    // The centre is checked on every raw delivery, so each part of a long message must carry it.
    // Blanks around a custom centre are trimmed, and when there is none the modem's default is
    // expected.
    const QString centre = tc.serviceCentre.trimmed().isEmpty() ? kDefaultCentre : tc.serviceCentre.trimmed();
    for (const CDelivery_Record &record : fx.sim.Deliveries())
        EXPECT_EQ(record.serviceCentre, centre);
}

INSTANTIATE_TEST_SUITE_P(Engine, Submissions, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Default submission options with zero pacing, for the tests below whose results do not depend on
// timing.
CSubmit_Options ZeroPacing()
{
    CSubmit_Options options;
    options.pacing = CPacing::Zero();
    return options;
}

// Reads back the centre stored in the modem, so a test can see whether a custom one was left
// behind. If no OK arrives, the expectation fails, but the reply is still parsed.
QString StoredServiceCentre(CSMSSerialPort &port)
{
    port.SendCommand("AT+CSCA?\r");
    EXPECT_TRUE(port.WaitFor("OK"));
    return ParseServiceCentre(port.Response());
}

// Text mode sets a custom centre with AT+CSCA and puts the device's own back,
// after success and before an error is reported.
TEST(TextModeServiceCentre, CustomCentreIsWrittenAndTheDefaultRestored)
{
    // The failure rule mentions 999, and only the second message, sent to +999, is expected to
    // fail; the first goes to another number and is delivered.
    CModem_Profile failing = CSimFixture::Profile("generic");
    failing.failures = {{QStringLiteral("+CMS ERROR: 38"), QStringLiteral("999"), 0, 1.0}};
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({failing}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
    // What the scan learnt: the device's own centre, which the caller passes on.
    CSubmit_Options options = ZeroPacing();
    // Identification leaves the port closed, as the identification tests expect, so it is opened
    // again before submitting.
    options.defaultSmsc = IdentifyModem(port).defaultSmsc;
    ASSERT_EQ(options.defaultSmsc, kDefaultCentre);
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));

    // The fields are, in order: text, custom centre, destination and format value.
    OutgoingSms sms{QStringLiteral("custom centre"), QStringLiteral("+15550001111"), QStringLiteral("+447700900123"), 0};
    SubmitText(port, sms, options);
    ASSERT_EQ(fx.sim.Deliveries().size(), size_t(1));
    EXPECT_EQ(fx.sim.Deliveries()[0].serviceCentre, QStringLiteral("+15550001111"));
    // After the submission succeeds, the modem holds its own centre again.
    EXPECT_EQ(StoredServiceCentre(port), kDefaultCentre);

    sms.destination = QStringLiteral("+999");
    try {
        SubmitText(port, sms, options);
        FAIL() << "no exception";
    } catch (const CSMSException &e) {
        // Code 0 marks an error reported by the modem, and the text is the modem's line as it
        // arrived.
        EXPECT_EQ(e.Code(), 0u);
        EXPECT_EQ(e.Text(), QStringLiteral("+CMS ERROR: 38"));
    }
    // The default is back even though the submission failed.
    EXPECT_EQ(StoredServiceCentre(port), kDefaultCentre);
}

TEST(SubmissionErrors, ErrorOnASingleMessageIsRaisedWithTheModemText)
{
    for (EMode mode : {EMode::Pdu, EMode::Text}) {
        CModem_Profile profile = CSimFixture::Profile("generic");
        profile.failures = {{QStringLiteral("+CMS ERROR: 330"), QString(), 0, 1.0}};
        CSimFixture fx;
        ASSERT_TRUE(fx.Start({profile}));
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
        OutgoingSms sms{QStringLiteral("will fail"), {}, QStringLiteral("+447700900123"), 0};
        try {
            mode == EMode::Pdu ? SubmitPdu(port, sms, ZeroPacing()) : SubmitText(port, sms, ZeroPacing());
            ADD_FAILURE() << "no exception";
        } catch (const CSMSException &e) {
            EXPECT_EQ(e.Code(), 0u);
            // For a modem error, Message() is the modem's own reply line.
            EXPECT_EQ(e.Message(), QStringLiteral("+CMS ERROR: 330"));
        }
        // After the error, the same open port must still pass the connection check.
        EXPECT_TRUE(CheckConnection(port));
    }
}

// A long message is sent only when every part is: partly accepted it is unconfirmed
// (a resend would deliver those parts twice); refused whole, it raises the refusal.
TEST(SubmissionErrors, APartlyAcceptedMessageIsUnconfirmed)
{
    struct CRow
    {
        int everyNth;
        bool raises;
        size_t delivered;
    };
    // everyNth fills the rule's third field. In either mode the 400-character message goes as
    // three submissions. Refusing every third or every second submission leaves two delivered and
    // an unconfirmed outcome, while refusing each one raises the modem's error with nothing
    // delivered.
    for (const CRow row : {CRow{3, false, 2}, CRow{2, false, 2}, CRow{1, true, 0}}) {
        for (EMode mode : {EMode::Pdu, EMode::Text}) {
            CModem_Profile profile = CSimFixture::Profile("generic");
            profile.failures = {{QStringLiteral("+CMS ERROR: 500"), QString(), row.everyNth, 1.0}};
            CSimFixture fx;
            ASSERT_TRUE(fx.Start({profile}));
            CSMSSerialPort port;
            ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
            OutgoingSms sms{kSevenBit400, {}, QStringLiteral("+447700900123"), 0};
            bool raised = false;
            try {
                const ESubmit_Outcome outcome =
                    mode == EMode::Pdu ? SubmitPdu(port, sms, ZeroPacing()) : SubmitText(port, sms, ZeroPacing());
                EXPECT_EQ(outcome, ESubmit_Outcome::Unconfirmed) << "every " << row.everyNth;
            } catch (const CSMSException &e) {
                raised = true;
                EXPECT_EQ(e.Text(), QStringLiteral("+CMS ERROR: 500"));
            }
            EXPECT_EQ(raised, row.raises) << "every " << row.everyNth;
            EXPECT_EQ(fx.sim.Deliveries().size(), row.delivered);
        }
    }
}

// A modem that refuses AT+CMGS is not waiting for a body: nothing more is written.
TEST(SubmissionErrors, RefusedSubmitCommandWritesNoBody)
{
    for (EMode mode : {EMode::Pdu, EMode::Text}) {
        CModem_Profile profile = CSimFixture::Profile("generic");
        // The submit command itself is refused. The body reads like a dial command, so writing it
        // after the refusal would reach the modem as a command.
        profile.replies.insert(QStringLiteral("+CMGS=*"), {QStringLiteral("+CMS ERROR: 302")});
        CSimFixture fx;
        ASSERT_TRUE(fx.Start({profile}));
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
        OutgoingSms sms{QStringLiteral("ATD+4412345;"), {}, QStringLiteral("+447700900123"), 0};
        try {
            mode == EMode::Pdu ? SubmitPdu(port, sms, ZeroPacing()) : SubmitText(port, sms, ZeroPacing());
            ADD_FAILURE() << "no exception";
        } catch (const CSMSException &e) {
            EXPECT_EQ(e.Text(), QStringLiteral("+CMS ERROR: 302"));
        }
        // Nothing reached the network, and the port still answers.
        EXPECT_TRUE(fx.sim.Deliveries().empty());
        EXPECT_TRUE(CheckConnection(port));
    }
}

// A modem with echo on sends the body back before its result: a body line that
// reads like a result ("OK", "ERROR") is the echo, not the modem's answer.
TEST(SubmissionErrors, EchoedBodyLinesAreNotResults)
{
    struct CRow
    {
        const char *text;
        bool failing;
    };
    // Only the row whose body holds an OK line has a failure configured, and that echoed OK must
    // not pass for success. The other rows carry lines that look like errors and must be delivered
    // once without an exception.
    for (const CRow row : {CRow{"Reply\nERROR\nthanks", false}, CRow{"Reply\nERROR", false},
                           CRow{"Reply\r\nOK", true}, CRow{"+CMS ERROR: 500\nfine", false}}) {
        CModem_Profile profile = CSimFixture::Profile("generic");
        if (row.failing)
            profile.failures = {{QStringLiteral("+CMS ERROR: 38"), QString(), 0, 1.0}};
        CSimFixture fx;
        ASSERT_TRUE(fx.Start({profile}));
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
        const OutgoingSms sms{QString::fromLatin1(row.text), {}, QStringLiteral("+447700900123"), 0};
        bool raised = false;
        try {
            SubmitText(port, sms, ZeroPacing());
        } catch (const CSMSException &e) {
            raised = true;
            if (row.failing) {
                EXPECT_EQ(e.Text(), QStringLiteral("+CMS ERROR: 38")) << row.text;
            }
        }
        EXPECT_EQ(raised, row.failing) << row.text;
        EXPECT_EQ(fx.sim.Deliveries().size(), row.failing ? size_t(0) : size_t(1)) << row.text;
    }
}

TEST(SubmissionErrors, NumbersThatAreNotNumbersAreNeverWritten)
{
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({CSimFixture::Profile("generic")}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
    // Each entry puts something other than a plain number in the destination or the centre: quotes
    // with a semicolon, a doubled plus, nothing at all, a quote with a CR, or a letter.
    const OutgoingSms bad[] = {
        {QStringLiteral("x"), {}, QStringLiteral("+4477\";AT+CFUN=0;\""), 0},
        {QStringLiteral("x"), {}, QStringLiteral("++447700900123"), 0},
        {QStringLiteral("x"), {}, QStringLiteral(""), 0},
        {QStringLiteral("x"), QStringLiteral("+44\"\r"), QStringLiteral("+447700900123"), 0},
        {QStringLiteral("x"), QStringLiteral("12a"), QStringLiteral("+447700900123"), 0},
    };
    for (const OutgoingSms &sms : bad) {
        // Both paths must refuse every entry with an exception, and none may be delivered.
        EXPECT_THROW(SubmitPdu(port, sms, ZeroPacing()), CSMSException);
        EXPECT_THROW(SubmitText(port, sms, ZeroPacing()), CSMSException);
    }
    EXPECT_TRUE(fx.sim.Deliveries().empty());
    // Blanks around a number are trimmed, not refused.
    SubmitText(port, {QStringLiteral("ok"), {}, QStringLiteral("  +447700900123 "), 0}, ZeroPacing());
    ASSERT_EQ(fx.sim.Deliveries().size(), size_t(1));
    EXPECT_EQ(fx.sim.Deliveries()[0].destination, QStringLiteral("+447700900123"));
}

// An abort between the parts of a long message ends the submission at once; a part
// went out, so the message counts as committed (never sent again automatically).
TEST(Cancel, BetweenPartsEndsTheMessageCommitted)
{
    CModem_Profile profile = CSimFixture::Profile("generic");
    profile.submitLatencyMs = 300; // the network takes its time to confirm each part
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({profile}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
    // Waits up to 5 s for the first part to reach the network, then cancels from this second
    // thread; the jthread is joined at the end of the test.
    std::jthread aborter([&] {
        fx.sim.WaitForDeliveries(1, 5000);
        port.Cancel();
    });
    CSubmit_Options options = ZeroPacing();
    // With a 60 s result wait, only the cancel can end the submission within the test's time.
    options.pacing.resultSilenceMs = 60000;
    try {
        SubmitPdu(port, {kSevenBit400, {}, QStringLiteral("+447700900123"), 0}, options);
        ADD_FAILURE() << "the cancel did not end the submission";
    } catch (const CSMSException &e) {
        EXPECT_TRUE(e.IsCancellation());
        // One part had already gone out, so the cancellation reports the body as committed.
        EXPECT_TRUE(e.BodyCommitted());
    }
    const auto joined = JoinDeliveries(fx.sim.Deliveries());
    ASSERT_EQ(joined.size(), size_t(1));
    // The joined message is expected with only one of its announced parts received.
    EXPECT_EQ(joined[0].partsReceived, 1);
}

// How a submission ends when the modem misbehaves after AT+CMGS: a definite error,
// an unknown outcome, or a channel failure after the body went out.
struct COutcomeCase
{
    const char *name;
    // Changes the generic profile before the modem starts; a case may replace the profile
    // entirely.
    std::function<void(CModem_Profile &)> tweak;
    enum class EEnd { Confirmed, Unconfirmed, ModemError, ChannelFailure } end;
    bool committed;   // the exception's BodyCommitted()
    size_t delivered; // what the network got
};

std::vector<COutcomeCase> OutcomeCases()
{
    using E = COutcomeCase::EEnd;
    // Builds one failure rule: the modem's reply (empty for none), whether the message still
    // reaches the network, and whether the modem hangs up.
    auto failure = [](QString reply, bool deliver = false, bool hangup = false) {
        CSubmission_Failure f;
        f.reply = std::move(reply);
        f.deliver = deliver;
        f.hangup = hangup;
        return f;
    };
    // The test opens the port with a 1000 ms time-out and waits up to 3000 ms for a result, and
    // each case is set against those two numbers; for example, an error 2000 ms late falls between
    // them.
    return {
        {"confirmed", [](CModem_Profile &) {}, E::Confirmed, false, 1},
        // An error later than the channel time-out is still the message's result.
        {"late_error", [=](CModem_Profile &p) { p.submitLatencyMs = 2000; p.failures = {failure(QStringLiteral("+CMS ERROR: 500"))}; },
         E::ModemError, true, 0},
        {"mute", [=](CModem_Profile &p) { p.failures = {failure(QString())}; }, E::Unconfirmed, false, 0},
        {"delivers_then_silent", [=](CModem_Profile &p) { p.failures = {failure(QString(), true)}; }, E::Unconfirmed, false, 1},
        {"delivers_then_hangs_up", [=](CModem_Profile &p) { p.failures = {failure(QString(), true, true)}; },
         E::ChannelFailure, true, 1},
        // Signal reports every 300 ms never keep the wait for the result alive.
        {"rssi_never", [=](CModem_Profile &p) {
             // Replaces the generic profile with the huawei one, then adds a ^RSSI line every 300
             // ms and gives no reply to the submission.
             p = *BuiltInProfile(QStringLiteral("huawei"));
             p.unsolicited = {{QStringLiteral("^RSSI:15"), 0, 300}};
             p.failures = {failure(QString())};
         }, E::Unconfirmed, false, 0},
    };
}

void PrintTo(const COutcomeCase &c, std::ostream *os) { *os << c.name; }

class SubmissionOutcomes : public ::testing::TestWithParam<COutcomeCase>
{
};

TEST_P(SubmissionOutcomes, TellConfirmedUnconfirmedAndFailedApart)
{
    using E = COutcomeCase::EEnd;
    const COutcomeCase &tc = GetParam();
    for (EMode mode : {EMode::Pdu, EMode::Text}) {
        CModem_Profile profile = CSimFixture::Profile("generic");
        tc.tweak(profile);
        CSimFixture fx;
        ASSERT_TRUE(fx.Start({profile}));
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 1000, 9600));
        CSubmit_Options options = ZeroPacing();
        options.pacing.resultSilenceMs = 3000;
        const OutgoingSms sms{QStringLiteral("outcome"), {}, QStringLiteral("+447700900123"), 0};
        E end = E::Confirmed;
        bool committed = false;
        try {
            const ESubmit_Outcome outcome = mode == EMode::Pdu ? SubmitPdu(port, sms, options) : SubmitText(port, sms, options);
            // Without an exception, only the returned outcome tells confirmed from unconfirmed,
            // and committed stays false.
            end = outcome == ESubmit_Outcome::Confirmed ? E::Confirmed : E::Unconfirmed;
        } catch (const CSMSException &e) {
            // Code 0 marks the modem's own error; any other code is treated as a channel failure.
            end = e.Code() == 0 ? E::ModemError : E::ChannelFailure;
            committed = e.BodyCommitted();
            EXPECT_FALSE(e.IsCancellation());
        }
        const char *modeName = mode == EMode::Pdu ? "pdu" : "text";
        EXPECT_EQ(int(end), int(tc.end)) << modeName;
        EXPECT_EQ(committed, tc.committed) << modeName;
        // Deliveries can lag behind the outcome, so up to 1 s is allowed for the expected count
        // before it is compared.
        fx.sim.WaitForDeliveries(tc.delivered, 1000);
        EXPECT_EQ(fx.sim.Deliveries().size(), tc.delivered) << modeName;
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, SubmissionOutcomes, ::testing::ValuesIn(OutcomeCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A modem on a loaded machine shows the prompt after the channel time-out: the PDU
// goes without it and the modem takes it. Its result decides when it comes in time;
// when it is late too, the message is unconfirmed (it was delivered), never failed.
TEST(SubmissionOutcomes, PduAfterALatePromptIsNeverARefusal)
{
    struct CRow
    {
        const char *name;
        int submitLatencyMs;
        ESubmit_Outcome outcome;
    };
    // A result after 200 ms falls inside the 1000 ms result wait and decides the outcome. A result
    // after 2000 ms does not, which leaves the delivered message unconfirmed.
    for (const CRow row : {CRow{"result in time", 200, ESubmit_Outcome::Confirmed},
                           CRow{"result late too", 2000, ESubmit_Outcome::Unconfirmed}}) {
        CModem_Profile profile = CSimFixture::Profile("generic");
        // The prompt takes 800 ms against a 500 ms channel time-out, so the PDU goes out without
        // waiting for it.
        profile.promptLatencyMs = 800;
        profile.submitLatencyMs = row.submitLatencyMs;
        CSimFixture fx;
        ASSERT_TRUE(fx.Start({profile}));
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 500, 9600));
        CSubmit_Options options = ZeroPacing();
        options.pacing.resultSilenceMs = 1000;
        const OutgoingSms sms{QStringLiteral("late prompt"), {}, QStringLiteral("+447700900123"), 0};
        try {
            EXPECT_EQ(SubmitPdu(port, sms, options), row.outcome) << row.name;
        } catch (const CSMSException &e) {
            // Any exception here fails the row: a late prompt must never read as a refusal.
            ADD_FAILURE() << row.name << ": " << e.Message().toStdString();
        }
        fx.sim.WaitForDeliveries(1, 2000);
        EXPECT_EQ(fx.sim.Deliveries().size(), size_t(1)) << row.name;
    }
}

// A modem that went away after its last message: the next one fails before any body
// went out, so the run may put it back in the queue.
TEST(SubmissionOutcomes, ModemGoneBeforeTheBodyIsNotCommitted)
{
    CModem_Profile profile = CSimFixture::Profile("generic");
    // The modem hangs up after its first submission.
    profile.hangupAfterSubmissions = 1;
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({profile}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 1000, 9600));
    const OutgoingSms sms{QStringLiteral("first"), {}, QStringLiteral("+447700900123"), 0};
    EXPECT_EQ(SubmitPdu(port, sms, ZeroPacing()), ESubmit_Outcome::Confirmed);
    // The pause lets the hang-up happen before the second message starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    try {
        SubmitPdu(port, sms, ZeroPacing());
        ADD_FAILURE() << "no exception";
    } catch (const CSMSException &e) {
        // A non-zero code is a channel failure, and since no body went out, the message may be
        // queued again.
        EXPECT_NE(e.Code(), 0u);
        EXPECT_FALSE(e.BodyCommitted());
    }
}

// Once the modem took a text-mode body, losing it while the default service centre
// goes back does not turn the message into a failure.
TEST(TextModeServiceCentre, FailureWhileRestoringTheDefaultIsOnlyTraced)
{
    CModem_Profile profile = CSimFixture::Profile("generic");
    profile.hangupAfterSubmissions = 1;
    profile.commandLatencyMs = 300; // the modem goes before the first restoring command is answered
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({profile}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 2000, 9600));
    CSubmit_Options options = ZeroPacing();
    options.defaultSmsc = kDefaultCentre;
    const OutgoingSms sms{QStringLiteral("custom"), QStringLiteral("+15550001111"), QStringLiteral("+447700900123"), 0};
    // The custom centre makes text mode restore the default after the body. That restore meets a
    // modem that is gone, yet the outcome stays confirmed with one delivery.
    EXPECT_EQ(SubmitText(port, sms, options), ESubmit_Outcome::Confirmed);
    EXPECT_EQ(fx.sim.Deliveries().size(), size_t(1));
}

// Stop from another thread: before the body nothing is committed and the modem is
// left out of its prompt; while waiting for the result the body is committed.
TEST(SubmissionCancel, StopAnswersQuicklyAndTellsWhetherTheBodyWent)
{
    struct CRow
    {
        const char *name;
        EMode mode;
        int afterPromptPauseMs;
        int submitLatencyMs;
        bool committed;
    };
    // Each row sets a single 30 s wait, so only the cancel at 400 ms can end the submission. The
    // wait is either a pause after the prompt before the body, or a result delayed in PDU or text
    // mode.
    for (const CRow row : {CRow{"in the pause after the prompt", EMode::Text, 30000, 0, false},
                           CRow{"waiting for the result", EMode::Pdu, 0, 30000, true},
                           CRow{"waiting for the text result", EMode::Text, 0, 30000, true}}) {
        CModem_Profile profile = CSimFixture::Profile("generic");
        profile.submitLatencyMs = row.submitLatencyMs;
        CSimFixture fx;
        ASSERT_TRUE(fx.Start({profile}));
        CSMSSerialPort port;
        // With a 30 s channel time-out, no time-out can end a wait before the cancel does.
        ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 30000, 9600));
        CSubmit_Options options = ZeroPacing();
        options.pacing.afterPromptPauseMs = row.afterPromptPauseMs;
        options.pacing.resultSilenceMs = 30000;
        std::jthread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            port.Cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        const OutgoingSms sms{QStringLiteral("stop me"), {}, QStringLiteral("+447700900123"), 0};
        try {
            row.mode == EMode::Pdu ? SubmitPdu(port, sms, options) : SubmitText(port, sms, options);
            ADD_FAILURE() << row.name << ": no exception";
        } catch (const CSMSException &e) {
            EXPECT_TRUE(e.IsCancellation()) << row.name;
            EXPECT_EQ(e.BodyCommitted(), row.committed) << row.name;
        }
        // The cancel must take effect well within the 30 s waits; the 10 s bound leaves room for a
        // loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << row.name;
        // Joining first ensures the cancel has been made before it is reset, since a cancel
        // arriving after the reset would spoil the check below.
        stopper.join();
        port.ResetCancel();
        // Shortens the time-out from the 30 s used for the submission before the connection check.
        port.SetTimeout(2000);
        if (!row.committed) { // usable again, not stuck in a prompt
            EXPECT_TRUE(CheckConnection(port)) << row.name;
            EXPECT_TRUE(fx.sim.Deliveries().empty()) << row.name;
        }
    }
}

} // namespace
