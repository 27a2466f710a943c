// The simulator's SMS-STATUS-REPORT and SMS-DELIVER encoders read back by python-gammu
// (Debian python3-gammu), an SMS implementation written independently of both the
// simulator and the program: what the program's decoders are tested against must be
// what a real network sends.

#include "sms_encoder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

using namespace network_pdu;

namespace {

// The script reads one hex PDU per line from stdin and prints one JSON line per PDU, in the same
// order. It exits with status 77 when the gammu module cannot be imported, which DecodeWithGammu
// turns into nullopt so the tests skip rather than fail.
const char *const decoder = R"(
import json, sys
try:
    import gammu
except ImportError:
    sys.exit(77)
for line in sys.stdin:
    line = line.strip()
    if line:
        decoded = gammu.DecodePDU(bytes.fromhex(line))
        # python-gammu sizes a 7-bit text by its septet count: a text with escapes comes
        # back followed by a NUL and whatever its buffer held (no text here holds a NUL).
        decoded["Text"] = decoded["Text"].split("\x00", 1)[0]
        print(json.dumps(decoded, default=str), flush=True)
)";

// Each PDU decoded by gammu, in order; nullopt when python3-gammu is missing.
std::optional<std::vector<QJsonObject>> DecodeWithGammu(const QList<QByteArray> &pdus)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(decoder)});
    if (!python.waitForStarted(10000))
        return std::nullopt;
    // Every PDU is written before the write channel is closed. The script reads stdin to its end,
    // so closing the channel is what lets it finish.
    for (const QByteArray &pdu : pdus)
        python.write(pdu.toHex() + '\n');
    python.closeWriteChannel();
    python.waitForFinished(60000);
    if (python.exitCode() == 77)
        return std::nullopt;
    std::vector<QJsonObject> decoded;
    // Blank lines are skipped. A line that is not valid JSON yields an empty object, which keeps
    // the count intact so the field checks report the bad part.
    for (const QByteArray &line : python.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            decoded.push_back(QJsonDocument::fromJson(line).object());
    // A nonzero exit puts gammu's stderr into the failure message. The decoded lines are still
    // returned, so the callers' own checks run as well.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return decoded;
}

// Parses a zoneless ISO time, then fixes its UTC offset while keeping the wall-clock fields.
// At("2026-12-14T03:00:00", 3600) is therefore 03:00 at UTC+1, not 03:00 local converted.
QDateTime At(const char *iso, int offsetSeconds = 0)
{
    QDateTime t = QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
    t.setOffsetFromUtc(offsetSeconds);
    return t;
}

// One status report case: the service centre and recipient addresses, the message reference, the
// status byte, and the UTC offset of both time stamps.
struct CReport_Row
{
    const char *name;
    const char *serviceCentre;
    int mr;
    const char *recipient;
    int status;
    int offsetSeconds;
};

// gtest prints a parameter with PrintTo in failure messages, and here that output is only the case
// name.
void PrintTo(const CReport_Row &row, std::ostream *out) { *out << row.name; }

class ReportEncoderAgainstGammu : public ::testing::TestWithParam<CReport_Row>
{
};

TEST_P(ReportEncoderAgainstGammu, DecodesToTheSameReport)
{
    const CReport_Row &row = GetParam();
    CStatus_Report_Pdu report;
    report.serviceCentre = QLatin1String(row.serviceCentre);
    report.messageReference = row.mr;
    report.recipient = QLatin1String(row.recipient);
    report.serviceCentreTime = At("2026-12-14T03:00:00", row.offsetSeconds);
    report.dischargeTime = At("2026-12-14T03:00:05", row.offsetSeconds);
    report.status = row.status;
    int length = 0;
    const QByteArray pdu = EncodeStatusReport(report, &length);
    // The length reported for a status report must exclude the service centre part, which pdu[0]
    // measures. For example, a 30-byte PDU with pdu[0] == 7 must report 30 - 1 - 7 = 22.
    EXPECT_EQ(length, pdu.size() - 1 - static_cast<quint8>(pdu[0]));
    const auto decoded = DecodeWithGammu({pdu});
    if (!decoded)
        GTEST_SKIP() << "python3-gammu is not installed (deps/debian-packages.txt lists it)";
    ASSERT_EQ(decoded->size(), 1u);
    const QJsonObject &d = decoded->front();
    EXPECT_EQ(d[QLatin1String("Type")].toString(), QStringLiteral("Status_Report"));
    EXPECT_EQ(d[QLatin1String("MessageReference")].toInt(), row.mr);
    EXPECT_EQ(d[QLatin1String("Number")].toString(), QLatin1String(row.recipient));
    EXPECT_EQ(d[QLatin1String("DeliveryStatus")].toInt(), row.status);
    EXPECT_EQ(d[QLatin1String("SMSC")].toObject()[QLatin1String("Number")].toString(), QLatin1String(row.serviceCentre));
    // gammu shows the service centre's time stamp and the discharge time in their own zone.
    EXPECT_EQ(d[QLatin1String("DateTime")].toString(), QStringLiteral("2026-12-14 03:00:00"));
    // In gammu's keys, DateTime holds the service centre stamp (03:00:00) and SMSCDateTime the
    // discharge time (03:00:05). Because At keeps the wall clock, both read the same for every
    // offset in the rows.
    EXPECT_EQ(d[QLatin1String("SMSCDateTime")].toString(), QStringLiteral("2026-12-14 03:00:05"));
}

