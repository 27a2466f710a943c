#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Builds small xlsx packages for the reader's tests, including lying ones.
using CZip_Parts = std::vector<std::pair<QString, QByteArray>>;

// Writes the parts (deflated) to path; true on success.
bool WriteZip(const QString &path, const CZip_Parts &parts);

// A minimal workbook: one sheet "Sheet1" (or the given names) whose worksheet parts
// are the given XML bodies (the <sheetData> content), plus optional styles and
// shared strings.
CZip_Parts MinimalWorkbook(const std::vector<QByteArray> &sheetDataBodies, const QByteArray &styles = {},
                           const QByteArray &sharedStrings = {}, const QByteArray &workbookPr = {});

// Overwrites the declared uncompressed size of an entry in both its local and its
// central header.
bool PatchDeclaredSize(const QString &path, const QString &entry, quint32 size);
// Flips a byte of an entry's stored CRC in the central directory.
bool CorruptCrc(const QString &path, const QString &entry);

// A worksheet part around a sheetData body.
QByteArray WorksheetXml(const QByteArray &sheetDataBody, const QByteArray &beforeSheetData = {});
