/*
 * Appends one time-stamped entry of the import log to a text file, with CR LF line ends.
 */
#include "core/import/import_error_log.h"

#include "core/app/text_file.h"

#include <QDateTime>

CResult AppendErrorLogFile(const QString &path, const QString &logText)
{
    QString entry = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral("\r\n");
    // CR LF pairs are folded to LF first, so each line end becomes exactly one CR LF, never CR CR
    // LF.
    entry += QString(logText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    if (!entry.endsWith(QStringLiteral("\r\n")))
        entry += QStringLiteral("\r\n");
    return TextFile::Append(path, entry);
}
