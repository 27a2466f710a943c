// SMS-STATUS-REPORT and SMS-DELIVER as modems pass them on, their text-mode forms, and
// the reassembly of concatenated incoming messages.
#include "core/modem/deliver_pdu.h"
#include "core/modem/sms_reassembly.h"
#include "core/modem/status_report.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <optional>
#include <ostream>
#include <vector>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Compares QStrings as std::string so that a failing check prints both texts readably.
std::string Str(const QString &s)
{
    return s.toStdString();
}

// Builds a time with a fixed UTC offset. offsetMinutes is converted to the seconds Qt expects, so
// 60 gives UTC+1 and -300 gives UTC-5.
QDateTime At(int y, int mo, int d, int h, int mi, int s, int offsetMinutes)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, offsetMinutes * 60);
}

// Written by hand from TS 23.040 (addresses, swapped semi-octets, packed septets), each
// decoded by python3-gammu 1.42 to the same recipient, reference, status and times
// (tests/oracle/gammu_pdu/check_gammu_incoming.py runs that check).
struct CReportRow
{
    // The row name also becomes the test name through the instantiation lambda, so it must stay a
    // valid identifier.
    const char *name;
    QByteArray hex;
    // Passed to the decoder. False means the hex starts directly at the report, as in
    // no_service_centre_info, whose hex is the delivered row without its first 16 characters.
    bool hasServiceCentre = true;
    QString serviceCentre = QStringLiteral("+447785016005");
    // Fields derives two expected flags from this octet: moreMessagesToSend is true when bit 0x04
    // is clear, and reportsCommand follows bit 0x20.
    quint8 firstOctet = 0x06;
    int messageReference = 0;
    QString recipient = QStringLiteral("+447700900123");
    quint8 recipientType = 0x91;
    QDateTime scts;
    QDateTime dt;
    // The defaults 0, Delivered and final describe a plain delivery. Rows override state and final
    // only where their status falls in another range.
    quint8 status = 0;
    EDelivery_State state = EDelivery_State::Delivered;
    bool final = true;
    // Set only for rows whose report carries these octets. For protocolIdentifier only its
    // presence is compared.
    std::optional<int> parameterIndicator;
    std::optional<int> protocolIdentifier;
    bool hasDataCoding = false;
    QString text; // of the user data, when present
    bool hasUserData = false;
    // Counts the octets of the report itself without the service-centre prefix. This is why
    // delivered and no_service_centre_info both give 25.
    int tpduLength = 0;
};

// Lets gtest print a parameter by its name instead of dumping the bytes of the struct.
void PrintTo(const CReportRow &row, std::ostream *os)
{
    *os << row.name;
}

// Rows use designated initializers in declaration order. Every field left out keeps its default
// from CReportRow, which is why the missing-field-initializers warning is switched off above.
std::vector<CReportRow> ReportRows()
{
    const QDateTime t1 = At(2025, 12, 14, 10, 30, 0, 60);
    const QDateTime t2 = At(2025, 12, 14, 10, 30, 5, 60);
    return {
        {.name = "delivered", .hex = "079144775810065006420C91447700091032522141010300405221410103504000",
         .messageReference = 0x42, .scts = t1, .dt = t2, .tpduLength = 25},
        // Zone octet 0A: bit 3 set, 20 quarters: five hours behind UTC.
        {.name = "negative_zone_still_trying",
         .hex = "079144775810065006070C914477000910325230103295950A5230200000700A20", .messageReference = 7,
         .scts = At(2025, 3, 1, 23, 59, 59, -300), .dt = At(2025, 3, 2, 0, 0, 7, -300), .status = 0x20,
         .state = EDelivery_State::Pending, .final = false, .tpduLength = 25},
        {.name = "national_failed_empty_centre", .hex = "0006FF0A811032547698522141010300405221410103504041",
         .serviceCentre = QString(), .messageReference = 0xFF, .recipient = QStringLiteral("0123456789"),
         .recipientType = 0x81, .scts = t1, .dt = t2, .status = 0x41, .state = EDelivery_State::Failed,
         .tpduLength = 24},
        {.name = "gave_up_with_user_data",
         .hex = "079144775810065006100C9144770009103252214101030040522141010350406207000006D232FC2DA703",
         .messageReference = 0x10, .scts = t1, .dt = t2, .status = 0x62, .state = EDelivery_State::Failed,
         .parameterIndicator = 0x07, .protocolIdentifier = 0, .hasDataCoding = true,
         .text = QStringLiteral("Report"), .hasUserData = true, .tpduLength = 35},
        {.name = "about_a_command_replaced", .hex = "079144775810065022010C91447700091032522141010300405221410103504002",
         .firstOctet = 0x22, .messageReference = 1, .scts = t1, .dt = t2, .status = 0x02, .tpduLength = 25},
        {.name = "only_protocol_identifier",
         .hex = "079144775810065006020C914477000910325221410103004052214101035040460100", .messageReference = 2,
         .scts = t1, .dt = t2, .status = 0x46, .state = EDelivery_State::Failed, .parameterIndicator = 0x01,
         .protocolIdentifier = 0, .tpduLength = 27},
        {.name = "parameter_indicator_extended",
         .hex = "079144775810065006030C914477000910325221410103004052214101035040008000", .messageReference = 3,
         .scts = t1, .dt = t2, .parameterIndicator = 0x80, .tpduLength = 27},
        {.name = "no_service_centre_info", .hex = "06420C91447700091032522141010300405221410103504000",
         .hasServiceCentre = false, .serviceCentre = QString(), .messageReference = 0x42, .scts = t1, .dt = t2,
         .tpduLength = 25},
    };
}

