/*
 * Reads a list file within the size cap and walks its text line by line, handing each non-blank
 * line to a callback split at its first tab only, so any later tabs stay in the message.
 */
#include "cli_input.h"

#include "core/app/user_text_file.h"

#include <QList>

CResult_Of<QString> ReadListFile(const QString &path)
{
    return ReadUserTextFile(path, kMaxListFileBytes);
}

void ForEachNumberLine(const QString &text,
                       const std::function<void(const QString &number, const QString &message)> &onEntry)
{
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        onEntry((tab < 0 ? line : line.left(tab)).toString(), tab < 0 ? QString() : line.mid(tab + 1).toString());
    }
}
