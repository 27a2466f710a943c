// What comes back after a message, seen by a raw serial client on the simulator's
// pseudo-terminal: status reports routed as each AT+CNMI variant does it, incoming
// messages and replies in parts, phase 2+ acknowledgement, stores that fill up, and the
// network log that tells a test what the network really sent.

#include "modem_profile.h"
#include "modem_simulator.h"
#include "network_log.h"
#include "pseudo_terminal.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

namespace {

// "Hello from gammu" to +447700900123 with TP-SRR set (first octet 0x31): AT+CMGS=28.
const QByteArray reportPdu = "07914477581006503100" "0C914477000910320000FF10C8329BFD0699E5EF36E81C6EB7EB";
// AT+CMGS counts the TPDU only. reportPdu is 36 octets in all; the SMSC part in front is its
// length octet 07 plus seven more, 8 octets or 16 hex digits. Taking those away leaves 28.
constexpr int reportPduLength = 28;
const QString recipient = QStringLiteral("+447700900123");

// An unknown name gives a default-constructed profile rather than a failure, so a misspelt name
// shows up later only as different behaviour.
CModem_Profile Profile(const char *name)
{
    return BuiltInProfile(QLatin1String(name)).value_or(CModem_Profile());
}

// A modem whose network answers quickly and always with the given status.
CModem_Profile Answering(const char *base = "reports", int status = 0x00)
{
    // The 40–60 ms report delay keeps each wait far inside Await's 3000 ms default.
    CModem_Profile p = Profile(base);
    p.statusReports.minDelayMs = 40;
    p.statusReports.maxDelayMs = 60;
    // With one entry of weight 1, every report carries `status`.
    p.statusReports.statusMix = {{status, 1}};
    // A rate of 0 turns recipient replies off, so no +CMT or +CMTI from a reply mixes into the
    // indications a test waits for.
    p.recipientReplies.rate = 0;
    return p;
}

// The fields of an SMS-STATUS-REPORT, read here independently of the simulator's encoder.
struct CReport_Fields
{
    // Fields start at -1, so one the parser never reached shows as -1. For example, status stays
    // -1 when the PDU ends before it.
    int firstOctet = -1, mr = -1, status = -1;
    QString recipient;
};

// Decodes semi-octets: the low nibble of each octet comes first, then the high nibble unless it is
// the 0xF filler. For example, octets 0x21 0xF3 give "12" then "3", so "123".
QString SwappedDigits(const QByteArray &octets)
{
    QString digits;
    for (char o : octets) {
        // `o` is a char and may be signed, so the shift can carry sign bits. The 0x0F mask keeps
        // only the nibble.
        const int low = o & 0x0F, high = (o >> 4) & 0x0F;
        digits += QString::number(low);
        if (high != 0xF)
            digits += QString::number(high);
    }
    return digits;
}

// Walks an SMS-STATUS-REPORT that starts with its SMSC part. It reads the first octet, the TP-MR
// and the recipient address, then steps over the timestamps to reach TP-Status.
CReport_Fields ParseReport(const QByteArray &hex)
{
    const QByteArray pdu = QByteArray::fromHex(hex);
    CReport_Fields f;
    // Steps past the SMSC length octet and the octets it counts.
    int at = 1 + static_cast<quint8>(pdu[0]);
    f.firstOctet = static_cast<quint8>(pdu[at++]);
    f.mr = static_cast<quint8>(pdu[at++]);
    // The address length counts digits, not octets, so the octet count is (digits+1)/2. Both 12
    // and 11 digits take 6 octets.
    const int digits = static_cast<quint8>(pdu[at++]);
    const int type = static_cast<quint8>(pdu[at++]);
    // Type 145 marks an international number, which is shown with a leading '+'.
    f.recipient = (type == 145 ? QStringLiteral("+") : QString()) + SwappedDigits(pdu.mid(at, (digits + 1) / 2));
    // After the address come two 7-octet timestamps, the service-centre time stamp and the
    // discharge time, 14 octets in all.
    at += (digits + 1) / 2 + 14;
    // A PDU that ends before the status octet gives -1 rather than a read past the end.
    f.status = at < pdu.size() ? static_cast<quint8>(pdu[at]) : -1;
    return f;
}

// One SMS-DELIVER part: its sender, concatenation and text (ASCII-range GSM or UCS-2).
struct CDeliver_Fields
{
    QString sender;
    int reference = -1, total = 1, sequence = 1;
    bool reference16 = false;
    QString text;
};

// Walks an SMS-DELIVER that starts with its SMSC part. Only the first information element of a
// user data header is read, as a concatenation element.
CDeliver_Fields ParseDeliver(const QByteArray &hex)
{
    const QByteArray pdu = QByteArray::fromHex(hex);
    CDeliver_Fields f;
    int at = 1 + static_cast<quint8>(pdu[0]);
    // Bit 0x40 of the first octet (TP-UDHI) says the user data begins with a header.
    const int firstOctet = static_cast<quint8>(pdu[at++]);
    const int digits = static_cast<quint8>(pdu[at++]);
    const int type = static_cast<quint8>(pdu[at++]);
    f.sender = (type == 145 ? QStringLiteral("+") : QString()) + SwappedDigits(pdu.mid(at, (digits + 1) / 2));
    at += (digits + 1) / 2;
    ++at; // PID
    // A DCS of 0x08 is read as UCS-2. Any other value is read as GSM 7-bit.
    const int dcs = static_cast<quint8>(pdu[at++]);
    // Skips the 7-octet service-centre time stamp.
    at += 7;
    // UDL counts septets for 7-bit text and octets for UCS-2. Both loops below stop at udl on that
    // basis.
    const int udl = static_cast<quint8>(pdu[at++]);
    const QByteArray ud = pdu.mid(at);
    int headerOctets = 0;
    if (firstOctet & 0x40) {
        // The header takes its length octet (UDHL) plus UDHL octets. ud[1] is the element
        // identifier and ud[2] the element length.
        headerOctets = 1 + static_cast<quint8>(ud[0]);
        const int iei = static_cast<quint8>(ud[1]);
        f.reference16 = iei == 0x08;
        // With IEI 0x08 the reference is two octets, high byte first. Any other IEI is read with
        // the 8-bit layout, and total and sequence shift down one octet to match.
        f.reference = f.reference16 ? (static_cast<quint8>(ud[3]) << 8) | static_cast<quint8>(ud[4]) : static_cast<quint8>(ud[3]);
        f.total = static_cast<quint8>(ud[f.reference16 ? 5 : 4]);
        f.sequence = static_cast<quint8>(ud[f.reference16 ? 6 : 5]);
    }
    if (dcs == 0x08) {
        // UCS-2 text starts right after the header octets and takes big-endian pairs up to udl
        // octets.
        for (int i = headerOctets; i + 1 < udl; i += 2)
            f.text += QChar(char16_t((static_cast<quint8>(ud[i]) << 8) | static_cast<quint8>(ud[i + 1])));
        return f;
    }
    // The number of septets the header fills, fill bits included. A 6-octet header (8-bit
    // reference) is 48 bits, so (48+6)/7 = 7 septets with one fill bit. A 7-octet header (16-bit
    // reference) is 56 bits, exactly 8 septets.
    const int skip = (headerOctets * 8 + 6) / 7;
    for (int i = skip; i < udl; ++i) {
        const int bit = i * 7;
        // Septet i starts at bit i*7. Two octets are joined little-endian, shifted by bit%8 and
        // masked to 7 bits. For example, i=1 takes the top bit of octet 0 and the low six bits of
        // octet 1. The size check lets the last septet sit in a single octet.
        const int value = ((static_cast<quint8>(ud[bit / 8]) | (bit / 8 + 1 < ud.size() ? static_cast<quint8>(ud[bit / 8 + 1]) << 8 : 0)) >> (bit % 8)) & 0x7F;
        // Septet 0 is '@' in the GSM default alphabet. Other values are used as ASCII, which
        // matches only for the ASCII-range text these tests send.
        f.text += QChar(value == 0 ? '@' : char(value));
    }
    return f;
}

// Only sender and text are set; every other field keeps its default.
CNetwork_Message Incoming(const QString &sender, const QString &text)
{
    CNetwork_Message m;
    m.sender = sender;
    m.text = text;
    return m;
}

// Drives one simulator and one raw client. `seen` collects everything read, so indications that
// arrive with a command reply are not lost before Await looks for them.
class ReportsAndIncoming : public ::testing::Test
{
protected:
    // Each test starts with exactly one profile, and its network log goes into the fixture's
    // temporary directory. A failing ASSERT here returns only from StartWith.
    void StartWith(const CModem_Profile &profile)
    {
        CModem_Simulator::COptions options;
        options.profiles = {profile};
        options.networkLogPath = dir.filePath(QStringLiteral("network.jsonl"));
        QString error;
        ASSERT_TRUE(sim.Start(options, &error)) << error.toStdString();
        ASSERT_TRUE(client.Open(sim.PortPaths().first()));
        // Echo is still on when ATE0 is read, so the reply repeats the command. After this,
        // replies have no echo and begin with "\r\n".
        ASSERT_EQ(Cmd("ATE0"), QByteArray("ATE0\r\r\nOK\r\n"));
    }
    // A command and its reply; whatever came with it (indications) stays visible to Await.
    QByteArray Cmd(const QByteArray &command)
    {
        const QByteArray reply = client.Command(command);
        seen += reply;
        return reply;
    }
    void Ok(const QByteArray &command)
    {
        const QByteArray reply = Cmd(command);
        ASSERT_TRUE(reply.endsWith("\r\nOK\r\n")) << command.toStdString() << " -> " << reply.toStdString();
    }
    // A PDU submission asking for a report; its TP-MR.
    int SubmitPdu()
    {
        // The "\r\n> " prompt must come before the body is written. Anything else, such as an
        // error, gives -1.
        if (!Cmd("AT+CMGS=" + QByteArray::number(reportPduLength)).endsWith("\r\n> "))
            return -1;
        // Ctrl-Z (0x1A) ends the PDU and sends it.
        client.Write(reportPdu + "\x1A");
        const QByteArray reply = client.ReadFinal(3000);
        seen += reply;
        return MrOf(reply);
    }
    int SubmitText(const QByteArray &text = "hi")
    {
        // Needs text mode (AT+CMGF=1) set beforehand. The recipient is quoted as AT+CMGS takes it
        // in text mode.
        if (!Cmd("AT+CMGS=\"" + recipient.toLatin1() + "\"").endsWith("\r\n> "))
            return -1;
        client.Write(text + "\x1A");
        const QByteArray reply = client.ReadFinal(3000);
        seen += reply;
        return MrOf(reply);
    }
    // Returns -1 when the reply has no +CMGS, for example on +CMS ERROR, which callers test with
    // ASSERT_GE(mr, 0).
    static int MrOf(const QByteArray &reply)
    {
        static const QRegularExpression mr(QStringLiteral("\\+CMGS: (\\d+)"));
        const QRegularExpressionMatch m = mr.match(QString::fromLatin1(reply));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Reads until `pattern` matched (or the time-out); the match's first capture group
    // or whole text.
    QRegularExpressionMatch Await(const QString &pattern, int timeoutMs = 3000)
    {
        const QRegularExpression re(pattern);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        QRegularExpressionMatch m;
        while (!(m = re.match(QString::fromLatin1(seen))).hasMatch() && std::chrono::steady_clock::now() < deadline)
            seen += client.ReadFor(50);
        // Removes everything up to the end of the match, so the next Await cannot match the same
        // indication again. Two identical indications therefore need two Awaits. On a time-out,
        // `seen` is left whole for the failure message.
        if (m.hasMatch())
            seen.remove(0, m.capturedEnd());
        return m;
    }
    // Filters the simulator's network events by kind and keeps their order.
    std::vector<CNetwork_Event> Events(CNetwork_Event::EKind kind) const
    {
        std::vector<CNetwork_Event> out;
        for (const CNetwork_Event &e : sim.NetworkEvents())
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    // Members are destroyed in reverse order. The client closes before the simulator stops, and
    // the directory holding network.jsonl outlives both.
    QTemporaryDir dir;
    CModem_Simulator sim;
    CPty_Client client;
    // Everything read so far and not yet consumed by Await.
    QByteArray seen;
};

// ---- status report routing -------------------------------------------------------

struct CRouting_Row
{
    // Names the test instance and is what PrintTo prints.
    const char *name;
    const char *profile;
    // Chooses AT+CMGF=1 with SubmitText, or PDU mode with SubmitPdu.
    bool textMode;
    const char *cnmi;
    const char *cnmiReply;   // "OK" or "ERROR"
    const char *fallback;    // a second AT+CNMI after a refusal, or empty
    const char *indication;  // what the client then sees (regular expression)
    const char *readStore;   // the store AT+CPMS names to read it back, empty: not stored
};

// gtest calls this to show a failing parameter by name instead of as raw bytes.
void PrintTo(const CRouting_Row &row, std::ostream *out) { *out << row.name; }

class ReportRouting : public ReportsAndIncoming, public ::testing::WithParamInterface<CRouting_Row>
{
};

// Submits one message asking for a report. It then checks the indication the AT+CNMI setting
// should produce, the report's content read back, and that the network logged exactly one report.
TEST_P(ReportRouting, ReachesTheClientAsTheModelRoutesIt)
{
    const CRouting_Row &row = GetParam();
    StartWith(Answering(row.profile));
    Ok(row.textMode ? "AT+CMGF=1" : "AT+CMGF=0");
    if (row.textMode)
        Ok("AT+CSMP=49,167,0,0");
    // EXPECT rather than ASSERT, so a row whose AT+CNMI is refused goes on to its fallback.
    EXPECT_TRUE(Cmd(row.cnmi).endsWith(QByteArray("\r\n") + row.cnmiReply + "\r\n")) << row.name;
    if (*row.fallback)
        Ok(row.fallback);
    const int mr = row.textMode ? SubmitText() : SubmitPdu();
    ASSERT_GE(mr, 0);
    const QRegularExpressionMatch m = Await(QString::fromLatin1(row.indication));
    ASSERT_TRUE(m.hasMatch()) << row.name << ": " << seen.toStdString();
    if (!row.textMode && !*row.readStore) {
        // +CDS: <length> then the PDU: the TPDU's length, the submission's MR and recipient.
        const CReport_Fields f = ParseReport(m.captured(2).toLatin1());
        // The hex includes the 8-octet SMSC part, 16 hex digits, while the <length> in +CDS counts
        // the TPDU only.
        EXPECT_EQ(m.captured(1).toInt() * 2, m.captured(2).size() - 16) << "length counts the TPDU only";
        EXPECT_EQ(f.firstOctet, 0x06);
        EXPECT_EQ(f.mr, mr);
        EXPECT_EQ(f.recipient, recipient);
        EXPECT_EQ(f.status, 0);
    }
    if (row.textMode && !*row.readStore) {
        EXPECT_EQ(m.captured(1).toInt(), mr);
    }
    // A stored report is found by the index in +CDSI, read from the store the row names, then read
    // again and deleted.
    if (*row.readStore) {
        const QString index = m.captured(1);
        Ok("AT+CPMS=\"" + QByteArray(row.readStore) + "\"");
        const QByteArray read = Cmd("AT+CMGR=" + index.toLatin1());
        if (row.textMode) {
            EXPECT_TRUE(read.contains(QStringLiteral("+CMGR: \"REC UNREAD\",6,%1,\"%2\",145,\"").arg(mr).arg(recipient).toLatin1()))
                << read.toStdString();
        } else {
            const QList<QByteArray> lines = read.split('\n');
            ASSERT_GE(lines.size(), 3) << read.toStdString();
            // Status 0 for an unread entry, then a TPDU length of 25.
            EXPECT_TRUE(lines[1].startsWith("+CMGR: 0,,25")) << read.toStdString();
            EXPECT_EQ(ParseReport(lines[2].trimmed()).mr, mr);
        }
        // Read once, it is read; deleted, it is gone.
        EXPECT_TRUE(Cmd("AT+CMGR=" + index.toLatin1()).contains(row.textMode ? "REC READ" : "+CMGR: 1,"));
        Ok("AT+CMGD=" + index.toLatin1());
        // Once deleted, the same index must give this exact error.
        EXPECT_EQ(Cmd("AT+CMGR=" + index.toLatin1()), QByteArray("\r\n+CMS ERROR: 321\r\n"));
    }
    // Exactly one report, whichever way it was routed.
    const auto reports = Events(CNetwork_Event::EKind::StatusReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].messageReference, mr);
    EXPECT_EQ(reports[0].recipient, recipient);
}

// The quectel row stores reports in SM instead of SR. The stored-reports row refuses direct
// routing and needs a second AT+CNMI.
INSTANTIATE_TEST_SUITE_P(
    Variants, ReportRouting,
    ::testing::Values(
        CRouting_Row{"pdu_direct", "reports", false, "AT+CNMI=2,1,0,1,0", "OK", "", "\\+CDS: (\\d+)\\r\\n([0-9A-F]+)\\r\\n", ""},
        CRouting_Row{"text_direct", "reports", true, "AT+CNMI=2,1,0,1,0", "OK", "",
                     "\\+CDS: 6,(\\d+),\"\\+447700900123\",145,\"\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d\\+00\",\"[^\"]+\",0\\r\\n", ""},
        CRouting_Row{"pdu_stored_sr", "reports", false, "AT+CNMI=2,1,0,2,0", "OK", "", "\\+CDSI: \"SR\",(\\d+)\\r\\n", "SR"},
        CRouting_Row{"text_stored_sr", "reports", true, "AT+CNMI=2,1,0,2,0", "OK", "", "\\+CDSI: \"SR\",(\\d+)\\r\\n", "SR"},
        CRouting_Row{"quectel_sim_storage", "quectel", false, "AT+CNMI=2,1,0,2,0", "OK", "", "\\+CDSI: \"SM\",(\\d+)\\r\\n", "SM"},
        CRouting_Row{"direct_refused_falls_back", "stored-reports", false, "AT+CNMI=2,1,0,1,0", "ERROR",
                     "AT+CNMI=2,1,0,2,0", "\\+CDSI: \"SR\",(\\d+)\\r\\n", "SR"}),
    [](const ::testing::TestParamInfo<CRouting_Row> &info) { return std::string(info.param.name); });

TEST_F(ReportsAndIncoming, TestFormsShowWhatEachModelAccepts)
{
    StartWith(Profile("stored-reports"));
    EXPECT_EQ(Cmd("AT+CNMI=?"), QByteArray("\r\n+CNMI: (0-2),(0-3),(0,2),(0,2),(0,1)\r\n\r\nOK\r\n"));
    EXPECT_EQ(Cmd("AT+CPMS=?"), QByteArray("\r\n+CPMS: (\"SM\",\"ME\",\"SR\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")\r\n\r\nOK\r\n"));
    // Refused: the AT+CPMS=? reply lists SR only for the first memory.
    EXPECT_EQ(Cmd("AT+CPMS=\"SM\",\"SR\""), QByteArray("\r\n+CMS ERROR: 302\r\n"));
    // A fresh start has all three memories on SM, each holding 0 of 30.
    EXPECT_EQ(Cmd("AT+CPMS?"), QByteArray("\r\n+CPMS: \"SM\",0,30,\"SM\",0,30,\"SM\",0,30\r\n\r\nOK\r\n"));
}

// A report that comes while nobody has the port open waits in the store, even with
// direct routing; <mode>=0 keeps indications until AT+CNMI asks for them.
TEST_F(ReportsAndIncoming, ReportsAfterTheRunWaitForTheNextClient)
{
    CModem_Profile p = Answering();
    // 400 ms puts the report after the client has closed the port.
    p.statusReports.minDelayMs = p.statusReports.maxDelayMs = 400;
    StartWith(p);
    Ok("AT+CNMI=2,1,0,1,0");
    const int mr = SubmitPdu();
    ASSERT_GE(mr, 0);
    client.Close();
    ASSERT_TRUE(sim.WaitForNetworkEvents(CNetwork_Event::EKind::StatusReport, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(client.Open(sim.PortPaths().first()));
    // Ok checks only the ending, so this passes whether or not the reopened port echoes.
    Ok("ATE0");
    Ok("AT+CPMS=\"SR\"");
    // AT+CMGL=4 lists every entry in PDU mode. The first list shows the report unread (0); listing
    // marks it read, so the second shows 1 with the same PDU.
    const QByteArray list = Cmd("AT+CMGL=4");
    const QList<QByteArray> lines = list.split('\n');
    ASSERT_GE(lines.size(), 3) << list.toStdString();
    EXPECT_TRUE(lines[1].startsWith("+CMGL: 1,0,,25")) << list.toStdString();
    EXPECT_EQ(ParseReport(lines[2].trimmed()).mr, mr);
    EXPECT_EQ(Cmd("AT+CMGL=4"), QByteArray("\r\n+CMGL: 1,1,,25\r\n") + lines[2].trimmed() + "\r\n\r\nOK\r\n");
}

TEST_F(ReportsAndIncoming, ModeZeroBuffersIndicationsUntilCnmiFlushesThem)
{
    StartWith(Answering());
    // <mode>=0 holds indications back. <ds>=2 asks for reports to be stored and announced with
    // +CDSI.
    Ok("AT+CNMI=0,1,0,2,0");
    const int mr = SubmitPdu();
    ASSERT_TRUE(sim.WaitForNetworkEvents(CNetwork_Event::EKind::StatusReport, 1, 3000));
    // Nothing may arrive while mode 0 is in force.
    EXPECT_EQ(client.ReadFor(200), QByteArray());
    // Setting mode 2 flushes the held +CDSI after the OK.
    EXPECT_EQ(Cmd("AT+CNMI=2,1,0,2,0"), QByteArray("\r\nOK\r\n"));
    EXPECT_TRUE(Await(QStringLiteral("\\+CDSI: \"SR\",1\\r\\n")).hasMatch()) << seen.toStdString();
    EXPECT_GE(mr, 0);
}

// ---- status mix, lost and duplicated reports, MR wrap ---------------------------------

TEST_F(ReportsAndIncoming, EveryReportTheClientSeesIsInTheNetworkLogWithItsFate)
{
    CModem_Profile p = Answering();
    p.statusReports.minDelayMs = 10;
    p.statusReports.maxDelayMs = 40;
    // Weights 2:1:1, so about half of the reports are status 0.
    p.statusReports.statusMix = {{0x00, 2}, {0x30, 1}, {0x45, 1}};
    p.statusReports.lostRate = 0.3;
    p.statusReports.duplicateRate = 0.3;
    // A fixed seed, so the lost, duplicated and temporary counts checked below are reproducible.
    p.seed = 7;
    StartWith(p);
    Ok("AT+CMGF=1");
    Ok("AT+CSMP=49,167,0,0");
    Ok("AT+CNMI=2,1,0,1,0");
    constexpr int messages = 12;
    for (int i = 0; i < messages; ++i)
        ASSERT_EQ(SubmitText(), i);
    // 800 ms is far past the 40 ms maximum delay, even for a temporary report followed by its
    // final one.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    seen += client.ReadFor(300);
    std::map<std::pair<int, int>, int> shown; // (mr, st) -> times
    // Captures the MR and the decimal status of each text-mode +CDS.
    static const QRegularExpression cds(QStringLiteral("\\+CDS: 6,(\\d+),\"[^\"]*\",145,\"[^\"]+\",\"[^\"]+\",(\\d+)"));
    for (auto it = cds.globalMatch(QString::fromLatin1(seen)); it.hasNext();) {
        const auto m = it.next();
        ++shown[{m.captured(1).toInt(), m.captured(2).toInt()}];
    }
    const auto reports = Events(CNetwork_Event::EKind::StatusReport);
    int lost = 0, duplicated = 0, temporary = 0;
    std::map<std::pair<int, int>, int> expected;
    for (const CNetwork_Event &e : reports) {
        lost += e.lost;
        duplicated += e.duplicated;
        temporary += !e.final;
        // Only a status of 0x30 counts as not final.
        EXPECT_EQ(e.final, e.status != 0x30) << e.messageReference;
        if (!e.lost)
            expected[{e.messageReference, e.status}] += e.duplicated ? 2 : 1;
    }
    EXPECT_EQ(shown, expected);
    // Every submission got a first report; a 0x30 one is followed by a delivered one.
    EXPECT_EQ(int(reports.size()), messages + temporary);
    EXPECT_GT(lost, 0);
    EXPECT_GT(duplicated, 0);
    EXPECT_GT(temporary, 0);
    // The file beside the delivery log holds the same.
    EXPECT_EQ(ReadNetworkLog(dir.filePath(QStringLiteral("network.jsonl"))).size(), reports.size());
}

TEST_F(ReportsAndIncoming, MessageReferenceWrapsAt256AndReportsFollowIt)
{
    CModem_Profile p = Answering();
    // Starting at 254, the third submission shows whether the 8-bit MR wraps to 0.
    p.firstMessageReference = 254;
    StartWith(p);
    Ok("AT+CMGF=1");
    Ok("AT+CSMP=49,167,0,0");
    Ok("AT+CNMI=2,1,0,2,0");
    EXPECT_EQ(SubmitText(), 254);
    EXPECT_EQ(SubmitText(), 255);
    EXPECT_EQ(SubmitText(), 0);
    ASSERT_TRUE(sim.WaitForNetworkEvents(CNetwork_Event::EKind::StatusReport, 3, 3000));
    // A short pause after the third logged report before the store is listed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Ok("AT+CPMS=\"SR\"");
    const QByteArray list = Cmd("AT+CMGL=\"ALL\"");
    EXPECT_TRUE(list.contains("+CMGL: 1,\"REC UNREAD\",6,254,")) << list.toStdString();
    EXPECT_TRUE(list.contains("+CMGL: 2,\"REC UNREAD\",6,255,")) << list.toStdString();
    EXPECT_TRUE(list.contains("+CMGL: 3,\"REC UNREAD\",6,0,")) << list.toStdString();
    // In text mode, <stat> is given as a string, and this test expects the numeric 4 to be refused
    // with this error.
    EXPECT_EQ(Cmd("AT+CMGL=4"), QByteArray("\r\n+CMS ERROR: 305\r\n"));
}

// ---- phase 2+ acknowledgement ----------------------------------------------------------

TEST_F(ReportsAndIncoming, PhaseTwoPlusWantsCnmaAndStopsRoutingWithoutIt)
{
    CModem_Profile p = Answering();
    // A report or message left unacknowledged is sent again after 300 ms.
    p.ackTimeoutMs = 300;
    StartWith(p);
    // Before AT+CSMS=1 the modem is in phase 2 and AT+CNMA has nothing to act on.
    EXPECT_EQ(Cmd("AT+CNMA"), QByteArray("\r\n+CMS ERROR: 340\r\n")) << "phase 2: nothing to acknowledge";
    EXPECT_EQ(Cmd("AT+CSMS=1"), QByteArray("\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n"));
    // <mt>=2 and <ds>=1 route messages and reports directly, and phase 2+ needs each one
    // acknowledged.
    Ok("AT+CNMI=2,2,0,1,0");
    // Acknowledged: the next one comes once the first is.
    sim.InjectIncoming(0, Incoming(QStringLiteral("+447700900555"), QStringLiteral("first")));
    sim.InjectIncoming(0, Incoming(QStringLiteral("+447700900555"), QStringLiteral("second")));
    const QRegularExpressionMatch first = Await(QStringLiteral("\\+CMT: ,(\\d+)\\r\\n([0-9A-F]+)\\r\\n"));
    ASSERT_TRUE(first.hasMatch()) << seen.toStdString();
    EXPECT_EQ(ParseDeliver(first.captured(2).toLatin1()).text, QStringLiteral("first"));
    // 150 ms is short of the 300 ms resend, so only a second message could match here.
    EXPECT_FALSE(Await(QStringLiteral("\\+CMT:"), 150).hasMatch()) << "the second waits for the acknowledgement";
    Ok("AT+CNMA");
    const QRegularExpressionMatch second = Await(QStringLiteral("\\+CMT: ,(\\d+)\\r\\n([0-9A-F]+)\\r\\n"));
    ASSERT_TRUE(second.hasMatch()) << seen.toStdString();
    EXPECT_EQ(ParseDeliver(second.captured(2).toLatin1()).text, QStringLiteral("second"));
    Ok("AT+CNMA");
    // 700 ms is well past the 300 ms time-out, so a resend would have shown.
    EXPECT_FALSE(Await(QStringLiteral("\\+CMT:"), 700).hasMatch()) << "acknowledged: not sent again";

    // Not acknowledged: sent once more, then routing stops and the report is kept.
    const int mr = SubmitPdu();
    const QRegularExpressionMatch cds = Await(QStringLiteral("\\+CDS: 25\\r\\n([0-9A-F]+)\\r\\n"));
    ASSERT_TRUE(cds.hasMatch()) << seen.toStdString();
    // The first Await consumed the first +CDS, so this one can only match the resend.
    const QRegularExpressionMatch again = Await(QStringLiteral("\\+CDS: 25\\r\\n([0-9A-F]+)\\r\\n"), 1000);
    ASSERT_TRUE(again.hasMatch()) << seen.toStdString();
    EXPECT_EQ(again.captured(1), cds.captured(1));
    EXPECT_FALSE(Await(QStringLiteral("\\+CDS:"), 700).hasMatch());
    // With no acknowledgement, <mt> and <ds> fall to 0 while the other settings stay.
    EXPECT_EQ(Cmd("AT+CNMI?"), QByteArray("\r\n+CNMI: 2,0,0,0,0\r\n\r\nOK\r\n"));
    Ok("AT+CPMS=\"SR\"");
    const QByteArray list = Cmd("AT+CMGL=4");
    EXPECT_TRUE(list.contains("+CMGL: 1,0,,25")) << list.toStdString();
    // The unacknowledged report was kept in SR, listed at index 1.
    EXPECT_EQ(ParseReport(list.split('\n').value(2).trimmed()).mr, mr);
    // AT+CNMI again: direct routing is back.
    Ok("AT+CNMI=2,2,0,1,0");
    EXPECT_GE(SubmitPdu(), 0);
    EXPECT_TRUE(Await(QStringLiteral("\\+CDS: 25\\r\\n")).hasMatch()) << seen.toStdString();
    Ok("AT+CNMA");
}

TEST_F(ReportsAndIncoming, RefusedWithCnmaTwoTheMessageIsKept)
{
    StartWith(Answering());
    Ok("AT+CMGF=1");
    Ok("AT+CSMS=1");
    Ok("AT+CNMI=2,2,0,0,0");
    sim.InjectIncoming(0, Incoming(QStringLiteral("+447700900555"), QStringLiteral("keep me")));
    ASSERT_TRUE(Await(QStringLiteral("\\+CMT: \"\\+447700900555\",,\"[^\"]+\"\\r\\nkeep me\\r\\n")).hasMatch()) << seen.toStdString();
    // Only AT+CNMA=2 is accepted here as a refusal; AT+CNMA=3 gives a plain ERROR.
    EXPECT_EQ(Cmd("AT+CNMA=3"), QByteArray("\r\nERROR\r\n"));
    Ok("AT+CNMA=2");
    EXPECT_EQ(Cmd("AT+CNMA"), QByteArray("\r\n+CMS ERROR: 340\r\n")) << "nothing left to acknowledge";
    // The refused message is stored unread instead of being lost.
    EXPECT_TRUE(Cmd("AT+CMGL=\"ALL\"").contains("+CMGL: 1,\"REC UNREAD\",\"+447700900555\",,\"")) << seen.toStdString();
}

// Some modems leave the recipient out of a text-mode report.
TEST_F(ReportsAndIncoming, TextReportWithoutTheRecipient)
{
    // Status 0x45 appears as decimal 69 in the text-mode +CDS.
    CModem_Profile p = Answering("reports", 0x45);
    p.reportAddressInText = false;
    StartWith(p);
    Ok("AT+CMGF=1");
    Ok("AT+CSMP=49,167,0,0");
    Ok("AT+CNMI=2,1,0,1,0");
    const int mr = SubmitText();
    // With reportAddressInText off, the address and its type are empty, hence ",,,".
    const QRegularExpressionMatch m = Await(QStringLiteral("\\+CDS: 6,(\\d+),,,\"[^\"]+\",\"[^\"]+\",69\\r\\n"));
    ASSERT_TRUE(m.hasMatch()) << seen.toStdString();
    EXPECT_EQ(m.captured(1).toInt(), mr);
}

// ---- stores that fill --------------------------------------------------------------------

TEST_F(ReportsAndIncoming, AFullStoreRefusesUntilAMessageIsDeleted)
{
    CModem_Profile p = Answering();
    // Two slots in SM, so the third message cannot be stored.
    p.storageCapacity[QStringLiteral("SM")] = 2;
    p.memoryFullIndication = QStringLiteral("^SMMEMFULL: \"SM\"");
    StartWith(p);
    Ok("AT+CMGF=1");
    Ok("AT+CNMI=2,1,0,0,0");
    for (const char *text : {"one", "two", "three"})
        sim.InjectIncoming(0, Incoming(QStringLiteral("+447700900555"), QLatin1String(text)));
    EXPECT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",1\\r\\n")).hasMatch()) << seen.toStdString();
    EXPECT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",2\\r\\n")).hasMatch()) << seen.toStdString();
    EXPECT_TRUE(Await(QStringLiteral("\\^SMMEMFULL: \"SM\"\\r\\n")).hasMatch()) << seen.toStdString();
    EXPECT_FALSE(Await(QStringLiteral("\\+CMTI:"), 300).hasMatch());
    // Each memory shows 2 used of 2.
    EXPECT_EQ(Cmd("AT+CPMS?"), QByteArray("\r\n+CPMS: \"SM\",2,2,\"SM\",2,2,\"SM\",2,2\r\n\r\nOK\r\n"));
    // Reading does not make room; deleting does, and the network offers the third again.
    EXPECT_TRUE(Cmd("AT+CMGR=1").contains("\r\none\r\n"));
    // Reading keeps the slot taken, so no third +CMTI may come.
    EXPECT_FALSE(Await(QStringLiteral("\\+CMTI:"), 200).hasMatch());
    Ok("AT+CMGD=1");
    // Deleting index 1 frees that slot, and the third message lands in it.
    EXPECT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",1\\r\\n")).hasMatch()) << seen.toStdString();
    EXPECT_TRUE(Cmd("AT+CMGR=1").contains("\r\nthree\r\n"));
    // Three Incoming events, even though the third message was offered twice.
    EXPECT_EQ(Events(CNetwork_Event::EKind::Incoming).size(), 3u);
}

