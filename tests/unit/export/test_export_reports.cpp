// The text and HTML reports byte for byte: their heads, one block, the encodings.

#include "core/export/export_filter.h"
#include "core/export/export_member.h"
#include "core/export/text_reports.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A failed open is reported and yields empty bytes, so the later comparison fails instead of
// crashing.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The two-byte FF FE mark is checked and skipped, and the rest is read as 16-bit units in host
// byte order. An odd trailing byte would be dropped by the division.
QString Utf16Text(const QByteArray &bytes)
{
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// Rows hold number, message, date and status. Only the first row falls inside the July filter: the
// second is dated in the next month and the third's date is not day/month/year, so the filter
// drops both.
CExport_Table SentItems()
{
    CExport_Table table(4);
    table.AddRow({QStringLiteral("0123456789"), QStringLiteral("Hi <b>& you\nline two"), QStringLiteral("05/07/2024"),
                  QStringLiteral("Message sent successfully.")});
    table.AddRow({QStringLiteral("555"), QStringLiteral("out of range"), QStringLiteral("05/08/2024"),
                  QStringLiteral("Message sent successfully.")});
    table.AddRow({QStringLiteral("666"), QStringLiteral("bad date"), QStringLiteral("2024-07-05"),
                  QStringLiteral("Message sent successfully.")});
    return table;
}

// A filter spanning one calendar month, with the status class defaulting to All.
CExport_Filter July(EExport_Status statusClass = EExport_Status::All)
{
    CExport_Filter filter;
    filter.statusClass = statusClass;
    filter.from = QDate(2024, 7, 1);
    filter.to = QDate(2024, 7, 31);
    return filter;
}

// Each test writes into a fresh temporary directory that goes away with the fixture.
class ExportReports : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// The expected text is a 132-character rule, the tab-indented title and duration lines, the rule
// again, and then one block per kept row numbered from 1. Each line the writer ends is CRLF, while
// the line feed inside the message stays bare.
TEST_F(ExportReports, SentItemsTextHeadAndBlock)
{
    const CResult_Of<CExport_Outcome> written = WriteSentItemsText(Path("s.txt"), SentItems(), July());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value.rowsWritten, 1);
    EXPECT_EQ(written.value.successText, QStringLiteral("Sent Items have been exported successfully."));
    const QString rule(132, u'=');
    const QString expected = rule + QStringLiteral("\r\n\r\n\t\t\t\t\t\t[ Doro RUV - Sent Items ]\r\n\r\n\t\t\t\t\t    "
                                                   "[ Duration - 01/07/2024 to 31/07/2024 ]\r\n\r\n")
                             + rule + QStringLiteral("\r\n")
                             + QStringLiteral("S.No.\t: 1\r\nDate\t: 05/07/2024\r\nStatus\t: Message sent "
                                              "successfully.\r\nNumber\t: 0123456789\r\nMessage\t: Hi <b>& "
                                              "you\nline two\r\n")
                             + rule + QStringLiteral("\r\n");
    EXPECT_EQ(Utf16Text(ReadAll(Path("s.txt"))), expected);
}

// With a delivery known for some record (a fifth column), each block gains its line
// after the status, in both reports; the workbooks gain the header.
TEST_F(ExportReports, SentItemsWithDeliveriesGainTheirLine)
{
    // A fifth column carries delivery. The text report adds a Delivery line between status and
    // number, and the HTML report adds an escaped row in the same place. The sent-items member
    // info has a fifth header only when asked for five columns.
    CExport_Table table(5);
    table.AddRow({QStringLiteral("0123"), QStringLiteral("Hi"), QStringLiteral("05/07/2024"),
                  QStringLiteral("Message sent successfully."), QStringLiteral("Failed: <absent> subscriber")});
    ASSERT_TRUE(WriteSentItemsText(Path("d.txt"), table, July()).ok());
    EXPECT_TRUE(Utf16Text(ReadAll(Path("d.txt")))
                    .contains(QStringLiteral("\r\nStatus\t: Message sent successfully.\r\nDelivery\t: Failed: "
                                             "<absent> subscriber\r\nNumber\t: 0123\r\n")));
    ASSERT_TRUE(WriteSentItemsHtml(Path("d.html"), table, July()).ok());
    EXPECT_TRUE(Utf16Text(ReadAll(Path("d.html")))
                    .contains(QStringLiteral("successfully.</td><tr><td width=60>Delivery</td><td>:&nbsp;&nbsp;</td>"
                                             "<td>Failed: &lt;absent&gt; subscriber</td><tr><td width=60>Number")));
    EXPECT_EQ(ExportMemberInfo(EExport_Member::SentItems, 5).headers.value(4), QStringLiteral("Delivery"));
    EXPECT_EQ(ExportMemberInfo(EExport_Member::SentItems, 4).headers.size(), 4);
}

// The status class alone never empties a report: a header-only file is a success.
TEST_F(ExportReports, SentItemsTextWithoutRowsOfTheClassKeepsItsHead)
{
    // The Fal class keeps none of the sample's rows, yet the write succeeds with zero rows and the
    // file ends with the head's closing rule.
    const CResult_Of<CExport_Outcome> written = WriteSentItemsText(Path("f.txt"), SentItems(), July(EExport_Status::Fal));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value.rowsWritten, 0);
    EXPECT_TRUE(Utf16Text(ReadAll(Path("f.txt"))).endsWith(QStringLiteral(" ]\r\n\r\n") + QString(132, u'=') + "\r\n"));
}

