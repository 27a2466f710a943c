#include "import/import_error_log.h"

#include "app/text_file.h"

#include <QDateTime>

bool AppendErrorLogFile(const QString &path, const QString &logText, QString *error)
{
    QString entry = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral("\r\n");
    entry += QString(logText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    if (!entry.endsWith(QStringLiteral("\r\n")))
        entry += QStringLiteral("\r\n");
    const CResult r = TextFile::Append(path, entry);
    if (!r.ok() && error)
        *error = r.text;
    return r.ok();
}