TEST_F(ReportsAndIncoming, AModemWithAFullReportStoreRefusesSubmissionsAskingForOne)
{
    CModem_Profile p = Answering();
    // With one SR slot, the first report fills the store.
    p.storageCapacity[QStringLiteral("SR")] = 1;
    p.refuseSubmitWhenFull = true;
    StartWith(p);
    Ok("AT+CNMI=2,1,0,2,0");
    const int mr = SubmitPdu();
    ASSERT_GE(mr, 0);
    ASSERT_TRUE(Await(QStringLiteral("\\+CDSI: \"SR\",1\\r\\n")).hasMatch());
    ASSERT_EQ(Cmd("AT+CMGS=" + QByteArray::number(reportPduLength)), QByteArray("\r\n> "));
    client.Write(reportPdu + "\x1A");
    // The store is full and the submission asks for a report, so it is refused before it reaches
    // the network.
    EXPECT_EQ(client.ReadFinal(3000), QByteArray("\r\n+CMS ERROR: 322\r\n"));
    EXPECT_EQ(sim.Deliveries().size(), 1u) << "the refused message was not sent";
    Ok("AT+CPMS=\"SR\"");
    // Delete flag 4 removes every entry in the current store, here SR.
    Ok("AT+CMGD=1,4");
    // The refused submission used no MR, so the next one is mr + 1.
    EXPECT_EQ(SubmitPdu(), mr + 1);
}

