/*
 * Describes each exportable list. ExportMemberInfo fills in the headers, the success notice, the
 * status and date columns, and whether the .xls capacity question comes first, with the header
 * count following the column count passed in. The other functions map members and formats to their
 * command-line texts and add the format's extension to a save path.
 */
#include "core/export/export_member.h"

#include "core/recipients/recipient_rules.h"

CExport_Member_Info ExportMemberInfo(EExport_Member member, int columnCount)
{
    CExport_Member_Info info;
    switch (member) {
    case EExport_Member::RecipientList:
        // Any count below 2, including 0, gives the single Number header.
        info.headers = columnCount < 2 ? QStringList{QStringLiteral("Number")}
                                       : QStringList{QStringLiteral("Number"), QStringLiteral("Message")};
        info.successText = QStringLiteral("Phone Number and Message List has been exported successfully.");
        break;
    case EExport_Member::SentItems:
        // Date and Status are headers 2 and 3, which dateColumn and statusColumn below point at.
        info.headers = {QStringLiteral("Number"), QStringLiteral("Message"), QStringLiteral("Date"),
                        QStringLiteral("Status")};
        // The delivery header is added only when the caller passes 5 or more columns.
        if (columnCount >= 5)
            info.headers << kSentItemsDeliveryHeader;
        info.successText = QStringLiteral("Sent Items have been exported successfully.");
        info.dateColumn = 2;
        info.statusColumn = 3;
        info.asksBeforeWriting = false;
        break;
    case EExport_Member::ProgressList:
        info.headers = {QStringLiteral("Number"), QStringLiteral("Message"), QStringLiteral("Current Status"),
                        QStringLiteral("Status")};
        if (columnCount >= 5)
            info.headers << QStringLiteral("Retry");
        info.successText = QStringLiteral("Sent Items have been exported successfully.");
        // The progress list has a status column but no date column, so the date rule passes all
        // its rows.
        info.statusColumn = 3;
        info.asksBeforeWriting = false;
        break;
    case EExport_Member::ExclusionNumbers:
        info.headers = {kExclusionNumberHeader};
        info.successText = QStringLiteral("Exclusion Number List has been exported successfully.");
        break;
    case EExport_Member::TemplateMessages:
        info.headers = {QStringLiteral("Template Message")};
        info.successText = QStringLiteral("Template Message List has been exported successfully.");
        break;
    }
    return info;
}

QString ExportMemberName(EExport_Member member)
{
    switch (member) {
    case EExport_Member::RecipientList: return QStringLiteral("list");
    case EExport_Member::SentItems: return QStringLiteral("sent-items");
    case EExport_Member::ProgressList: return QStringLiteral("progress");
    case EExport_Member::ExclusionNumbers: return QStringLiteral("exclusion");
    case EExport_Member::TemplateMessages: return QStringLiteral("templates");
    }
    return {};
}

QString ExportFormatText(EExport_Format format)
{
    switch (format) {
    case EExport_Format::Txt: return QStringLiteral("txt");
    case EExport_Format::Csv: return QStringLiteral("csv");
    case EExport_Format::Html: return QStringLiteral("html");
    case EExport_Format::Xls: return QStringLiteral("xls");
    case EExport_Format::Xlsx: return QStringLiteral("xlsx");
    }
    return {};
}

bool ParseExportFormat(const QString &text, EExport_Format &format)
{
    // Matched ignoring case, so "XLSX" gives Xlsx. On no match, format is left as it was.
    for (EExport_Format f : {EExport_Format::Txt, EExport_Format::Csv, EExport_Format::Html, EExport_Format::Xls,
                             EExport_Format::Xlsx}) {
        if (text.compare(ExportFormatText(f), Qt::CaseInsensitive) == 0) {
            format = f;
            return true;
        }
    }
    return false;
}

QString WithExportExtension(const QString &path, EExport_Format format)
{
    const QString suffix = u'.' + ExportFormatText(format);
    // "Out.XLS" saved as Xls stays as it is, but "out.xlsx" saved as Xls becomes "out.xlsx.xls",
    // because the test is on the whole ".xls" suffix.
    if (path.endsWith(suffix, Qt::CaseInsensitive))
        return path;
    return path + suffix;
}
