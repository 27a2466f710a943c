// The lines modems give about received messages and status reports, in both modes.
#include "core/modem/at_fields.h"
#include "core/modem/at_framer.h"
#include "core/modem/sms_lines.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Fixed hex PDUs shared by several tests; the fields the tests assert for them, such as reference
// 0x42 and the text "ping", come from decoding them.
const QByteArray kReportPdu = "079144775810065006420C91447700091032522141010300405221410103504000";
const QByteArray kDeliverPdu = "0791447758100650A00C9144770009103200005221410103004004F0B4FB0C";

// Turns C strings into QByteArray lines, so the text-mode rows can be written as plain literals.
QList<QByteArray> Lines(std::initializer_list<const char *> lines)
{
    QList<QByteArray> out;
    for (const char *l : lines)
        out.append(QByteArray(l));
    return out;
}

// Commas inside quotes don't split. Quotes are removed and flagged, blanks around a field are
// trimmed (" 3" becomes "3"), and an empty field between commas is kept. Empty input gives no
// fields, a trailing comma gives an empty last field, and an unclosed quote keeps the rest as one
// field.
TEST(AtFields, SplitKeepsQuotedCommas)
{
    const QList<CAt_Field> f = SplitAtFields(" 3, \"REC READ\",,\"25/12/14,10:30:00+04\" ,24");
    ASSERT_EQ(f.size(), 5);
    EXPECT_EQ(f[0].text, QByteArray("3"));
    EXPECT_TRUE(f[1].quoted);
    EXPECT_EQ(f[1].text, QByteArray("REC READ"));
    EXPECT_TRUE(f[2].isEmpty());
    EXPECT_EQ(f[3].text, QByteArray("25/12/14,10:30:00+04"));
    EXPECT_EQ(AtFieldNumber(f[4]), 24);
    EXPECT_FALSE(AtFieldNumber(f[1]));
    EXPECT_TRUE(SplitAtFields("").isEmpty());
    EXPECT_EQ(SplitAtFields("a,").size(), 2);
    EXPECT_EQ(SplitAtFields("\"open,end").size(), 1);
}

TEST(StorageIndication, BothStoragesAndBothKinds)
{
    const struct {
        const char *line;
        bool report;
        const char *memory;
        int index;
    } rows[] = {
        {"+CMTI: \"SM\",3", false, "SM", 3},
        {"+CMTI: \"ME\",12", false, "ME", 12},
        {"+CDSI: \"SR\",1", true, "SR", 1},
        {"+CDSI: \"SM\",40", true, "SM", 40},
    };
    for (const auto &row : rows) {
        const std::optional<CStorage_Indication> i = ParseStorageIndication(row.line);
        ASSERT_TRUE(i) << row.line;
        EXPECT_EQ(i->statusReport, row.report);
        EXPECT_EQ(i->memory, QString::fromLatin1(row.memory));
        EXPECT_EQ(i->index, row.index);
    }
    // Rejected lines: a missing index, an index that isn't a number, the +CMT prefix, +CDSI with
    // no fields, and a longer prefix that only begins with +CMTI.
    for (const char *line : {"+CMTI: \"SM\"", "+CMTI: \"SM\",x", "+CMT: ,24", "+CDSI:", "+CMTIX: \"SM\",1"})
        EXPECT_FALSE(ParseStorageIndication(line)) << line;
}

// Each header takes the PDU line after it: +CDS gives a StatusReport with length 25, and +CMT
// gives a Deliver with its quoted alpha. +CDSI becomes an indication, and RING, which matches
// nothing, goes to otherLines.
TEST(SmsLines, UnsolicitedPduMode)
{
    const QByteArray cds = "+CDS: 25";
    const QByteArray cmt = "+CMT: \"Alice\",23";
    const CSms_Lines r = ParseSmsLines({cds, kReportPdu, "+CDSI: \"SR\",2", cmt, kDeliverPdu, "RING"});
    ASSERT_EQ(r.messages.size(), 2);
    const CModem_Sms &report = r.messages[0];
    EXPECT_EQ(report.prefix, QByteArray("+CDS"));
    EXPECT_EQ(report.kind, CModem_Sms::EKind::StatusReport);
    EXPECT_EQ(report.length, 25);
    ASSERT_TRUE(report.report);
    EXPECT_EQ(report.report->messageReference, 0x42);
    EXPECT_EQ(report.report->Status().text, QStringLiteral("Delivered"));
    const CModem_Sms &sms = r.messages[1];
    EXPECT_EQ(sms.kind, CModem_Sms::EKind::Deliver);
    EXPECT_EQ(sms.alpha, QStringLiteral("Alice"));
    ASSERT_TRUE(sms.deliver);
    EXPECT_EQ(sms.deliver->userData.text, QStringLiteral("ping"));
    ASSERT_EQ(r.indications.size(), 1);
    EXPECT_TRUE(r.indications[0].statusReport);
    EXPECT_EQ(r.otherLines, QList<QByteArray>({"RING"}));
}

