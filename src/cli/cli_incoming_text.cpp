/*
 * Formats one stored status report or reply as a tab-separated line, with free text passed through
 * CliEscape.
 */
#include "cli_incoming_text.h"

#include "cli_store_text.h"

#include "core/runs/run_store_location.h"

QString CliReportLine(const CReport_Record &r)
{
    const CStatus_Report_Input &report = r.report;
    // Rows print one-based, so r.row 0 shows as "row 1"; a run of 0 or less means the report
    // matched no sent part and prints "unmatched".
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
        .arg(RunTimeText(report.receivedMs), report.device)
        .arg(report.reference)
        .arg(CliEscape(report.recipient), DeliveryStateKey(report.state))
        .arg(report.final ? QStringLiteral("final") : QStringLiteral("not final"))
        .arg(CliEscape(report.text))
        .arg(r.run > 0 ? QStringLiteral("run %1 row %2 part %3").arg(r.run).arg(r.row + 1).arg(r.part)
                       : QStringLiteral("unmatched"));
}

QString CliReplyLine(const CReply_Record &r)
{
    // The last column joins the flags with a space and trims the result: opt-out alone gives
    // "opt-out", incomplete alone gives "incomplete", and neither gives an empty field.
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
        .arg(RunTimeText(r.reply.receivedMs), r.reply.device, CliEscape(r.reply.sender), CliEscape(r.reply.text))
        .arg(r.run > 0 ? QStringLiteral("run %1 row %2").arg(r.run).arg(r.row + 1) : QStringLiteral("-"))
        .arg(QStringList{r.reply.optOut ? QStringLiteral("opt-out") : QString(),
                         r.reply.complete ? QString() : QStringLiteral("incomplete")}
                 .join(u' ')
                 .trimmed());
}