// An empty fixture; it only carries the CReportRow parameter for the TEST_P cases.
class StatusReportPdu : public ::testing::TestWithParam<CReportRow>
{
};

TEST_P(StatusReportPdu, Fields)
{
    const CReportRow &row = GetParam();
    const CStatus_Report_Result r = DecodeStatusReportPdu(row.hex, row.hasServiceCentre);
    // Stops the row on a failed decode and prints the status name, offset and text, so the field
    // checks never run against an empty report.
    ASSERT_TRUE(r.ok()) << PduDecodeStatusName(r.error.code) << " at " << r.error.offset << ": " << Str(r.error.text);
    const CSms_Status_Report &s = r.report;
    EXPECT_EQ(Str(s.serviceCentre.number), Str(row.serviceCentre));
    EXPECT_EQ(s.firstOctet, row.firstOctet);
    EXPECT_EQ(s.moreMessagesToSend, !(row.firstOctet & 0x04));
    EXPECT_EQ(s.reportsCommand, bool(row.firstOctet & 0x20));
    EXPECT_EQ(s.messageReference, row.messageReference);
    EXPECT_EQ(Str(s.recipient.number), Str(row.recipient));
    EXPECT_EQ(s.recipient.type, row.recipientType);
    EXPECT_EQ(s.serviceCentreTime.time, row.scts);
    // QDateTime equality compares instants only. The offset is therefore checked on its own, and
    // the ISO string below also pins the wall-clock fields.
    EXPECT_EQ(s.serviceCentreTime.time.offsetFromUtc(), row.scts.offsetFromUtc());
    EXPECT_EQ(s.dischargeTime.time, row.dt);
    EXPECT_EQ(s.dischargeTime.time.offsetFromUtc(), row.dt.offsetFromUtc());
    EXPECT_EQ(s.dischargeTime.time.toString(Qt::ISODate), row.dt.toString(Qt::ISODate));
    EXPECT_EQ(s.status, row.status);
    EXPECT_EQ(s.Status().state, row.state);
    EXPECT_EQ(s.Status().final, row.final);
    EXPECT_EQ(s.parameterIndicator.has_value(), row.parameterIndicator.has_value());
    if (row.parameterIndicator) {
        EXPECT_EQ(*s.parameterIndicator, *row.parameterIndicator);
    }
    EXPECT_EQ(s.protocolIdentifier.has_value(), row.protocolIdentifier.has_value());
    EXPECT_EQ(s.dataCoding.has_value(), row.hasDataCoding);
    // ASSERT rather than EXPECT, because userData is dereferenced next.
    ASSERT_EQ(s.userData.has_value(), row.hasUserData);
    if (row.hasUserData) {
        EXPECT_EQ(s.userData->text, row.text);
    }
    EXPECT_EQ(s.tpduLength, row.tpduLength);
}

// Cut before TP-ST ends, a report is truncated; the optional parameters may be cut off
// only as a whole (a report that ends after TP-ST is complete).
TEST_P(StatusReportPdu, PrefixesAreTruncatedUpToTheStatus)
{
    const CReportRow &row = GetParam();
    const CSms_Status_Report full = DecodeStatusReportPdu(row.hex, row.hasServiceCentre).report;
    // Mandatory octets are three single octets (first octet, reference, status), the recipient's
    // length and type (2), its digits packed two per octet, and two seven-octet time stamps (14).
    // With the 12-digit recipient of most rows this gives 3+2+6+14 = 25, the whole tpduLength of
    // the delivered row.
    const int mandatoryOctets = 3 + 2 + (full.recipient.length + 1) / 2 + 14; // first octet, MR, ST, TP-RA, times
    // Measured in hex characters: the full length minus two per optional octet. For
    // gave_up_with_user_data, 35 less 25 leaves 10 optional octets, so only the last 20 characters
    // may decode without being Truncated.
    const qsizetype mandatoryEnd = row.hex.size() - 2 * (full.tpduLength - mandatoryOctets);
    for (qsizetype cut = 0; cut < row.hex.size(); ++cut) {
        const CStatus_Report_Result r = DecodeStatusReportPdu(QByteArrayView(row.hex).first(cut), row.hasServiceCentre);
        // Odd cuts are checked first because every odd cut must be OddHexLength, wherever it
        // falls.
        if (cut % 2) {
            ASSERT_EQ(r.error.code, EPdu_Decode_Status::OddHexLength) << cut;
        } else if (cut < mandatoryEnd) {
            ASSERT_EQ(r.error.code, EPdu_Decode_Status::Truncated) << "cut at " << cut << ": " << Str(r.error.text);
            // A truncation is reported at the end of the given input, counted in hex characters.
            EXPECT_EQ(r.error.offset, cut);
        } else {
            // Inside the optional parameters a cut may end on a whole parameter and decode, or
            // fall within one and be Truncated; both outcomes are accepted.
            ASSERT_TRUE(r.ok() || r.error.code == EPdu_Decode_Status::Truncated) << cut;
        }
    }
}