// The cases cover an odd digit count, national numbers without '+', an empty service centre, zero,
// positive and negative offsets, and references across 0 to 255.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportEncoderAgainstGammu,
    ::testing::Values(CReport_Row{"delivered", "+447785016005", 0, "+447700900123", 0x00, 0},
                      CReport_Row{"still_trying_odd_digits", "+447785016005", 255, "+4477009001234", 0x30, 3600},
                      CReport_Row{"failed_national", "07785016005", 17, "07700900123", 0x41, -5 * 3600},
                      CReport_Row{"expired_no_smsc", "", 128, "+12", 0x46, 0}),
    [](const ::testing::TestParamInfo<CReport_Row> &info) { return std::string(info.param.name); });

// One deliver case. When parts is 0 the text is expected to stay in one part, and any other value
// is the exact part count. reference16 selects a 16-bit concatenation reference over an 8-bit one.
struct CDeliver_Row
{
    const char *name;
    QString text;
    ESim_Alphabet alphabet;
    int parts;
    bool reference16;
    int reference;
};

void PrintTo(const CDeliver_Row &row, std::ostream *out) { *out << row.name; }

class DeliverEncoderAgainstGammu : public ::testing::TestWithParam<CDeliver_Row>
{
};

TEST_P(DeliverEncoderAgainstGammu, DecodesToTheSameMessage)
{
    const CDeliver_Row &row = GetParam();
    CDeliver_Message message;
    message.serviceCentre = QStringLiteral("+447785016005");
    message.sender = QStringLiteral("+447700900777");
    message.time = At("2026-12-14T03:04:05", 3600);
    message.text = row.text;
    message.alphabet = row.alphabet;
    message.parts = row.parts;
    message.reference16 = row.reference16;
    message.reference = row.reference;
    const QList<CDeliver_Part> parts = SplitDeliver(message);
    ASSERT_EQ(parts.size(), row.parts == 0 ? 1 : row.parts);
    QList<QByteArray> pdus;
    for (const CDeliver_Part &part : parts) {
        int length = 0;
        pdus << EncodeDeliver(message, part, &length);
        EXPECT_LE(length, 140 + 13 + 12) << "a TPDU fits one message";
    }
    // All parts go to one gammu process, so (*decoded)[i] belongs to parts[i].
    const auto decoded = DecodeWithGammu(pdus);
    if (!decoded)
        GTEST_SKIP() << "python3-gammu is not installed (deps/debian-packages.txt lists it)";
    ASSERT_EQ(decoded->size(), size_t(parts.size()));
    // The decoded texts are keyed by the part number that gammu read from each UDH, so the join
    // below follows gammu's ordering. A single part with no UDH is stored under 1.
    std::map<int, QString> bySequence;
    for (size_t i = 0; i < decoded->size(); ++i) {
        const QJsonObject &d = (*decoded)[i];
        EXPECT_EQ(d[QLatin1String("Type")].toString(), QStringLiteral("Deliver"));
        EXPECT_EQ(d[QLatin1String("Number")].toString(), message.sender);
        EXPECT_EQ(d[QLatin1String("DateTime")].toString(), QStringLiteral("2026-12-14 03:04:05"));
        EXPECT_EQ(d[QLatin1String("Coding")].toString(),
                  row.alphabet == ESim_Alphabet::Ucs2 ? QStringLiteral("Unicode_No_Compression") : QStringLiteral("Default_No_Compression"));
        const QJsonObject udh = d[QLatin1String("UDH")].toObject();
        if (parts.size() > 1) {
            EXPECT_EQ(udh[QLatin1String("AllParts")].toInt(), parts.size());
            // The reference appears under ID16bit or ID8bit depending on the reference width the
            // row chose.
            EXPECT_EQ(udh[row.reference16 ? QLatin1String("ID16bit") : QLatin1String("ID8bit")].toInt(), row.reference);
            EXPECT_EQ(udh[QLatin1String("Type")].toString(),
                      row.reference16 ? QStringLiteral("ConcatenatedMessages16bit") : QStringLiteral("ConcatenatedMessages"));
            bySequence[udh[QLatin1String("PartNumber")].toInt()] = d[QLatin1String("Text")].toString();
        } else {
            EXPECT_EQ(udh[QLatin1String("Type")].toString(), QStringLiteral("NoUDH"));
            bySequence[1] = d[QLatin1String("Text")].toString();
        }
        // Each part is also compared with its own split text, so a failure names the part at
        // fault. Converting to std::string makes gtest print readable text.
        EXPECT_EQ(d[QLatin1String("Text")].toString().toStdString(), parts[qsizetype(i)].text.toStdString()) << "part " << i + 1;
    }
    QString joined;
    for (const auto &[n, text] : bySequence)
        joined += text;
    // The rejoined parts must equal the original text, so no split may drop or duplicate a
    // character. This includes an escape pair or a surrogate pair at a part boundary.
    EXPECT_EQ(joined.toStdString(), row.text.toStdString());
}