// ---- incoming messages and replies -------------------------------------------------------

struct CIncoming_Row
{
    const char *name;
    QString text;
    const char *alphabet;
    int parts;
    // The sequence numbers in arrival order; empty for a single part.
    QList<int> order;
    bool reference16;
};

void PrintTo(const CIncoming_Row &row, std::ostream *out) { *out << row.name; }

class IncomingParts : public ReportsAndIncoming, public ::testing::WithParamInterface<CIncoming_Row>
{
};

// Injects one message in the row's parts and order, then reads every stored part back. It checks
// the parts join to the text by sequence number and arrive in the order the row and the network
// log give.
TEST_P(IncomingParts, ArriveInTheirOrderAndJoinToTheText)
{
    const CIncoming_Row &row = GetParam();
    StartWith(Profile("reports"));
    Ok("AT+CNMI=2,1,0,0,0");
    CNetwork_Message m;
    m.sender = QStringLiteral("+447700900777");
    m.text = row.text;
    m.alphabet = QLatin1String(row.alphabet);
    m.parts = row.parts;
    m.order = row.order;
    m.reference16 = row.reference16;
    m.partGapMs = 30;
    sim.InjectIncoming(0, m);
    // Storage indexes follow arrival, 1 to parts, whatever each part's sequence number.
    for (int i = 1; i <= row.parts; ++i)
        ASSERT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",%1\\r\\n").arg(i)).hasMatch()) << row.name << ": " << seen.toStdString();
    const QByteArray list = Cmd("AT+CMGL=4");
    static const QRegularExpression entry(QStringLiteral("\\+CMGL: (\\d+),0,,(\\d+)\\r\\n([0-9A-F]+)\\r\\n"));
    std::map<int, QString> bySequence;
    QList<int> arrival;
    for (auto it = entry.globalMatch(QString::fromLatin1(list)); it.hasNext();) {
        const auto match = it.next();
        const CDeliver_Fields f = ParseDeliver(match.captured(3).toLatin1());
        EXPECT_EQ(f.sender, m.sender);
        EXPECT_EQ(f.total, row.parts);
        // A single part has no header, so reference16 can be true only with more than one part.
        EXPECT_EQ(f.reference16, row.reference16 && row.parts > 1);
        // 16 hex digits are the 8-octet SMSC part, which the listed length does not count.
        EXPECT_EQ(match.captured(2).toInt() * 2, match.captured(3).size() - 16) << "TPDU length";
        bySequence[f.sequence] = f.text;
        arrival << f.sequence;
    }
    QString joined;
    // std::map iterates by sequence, so the parts join in sequence order, not arrival order.
    for (const auto &[n, text] : bySequence)
        joined += text;
    EXPECT_EQ(joined, row.text) << row.name;
    // The list is in index order, which is arrival order.
    EXPECT_EQ(arrival, row.order.isEmpty() ? QList<int>{1} : row.order);
    const auto events = Events(CNetwork_Event::EKind::Incoming);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, row.text);
    EXPECT_EQ(events[0].parts, row.parts);
    EXPECT_EQ(events[0].order, arrival);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, IncomingParts,
    ::testing::Values(
        CIncoming_Row{"single_gsm7", QStringLiteral("STOP"), "gsm7", 1, {}, false},
        CIncoming_Row{"gsm7_three_parts_8bit_ref", QString(400, QLatin1Char('a')) + QStringLiteral(" end"), "gsm7", 3, {3, 1, 2}, false},
        CIncoming_Row{"gsm7_two_parts_16bit_ref", QString(200, QLatin1Char('b')), "gsm7", 2, {2, 1}, true},
        CIncoming_Row{"gsm7_short_text_split_in_four", QStringLiteral("Please stop sending"), "gsm7", 4, {4, 2, 3, 1}, false},
        CIncoming_Row{"ucs2_two_parts", QString(100, QChar(0x0416)), "ucs2", 2, {2, 1}, false},
        CIncoming_Row{"ucs2_three_parts_16bit_ref", QString(150, QChar(0x4F60)), "ucs2", 3, {2, 3, 1}, true}),
    [](const ::testing::TestParamInfo<CIncoming_Row> &info) { return std::string(info.param.name); });