// Names each instance after its row, so a failure names the PDU.
INSTANTIATE_TEST_SUITE_P(Hand, StatusReportPdu, ::testing::ValuesIn(ReportRows()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StatusReportPdu, Errors)
{
    // This is the delivered row's hex. Most bad inputs below append to it or change one character
    // of it.
    const QByteArray good = "079144775810065006420C91447700091032522141010300405221410103504000";
    const struct {
        const char *name;
        QByteArray hex;
        EPdu_Decode_Status code;
        int offset;
    } rows[] = {
        {"empty", "", EPdu_Decode_Status::Truncated, 0},
        {"an SMS-DELIVER", "0004", EPdu_Decode_Status::WrongMessageType, 2},
        {"an SMS-SUBMIT", "0001", EPdu_Decode_Status::WrongMessageType, 2},
        {"reserved type 3", "0003", EPdu_Decode_Status::WrongMessageType, 2},
        {"odd digits", good + "0", EPdu_Decode_Status::OddHexLength, int(good.size()) + 1},
        {"bad digit", good.left(20) + "x" + good.mid(21), EPdu_Decode_Status::BadHexDigit, 20},
        {"recipient of 21 digits", "000600159144", EPdu_Decode_Status::BadAddress, 6},
        {"user data length, no user data", good + "0405", EPdu_Decode_Status::Truncated, int(good.size()) + 4},
        {"coding announced, cut after it", good + "0600", EPdu_Decode_Status::Truncated, int(good.size()) + 4},
        {"reserved coding", good + "0280", EPdu_Decode_Status::ReservedDataCoding, int(good.size()) + 2},
        {"extension never ends", good + "80", EPdu_Decode_Status::Truncated, int(good.size()) + 2},
        {"octets after the report", good + "000000", EPdu_Decode_Status::TrailingData, int(good.size()) + 2},
    };
    // Offsets count hex characters from the start of the input. In "octets after the report", the
    // first appended octet is read as a parameter indicator with no bits set. The trailing data is
    // therefore found one octet later, at good.size() + 2.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CStatus_Report_Result r = DecodeStatusReportPdu(row.hex);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(std::string(PduDecodeStatusName(r.error.code)), PduDecodeStatusName(row.code)) << Str(r.error.text);
        EXPECT_EQ(r.error.offset, row.offset) << Str(r.error.text);
        // Besides its code and offset, every error must carry a non-empty text.
        EXPECT_FALSE(r.error.text.isEmpty());
    }
}

// A TP-PI that announces fields but ends the report: the fields are absent.
TEST(StatusReportPdu, ParameterIndicatorAtTheEndAnnouncesNothing)
{
    const CStatus_Report_Result r = DecodeStatusReportPdu("079144775810065006420C91447700091032522141010300405221410103504000" "07");
    ASSERT_TRUE(r.ok()) << Str(r.error.text);
    EXPECT_EQ(r.report.parameterIndicator, std::optional<quint8>(0x07));
    // The indicator is kept as given. With nothing after it, no user data or coding is made up,
    // and the status octet alone decides the text.
    EXPECT_FALSE(r.report.userData);
    EXPECT_FALSE(r.report.dataCoding);
    EXPECT_EQ(r.report.Status().text, QStringLiteral("Delivered"));
}

// A time stamp whose digits are no date keeps the report: the status is what counts.
TEST(StatusReportPdu, ImpossibleTimeStampKeepsTheStatus)
{
    // The input has no service-centre prefix, and the status octet 41 is appended as a separate
    // literal. 0x41 falls in the Failed range.
    const CStatus_Report_Result r = DecodeStatusReportPdu("0006420C914477000910325231410103004052214101035040" "41");
    ASSERT_TRUE(r.ok()) << Str(r.error.text);
    EXPECT_FALSE(r.report.serviceCentreTime.isValid()); // month 13
    // The seven raw time-stamp octets are kept even when they form no date.
    EXPECT_EQ(r.report.serviceCentreTime.octets, QByteArray::fromHex("52314101030040"));
    EXPECT_TRUE(r.report.dischargeTime.isValid());
    EXPECT_EQ(r.report.Status().state, EDelivery_State::Failed);
}