// Some modems leave the service centre information out: the PDU is exactly <length> octets.
TEST(SmsLines, PduWithoutServiceCentreByItsLength)
{
    // mid(16) drops the first 16 hex digits, leaving 50 digits, exactly the 25 octets the header
    // gives; the parser then reads it as a report with no service-centre part.
    const CSms_Lines r = ParseSmsLines({"+CDS: 25", kReportPdu.mid(16)});
    ASSERT_EQ(r.messages.size(), 1);
    ASSERT_TRUE(r.messages[0].report) << r.messages[0].pduError.text.toStdString();
    EXPECT_FALSE(r.messages[0].report->hasServiceCentreInfo);
    EXPECT_EQ(r.messages[0].report->messageReference, 0x42);
}

TEST(SmsLines, ListingPduModeEveryType)
{
    // +CMGL headers carry index, stat, optional alpha and length before each PDU. The fourth PDU
    // has a reserved message type, so it stays Undecoded with WrongMessageType rather than being
    // dropped.
    const QList<QByteArray> lines = {"+CMGL: 1,1,,25", kReportPdu, "+CMGL: 2,0,\"Bob\",23", kDeliverPdu,
                                     "+CMGL: 3,2,,23", "0011000B916407281553F80000AA0AE8329BFD4697D9EC37",
                                     "+CMGL: 4,1,,9", "07914477581006500300", "OK"};
    const CSms_Lines r = ParseSmsLines(lines);
    ASSERT_EQ(r.messages.size(), 4);
    EXPECT_EQ(r.messages[0].index, 1);
    EXPECT_EQ(r.messages[0].stat, 1);
    EXPECT_EQ(r.messages[0].kind, CModem_Sms::EKind::StatusReport);
    EXPECT_EQ(r.messages[1].index, 2);
    EXPECT_EQ(r.messages[1].alpha, QStringLiteral("Bob"));
    EXPECT_EQ(r.messages[1].kind, CModem_Sms::EKind::Deliver);
    EXPECT_EQ(r.messages[2].kind, CModem_Sms::EKind::Submit);
    ASSERT_TRUE(r.messages[2].submit);
    EXPECT_EQ(r.messages[2].submit->text, QStringLiteral("hellohello"));
    EXPECT_EQ(r.messages[3].kind, CModem_Sms::EKind::Undecoded);
    EXPECT_EQ(r.messages[3].pduError.code, EPdu_Decode_Status::WrongMessageType); // reserved type 3
    EXPECT_EQ(r.otherLines, QList<QByteArray>({"OK"}));
}

TEST(SmsLines, ReadOnePduAndAnEmptySlot)
{
    // A +CMGR with length 0 is an empty slot that takes no PDU line, so the OK after it and the OK
    // after the first read are both left in otherLines.
    const CSms_Lines r = ParseSmsLines({"+CMGR: 0,,23", kDeliverPdu, "OK", "+CMGR: 0,,0", "OK"});
    ASSERT_EQ(r.messages.size(), 2);
    EXPECT_EQ(r.messages[0].stat, 0);
    EXPECT_EQ(r.messages[0].kind, CModem_Sms::EKind::Deliver);
    EXPECT_EQ(r.messages[1].kind, CModem_Sms::EKind::Undecoded);
    EXPECT_EQ(r.otherLines.size(), 2); // the OK after the empty slot is not its PDU
}