// Replies arrive with direct routing as text-mode +CMT, and the log ties each one to the MR of the
// submission it answers.
TEST_F(ReportsAndIncoming, RecipientsReplyAfterTheirMessageAndTheLogSaysToWhich)
{
    CModem_Profile p = Answering();
    // A rate of 1: every submission gets a reply.
    p.recipientReplies.rate = 1;
    p.recipientReplies.text = QStringLiteral("STOP");
    p.recipientReplies.minDelayMs = 50;
    p.recipientReplies.maxDelayMs = 100;
    StartWith(p);
    Ok("AT+CMGF=1");
    Ok("AT+CNMI=2,2,0,0,0");
    const int mr = SubmitText();
    // Captures the sender, the timestamp and the text of one +CMT.
    const QRegularExpressionMatch cmt = Await(QStringLiteral("\\+CMT: \"([^\"]+)\",,\"(\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d\\+00)\"\\r\\n([^\\r]*)\\r\\n"));
    ASSERT_TRUE(cmt.hasMatch()) << seen.toStdString();
    EXPECT_EQ(cmt.captured(1), recipient);
    EXPECT_EQ(cmt.captured(3), QStringLiteral("STOP"));
    const auto events = Events(CNetwork_Event::EKind::Incoming);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].reply);
    EXPECT_EQ(events[0].inReplyTo, mr);
    EXPECT_EQ(events[0].sender, recipient);
}

