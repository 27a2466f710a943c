#pragma once

#include <QString>
#include <QStringList>

// The lists that can be written to a file. Each fixes its columns, its header row,
// which rows a filter reads and the text shown after a successful export.
enum class EExport_Member { RecipientList, SentItems, ProgressList, ExclusionNumbers, TemplateMessages };

struct CExport_Member_Info
{
    QStringList headers;  // header row of both workbook formats, in column order
    QString successText;  // text of the saved-file notice
    int statusColumn = -1; // column the status class reads, -1 when the member has none
    int dateColumn = -1;   // column the date rule reads, -1 when the member has none
    // The capacity question of the .xls writer comes before anything is written
    // (unfiltered lists) rather than when the first sheet fills (filtered lists).
    bool asksBeforeWriting = true;
};

// The column of a sent item's delivery, written only when some record has one (the
// run database knows it), so that the files of a user without reports stay as they were.
inline const QString kSentItemsDeliveryHeader = QStringLiteral("Delivery");

// columnCount: the recipient list has 1 or 2 columns, the progress list 4 or 5
// (with the retry option), the sent items 4 or 5 (with the delivery); other members
// ignore it.
CExport_Member_Info ExportMemberInfo(EExport_Member member, int columnCount);

// Name used on the command line and in traces ("list", "sent-items", ...).
QString ExportMemberName(EExport_Member member);

// Files a member can be written to, in the order of its save-file filter.
enum class EExport_Format { Txt, Csv, Html, Xls, Xlsx };

// "txt", "csv", "html", "xls", "xlsx".
QString ExportFormatText(EExport_Format format);
bool ParseExportFormat(const QString &text, EExport_Format &format);

// The extension rule of the save dialog: unless the path already ends in "." and the
// format's extension (any letter case), "." and the extension are appended, so
// "report.txt" saved as .xls becomes "report.txt.xls".
QString WithExportExtension(const QString &path, EExport_Format format);
