/*
 * Builds the BIFF8 records of a text-only workbook as little-endian byte arrays. The globals head
 * holds the fonts and formats, and the sheet directory entries and sheet heads frame the LABELSST
 * cells. The shared strings go through CSst_Stream, which splits them over SST and CONTINUE
 * records at kMaxPayload and hands each finished record to a sink. WriteBiffSst records where
 * strings start so it can write the EXTSST index, and it returns the byte count so a caller can
 * measure with a discarding sink before writing for real.
 */
#include "core/workbook/biff8_records.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodepage = 0x0042;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr qsizetype kMaxPayload = 8224;

// Each value is converted to little-endian first, so the record bytes come out the same on any
// host.
void Put16(QByteArray &out, std::uint16_t v)
{
    const std::uint16_t le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void Put32(QByteArray &out, std::uint32_t v)
{
    const std::uint32_t le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

void Put8(QByteArray &out, std::uint8_t v) { out.append(char(v)); }

// Characters of a text as 8-bit ("compressed") when none is above U+00FF.
bool FitsCompressed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

void PutChars(QByteArray &out, QStringView text, bool compressed)
{
    for (QChar c : text) {
        if (compressed)
            Put8(out, std::uint8_t(c.unicode()));
        else
            Put16(out, c.unicode());
    }
}

QByteArray Bof(std::uint16_t kind)
{
    QByteArray p;
    Put16(p, 0x0600); // BIFF8
    Put16(p, kind);
    Put16(p, 0x0DBB); // build
    Put16(p, 0x07CC); // year
    Put32(p, 0x00000041);
    Put32(p, 0x00000006);
    return BiffRecord(kBof, p);
}

QByteArray Font()
{
    QByteArray p;
    Put16(p, 200);    // 10 points
    Put16(p, 0);      // plain
    Put16(p, 0x7FFF); // automatic colour
    Put16(p, 400);    // normal weight
    Put16(p, 0);      // no super- or subscript
    Put8(p, 0);       // no underline
    Put8(p, 0);       // family
    Put8(p, 0);       // character set
    Put8(p, 0);
    const QString name = QStringLiteral("Arial");
    // The name length is a single byte, followed by the flag that marks its characters as 8-bit.
    Put8(p, std::uint8_t(name.size()));
    Put8(p, 0); // 8-bit characters
    PutChars(p, name, true);
    return BiffRecord(kFont, p);
}

QByteArray Xf(bool style)
{
    QByteArray p;
    Put16(p, 0);                      // font
    Put16(p, 0);                      // number format: General
    Put16(p, style ? 0xFFF5 : 0x0001); // locked; a style format has no parent
    Put8(p, 0x20);                    // bottom aligned
    Put8(p, 0);
    Put8(p, 0);
    Put8(p, style ? 0 : 0xF8);        // a cell format sets its own attributes
    Put32(p, 0);
    Put32(p, 0);
    Put16(p, 0x20C0);                 // pattern colours
    return BiffRecord(kXf, p);
}

} // namespace

QByteArray BiffRecord(std::uint16_t type, const QByteArray &payload)
{
    QByteArray r;
    r.reserve(4 + payload.size());
    Put16(r, type);
    // The length field is 16 bits and holds only the payload, not the 4-byte type and length
    // header.
    Put16(r, std::uint16_t(payload.size()));
    r.append(payload);
    return r;
}

QByteArray BiffGlobalsHead()
{
    QByteArray out = Bof(0x0005);
    QByteArray codepage;
    Put16(codepage, 1200); // UTF-16
    out += BiffRecord(kCodepage, codepage);
    QByteArray window;
    for (std::uint16_t v : {0x0000, 0x0000, 0x3A5C, 0x2328, 0x0038, 0x0000, 0x0000, 0x0001, 0x0258})
        Put16(window, v);
    out += BiffRecord(kWindow1, window);
    // Five fonts and then fifteen style formats, so the single cell format after them gets index
    // 15, the value of kBiffCellFormat.
    for (int i = 0; i < 5; ++i)
        out += Font(); // readers skip font 4; five keep the numbering usual
    for (int i = 0; i < 15; ++i)
        out += Xf(true);
    out += Xf(false);
    QByteArray style;
    Put16(style, 0x8000); // built-in style, format 0
    Put8(style, 0);       // "Normal"
    Put8(style, 0xFF);
    out += BiffRecord(kStyle, style);
    return out;
}

QByteArray BiffBoundSheet(std::uint32_t offset, QStringView name)
{
    QByteArray p;
    Put32(p, offset);
    Put8(p, 0); // visible
    Put8(p, 0); // worksheet
    const bool compressed = FitsCompressed(name);
    // The name's character count goes in one byte, and the flag after it gives the character width
    // that PutChars then uses.
    Put8(p, std::uint8_t(name.size()));
    Put8(p, compressed ? 0 : 1);
    PutChars(p, name, compressed);
    return BiffRecord(kBoundSheet, p);
}

QByteArray BiffEof() { return BiffRecord(kEof, {}); }

// Every record here has a fixed size whatever the arguments: BOF is 20 bytes, DIMENSIONS 18 and
// WINDOW2 22, which makes 60. WriteStream relies on this when it measures sheets with zeros.
QByteArray BiffSheetHead(std::uint32_t lastRowPlusOne, std::uint16_t columns, bool firstSheet)
{
    QByteArray out = Bof(0x0010);
    QByteArray dims;
    Put32(dims, 0);
    // Rows start at 0 and the second value is one past the last row, so a sheet with a header and
    // 3 data rows passes 4.
    Put32(dims, lastRowPlusOne);
    Put16(dims, 0);
    Put16(dims, columns);
    Put16(dims, 0);
    out += BiffRecord(kDimensions, dims);
    QByteArray window;
    // Grid lines, headers, zeros, automatic grid colour, outline; the first sheet
    // is the selected, shown one.
    Put16(window, firstSheet ? 0x06B6 : 0x00B6);
    Put16(window, 0);  // top row
    Put16(window, 0);  // left column
    Put32(window, 64); // grid colour index
    Put16(window, 0);
    Put16(window, 0);
    Put32(window, 0);
    out += BiffRecord(kWindow2, window);
    return out;
}

void AppendBiffLabelSst(QByteArray &out, std::uint16_t row, std::uint16_t column, std::uint32_t stringIndex)
{
    // The record is written straight into out without BiffRecord: a 4-byte header and a 10-byte
    // payload (row, column, format, string index), which is kBiffLabelSstSize.
    Put16(out, kLabelSst);
    Put16(out, 10);
    Put16(out, row);
    Put16(out, column);
    Put16(out, kBiffCellFormat);
    Put32(out, stringIndex);
}

namespace {

// Fills SST and CONTINUE records up to the payload limit. A string's 3-byte header
// never splits; its characters may, and the record that carries on with them
// starts with the characters' width flag.
class CSst_Stream
{
public:
    CSst_Stream(std::uint32_t streamOffset, const CBiff_Sink &sink) : position_(streamOffset), sink_(sink) {}

    // The SST payload starts with the total number of cell references and then the number of
    // unique strings.
    bool Begin(std::uint32_t total, std::uint32_t unique)
    {
        Put32(payload_, total);
        Put32(payload_, unique);
        return true;
    }

    // Adds a string; `startPosition`/`startInRecord` receive where its header went.
    bool Add(QStringView text, std::uint32_t &startPosition, std::uint16_t &startInRecord)
    {
        const bool compressed = FitsCompressed(text);
        const int width = compressed ? 1 : 2;
        // A string's header needs 3 bytes plus room for at least one character, so a header never
        // ends a record with its characters starting in the next. Example: with 8220 bytes used, a
        // 16-bit string needs 5 bytes, and 8225 > 8224, so the record is flushed first.
        const qsizetype headerNeeds = 3 + (text.isEmpty() ? 0 : width);
        if (payload_.size() + headerNeeds > kMaxPayload && !Flush())
            return false;
        // position_ is where the current record begins, so the header's stream position is that
        // plus the 4-byte record header plus the payload written so far; startInRecord is the same
        // offset counted from the record's start.
        startPosition = std::uint32_t(position_ + 4 + payload_.size());
        startInRecord = std::uint16_t(4 + payload_.size());
        Put16(payload_, std::uint16_t(text.size()));
        Put8(payload_, compressed ? 0 : 1);
        while (!text.isEmpty()) {
            // Room is counted in whole characters. Example: compressed, with 8203 bytes used, 21
            // characters fit; the next pass finds room 0, flushes, writes the width flag and goes
            // on with 8223 bytes of room.
            qsizetype room = (kMaxPayload - payload_.size()) / width;
            if (room == 0) {
                if (!Flush())
                    return false;
                Put8(payload_, compressed ? 0 : 1);
                room = (kMaxPayload - payload_.size()) / width;
            }
            const qsizetype n = std::min(room, text.size());
            PutChars(payload_, text.first(n), compressed);
            text = text.sliced(n);
        }
        return true;
    }

    bool Flush()
    {
        // Only the first record is an SST; each later one is a CONTINUE. position_ advances by the
        // whole record including its header.
        const QByteArray record = BiffRecord(first_ ? kSst : kContinue, payload_);
        first_ = false;
        payload_.clear();
        position_ += std::uint32_t(record.size());
        return sink_(record.constData(), std::size_t(record.size()));
    }

    std::uint32_t Position() const { return position_; }

private:
    QByteArray payload_;
    bool first_ = true;
    std::uint32_t position_;
    const CBiff_Sink &sink_;
};

} // namespace

qint64 WriteBiffSst(const std::vector<QStringView> &strings, std::uint32_t totalReferences,
                    std::uint32_t streamOffset, const CBiff_Sink &sink)
{
    CSst_Stream sst(streamOffset, sink);
    sst.Begin(totalReferences, std::uint32_t(strings.size()));
    // The index points at every bucket's first string; at most 128 buckets, at
    // least 8 strings each.
    const std::size_t perBucket = std::max<std::size_t>(8, strings.size() / 128 + 1);
    QByteArray index;
    Put16(index, std::uint16_t(perBucket));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::uint32_t at = 0;
        std::uint16_t inRecord = 0;
        if (!sst.Add(strings[i], at, inRecord))
            return -1;
        // Each bucket's first string adds an 8-byte entry: its stream position, its offset within
        // its record and two zero bytes.
        if (i % perBucket == 0) {
            Put32(index, at);
            Put16(index, inRecord);
            Put16(index, 0);
        }
    }
    // The last, partly filled record is only written here; Position then covers every SST and
    // CONTINUE byte.
    if (!sst.Flush())
        return -1;
    const QByteArray extSst = BiffRecord(kExtSst, index);
    if (!sink(extSst.constData(), std::size_t(extSst.size())))
        return -1;
    // This counts the SST records, including all the CONTINUEs, plus the EXTSST record, which is
    // what WriteStream compares between its measuring pass and its writing pass.
    return qint64(sst.Position() - streamOffset) + extSst.size();
}
