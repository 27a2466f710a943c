#include "cli_input.h"

#include "app/codepage.h"
#include "app/text_file.h"

#include <QFile>
#include <QStringDecoder>

std::optional<QString> ReadListFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = CStdioFileEx::DecodeBytes(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = FromWindows1252(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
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
