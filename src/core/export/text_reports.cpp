/*
 * Writes the sent-items, exclusion and template reports. WriteReport opens a CReport_Output,
 * writes the head, runs a body that writes the rows and counts them into the outcome's
 * rowsWritten, then closes and turns any failure into a write failure. Sent items are always
 * UTF-16LE and go through WriteSentItems, whose TextBlock or HtmlBlock builds each row into the
 * output's pending buffer. The one-column lists choose 8-bit or UTF-16LE from AllFit. AppendHtml
 * does all HTML escaping.
 */
#include "core/export/text_reports.h"

#include "core/app/codepage.h"
#include "core/export/report_output.h"

#include <functional>

namespace {

// The separator line: 132 equals signs, used in the text heads and after each sent-items block.
const QString kRule = QString(132, u'=');
const QString kSentTitle = QStringLiteral("[ Doro RUV - Sent Items ]");
// A fifth column, when present, adds a Delivery line to each block.
constexpr int kDeliveryColumn = 4; // of a sent-items table that has one

QString HtmlPageHead(const QString &duration)
{
    return QStringLiteral(
               "<html><head><title>[ Doro RUV - Sent Items ]</title><style type=text/css>Body,Td,Th{font-family:Verdana, "
               "Arial, Helvetica, sans-serif; font-size:11px}.style1 {font-size: 16px;font-weight: bold; color: "
               "#000000;}.style2 {font-size: 11px;font-weight: normal; color: #000000;}.style3 {font-size: "
               "16px;font-weight: bold;\tcolor: #ffffff;\t}")
           + QStringLiteral(".style4 {font-size: 12px;font-weight: bold;\tcolor: #000000;\t}")
           + QStringLiteral(
               "</style></head><body bgcolor =#f1f4fa><table width=1100 border=0 align=center cellpadding=0 "
               "cellspacing=0 bordercolor=#000000><tr><td align = center class= style1>[ Doro RUV - Sent "
               "Items ]</td></tr></table><br><table width=1100 border=0 align=center cellpadding=0 cellspacing=0 "
               "bordercolor=#000000><tr><td align = center class= style4>")
           + duration
           + QStringLiteral(
               "</td></tr></table><br><br><table width=1100 border=1 align=center cellpadding=0 cellspacing=0 "
               "bordercolor=#000000><tr><th height = 30 bgcolor = #647dbe align = Left class =style3>Sent "
               "Items:</th></tr>");
}

// Escapes the text into `out`; with `message`, line feeds then become "<br>" and
// blanks "&nbsp;" (escaping first keeps the markup those produce).
void AppendHtml(QString &out, QStringView text, bool message)
{
    // Only ASCII characters are replaced, so surrogate pairs pass through unchanged as two units.
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1StringView("&amp;"); break;
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        case u'"': out += QLatin1StringView("&quot;"); break;
        case u'\n':
            if (message)
                out += QLatin1StringView("<br>");
            else
                out += c;
            break;
        // Each blank becomes its own entity so runs of spaces survive the browser's collapsing: "a
        // b" becomes "a&nbsp;&nbsp;b".
        case u' ':
            if (message)
                out += QLatin1StringView("&nbsp;");
            else
                out += c;
            break;
        default: out += c;
        }
    }
}

QString HtmlMessage(QStringView message)
{
    QString out;
    // Reserves a little beyond the input for the entities that lengthen it.
    out.reserve(message.size() + 16);
    AppendHtml(out, message, true);
    return out;
}

// Built piece by piece into one buffer: a million blocks make no temporaries.
void HtmlBlock(QString &out, qsizetype n, const CExport_Table &table, qsizetype row)
{
    // Opens a row with its label cell and the ":" cell, leaving the value cell open for the caller
    // to fill and close.
    const auto line = [&out](QLatin1StringView label) {
        out += QLatin1StringView("<tr><td width=60>");
        out += label;
        out += QLatin1StringView("</td><td>:&nbsp;&nbsp;</td><td>");
    };
    // Each block is a nested table inside one row of the outer page table.
    out += QLatin1StringView("<tr><td  height = 50 class = style2><table>");
    line(QLatin1StringView("S.No."));
    out += QString::number(n);
    out += QLatin1StringView("</td>");
    line(QLatin1StringView("Date"));
    // Columns are 0 number, 1 message, 2 date, 3 status; only the message gets its line breaks and
    // blanks turned into markup.
    AppendHtml(out, table.Cell(row, 2), false);
    out += QLatin1StringView("</td>");
    line(QLatin1StringView("Status"));
    AppendHtml(out, table.Cell(row, 3), false);
    out += QLatin1StringView("</td>");
    if (table.ColumnCount() > kDeliveryColumn) {
        line(QLatin1StringView("Delivery"));
        AppendHtml(out, table.Cell(row, kDeliveryColumn), false);
        out += QLatin1StringView("</td>");
    }
    line(QLatin1StringView("Number"));
    AppendHtml(out, table.Cell(row, 0), false);
    out += QLatin1StringView("</td>");
    line(QLatin1StringView("Message"));
    AppendHtml(out, table.Cell(row, 1), true);
    out += QLatin1StringView("</td></table></td></tr>");
}