// Characters of the GSM 7-bit default alphabet, each taking one septet, mostly ones that are not
// in ASCII at the same place.
const QString gsmLetters = QStringLiteral("@\u00a3$\u00a5\u00e8\u00e9\u00f9\u00ec\u00f2\u00c7\n\u00d8\u00f8\r\u00c5\u00e5\u0394_"
                                          "\u03a6\u0393\u039b\u03a9\u03a0\u03a8\u03a3\u0398\u039e\u00c6\u00e6\u00df\u00c9 !\"#\u00a4%&'()*+,-./"
                                          "\u00a1\u00c4\u00d6\u00d1\u00dc\u00a7\u00bf\u00e4\u00f6\u00f1\u00fc\u00e0");
// Characters from the GSM 7-bit extension table, each sent as an escape plus a septet. Ten of them
// take 20 septets, so repeated 8 times they fill exactly 160 septets, one full single message.
const QString extension = QStringLiteral("\f^{}\\[~]|\u20ac");

// The texts are sized for splitting. For example, 400 digits plus the extension set is 420 septets
// across three parts, and a leading "a" makes the escape pairs straddle part boundaries. Forty
// emoji take 160 UCS-2 bytes, more than one part holds, and four parts of a short text check that
// the part count is honoured.
INSTANTIATE_TEST_SUITE_P(
    Messages, DeliverEncoderAgainstGammu,
    ::testing::Values(
        CDeliver_Row{"stop", QStringLiteral("STOP"), ESim_Alphabet::Gsm7, 0, false, 0},
        CDeliver_Row{"gsm_letters", gsmLetters, ESim_Alphabet::Gsm7, 0, false, 0},
        CDeliver_Row{"extension_160", extension.repeated(8), ESim_Alphabet::Gsm7, 0, false, 0},
        CDeliver_Row{"gsm7_three_parts_8bit", QStringLiteral("0123456789").repeated(40) + extension, ESim_Alphabet::Gsm7, 3, false, 200},
        CDeliver_Row{"gsm7_escapes_at_boundaries", QStringLiteral("a") + extension.repeated(14), ESim_Alphabet::Gsm7, 2, true, 65535},
        CDeliver_Row{"gsm7_short_in_four_16bit", QStringLiteral("Please stop sending"), ESim_Alphabet::Gsm7, 4, true, 4660},
        CDeliver_Row{"ucs2_single", QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600"), ESim_Alphabet::Ucs2, 0, false, 0},
        CDeliver_Row{"ucs2_emoji_two_parts", QStringLiteral("\U0001F600").repeated(40), ESim_Alphabet::Ucs2, 2, false, 7},
        CDeliver_Row{"ucs2_three_parts_16bit", QString(150, QChar(0x4F60)), ESim_Alphabet::Ucs2, 3, true, 300}),
    [](const ::testing::TestParamInfo<CDeliver_Row> &info) { return std::string(info.param.name); });

} // namespace