TEST(DeliveryStatus, EveryValueHasARangeAndAText)
{
    const struct {
        int value;
        EDelivery_State state;
        bool final;
        const char *text;
    } rows[] = {
        {0x00, EDelivery_State::Delivered, true, "Delivered"},
        {0x01, EDelivery_State::Delivered, true, "Delivered (forwarded, the service centre cannot confirm delivery)"},
        {0x02, EDelivery_State::Delivered, true, "Delivered (replaced by the service centre)"},
        {0x03, EDelivery_State::Delivered, true, "Delivered (status 0x03)"},
        {0x1F, EDelivery_State::Delivered, true, "Delivered (service centre status 0x1F)"},
        {0x20, EDelivery_State::Pending, false, "Still trying: congestion"},
        {0x21, EDelivery_State::Pending, false, "Still trying: recipient busy"},
        {0x22, EDelivery_State::Pending, false, "Still trying: no response from the recipient"},
        {0x23, EDelivery_State::Pending, false, "Still trying: service rejected"},
        {0x24, EDelivery_State::Pending, false, "Still trying: quality of service not available"},
        {0x25, EDelivery_State::Pending, false, "Still trying: error in the recipient's phone"},
        {0x26, EDelivery_State::Pending, false, "Still trying (status 0x26)"},
        {0x30, EDelivery_State::Pending, false, "Still trying (service centre status 0x30)"},
        {0x40, EDelivery_State::Failed, true, "Failed: remote procedure error"},
        {0x41, EDelivery_State::Failed, true, "Failed: incompatible destination"},
        {0x42, EDelivery_State::Failed, true, "Failed: connection rejected by the recipient"},
        {0x43, EDelivery_State::Failed, true, "Failed: not obtainable"},
        {0x44, EDelivery_State::Failed, true, "Failed: quality of service not available"},
        {0x45, EDelivery_State::Failed, true, "Failed: no interworking available"},
        {0x46, EDelivery_State::Failed, true, "Failed: validity period expired"},
        {0x47, EDelivery_State::Failed, true, "Failed: deleted by the sender"},
        {0x48, EDelivery_State::Failed, true, "Failed: deleted by the service centre administration"},
        {0x49, EDelivery_State::Failed, true, "Failed: the message does not exist"},
        {0x4A, EDelivery_State::Failed, true, "Failed (status 0x4A)"},
        {0x5F, EDelivery_State::Failed, true, "Failed (service centre status 0x5F)"},
        {0x60, EDelivery_State::Failed, true, "Failed: the service centre gave up: congestion"},
        {0x65, EDelivery_State::Failed, true, "Failed: the service centre gave up: error in the recipient's phone"},
        {0x6A, EDelivery_State::Failed, true, "Failed: the service centre gave up (status 0x6A)"},
        {0x7F, EDelivery_State::Failed, true, "Failed: the service centre gave up (service centre status 0x7F)"},
        {0x80, EDelivery_State::Failed, true, "Failed (unknown status 0x80)"},
        {0xFF, EDelivery_State::Failed, true, "Failed (unknown status 0xFF)"},
    };
    // Each listed value must give its exact text. Unlisted values inside a range fall back to a
    // generic text that carries the hex value, and two forms of that text are pinned per range.
    for (const auto &row : rows) {
        const CDelivery_Status s = ClassifyDeliveryStatus(quint8(row.value));
        EXPECT_EQ(s.value, row.value);
        EXPECT_EQ(s.state, row.state) << row.value;
        EXPECT_EQ(s.final, row.final) << row.value;
        EXPECT_EQ(Str(s.text), row.text);
    }
    // Only the "still trying" range leaves a message open.
    for (int v = 0; v < 256; ++v) {
        const CDelivery_Status s = ClassifyDeliveryStatus(quint8(v));
        EXPECT_EQ(s.final, !(v >= 0x20 && v <= 0x3F)) << v;
        EXPECT_EQ(s.state == EDelivery_State::Delivered, v < 0x20) << v;
        EXPECT_FALSE(s.text.isEmpty());
    }
}

TEST(TextStatusReport, Fields)
{
    // Zones in the text form count quarters of an hour. +04 is UTC+1, matching At(..., 60), and
    // -20 is five hours behind, hence -5 * 3600.
    const CText_Status_Report_Result r =
        ParseTextStatusReport("6,202,\"+447700900123\",145,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05-20\",0");
    ASSERT_TRUE(r.ok()) << Str(r.error.text);
    EXPECT_EQ(r.report.firstOctet, 6);
    EXPECT_EQ(r.report.messageReference, 202);
    EXPECT_EQ(Str(r.report.recipient), "+447700900123");
    EXPECT_EQ(r.report.recipientType, 145);
    EXPECT_EQ(r.report.serviceCentreTime.time, At(2025, 12, 14, 10, 30, 0, 60));
    EXPECT_EQ(r.report.dischargeTime.time.offsetFromUtc(), -5 * 3600);
    EXPECT_EQ(r.report.Status().state, EDelivery_State::Delivered);

    // <ra> and <tora> left out, no zone.
    const CText_Status_Report_Result bare = ParseTextStatusReport("6,7,,,\"25/03/01,23:59:59\",\"25/03/02,00:00:07\",48");
    ASSERT_TRUE(bare.ok()) << Str(bare.error.text);
    EXPECT_TRUE(bare.report.recipient.isEmpty());
    // With <tora> left out, the type is -1.
    EXPECT_EQ(bare.report.recipientType, -1);
    // A time stamp without a zone is read with offset 0.
    EXPECT_EQ(bare.report.serviceCentreTime.time.offsetFromUtc(), 0);
    // Status 48 is 0x30, inside the still-trying range, hence Pending.
    EXPECT_EQ(bare.report.Status().state, EDelivery_State::Pending);

    const struct {
        const char *text;
        EText_Parse_Status code;
        int field;
    } bad[] = {
        {"", EText_Parse_Status::MissingField, 0},
        {"6,7,\"+44\",145,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\"", EText_Parse_Status::MissingField, 6},
        {"x,7,,,\"25/12/14,10:30:00\",\"25/12/14,10:30:05\",0", EText_Parse_Status::BadField, 0},
        {"6,256,,,\"25/12/14,10:30:00\",\"25/12/14,10:30:05\",0", EText_Parse_Status::BadField, 1},
        {"6,7,,,\"25/13/14,10:30:00\",\"25/12/14,10:30:05\",0", EText_Parse_Status::BadField, 4},
        {"6,7,,,\"25/12/14,10:30:00\",\"25-12-14 10:30:05\",0", EText_Parse_Status::BadField, 5},
        {"6,7,,,\"25/12/14,10:30:00\",\"25/12/14,10:30:05\",\"0\"", EText_Parse_Status::BadField, 6},
    };
    // Each bad line must give its error code and the zero-based index of the faulty field. The
    // missing or quoted status is field 6, a reference of 256 is field 1 because it does not fit
    // an octet, month 13 is field 4, and wrong time separators are field 5.
    for (const auto &row : bad) {
        const CText_Status_Report_Result e = ParseTextStatusReport(row.text);
        EXPECT_EQ(e.error.code, row.code) << row.text;
        EXPECT_EQ(e.error.field, row.field) << row.text;
    }
}