void TextBlock(QString &out, qsizetype n, const CExport_Table &table, qsizetype row)
{
    // Lines end in CR LF, and a rule closes each block.
    out += QLatin1StringView("S.No.\t: ");
    out += QString::number(n);
    out += QLatin1StringView("\r\nDate\t: ");
    out += table.Cell(row, 2);
    out += QLatin1StringView("\r\nStatus\t: ");
    out += table.Cell(row, 3);
    if (table.ColumnCount() > kDeliveryColumn) {
        out += QLatin1StringView("\r\nDelivery\t: ");
        out += table.Cell(row, kDeliveryColumn);
    }
    out += QLatin1StringView("\r\nNumber\t: ");
    out += table.Cell(row, 0);
    out += QLatin1StringView("\r\nMessage\t: ");
    // The message goes in raw, so line feeds inside it stay bare.
    out += table.Cell(row, 1);
    out += QLatin1StringView("\r\n");
    out += kRule;
    out += QLatin1StringView("\r\n");
}

// Opens, writes the head, one block per passing row, closes; the outcome carries
// the member's notice.
CResult_Of<CExport_Outcome> WriteReport(const QString &path, EReport_Encoding encoding, const QString &head,
                                        const QString &successText,
                                        const std::function<bool(CReport_Output &, qsizetype &)> &body)
{
    CExport_Outcome outcome;
    // The path given, which under RunExport is the temporary file.
    outcome.path = path;
    outcome.successText = successText;
    CReport_Output out(path, encoding);
    // The body runs only after a successful Open.
    bool ok = out.Open();
    if (ok) {
        out.Write(head);
        ok = body(out, outcome.rowsWritten);
    }
    // Close comes first so it always runs, even after a failed Open or body.
    ok = out.Close() && ok;
    if (!ok)
        return CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
    return outcome;
}

CResult_Of<CExport_Outcome> WriteSentItems(const QString &path, const CExport_Table &table,
                                           const CExport_Filter &filter, const QString &head,
                                           void (*block)(QString &, qsizetype, const CExport_Table &, qsizetype))
{
    // Member info for four columns, whatever the table has; it drives the filter and the success
    // text.
    const CExport_Member_Info info = ExportMemberInfo(EExport_Member::SentItems, 4);
    return WriteReport(path, EReport_Encoding::Utf16Le, head, info.successText,
                       [&](CReport_Output &out, qsizetype &n) {
                           // n is the outcome's count, raised before each block so numbers run 1,
                           // 2, ... over passing rows only: if rows 1 and 3 of five pass, they get
                           // 1 and 2.
                           for (qsizetype r = 0; r < table.RowCount(); ++r) {
                               if (!filter.Passes(table, r, info))
                                   continue;
                               // Blocks build straight into the pending buffer; Settle writes it
                               // out once it reaches the flush size.
                               block(out.Pending(), ++n, table, r);
                               out.Settle();
                           }
                           // Write failures surface through Close, not here.
                           return true;
                       });
}

// Checks column 0 only, the one column of the lists that use it; one cell that does not fit picks
// UTF-16LE.
bool AllFit(const CExport_Table &table)
{
    for (qsizetype r = 0; r < table.RowCount(); ++r) {
        if (!FitsWindows1252(table.Cell(r, 0)))
            return false;
    }
    return true;
}

QString ListHead(const char *title)
{
    // Rule, title, blank line, rule, blank line, all with CR LF.
    return kRule + QStringLiteral("\r\n") + QLatin1String(title) + QStringLiteral("\r\n\r\n") + kRule
           + QStringLiteral("\r\n\r\n");
}

} // namespace

QString EscapeHtml(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // Plain escaping: line feeds and blanks stay as they are.
    AppendHtml(out, text, false);
    return out;
}

