#include "core/workbook/biff_workbook.h"

#include "core/workbook/cell_text.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

enum : quint16 {
    kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C,
    kFilePass = 0x002F, kLabelSst = 0x00FD, kLabel = 0x0204, kRString = 0x00D6, kNumber = 0x0203,
    kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006, kString = 0x0207, kBoolErr = 0x0205,
    kFormulaOld = 0x0406, // the BIFF4 number, still written by some programs; same cached value
    kFormat = 0x041E, kXf = 0x00E0, kDateMode = 0x0022,
};

quint16 U16(const char *p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 U32(const char *p) { return quint32(U16(p)) | quint32(U16(p + 2)) << 16; }
double F64(const char *p)
{
    quint64 bits = quint64(U32(p)) | quint64(U32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

struct CRecord
{
    quint16 type = 0;
    QByteArrayView data;
    qsizetype offset = 0; // of the record header
};

// Walks the records from an offset. False at the end or on a record cut short.
class CRecord_Walker
{
public:
    CRecord_Walker(QByteArrayView s, qsizetype from) : stream(s), pos(from) {}
    bool Next(CRecord &r)
    {
        if (pos < 0 || pos + 4 > stream.size())
            return false;
        const quint16 length = U16(stream.data() + pos + 2);
        if (pos + 4 + length > stream.size()) {
            truncated = true;
            return false;
        }
        r = CRecord{U16(stream.data() + pos), stream.sliced(pos + 4, length), pos};
        pos += 4 + length;
        return true;
    }
    qsizetype Position() const { return pos; }
    bool truncated = false;

private:
    QByteArrayView stream;
    qsizetype pos;
};

// A string spread over a record and its CONTINUE records: at each record boundary
// inside the characters a fresh option byte says whether the rest is 8- or 16-bit.
class CContinued_Reader
{
public:
    explicit CContinued_Reader(std::vector<QByteArrayView> parts) : segments(std::move(parts)) {}
    bool ReadByte(quint8 &b)
    {
        if (!Advance())
            return false;
        b = quint8(segments[seg][pos++]);
        return true;
    }
    bool ReadU16(quint16 &v)
    {
        quint8 a, b;
        if (!ReadByte(a) || !ReadByte(b))
            return false;
        v = quint16(a | b << 8);
        return true;
    }
    bool ReadU32(quint32 &v)
    {
        quint16 a, b;
        if (!ReadU16(a) || !ReadU16(b))
            return false;
        v = quint32(a) | quint32(b) << 16;
        return true;
    }
    bool Skip(quint64 n)
    {
        while (n > 0) {
            if (!Advance())
                return false;
            const quint64 take = std::min<quint64>(n, quint64(segments[seg].size() - pos));
            pos += qsizetype(take);
            n -= take;
        }
        return true;
    }
    bool ReadChars(quint16 count, bool wide, QString &out)
    {
        out.reserve(count);
        while (out.size() < count) {
            if (pos >= segments[seg].size()) { // a boundary inside the characters
                if (seg + 1 >= segments.size())
                    return false;
                ++seg, pos = 0;
                quint8 options;
                if (!ReadByte(options))
                    return false;
                wide = options & 1;
                continue;
            }
            const qsizetype avail = segments[seg].size() - pos;
            const qsizetype want = count - out.size();
            if (wide) {
                const qsizetype n = std::min(want, avail / 2);
                if (n == 0)
                    return false; // half a character at a boundary
                for (qsizetype i = 0; i < n; ++i)
                    out += QChar(U16(segments[seg].data() + pos + 2 * i));
                pos += 2 * n;
            } else {
                const qsizetype n = std::min(want, avail);
                out += QString::fromLatin1(segments[seg].data() + pos, n);
                pos += n;
            }
        }
        return true;
    }
    // A BIFF8 unicode string with a 16-bit length, rich-text runs and phonetic data skipped.
    bool ReadUnicodeString(QString &out)
    {
        quint16 count;
        quint8 options;
        quint16 runs = 0;
        quint32 ext = 0;
        if (!ReadU16(count) || !ReadByte(options))
            return false;
        if ((options & 0x08) && !ReadU16(runs))
            return false;
        if ((options & 0x04) && !ReadU32(ext))
            return false;
        return ReadChars(count, options & 1, out) && Skip(quint64(runs) * 4) && Skip(ext);
    }

private:
    bool Advance()
    {
        while (seg < segments.size() && pos >= segments[seg].size())
            ++seg, pos = 0;
        return seg < segments.size();
    }
    std::vector<QByteArrayView> segments;
    size_t seg = 0;
    qsizetype pos = 0;
};

// The SST record and the CONTINUE records after it, as segments.
std::vector<QByteArrayView> WithContinues(CRecord_Walker &walker, QByteArrayView first)
{
    std::vector<QByteArrayView> parts{first};
    CRecord next;
    for (;;) {
        CRecord_Walker peek = walker;
        if (!peek.Next(next) || next.type != kContinue)
            break;
        walker = peek;
        parts.push_back(next.data);
    }
    return parts;
}

QString ShortSheetName(QByteArrayView data)
{
    // ShortXLUnicodeString after the 6 fixed bytes: length, options, characters.
    if (data.size() < 8)
        return {};
    const quint8 count = quint8(data[6]);
    const bool wide = quint8(data[7]) & 1;
    const qsizetype avail = data.size() - 8;
    if (wide) {
        QString s;
        for (qsizetype i = 0; i < count && 2 * i + 1 < avail; ++i)
            s += QChar(U16(data.data() + 8 + 2 * i));
        return s;
    }
    return QString::fromLatin1(data.data() + 8, std::min<qsizetype>(count, avail));
}

} // namespace

double DecodeRk(quint32 rk)
{
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100.0 : value;
}

CResult ParseBiffGlobals(QByteArrayView stream, CBiff_Workbook &wb)
{
    wb = {};
    CRecord_Walker walker(stream, 0);
    CRecord r;
    if (!walker.Next(r) || r.type != kBof || r.data.size() < 4 || U16(r.data.data()) != 0x0600)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("not a BIFF8 workbook stream"), 0);
    QHash<int, QString> formatCodes;
    std::vector<int> xfFormats;
    while (walker.Next(r) && r.type != kEof) {
        if (r.type == kFormat && r.data.size() >= 2) {
            CContinued_Reader reader({r.data.sliced(2)});
            QString code;
            reader.ReadUnicodeString(code);
            formatCodes.insert(U16(r.data.data()), code);
        } else if (r.type == kXf && r.data.size() >= 4) {
            xfFormats.push_back(U16(r.data.data() + 2));
        } else if (r.type == kDateMode && r.data.size() >= 2) {
            wb.date1904 = U16(r.data.data()) == 1;
        }
        if (r.type == kFilePass)
            return CResult::Fail(EResult_Code::Refused, QStringLiteral("the workbook is password protected"));
        if (r.type == kBoundSheet && r.data.size() >= 6 && quint8(r.data[5]) == 0) {
            wb.sheetNames << ShortSheetName(r.data);
            wb.sheetOffsets.push_back(U32(r.data.data()));
        } else if (r.type == kSst && r.data.size() >= 8) {
            CContinued_Reader reader(WithContinues(walker, r.data.sliced(8)));
            const quint32 unique = U32(r.data.data() + 4);
            for (quint32 i = 0; i < unique; ++i) {
                QString s;
                if (!reader.ReadUnicodeString(s))
                    break; // a cut table keeps the strings read so far
                wb.sharedStrings.push_back(std::move(s));
            }
        }
    }
    if (walker.truncated)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("a record is cut short"), walker.Position());
    for (const int id : xfFormats)
        wb.cellFormats.push_back(EffectiveNumberFormat(id, formatCodes.value(id)));
    if (wb.sheetNames.isEmpty())
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("the workbook lists no worksheets"));
    return {};
}

