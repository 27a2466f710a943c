#include "export_sources.h"

#include "app/message_file.h"
#include "app/text_file.h"
#include "recipients/recipient_rules.h"

#include <QFile>

#include <vector>

namespace {

const QString kLineBreakMarker = QStringLiteral("|AP*|DX/");

// A store's whole text: UTF-16LE after its mark, else Windows-1252. A missing
// file reads as empty.
std::optional<QString> StoreText(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    return CStdioFileEx::DecodeBytes(file.readAll());
}

// Lines split at line feeds, every byte-order mark dropped wherever it stands.
QStringList StoreLines(QString text)
{
    text.remove(QChar(0xFEFF));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// One sent-items line: BEL number VT message BEL date VT status.
void AddSentItem(CExport_Table &table, QString line)
{
    line.replace(kLineBreakMarker, QStringLiteral("\n"));
    line = line.trimmed();
    const qsizetype vt = line.indexOf(QChar(0x0B));
    QString number = (vt < 0 ? line : line.left(vt)).trimmed();
    if (number.startsWith(QChar(0x07)))
        number.remove(0, 1);
    const QString rest = vt < 0 ? QString() : line.mid(vt);
    const qsizetype bel = rest.lastIndexOf(QChar(0x07));
    QString message = bel < 0 ? QString() : rest.left(bel);
    const QString tail = bel < 0 ? rest : rest.mid(bel);
    QString date = tail.left(12);
    if (date.startsWith(QChar(0x07)))
        date.remove(0, 1);
    if (date.endsWith(QChar(0x0B)))
        date.chop(1);
    const QString status = tail.mid(12);
    for (QString *field : {&number, &message}) {
        field->remove(QChar(0x07));
        field->remove(QChar(0x0B));
    }
    date.remove(QChar(0x07));
    if (!number.isEmpty())
        table.AddRow({number, message, date, status});
}

} // namespace

std::optional<CExport_Table> ReadNumbersFile(const QString &path, QString *error, int *skipped)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // The encodings a message file may have; binary files are refused the same way.
    const CResult_Of<QString> decoded = DecodeMessageBytes(file.readAll());
    if (!decoded.ok()) {
        *error = decoded.result.text;
        return std::nullopt;
    }
    const QString &text = decoded.value;
    CRecipient_List list;
    CExclusion_Numbers none;
    ImportCounters counters;
    CExport_Table table(2);
    *skipped = 0;
    for (QString line : StoreLines(text)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        QString reason;
        const QString number = ValidateRecipientNumber(list, tab < 0 ? line : line.left(tab), reason, {}, none,
                                                       counters);
        if (number.isEmpty()) {
            ++*skipped;
            continue;
        }
        table.AddRow({number, tab < 0 ? QString() : line.mid(tab + 1)});
    }
    return table;
}

std::optional<CExport_Table> ReadSentItemsStore(const QString &path, QString *error)
{
    const std::optional<QString> text = StoreText(path, error);
    if (!text)
        return std::nullopt;
    CExport_Table table(4);
    for (const QString &line : StoreLines(*text))
        AddSentItem(table, line);
    return table;
}

std::optional<CExport_Table> ReadTemplatesStore(const QString &path, QString *error)
{
    const std::optional<QString> text = StoreText(path, error);
    if (!text)
        return std::nullopt;
    std::vector<QString> records;
    for (QString line : StoreLines(*text)) {
        if (line.trimmed().isEmpty())
            continue;
        records.push_back(line.replace(kLineBreakMarker, QStringLiteral("\n")));
    }
    CExport_Table table(1);
    for (auto it = records.rbegin(); it != records.rend(); ++it) // the newest, last, first
        table.AddRow({*it});
    return table;
}

std::optional<CExport_Table> ReadExclusionList(const QString &path, QString *error)
{
    CExport_Table table(1);
    const bool ok = CStdioFileEx::ReadLines(path, [&](const QString &line) {
        const QString number = line.trimmed();
        if (!number.isEmpty())
            table.AddRow({number});
        return true;
    }, error);
    if (!ok)
        return std::nullopt;
    return table;
}
