#include "export/xlsx_check.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <minizip/unzip.h>

namespace {

// Counts "<row " in the inflated sheet and keeps its last bytes.
bool CheckSheet(unzFile zip, const QByteArray &entry, qint64 expectedRows)
{
    if (unzLocateFile(zip, entry.constData(), 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    const QByteArrayView tag("<row ");
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    QByteArray window; // the tail of the previous chunk, so a tag cut in two is seen
    qint64 rows = 0;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        window += QByteArrayView(buffer.constData(), n);
        for (qsizetype at = window.indexOf(tag); at >= 0; at = window.indexOf(tag, at + tag.size()))
            ++rows;
        window = window.right(tag.size() - 1 + 16);
        if (window.contains(tag)) // counted already; only its tail may stay
            window = window.right(tag.size() - 1);
    }
    // Closing checks the CRC of what was read.
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    return ok && rows == expectedRows && window.trimmed().endsWith("</worksheet>");
}

} // namespace

bool CheckXlsxSheets(const QString &path, const std::vector<qint64> &rowsPerSheet)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (zip == nullptr)
        return false;
    bool ok = true;
    for (std::size_t i = 0; ok && i < rowsPerSheet.size(); ++i)
        ok = CheckSheet(zip, "xl/worksheets/sheet" + QByteArray::number(qulonglong(i + 1)) + ".xml", rowsPerSheet[i]);
    unzClose(zip);
    return ok;
}