struct CReply_Row
{
    const char *name;
    QString text;
    bool reference16;
    int parts;
};

void PrintTo(const CReply_Row &row, std::ostream *out) { *out << row.name; }

class LongReplies : public ReportsAndIncoming, public ::testing::WithParamInterface<CReply_Row>
{
};

// Long replies come in parts, in a random order; the network log says which order, and
// the parts join to the reply by their reference.
TEST_P(LongReplies, ComeInPartsOutOfOrderAndJoinByReference)
{
    const CReply_Row &row = GetParam();
    CModem_Profile p = Answering();
    p.recipientReplies.rate = 1;
    p.recipientReplies.text = row.text;
    p.recipientReplies.minDelayMs = 20;
    p.recipientReplies.maxDelayMs = 40;
    p.recipientReplies.reference16 = row.reference16;
    p.recipientReplies.shuffleParts = true;
    p.recipientReplies.partGapMs = 10;
    // A fixed seed keeps the shuffled orders, and so the someOutOfOrder check, reproducible.
    p.seed = 3;
    StartWith(p);
    Ok("AT+CNMI=2,1,0,0,0");
    constexpr int messages = 4;
    QList<int> mrs;
    for (int i = 0; i < messages; ++i)
        mrs << SubmitPdu();
    ASSERT_TRUE(sim.WaitForNetworkEvents(CNetwork_Event::EKind::Incoming, messages, 3000));
    // Four replies of three parts each fill indexes 1 to 12.
    for (int i = 1; i <= messages * row.parts; ++i)
        ASSERT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",%1\\r\\n").arg(i)).hasMatch()) << seen.toStdString();
    const QByteArray list = Cmd("AT+CMGL=4");
    static const QRegularExpression entry(QStringLiteral("\\+CMGL: (\\d+),0,,(\\d+)\\r\\n([0-9A-F]+)\\r\\n"));
    std::map<int, std::map<int, QString>> byReference; // reference -> sequence -> text
    std::map<int, QList<int>> arrival;
    for (auto it = entry.globalMatch(QString::fromLatin1(list)); it.hasNext();) {
        const CDeliver_Fields f = ParseDeliver(it.next().captured(3).toLatin1());
        EXPECT_EQ(f.sender, recipient);
        EXPECT_EQ(f.reference16, row.reference16);
        EXPECT_EQ(f.total, row.parts);
        byReference[f.reference][f.sequence] = f.text;
        arrival[f.reference] << f.sequence;
    }
    // Four distinct references, one per reply.
    ASSERT_EQ(byReference.size(), size_t(messages)) << list.toStdString();
    bool someOutOfOrder = false;
    for (const CNetwork_Event &e : Events(CNetwork_Event::EKind::Incoming)) {
        EXPECT_TRUE(e.reply);
        EXPECT_TRUE(mrs.contains(e.inReplyTo));
        EXPECT_EQ(e.parts, row.parts);
        ASSERT_TRUE(byReference.count(e.reference)) << e.reference;
        QString joined;
        for (const auto &[n, text] : byReference[e.reference])
            joined += text;
        EXPECT_EQ(joined, row.text);
        EXPECT_EQ(arrival[e.reference], e.order);
        // At least one reply must have come out of order for the shuffle to be shown.
        someOutOfOrder = someOutOfOrder || !std::is_sorted(e.order.begin(), e.order.end());
    }
    EXPECT_TRUE(someOutOfOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LongReplies,
    ::testing::Values(CReply_Row{"gsm7_8bit_reference", QStringLiteral("Please remove me from this list. ").repeated(10), false, 3},
                      CReply_Row{"ucs2_16bit_reference", QString(180, QChar(0x0416)), true, 3}),
    [](const ::testing::TestParamInfo<CReply_Row> &info) { return std::string(info.param.name); });

