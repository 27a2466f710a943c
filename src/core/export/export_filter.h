#pragma once

#include "core/export/export_member.h"
#include "core/export/export_table.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

// Which rows a status choice keeps: "ALL", "SUC" (sent), "FAL" (failed).
enum class EExport_Status { All, Suc, Fal };

QString ExportStatusText(EExport_Status statusClass);
bool ParseExportStatus(const QString &text, EExport_Status &statusClass);

// Success: the status is "Message sent successfully." or "Message sent to device.";
// failure: it contains "Error"; anything else only belongs to "ALL".
bool ExportStatusBelongs(QStringView status, EExport_Status statusClass);

// The stored "dd/mm/yyyy" texts, read as day, month and year whatever the user's
// locale; surrounding blanks and one- or two-digit day and month are accepted.
// A text that names no real calendar day gives nothing.
std::optional<QDate> ParseStoredDate(QStringView text);

// Dates as the export windows and the text reports show them: "dd/mm/yyyy".
QString StoredDateText(const QDate &date);

// The rows one export takes. A member without a status or date column passes
// every row through that part of the filter.
struct CExport_Filter
{
    EExport_Status statusClass = EExport_Status::All;
    // Inclusive range of the date rule; an open end does not limit. A member with a
    // date column never exports a row whose date does not parse.
    std::optional<QDate> from;
    std::optional<QDate> to;

    bool PassesDate(const CExport_Table &table, qsizetype row, const CExport_Member_Info &info) const;
    bool PassesStatus(const CExport_Table &table, qsizetype row, const CExport_Member_Info &info) const;
    bool Passes(const CExport_Table &table, qsizetype row, const CExport_Member_Info &info) const
    {
        return PassesDate(table, row, info) && PassesStatus(table, row, info);
    }
};

// True when some row of the list belongs to the status class ("ALL": any row):
// the check of the status choice window.
bool HasRowOfClass(const CExport_Table &table, const CExport_Member_Info &info, EExport_Status statusClass);

// True when some row passes the whole filter: the check of the date window.
bool HasPassingRow(const CExport_Table &table, const CExport_Member_Info &info, const CExport_Filter &filter);