// Every cell is HTML-escaped, quotes included. In the message, spaces become &nbsp; and line feeds
// become <br>, while the status keeps its plain spaces. Each record is a nested table.
TEST_F(ExportReports, SentItemsHtmlEscapesEveryCell)
{
    CExport_Table table = SentItems();
    table.AddRow({QStringLiteral("+1<2"), QStringLiteral("a  b"), QStringLiteral("06/07/2024"),
                  QStringLiteral("Error : \"x\" > y")});
    ASSERT_TRUE(WriteSentItemsHtml(Path("s.html"), table, July()).ok());
    const QString page = Utf16Text(ReadAll(Path("s.html")));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<html><head><title>[ Doro RUV - Sent Items ]</title><style type=text/css>")));
    EXPECT_TRUE(page.contains(QStringLiteral("class= style4>[ Duration - 01/07/2024 to 31/07/2024 ]</td></tr></table>")));
    const QString s = QStringLiteral(":&nbsp;&nbsp;");
    const QString first = QStringLiteral("<tr><td  height = 50 class = style2><table><tr><td width=60>S.No.</td><td>") + s
                          + QStringLiteral("</td><td>1</td><tr><td width=60>Date</td><td>") + s
                          + QStringLiteral("</td><td>05/07/2024</td><tr><td width=60>Status</td><td>") + s
                          + QStringLiteral("</td><td>Message sent successfully.</td><tr><td width=60>Number</td><td>") + s
                          + QStringLiteral("</td><td>0123456789</td><tr><td width=60>Message</td><td>") + s
                          + QStringLiteral("</td><td>Hi&nbsp;&lt;b&gt;&amp;&nbsp;you<br>line&nbsp;two</td></table></td></tr>");
    EXPECT_TRUE(page.contains(QStringLiteral("Sent Items:</th></tr>") + first)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("</td><td>+1&lt;2</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("</td><td>Error : &quot;x&quot; &gt; y</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("</td><td>a&nbsp;&nbsp;b</td></table></td></tr>")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</table></td></tr>"))); // no closing tags
}

// When every character fits eight bits, the exclusion list is written as single bytes with no
// byte-order mark. The title sits between rules, and then each number gets its own CRLF line, with
// a blank line before the first and after the last.
TEST_F(ExportReports, ExclusionTextIsEightBitWhenEveryCharacterFits)
{
    CExport_Table table(1);
    table.AddRow({QStringLiteral("+4477001")});
    table.AddRow({QStringLiteral("0123")});
    ASSERT_TRUE(WriteExclusionText(Path("e.txt"), table).ok());
    const QByteArray rule(132, '=');
    EXPECT_EQ(ReadAll(Path("e.txt")), rule + "\r\n\t\t\t\t[ Doro RUV - Exclusion Number List ]\r\n\r\n" + rule
                                          + "\r\n\r\n+4477001\r\n0123\r\n\r\n");
}

// While the message fits eight bits, the template text stays single-byte, with é and € each
// written as one byte. Cyrillic plus an emoji switches the file to the marked UTF-16 form, and the
// surrogate pair must survive the round trip.
TEST_F(ExportReports, TemplatesTextTurnsUnicodeWhenNeeded)
{
    CExport_Table latin(1);
    latin.AddRow({QStringLiteral("Caf\u00e9 \u20ac5\nsecond line")});
    ASSERT_TRUE(WriteTemplatesText(Path("t1.txt"), latin).ok());
    const QByteArray rule(132, '=');
    EXPECT_EQ(ReadAll(Path("t1.txt")), rule + "\r\n\t\t\t\t[ ZENQ Doro RUV - Template Messages ]\r\n\r\n" + rule
                                           + "\r\n\r\n\r\nS.No : 1\r\n---------\r\nMessage  : Caf\xE9 \x80"
                                             "5\nsecond line\r\n\r\n");
    CExport_Table unicode(1);
    unicode.AddRow({QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600")});
    ASSERT_TRUE(WriteTemplatesText(Path("t2.txt"), unicode).ok());
    EXPECT_TRUE(Utf16Text(ReadAll(Path("t2.txt"))).contains(QStringLiteral("Message  : \u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600\r\n")));
}

// The template page is compared as raw bytes without the mark check used for the sent-items page.
// Each template becomes its S.No. line and its escaped message, with spaces as &nbsp; and line
// feeds as <br>.
TEST_F(ExportReports, TemplatesHtml)
{
    CExport_Table table(1);
    table.AddRow({QStringLiteral("a <i>\nb")});
    ASSERT_TRUE(WriteTemplatesHtml(Path("t.html"), table).ok());
    const QByteArray page = ReadAll(Path("t.html"));
    EXPECT_TRUE(page.startsWith("<html><head><title>Doro RUV - Phone Messages</title>"));
    EXPECT_TRUE(page.contains("<br>S.No. : 1<br>a&nbsp;&lt;i&gt;<br>b<br>"));
}

} // namespace
