#pragma once

#include "core/export/export_filter.h"
#include "core/export/export_member.h"
#include "core/export/export_outcome.h"
#include "core/export/export_table.h"

#include <QDate>
#include <QString>

// The text and HTML reports. Each writes `path` directly and reports failures as
// values; the caller owns temporary files and renames (see export_run.h).

// The duration line of the sent-items reports: "[ Duration - dd/mm/yyyy to dd/mm/yyyy ]".
QString ReportDurationText(const QDate &from, const QDate &to);

// Sent items (Number, Message, Date, Status) as text or HTML, UTF-16LE with its
// mark. Rows pass the filter; the head names the filter's range. Every cell text of
// the HTML page is escaped before its line breaks become "<br>" and its blanks
// "&nbsp;". The outcome's rowsWritten counts the blocks.
CResult_Of<CExport_Outcome> WriteSentItemsText(const QString &path, const CExport_Table &table,
                                               const CExport_Filter &filter);
CResult_Of<CExport_Outcome> WriteSentItemsHtml(const QString &path, const CExport_Table &table,
                                               const CExport_Filter &filter);

// The one-column lists as 8-bit text (or UTF-16LE when a character does not fit).
CResult_Of<CExport_Outcome> WriteExclusionText(const QString &path, const CExport_Table &table);
CResult_Of<CExport_Outcome> WriteTemplatesText(const QString &path, const CExport_Table &table);
CResult_Of<CExport_Outcome> WriteTemplatesHtml(const QString &path, const CExport_Table &table);

// "&", "<", ">" and '"' as entities.
QString EscapeHtml(QStringView text);