// Written by hand from TS 23.040, checked with python3-gammu 1.42 as the reports are.
struct CDeliverRow
{
    const char *name;
    QByteArray hex;
    QString originator = QStringLiteral("+447700900123");
    quint8 originatorType = 0x91;
    quint8 firstOctet = 0x04;
    quint8 dataCoding = 0x00;
    EAlphabet alphabet = EAlphabet::Gsm7;
    // -1 means the coding carries no message class; eight_bit_class1 is the only row with one.
    int messageClass = -1;
    QDateTime scts;
    QString text;
    // Compared only for EightBit rows, as upper-case hex.
    QByteArray payload; // hex
    std::optional<CConcatenation> concatenation;
    // Padding bits after the user data header, so that septets start on a septet boundary. Only
    // concat8_7bit_one_fill_bit needs one.
    int fillBits = 0;
    int tpduLength = 0;
};

void PrintTo(const CDeliverRow &row, std::ostream *os)
{
    *os << row.name;
}

// Builds the expected concatenation info; wide selects a 16-bit reference.
CConcatenation Concat(int reference, bool wide, int total, int sequence)
{
    CConcatenation c;
    c.reference = quint16(reference);
    c.reference16 = wide;
    c.total = total;
    c.sequence = sequence;
    return c;
}

// The text of concat16 part 1 is 145 'e's. The escape that ends that part is no character on its
// own and only becomes one joined with part 2. In the UCS-2 row the surrogate pair stays as two
// UTF-16 units.
std::vector<CDeliverRow> DeliverRows()
{
    const QDateTime t1 = At(2025, 12, 14, 10, 30, 0, 60);
    return {
        // The example of countless PDU tutorials: zone octet 08 is "minus zero".
        {.name = "classic_example", .hex = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07",
         .originator = QStringLiteral("+31641600986"), .scts = At(2002, 8, 26, 19, 37, 41, 0),
         .text = QStringLiteral("How are you?"), .tpduLength = 30},
        {.name = "alphanumeric_negative_zone",
         .hex = "07914477581006500410D0DAB23B0A4ABACD6F00005230103295950A11D9775D0E1ABFC965507A0E8AC96634",
         .originator = QStringLiteral("ZenQ Info"), .originatorType = 0xD0, .scts = At(2025, 3, 1, 23, 59, 59, -300),
         .text = QStringLiteral("Your code is 1234"), .tpduLength = 36},
        {.name = "ucs2_surrogates_national",
         .hex = "0791447758100650040B817007900021F300085221410103004012004800690020D83DDE00002000E9007400E9",
         .originator = QStringLiteral("07700900123"), .originatorType = 0x81, .dataCoding = 0x08,
         .alphabet = EAlphabet::Ucs2, .scts = t1,
         .text = QStringLiteral("Hi ") + QChar(0xD83D) + QChar(0xDE00) + QString::fromUtf8(" \u00e9t\u00e9"),
         .tpduLength = 37},
        {.name = "concat16_7bit_escape_at_end",
         .hex = "0791447758100650440C914477000910320000522141010300409A06080412340201"
                + QByteArray("E572B95C2E97CB").repeated(18) + "E50D",
         .firstOctet = 0x44, .scts = t1, .text = QString(145, u'e'), .concatenation = Concat(0x1234, true, 2, 1),
         .tpduLength = 154},
        {.name = "concat16_7bit_part2", .hex = "0791447758100650440C914477000910320000522141010300400C06080412340202A8B29B0C",
         .firstOctet = 0x44, .scts = t1, .text = QStringLiteral("(end"), .concatenation = Concat(0x1234, true, 2, 2),
         .tpduLength = 30},
        {.name = "concat8_7bit_one_fill_bit",
         .hex = "0791447758100650440C9144770009103200005221410103004009050003A701019069", .firstOctet = 0x44,
         .scts = t1, .text = QStringLiteral("Hi"), .concatenation = Concat(0xA7, false, 1, 1), .fillBits = 1,
         .tpduLength = 27},
        {.name = "concat8_ucs2_part1",
         .hex = "0791447758100650440C914477000910320008522141010350400C050003A70201041F04400438", .firstOctet = 0x44,
         .dataCoding = 0x08, .alphabet = EAlphabet::Ucs2, .scts = At(2025, 12, 14, 10, 30, 5, 60),
         .text = QString::fromUtf8("\u041F\u0440\u0438"), .concatenation = Concat(0xA7, false, 2, 1), .tpduLength = 31},
        {.name = "eight_bit_class1", .hex = "0791447758100650040C9144770009103200F5522141010300400500017F80FF",
         .dataCoding = 0xF5, .alphabet = EAlphabet::EightBit, .messageClass = 1, .scts = t1, .payload = "00017F80FF",
         .tpduLength = 24},
        {.name = "reply_path_report_asked", .hex = "0791447758100650A00C9144770009103200005221410103004004F0B4FB0C",
         .firstOctet = 0xA0, .scts = t1, .text = QStringLiteral("ping"), .tpduLength = 23},
    };
}

