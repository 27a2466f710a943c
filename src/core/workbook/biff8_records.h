#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

// The BIFF8 records of a text-only workbook. Records are built into byte arrays and
// handed to a sink, so the same code can first measure a part of the stream (the
// sheets' offsets in the workbook globals depend on the size of the shared strings)
// and then write it.

// Takes the bytes of the stream in order; returns false when writing failed.
using CBiff_Sink = std::function<bool(const char *data, std::size_t size)>;

// The cell format every cell uses: the first after the 15 style formats.
inline constexpr std::uint16_t kBiffCellFormat = 15;

// A record: type, length, payload (at most 8224 bytes).
QByteArray BiffRecord(std::uint16_t type, const QByteArray &payload);

// Workbook globals before the sheet directory: BOF, code page (UTF-16), window,
// fonts, the 16 cell formats and the Normal style.
QByteArray BiffGlobalsHead();
// One sheet directory entry; `offset` is the stream position of the sheet's BOF.
QByteArray BiffBoundSheet(std::uint32_t offset, QStringView name);
QByteArray BiffEof();

// A worksheet's records around its cells.
QByteArray BiffSheetHead(std::uint32_t lastRowPlusOne, std::uint16_t columns, bool firstSheet);
// Appends a text cell that refers to shared string `stringIndex`.
void AppendBiffLabelSst(QByteArray &out, std::uint16_t row, std::uint16_t column, std::uint32_t stringIndex);
inline constexpr std::size_t kBiffLabelSstSize = 4 + 10;

// The shared string table (SST, continued in CONTINUE records, a string's
// characters split between records where needed) followed by its index (EXTSST).
// `streamOffset` is the stream position of the SST record. Returns the bytes
// written, or -1 when the sink failed.
qint64 WriteBiffSst(const std::vector<QStringView> &strings, std::uint32_t totalReferences,
                    std::uint32_t streamOffset, const CBiff_Sink &sink);