namespace {

struct CBiff_Cell
{
    quint16 row, column;
    QString text;
};

// The text of a FORMULA record's cached result; `pendingString` when the text
// follows in a STRING record.
QString FormulaResult(QByteArrayView d, const CBiff_Workbook &wb, bool &pendingString)
{
    pendingString = false;
    const char *v = d.data() + 6;
    if (U16(v + 6) != 0xFFFF)
        return BinaryNumberText(F64(v), wb.FormatOf(U16(d.data() + 4)), wb.date1904);
    switch (quint8(v[0])) {
    case 0: pendingString = true; return {};
    case 1: return quint8(v[2]) ? QStringLiteral("true") : QStringLiteral("false");
    default: return {}; // an error value or an empty string
    }
}

void AddMulRk(QByteArrayView d, const CBiff_Workbook &wb, std::vector<CBiff_Cell> &cells)
{
    if (d.size() < 6)
        return;
    const quint16 row = U16(d.data());
    const quint16 first = U16(d.data() + 2);
    const qsizetype n = (d.size() - 6) / 6;
    for (qsizetype i = 0; i < n; ++i) {
        const char *rec = d.data() + 4 + 6 * i;
        cells.push_back({row, quint16(first + i), BinaryNumberText(DecodeRk(U32(rec + 2)), wb.FormatOf(U16(rec)), wb.date1904)});
    }
}

// Adds the cell a record carries, if any. `formulaCell` remembers a FORMULA whose
// text comes in the next STRING record.
void AddCellRecord(const CRecord &r, const CBiff_Workbook &wb, CRecord_Walker &walker,
                   std::vector<CBiff_Cell> &cells, qsizetype &formulaCell)
{
    const QByteArrayView d = r.data;
    if (r.type == kMulRk)
        return AddMulRk(d, wb, cells);
    if (r.type == kString && formulaCell >= 0) {
        CContinued_Reader reader(WithContinues(walker, d));
        reader.ReadUnicodeString(cells[size_t(formulaCell)].text);
        formulaCell = -1;
        return;
    }
    if (d.size() < 6)
        return;
    const quint16 row = U16(d.data()), column = U16(d.data() + 2);
    QString text;
    switch (r.type) {
    case kLabelSst:
        if (d.size() >= 10) {
            const quint32 i = U32(d.data() + 6);
            text = i < wb.sharedStrings.size() ? wb.sharedStrings[i] : QString();
        }
        break;
    case kLabel:
    case kRString: {
        CContinued_Reader reader({d.sliced(6)});
        reader.ReadUnicodeString(text);
        break;
    }
    case kNumber:
        if (d.size() < 14)
            return;
        text = BinaryNumberText(F64(d.data() + 6), wb.FormatOf(U16(d.data() + 4)), wb.date1904);
        break;
    case kRk:
        if (d.size() < 10)
            return;
        text = BinaryNumberText(DecodeRk(U32(d.data() + 6)), wb.FormatOf(U16(d.data() + 4)), wb.date1904);
        break;
    case kBoolErr:
        if (d.size() < 8)
            return;
        text = quint8(d[7]) ? QString() : (quint8(d[6]) ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case kFormula:
    case kFormulaOld: {
        if (d.size() < 20)
            return;
        bool pending = false;
        text = FormulaResult(d, wb, pending);
        if (pending)
            formulaCell = qsizetype(cells.size());
        break;
    }
    default:
        return;
    }
    cells.push_back({row, column, std::move(text)});
}

} // namespace

CResult ReadBiffSheet(QByteArrayView stream, const CBiff_Workbook &wb, int index,
                      std::vector<CSheet_Row> &rows)
{
    rows.clear();
    if (index < 0 || size_t(index) >= wb.sheetOffsets.size())
        return CResult::Fail(EResult_Code::Missing, QStringLiteral("no such sheet"));
    CRecord_Walker walker(stream, qsizetype(wb.sheetOffsets[size_t(index)]));
    CRecord r;
    if (!walker.Next(r) || r.type != kBof)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("the sheet does not start with BOF"),
                                       qint64(wb.sheetOffsets[size_t(index)]));
    std::vector<CBiff_Cell> cells;
    qsizetype formulaCell = -1;
    int nested = 0; // substreams (an embedded chart) inside the sheet's own
    while (walker.Next(r)) {
        if (r.type == kBof) {
            ++nested;
        } else if (r.type == kEof) {
            if (nested == 0)
                break;
            --nested;
        } else if (nested == 0) {
            AddCellRecord(r, wb, walker, cells, formulaCell);
        }
    }
    if (walker.truncated)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("a record is cut short"), walker.Position());
    std::stable_sort(cells.begin(), cells.end(), [](const CBiff_Cell &a, const CBiff_Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (CBiff_Cell &cell : cells) {
        if (rows.empty() || rows.back().sheetRow != cell.row)
            rows.push_back(CSheet_Row{cell.row, {}});
        rows.back().Put(cell.column, std::move(cell.text));
    }
    return {};
}