TEST(SmsLines, TextMode)
{
    // Nine lines make six messages. Each +CMT and each +CMGL for a received or stored message
    // takes the next line as its body, even "OK", while report headers carry everything in their
    // fields and take no body.
    const CSms_Lines r = ParseSmsLines(Lines({
        "+CDS: 6,202,\"+447700900123\",145,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\",70",
        "+CMT: \"+447700900123\",,\"25/12/14,10:30:00+04\"",
        "OK",
        "+CMGR: \"REC READ\",6,17,,,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\",32",
        "+CMGL: 5,\"REC UNREAD\",\"+447700900123\",,\"25/12/14,10:30:00+04\",145,5",
        "Hello",
        "+CMGL: 6,\"STO SENT\",\"+447700900123\",,",
        "sent text",
        "+CMGL: 7,\"REC READ\",6,18,\"+447700900123\",145,\"25/12/14,10:30:00+04\",\"25/12/14,10:30:05+04\",0",
    }));
    ASSERT_EQ(r.messages.size(), 6);
    const CModem_Sms &cds = r.messages[0];
    EXPECT_FALSE(cds.pduMode);
    ASSERT_TRUE(cds.textReport) << cds.textError.text.toStdString();
    EXPECT_EQ(cds.textReport->messageReference, 202);
    EXPECT_EQ(cds.textReport->Status().text, QStringLiteral("Failed: validity period expired"));
    const CModem_Sms &cmt = r.messages[1];
    ASSERT_TRUE(cmt.textDeliver) << cmt.textError.text.toStdString();
    EXPECT_EQ(cmt.textDeliver->text, QStringLiteral("OK"));
    const CModem_Sms &stored = r.messages[2];
    EXPECT_EQ(stored.statText, QStringLiteral("REC READ"));
    ASSERT_TRUE(stored.textReport) << stored.textError.text.toStdString();
    EXPECT_EQ(stored.textReport->Status().state, EDelivery_State::Pending);
    const CModem_Sms &listed = r.messages[3];
    EXPECT_EQ(listed.index, 5);
    ASSERT_TRUE(listed.textDeliver) << listed.textError.text.toStdString();
    EXPECT_EQ(listed.textDeliver->text, QStringLiteral("Hello"));
    EXPECT_EQ(listed.textDeliver->length, 5);
    EXPECT_EQ(r.messages[4].kind, CModem_Sms::EKind::Submit);
    EXPECT_EQ(r.messages[4].body, QByteArray("sent text"));
    ASSERT_TRUE(r.messages[5].textReport) << r.messages[5].textError.text.toStdString();
    EXPECT_EQ(r.messages[5].index, 7);
    EXPECT_EQ(r.messages[5].textReport->messageReference, 18);
}

// From the modem's bytes: the framer's lines, empty text bodies included, pair up with
// their headers.
TEST(SmsLines, FromTheFramersLines)
{
    // The first +CMT is followed by an empty line and the second by "OK". The framer passes both
    // on as unsolicited lines, and the parser uses the empty line as the first body and the OK as
    // the second, leaving nothing over.
    const QByteArray bytes = "\r\n+CMT: \"+447700900123\",,\"25/12/14,10:30:00+04\"\r\n\r\n"
                             "\r\n+CMT: \"+447700900124\",,\"25/12/14,10:31:00+04\"\r\nOK\r\n"
                             "\r\n+CDS: 25\r\n" + kReportPdu + "\r\n";
    CAt_Framer framer;
    std::vector<CAt_Event> events;
    framer.Feed(bytes, events);
    QList<QByteArray> lines;
    for (const CAt_Event &ev : events) {
        EXPECT_TRUE(ev.unsolicited) << ev.text.constData();
        lines.append(ev.text);
    }
    const CSms_Lines r = ParseSmsLines(lines);
    ASSERT_EQ(r.messages.size(), 3);
    ASSERT_TRUE(r.messages[0].textDeliver);
    EXPECT_TRUE(r.messages[0].textDeliver->text.isEmpty());
    ASSERT_TRUE(r.messages[1].textDeliver);
    EXPECT_EQ(r.messages[1].textDeliver->originator, QStringLiteral("+447700900124"));
    EXPECT_EQ(r.messages[1].textDeliver->text, QStringLiteral("OK"));
    ASSERT_TRUE(r.messages[2].report);
    EXPECT_TRUE(r.otherLines.isEmpty());
}

} // namespace