class DeliverPdu : public ::testing::TestWithParam<CDeliverRow>
{
};

TEST_P(DeliverPdu, Fields)
{
    const CDeliverRow &row = GetParam();
    const CDeliver_Result r = DecodeDeliverPdu(row.hex);
    ASSERT_TRUE(r.ok()) << PduDecodeStatusName(r.error.code) << " at " << r.error.offset << ": " << Str(r.error.text);
    const CSms_Deliver &s = r.sms;
    EXPECT_EQ(Str(s.originator.number), Str(row.originator));
    EXPECT_EQ(s.originator.type, row.originatorType);
    EXPECT_EQ(s.firstOctet, row.firstOctet);
    // Flags come from the first octet: more messages when bit 0x04 is clear, status report asked
    // at 0x20, header at 0x40, reply path at 0x80. Row reply_path_report_asked, 0xA0, sets 0x80
    // and 0x20.
    EXPECT_EQ(s.moreMessagesToSend, !(row.firstOctet & 0x04));
    EXPECT_EQ(s.statusReportIndication, bool(row.firstOctet & 0x20));
    EXPECT_EQ(s.hasUserDataHeader, bool(row.firstOctet & 0x40));
    EXPECT_EQ(s.replyPath, bool(row.firstOctet & 0x80));
    EXPECT_EQ(s.dataCoding.octet, row.dataCoding);
    EXPECT_EQ(s.dataCoding.alphabet, row.alphabet);
    EXPECT_EQ(s.dataCoding.messageClass, row.messageClass);
    EXPECT_EQ(s.serviceCentreTime.time, row.scts);
    EXPECT_EQ(s.serviceCentreTime.time.offsetFromUtc(), row.scts.offsetFromUtc());
    EXPECT_EQ(s.userData.text, row.text) << Str(s.userData.text);
    // toHex yields lower case, so it is upper-cased to match the row.
    if (row.alphabet == EAlphabet::EightBit) {
        EXPECT_EQ(s.userData.payload.toHex().toUpper(), row.payload);
    }
    EXPECT_EQ(s.userData.fillBits, row.fillBits);
    EXPECT_EQ(s.tpduLength, row.tpduLength);
    // ASSERT rather than EXPECT, because concatenation is dereferenced below.
    ASSERT_EQ(s.userData.concatenation.has_value(), row.concatenation.has_value());
    if (row.concatenation) {
        EXPECT_EQ(s.userData.concatenation->reference, row.concatenation->reference);
        EXPECT_EQ(s.userData.concatenation->reference16, row.concatenation->reference16);
        EXPECT_EQ(s.userData.concatenation->total, row.concatenation->total);
        EXPECT_EQ(s.userData.concatenation->sequence, row.concatenation->sequence);
    }
}

// An SMS-DELIVER has no optional tail, unlike a status report. Every even-length prefix short of
// the whole is therefore Truncated at the end of the input.
TEST_P(DeliverPdu, EveryPrefixIsTruncated)
{
    const CDeliverRow &row = GetParam();
    for (qsizetype cut = 0; cut < row.hex.size(); ++cut) {
        const CDeliver_Result r = DecodeDeliverPdu(QByteArrayView(row.hex).first(cut));
        const EPdu_Decode_Status expected = cut % 2 ? EPdu_Decode_Status::OddHexLength : EPdu_Decode_Status::Truncated;
        ASSERT_EQ(r.error.code, expected) << "cut at " << cut << ": " << Str(r.error.text);
        EXPECT_EQ(r.error.offset, cut);
    }
}

INSTANTIATE_TEST_SUITE_P(Hand, DeliverPdu, ::testing::ValuesIn(DeliverRows()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DeliverPdu, Errors)
{
    // This is the reply_path_report_asked row's hex.
    const QByteArray good = "0791447758100650A00C9144770009103200005221410103004004F0B4FB0C";
    const struct {
        const char *name;
        QByteArray hex;
        EPdu_Decode_Status code;
        int offset;
    } rows[] = {
        {"a status report", "0006", EPdu_Decode_Status::WrongMessageType, 2},
        {"an SMS-SUBMIT", "0011", EPdu_Decode_Status::WrongMessageType, 2},
        {"trailing octet", good + "00", EPdu_Decode_Status::TrailingData, int(good.size())},
        {"bad digit", "00G4", EPdu_Decode_Status::BadHexDigit, 2},
        {"odd digits", good.chopped(1), EPdu_Decode_Status::OddHexLength, int(good.size()) - 1},
        {"originator filler not F", "00040B9144770009103200", EPdu_Decode_Status::BadAddress, 18},
        {"reserved coding", "00040C91447700091032008F", EPdu_Decode_Status::ReservedDataCoding, 22},
        {"odd UCS-2 octets", "00040C914477000910320008522141010300400300410A", EPdu_Decode_Status::OddUcs2Length, 40},
        {"header beyond the data", "00440C91447700091032000452214101030040020500", EPdu_Decode_Status::BadUserDataHeader, 40},
    };
    // Here a trailing octet is reported at its own position, good.size(), because a deliver ends
    // with its user data and no indicator absorbs it.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CDeliver_Result r = DecodeDeliverPdu(row.hex);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(std::string(PduDecodeStatusName(r.error.code)), PduDecodeStatusName(row.code)) << Str(r.error.text);
        EXPECT_EQ(r.error.offset, row.offset) << Str(r.error.text);
    }
}

