/*
 * Builds zip files for spreadsheet tests. MinimalWorkbook assembles the named XML parts of a
 * workbook, WriteZip deflates them into an archive, and the patch functions then alter one entry's
 * headers in the written file in place, either setting its declared uncompressed size or changing
 * its CRC.
 */
#include "zip_builder.h"

#include <QFile>

#include <zip.h>

bool WriteZip(const QString &path, const CZip_Parts &parts)
{
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    // ok chains the steps: after the first failure the remaining zip calls are skipped, but
    // zipClose still runs so the handle is released, and any failure makes the result false.
    bool ok = true;
    for (const auto &[name, bytes] : parts) {
        zip_fileinfo info{};
        // Each part is stored deflated at level 6, with no extra fields and no comment.
        ok = ok && zipOpenNewFileInZip64(zf, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, 6, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, bytes.constData(), unsigned(bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

QByteArray WorksheetXml(const QByteArray &body, const QByteArray &before)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           + before + "<sheetData>" + body + "</sheetData></worksheet>";
}

CZip_Parts MinimalWorkbook(const std::vector<QByteArray> &bodies, const QByteArray &styles,
                           const QByteArray &sharedStrings, const QByteArray &workbookPr)
{
    QByteArray sheets, rels;
    CZip_Parts parts;
    // Sheets are numbered from 1, each tying a sheet entry, its rId relationship and
    // worksheets/sheetN.xml together; a body that already starts with an XML declaration is stored
    // unchanged, and any other body is wrapped.
    for (size_t i = 0; i < bodies.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i + 1));
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                           bodies[i].startsWith("<?xml") ? bodies[i] : WorksheetXml(bodies[i]));
    }
    parts.emplace_back(QStringLiteral("xl/workbook.xml"),
                       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       + workbookPr + "<sheets>" + sheets + "</sheets></workbook>");
    parts.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"),
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels
                           + "</Relationships>");
    // Styles and shared strings become parts only when they are non-empty.
    if (!styles.isEmpty())
        parts.emplace_back(QStringLiteral("xl/styles.xml"), styles);
    if (!sharedStrings.isEmpty())
        parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    return parts;
}

namespace {

// Little-endian: 0x01020304 is stored as 04 03 02 01 starting at b[at].
void Put32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

bool PatchEntry(const QString &path, const QString &entry, bool size, quint32 value)
{
    // Reads the whole archive, patches it in memory and writes the same number of bytes back from
    // the start, so the file's length is unchanged.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray b = f.readAll();
    const QByteArray name = entry.toUtf8();
    bool patched = false;
    // Central headers: signature, then the name at offset 46; sizes at 24, CRC at 16.
    for (qsizetype at = b.indexOf("PK\x01\x02"); at >= 0; at = b.indexOf("PK\x01\x02", at + 4)) {
        if (b.mid(at + 46, name.size()) != name)
            continue;
        // The offset stored little-endian at central offset 42 locates the entry's local header.
        const quint32 local = quint32(quint8(b[at + 42])) | quint32(quint8(b[at + 43])) << 8
                              | quint32(quint8(b[at + 44])) << 16 | quint32(quint8(b[at + 45])) << 24;
        if (size) {
            // Sets the uncompressed-size field in both the central header and the local header.
            Put32(b, at + 24, value);
            Put32(b, qsizetype(local) + 22, value);
        } else {
            // Flips bits of the first CRC byte in both headers, so the two headers still agree
            // while the stored CRC no longer matches the data.
            b[at + 16] = char(b[at + 16] ^ 0x5A);
            b[qsizetype(local) + 14] = char(b[qsizetype(local) + 14] ^ 0x5A);
        }
        patched = true;
    }
    f.seek(0);
    // False when no central header matched the entry or the write fell short.
    return patched && f.write(b) == b.size();
}

} // namespace

bool PatchDeclaredSize(const QString &path, const QString &entry, quint32 size) { return PatchEntry(path, entry, true, size); }
bool CorruptCrc(const QString &path, const QString &entry) { return PatchEntry(path, entry, false, 0); }