QString ReportDurationText(const QDate &from, const QDate &to)
{
    return QStringLiteral("[ Duration - ") + StoredDateText(from) + QStringLiteral(" to ") + StoredDateText(to)
           + QStringLiteral(" ]");
}

CResult_Of<CExport_Outcome> WriteSentItemsText(const QString &path, const CExport_Table &table,
                                               const CExport_Filter &filter)
{
    // An unset bound passes a null QDate to the duration text.
    const QString duration = ReportDurationText(filter.from.value_or(QDate()), filter.to.value_or(QDate()));
    // Tabs indent the title and the duration line under the rule.
    const QString head = kRule + QStringLiteral("\r\n\r\n\t\t\t\t\t\t") + kSentTitle
                         + QStringLiteral("\r\n\r\n\t\t\t\t\t    ") + duration + QStringLiteral("\r\n\r\n") + kRule
                         + QStringLiteral("\r\n");
    return WriteSentItems(path, table, filter, head, &TextBlock);
}

CResult_Of<CExport_Outcome> WriteSentItemsHtml(const QString &path, const CExport_Table &table,
                                               const CExport_Filter &filter)
{
    const QString duration = ReportDurationText(filter.from.value_or(QDate()), filter.to.value_or(QDate()));
    return WriteSentItems(path, table, filter, HtmlPageHead(duration), &HtmlBlock);
}

CResult_Of<CExport_Outcome> WriteExclusionText(const QString &path, const CExport_Table &table)
{
    return WriteReport(path, EightBitOrUnicode(AllFit(table)),
                       ListHead("\t\t\t\t[ Doro RUV - Exclusion Number List ]"),
                       ExportMemberInfo(EExport_Member::ExclusionNumbers, 1).successText,
                       [&](CReport_Output &out, qsizetype &n) {
                           // The loop counter is the outcome's count, so it ends equal to the row
                           // count: three rows report 3.
                           for (n = 0; n < table.RowCount(); ++n) {
                               out.Write(table.Cell(n, 0));
                               out.Write(QLatin1StringView("\r\n"));
                           }
                           // A trailing blank line closes the list.
                           out.Write(QLatin1StringView("\r\n"));
                           return true;
                       });
}

CResult_Of<CExport_Outcome> WriteTemplatesText(const QString &path, const CExport_Table &table)
{
    return WriteReport(path, EightBitOrUnicode(AllFit(table)),
                       ListHead("\t\t\t\t[ ZENQ Doro RUV - Template Messages ]"),
                       ExportMemberInfo(EExport_Member::TemplateMessages, 1).successText,
                       [&](CReport_Output &out, qsizetype &n) {
                           for (n = 0; n < table.RowCount(); ++n) {
                               // Numbers are 1-based, taken from the row index.
                               out.Write(QStringLiteral("\r\nS.No : ") + QString::number(n + 1)
                                         + QStringLiteral("\r\n---------\r\nMessage  : ") + table.Cell(n, 0)
                                         + QStringLiteral("\r\n"));
                           }
                           out.Write(QLatin1StringView("\r\n"));
                           return true;
                       });
}

CResult_Of<CExport_Outcome> WriteTemplatesHtml(const QString &path, const CExport_Table &table)
{
    // Scanned once for both the meta line and the encoding, so the two always agree.
    const bool fits = AllFit(table);
    // The mark names UTF-16 by itself; an 8-bit page says which code page it uses.
    const QString head = QStringLiteral("<html><head><title>Doro RUV - Phone Messages</title>")
                         + (fits ? QStringLiteral("<meta http-equiv=Content-Type content=\"text/html; "
                                                  "charset=windows-1252\">")
                                 : QString())
                         + QStringLiteral("</head><body>");
    return WriteReport(path, EightBitOrUnicode(fits), head,
                       ExportMemberInfo(EExport_Member::TemplateMessages, 1).successText,
                       [&](CReport_Output &out, qsizetype &n) {
                           for (n = 0; n < table.RowCount(); ++n) {
                               // Messages are escaped with their line breaks and blanks made
                               // markup, as in the sent-items page.
                               out.Write(QStringLiteral("<br>S.No. : ") + QString::number(n + 1)
                                         + QStringLiteral("<br>") + HtmlMessage(table.Cell(n, 0))
                                         + QStringLiteral("<br>"));
                           }
                           // Closes the page the head opened.
                           out.Write(QLatin1StringView("</body></html>"));
                           return true;
                       });
}