TEST(TextDeliver, HeaderForms)
{
    // AT+CSDH=0
    const CText_Deliver_Result basic = ParseTextDeliver("\"+447700900123\",,\"25/12/14,10:30:00+04\"", "Hello, world");
    ASSERT_TRUE(basic.ok()) << Str(basic.error.text);
    EXPECT_EQ(Str(basic.sms.originator), "+447700900123");
    EXPECT_EQ(basic.sms.serviceCentreTime.time, At(2025, 12, 14, 10, 30, 0, 60));
    EXPECT_EQ(Str(basic.sms.text), "Hello, world");
    EXPECT_EQ(basic.sms.dataCoding, -1);

    // AT+CSDH=1 with a UCS-2 message: the text line is hexadecimal.
    const CText_Deliver_Result ucs2 = ParseTextDeliver(
        "\"+447700900123\",\"Alice\",\"25/12/14,10:30:00-08\",145,4,0,8,\"+447785016005\",145,8", "0048D83DDE000021");
    ASSERT_TRUE(ucs2.ok()) << Str(ucs2.error.text);
    EXPECT_EQ(Str(ucs2.sms.alpha), "Alice");
    EXPECT_EQ(ucs2.sms.serviceCentreTime.time.offsetFromUtc(), -2 * 3600);
    EXPECT_EQ(ucs2.sms.originatorType, 145);
    EXPECT_EQ(ucs2.sms.firstOctet, 4);
    EXPECT_EQ(ucs2.sms.dataCoding, 8);
    EXPECT_EQ(Str(ucs2.sms.serviceCentre), "+447785016005");
    EXPECT_EQ(ucs2.sms.length, 8);
    EXPECT_EQ(ucs2.sms.text, QStringLiteral("H") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("!"));

    // 8-bit data in hexadecimal; an alphanumeric sender.
    const CText_Deliver_Result data = ParseTextDeliver(
        "\"ZenQ Info\",,\"25/12/14,10:30:00+04\",208,4,0,245,\"+447785016005\",145,3", "00FF7F");
    ASSERT_TRUE(data.ok()) << Str(data.error.text);
    EXPECT_EQ(data.sms.payload, QByteArray::fromHex("00FF7F"));
    EXPECT_TRUE(data.sms.text.isEmpty());

    // A +CMGL entry after <index>,<stat>: <tooa>,<length>; Latin-1 text kept.
    const CText_Deliver_Result listed = ParseTextDeliver("\"+447700900123\",,\"25/12/14,10:30:00+04\",145,4", "caf\xE9");
    ASSERT_TRUE(listed.ok()) << Str(listed.error.text);
    EXPECT_EQ(listed.sms.text, QString::fromUtf8("caf\u00e9"));
    EXPECT_EQ(listed.sms.length, 4);

    // A header with only the sender lacks fields. A date that is no date, or six fields that match
    // none of the three-, five- and ten-field forms above, is a bad field.
    EXPECT_EQ(ParseTextDeliver("\"+44\"", "x").error.code, EText_Parse_Status::MissingField);
    EXPECT_EQ(ParseTextDeliver("\"+44\",,\"yesterday\"", "x").error.code, EText_Parse_Status::BadField);
    EXPECT_EQ(ParseTextDeliver("\"+44\",,\"25/12/14,10:30:00\",1,2,3", "x").error.code, EText_Parse_Status::BadField);
}

// Reassembly: every test hands in parts as the decoder gives them.
class Reassembly : public ::testing::Test
{
protected:
    // Decodes a PDU and wraps it as received on port, arriving secs after base_. It uses EXPECT
    // rather than ASSERT because fatal gtest assertions work only in functions returning void.
    CReceived_Part Part(const QByteArray &hex, const QString &port = QStringLiteral("/dev/ttyUSB0"), int secs = 0)
    {
        const CDeliver_Result r = DecodeDeliverPdu(hex);
        EXPECT_TRUE(r.ok()) << Str(r.error.text);
        return ReceivedPartOf(r.sms, port, base_.addSecs(secs));
    }
    // Builds a part directly without decoding. The UCS-2 alphabet lets the reassembler join the
    // texts as they are, without septet handling.
    static CReceived_Part Made(const QString &sender, int reference, int total, int sequence, const QString &text,
                               int secs = 0)
    {
        CReceived_Part p;
        p.port = QStringLiteral("/dev/ttyUSB0");
        p.sender = sender;
        p.concatenation = Concat(reference, false, total, sequence);
        p.alphabet = EAlphabet::Ucs2;
        p.text = text;
        p.arrived = QDateTime(QDate(2025, 12, 14), QTime(10, 0), Qt::UTC).addSecs(secs);
        return p;
    }

