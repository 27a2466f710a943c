/*
 * Maps status classes to and from their three-letter texts, reads and writes the stored dd/mm/yyyy
 * dates, and filters export rows. CExport_Filter::Passes combines a date check and a status check
 * on the columns the member info names. HasRowOfClass and HasPassingRow stop at the first passing
 * row and give false for an empty table.
 */
#include "core/export/export_filter.h"

#include "core/app/product.h"

QString ExportStatusText(EExport_Status statusClass)
{
    switch (statusClass) {
    case EExport_Status::All: return QStringLiteral("ALL");
    case EExport_Status::Suc: return QStringLiteral("SUC");
    case EExport_Status::Fal: return QStringLiteral("FAL");
    }
    return {};
}

bool ParseExportStatus(const QString &text, EExport_Status &statusClass)
{
    for (EExport_Status c : {EExport_Status::All, EExport_Status::Suc, EExport_Status::Fal}) {
        // Matching ignores case, so "suc" gives Suc. On no match, statusClass is left unchanged.
        if (text.compare(ExportStatusText(c), Qt::CaseInsensitive) == 0) {
            statusClass = c;
            return true;
        }
    }
    return false;
}

bool ExportStatusBelongs(QStringView status, EExport_Status statusClass)
{
    switch (statusClass) {
    case EExport_Status::All: return true;
    case EExport_Status::Suc:
        return status == kStatusSent || status == kStatusSentToDevice;
    // Failure is a substring test: any status text containing "Error" counts.
    case EExport_Status::Fal: return status.contains(u"Error");
    }
    return false;
}

namespace {

// Digits only, one or more; -1 otherwise.
int NumberOf(QStringView digits, int maxLength)
{
    // The length limit keeps the value small: two digits for day and month, four for the year.
    if (digits.isEmpty() || digits.size() > maxLength)
        return -1;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<QDate> ParseStoredDate(QStringView text)
{
    text = text.trimmed();
    const qsizetype first = text.indexOf(u'/');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u'/', first + 1);
    // Fewer than two slashes gives nothing. A third slash lands in the year part and fails there.
    if (second < 0)
        return std::nullopt;
    const int day = NumberOf(text.first(first), 2);
    const int month = NumberOf(text.sliced(first + 1, second - first - 1), 2);
    const int year = NumberOf(text.sliced(second + 1), 4);
    // The year must have exactly four digits, so "1/2/24" fails while "1/2/2024" parses as 1
    // February 2024.
    if (day < 0 || month < 0 || year < 0 || text.size() - second - 1 != 4)
        return std::nullopt;
    const QDate date(year, month, day);
    // QDate rejects days that do not exist, such as 31/02/2024 or month 0.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString StoredDateText(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

bool CExport_Filter::PassesDate(const CExport_Table &table, qsizetype row, const CExport_Member_Info &info) const
{
    // A member without a date column, or one whose column lies beyond the table, passes every row.
    if (info.dateColumn < 0 || info.dateColumn >= table.ColumnCount())
        return true;
    const std::optional<QDate> date = ParseStoredDate(table.Cell(row, info.dateColumn));
    if (!date)
        return false;
    // With from 01/03/2024 and no end, a row dated 01/03/2024 passes and one dated 29/02/2024 does
    // not.
    return (!from || *from <= *date) && (!to || *date <= *to);
}

bool CExport_Filter::PassesStatus(const CExport_Table &table, qsizetype row, const CExport_Member_Info &info) const
{
    if (info.statusColumn < 0 || info.statusColumn >= table.ColumnCount())
        return true;
    return ExportStatusBelongs(table.Cell(row, info.statusColumn), statusClass);
}

bool HasRowOfClass(const CExport_Table &table, const CExport_Member_Info &info, EExport_Status statusClass)
{
    // Only the status class is set, so dates play no part in this check.
    CExport_Filter filter;
    filter.statusClass = statusClass;
    for (qsizetype r = 0; r < table.RowCount(); ++r) {
        if (filter.PassesStatus(table, r, info))
            return true;
    }
    return false;
}

bool HasPassingRow(const CExport_Table &table, const CExport_Member_Info &info, const CExport_Filter &filter)
{
    for (qsizetype r = 0; r < table.RowCount(); ++r) {
        if (filter.Passes(table, r, info))
            return true;
    }
    return false;
}
