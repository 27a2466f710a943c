#include "sending/sent_item_sink.h"

#include "app/text_file.h"

QString SentItemLine(const QString &number, const QString &message, const QString &status, const QDate &date)
{
    QString text = QChar(0x07) + number + QChar(0x0B) + message + QChar(0x07) +
                   date.toString(QStringLiteral("dd/MM/yyyy")) + QChar(0x0B) + status;
    text.replace(QChar(u'\n'), QStringLiteral("|AP*|DX/"));
    return text + QStringLiteral("\r\n");
}

bool CSent_Item_File::Append(const QString &number, const QString &message, const QString &status, QString *error)
{
    return CStdioFileEx::Append(path_, SentItemLine(number, message, status), error);
}