    // A fixed arrival base, so that TakeStale cutoffs can be written as base_ plus seconds.
    const QDateTime base_ = QDateTime(QDate(2025, 12, 14), QTime(10, 0), Qt::UTC);
    // The same PDUs as the concat16 rows: the two parts of reference 0x1234.
    const QByteArray p1_ = "0791447758100650440C914477000910320000522141010300409A06080412340201"
                           + QByteArray("E572B95C2E97CB").repeated(18) + "E50D";
    const QByteArray p2_ = "0791447758100650440C914477000910320000522141010300400C06080412340202A8B29B0C";
    // Each test gets a fresh reassembler, because gtest builds a new fixture for every test.
    CSms_Reassembler r_;
};

// The escape that ends part 1 and the code that starts part 2 make one "{".
TEST_F(Reassembly, SeptetsJoinedAcrossPartsInAnyOrder)
{
    // Part 2 alone completes nothing. The message appears once part 1 arrives, and PendingGroups
    // of 0 shows the group was dropped once returned.
    EXPECT_FALSE(r_.Add(Part(p2_)));
    const std::optional<CReceived_Message> m = r_.Add(Part(p1_));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->complete());
    EXPECT_EQ(m->text, QString(145, u'e') + QStringLiteral("{end"));
    EXPECT_EQ(Str(m->sender), "+447700900123");
    EXPECT_EQ(m->total, 2);
    ASSERT_TRUE(m->concatenation);
    EXPECT_EQ(m->concatenation->reference, 0x1234);
    EXPECT_EQ(r_.PendingGroups(), 0);
}

TEST_F(Reassembly, InterleavedSendersPortsAndDuplicates)
{
    // Parts group by sender, port, reference and total. The +2 part, the part on ttyUSB1 and the
    // part announcing 2 parts each open their own group, so four are pending. The repeated part 1
    // is ignored, so the text stays "abc".
    EXPECT_FALSE(r_.Add(Made("+1", 7, 3, 3, "c")));
    EXPECT_FALSE(r_.Add(Made("+2", 7, 3, 1, "X")));
    EXPECT_FALSE(r_.Add(Made("+1", 7, 3, 1, "a")));
    EXPECT_FALSE(r_.Add(Made("+1", 7, 3, 1, "duplicate"))); // ignored: part 1 is held
    CReceived_Part otherPort = Made("+1", 7, 3, 2, "other port");
    otherPort.port = QStringLiteral("/dev/ttyUSB1");
    EXPECT_FALSE(r_.Add(otherPort));
    EXPECT_FALSE(r_.Add(Made("+1", 7, 2, 2, "other total")));
    EXPECT_EQ(r_.PendingGroups(), 4);
    const std::optional<CReceived_Message> m = r_.Add(Made("+1", 7, 3, 2, "b"));
    ASSERT_TRUE(m);
    EXPECT_EQ(Str(m->text), "abc");
    EXPECT_EQ(r_.PendingGroups(), 3);
}

TEST_F(Reassembly, SinglePartsComeStraightOut)
{
    // A PDU without a concatenation header comes straight out, already complete.
    const std::optional<CReceived_Message> m =
        r_.Add(Part("0791447758100650A00C9144770009103200005221410103004004F0B4FB0C"));
    ASSERT_TRUE(m);
    EXPECT_EQ(Str(m->text), "ping");
    EXPECT_FALSE(m->concatenation);
    EXPECT_TRUE(m->complete());
    // A concatenation header that announces one part.
    const std::optional<CReceived_Message> one = r_.Add(Part("0791447758100650440C9144770009103200005221410103004009050003A701019069"));
    ASSERT_TRUE(one);
    EXPECT_EQ(Str(one->text), "Hi");
    EXPECT_EQ(r_.PendingGroups(), 0);
}

TEST_F(Reassembly, StaleGroupsComeOutIncomplete)
{
    // Group +1 holds parts 1 and 3, and group +2 only part 2. With the cutoff 30 seconds after
    // base_, only group +1 is taken, though one of its parts arrived at 100. Group +2, first seen
    // at 50, stays. missing lists the absent sequence numbers, and text joins the present parts in
    // order.
    r_.Add(Made("+1", 1, 3, 1, "old-a", 0));
    r_.Add(Made("+1", 1, 3, 3, "old-c", 100));
    r_.Add(Made("+2", 2, 2, 2, "new-b", 50));
    const QList<CReceived_Message> stale = r_.TakeStale(base_.addSecs(30));
    ASSERT_EQ(stale.size(), 1);
    EXPECT_FALSE(stale[0].complete());
    EXPECT_EQ(stale[0].missing, QList<int>({2}));
    EXPECT_EQ(Str(stale[0].text), "old-aold-c");
    EXPECT_EQ(r_.PendingGroups(), 1);
    // TakeAll flushes every remaining group, whatever its age.
    const QList<CReceived_Message> rest = r_.TakeAll();
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].missing, QList<int>({1}));
    EXPECT_EQ(r_.PendingGroups(), 0);
}

// A UCS-2 surrogate pair split between parts is whole once joined.
TEST_F(Reassembly, SurrogatePairAcrossParts)
{
    // Part 1 ends with a high surrogate and part 2 starts with the low one. Joined, they form the
    // single code point U+1F600, checked as UTF-32.
    r_.Add(Made("+1", 9, 2, 1, QStringLiteral("a") + QChar(0xD83D)));
    const std::optional<CReceived_Message> m = r_.Add(Made("+1", 9, 2, 2, QString(QChar(0xDE00)) + QStringLiteral("b")));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text.toStdU32String(), std::u32string(U"a\U0001F600b"));
}

} // namespace