// Text mode shows a message with a header, or in UCS-2, as hexadecimal; a plain one in
// the character set of AT+CSCS.
TEST_F(ReportsAndIncoming, TextModeFormsOfStoredMessages)
{
    StartWith(Profile("reports"));
    Ok("AT+CMGF=1");
    Ok("AT+CNMI=2,1,0,0,0");
    CNetwork_Message plain = Incoming(QStringLiteral("+447700900555"), QStringLiteral("Hi there"));
    // A fixed time, so the timestamp in the read-back line can be compared exactly.
    plain.time = QStringLiteral("2026-12-14T03:04:05Z");
    // U+0416 is not in the GSM alphabet, so the message goes as UCS-2.
    CNetwork_Message ucs2 = Incoming(QStringLiteral("+447700900556"), QString(QChar(0x0416)) + QStringLiteral("a"));
    sim.InjectIncoming(0, plain);
    ASSERT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",1\\r\\n")).hasMatch());
    sim.InjectIncoming(0, ucs2);
    ASSERT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",2\\r\\n")).hasMatch());
    EXPECT_EQ(Cmd("AT+CMGR=1"),
              QByteArray("\r\n+CMGR: \"REC UNREAD\",\"+447700900555\",,\"26/12/14,03:04:05+00\"\r\nHi there\r\n\r\nOK\r\n"));
    // UCS-2 text is shown as hex, four digits per character.
    EXPECT_TRUE(Cmd("AT+CMGR=2").contains("\r\n04160061\r\n"));
    // With AT+CSCS="UCS2", both the sender and the text appear as four hex digits per character;
    // "+" becomes 002B.
    Ok("AT+CSCS=\"UCS2\"");
    EXPECT_TRUE(Cmd("AT+CMGR=1").contains(
        "+CMGR: \"REC READ\",\"002B003400340037003700300030003900300030003500350035\",,\"26/12/14,03:04:05+00\"\r\n"
        "00480069002000740068006500720065\r\n"));
    const QByteArray unread = Cmd("AT+CMGL");
    // AT+CMGL with no argument lists only unread messages, and both were read above.
    EXPECT_EQ(unread, QByteArray("\r\nOK\r\n")) << "all read by now";
    EXPECT_EQ(Cmd("AT+CMGL=0"), QByteArray("\r\n+CMS ERROR: 305\r\n"));
}

TEST_F(ReportsAndIncoming, ScriptedMessagesOfAProfileArriveAfterPowerOn)
{
    CModem_Profile p = Profile("generic");
    QString error;
    const auto scripted = IncomingFromJson(
        QJsonObject{{QStringLiteral("sender"), QStringLiteral("+447700900999")},
                    {QStringLiteral("text"), QStringLiteral("hello")},
                    {QStringLiteral("atMs"), 300}},
        &error);
    ASSERT_TRUE(scripted) << error.toStdString();
    p.incoming = {*scripted};
    StartWith(p);
    Ok("AT+CNMI=2,1,0,0,0");
    EXPECT_TRUE(Await(QStringLiteral("\\+CMTI: \"SM\",1\\r\\n")).hasMatch()) << seen.toStdString();
    // An object with only a non-numeric sender and no text gives no message.
    EXPECT_FALSE(IncomingFromJson(QJsonObject{{QStringLiteral("sender"), QStringLiteral("abc")}}, &error));
}

} // namespace
