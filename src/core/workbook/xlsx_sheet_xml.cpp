/*
 * Writes the worksheet XML of an export into a growable byte buffer. Begin writes the prolog,
 * dimension and sheet view. Each row then goes through BeginRow, AddCell per non-empty cell and
 * EndRow, and End closes sheetData. The caller drains the buffer with TakeReady between steps, so
 * it holds only bytes not yet handed on. A row's <row> element is opened by its first cell, so a
 * row with no text leaves no trace. AppendXmlText escapes and converts UTF-16 to UTF-8 in one
 * pass, writing into space reserved beforehand from a per-unit bound.
 */
#include "core/workbook/xlsx_sheet_xml.h"

#include <array>
#include <charconv>
#include <cstring>

namespace {

// ASCII units that need more than themselves: the markup characters and the
// controls XML 1.0 refuses (tab and line feed are allowed and kept).
constexpr std::array<bool, 128> SpecialAscii()
{
    // Built at compile time. Carriage return (0x0D) is flagged too, so it leaves as "_x000D_"
    // rather than raw.
    std::array<bool, 128> special{};
    for (int c = 0; c < 0x20; ++c)
        special[std::size_t(c)] = c != '\t' && c != '\n';
    special['&'] = special['<'] = special['>'] = true;
    return special;
}
constexpr std::array<bool, 128> kSpecialAscii = SpecialAscii();

char *Put(char *out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Always four hex digits, highest nibble first: unit 0x1F gives "_x001F_", 7 bytes, the per-unit
// worst case behind kXmlBytesPerUnit.
char *PutEscape(char *out, unsigned unit)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    *out++ = '_';
    *out++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4)
        *out++ = kHex[(unit >> shift) & 0xF];
    *out++ = '_';
    return out;
}

bool IsXmlBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

} // namespace

QByteArray XlsxColumnName(int column)
{
    QByteArray name;
    // Bijective base 26. For column 27, n is 28: (28-1)%26 is 1, giving 'B'; then n is 1, giving
    // 'A'; the result is "AB". A negative column gives an empty name.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

void CXlsx_Extent::Add(qint64 row, int column)
{
    // The first cell sets all four bounds. IsEmpty looks only at lastRow, which stays -1 until
    // then.
    if (IsEmpty()) {
        firstRow = lastRow = row;
        firstColumn = lastColumn = column;
        return;
    }
    firstRow = qMin(firstRow, row);
    lastRow = qMax(lastRow, row);
    firstColumn = qMin(firstColumn, column);
    lastColumn = qMax(lastColumn, column);
}

QByteArray CXlsx_Extent::Ref() const
{
    if (IsEmpty())
        return "A1";
    // Rows are stored 0-based, so one is added. A single cell at (0,0) gives "A1" with no colon;
    // cells from (0,0) to (9,2) give "A1:C10".
    const QByteArray first = XlsxColumnName(firstColumn) + QByteArray::number(firstRow + 1);
    const QByteArray last = XlsxColumnName(lastColumn) + QByteArray::number(lastRow + 1);
    return first == last ? first : first + ':' + last;
}

char *AppendXmlText(char *out, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            // ASCII goes through the table. Only the three markup characters become entities;
            // other flagged units are controls and get escaped.
            if (!kSpecialAscii[u]) {
                *out++ = char(u);
                continue;
            }
            switch (u) {
            case u'&': out = Put(out, "&amp;"); break;
            case u'<': out = Put(out, "&lt;"); break;
            case u'>': out = Put(out, "&gt;"); break;
            default: out = PutEscape(out, u); break;
            }
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A high surrogate followed by a low one becomes one 4-byte sequence. D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any other surrogate becomes a single '?'.
            if (u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                const char32_t code = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
                *out++ = char(0xF0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3F));
                *out++ = char(0x80 | ((code >> 6) & 0x3F));
                *out++ = char(0x80 | (code & 0x3F));
            } else {
                *out++ = '?';
            }
        } else if (u >= 0xFFFE) {
            // U+FFFE and U+FFFF are not XML characters, so they are escaped like controls.
            out = PutEscape(out, u);
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

CXlsx_Sheet_Xml::CXlsx_Sheet_Xml()
{
    // Starts at 64 KiB; Reserve grows it.
    buffer_.resize(1 << 16);
}

void CXlsx_Sheet_Xml::Reserve(std::size_t bytes)
{
    // Grows to at least double, so many small writes cost amortised constant time. Growth can move
    // the data, so callers take their write pointer only after reserving.
    if (buffer_.size() - used_ < bytes)
        buffer_.resize(qMax(buffer_.size() * 2, used_ + bytes));
}

void CXlsx_Sheet_Xml::Put(std::string_view text)
{
    Reserve(text.size());
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void CXlsx_Sheet_Xml::Begin(const CXlsx_Extent &extent, bool selected)
{
    Put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"");
    Put(extent.Ref().toStdString());
    Put(selected ? "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                 : "\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>");
    Put("<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>");
    // Clears any row number left from a previous sheet, before the first BeginRow sets one.
    rowTextSize_ = 0;
}

void CXlsx_Sheet_Xml::BeginRow(qint64 row)
{
    // 24 chars hold any qint64 in decimal. row + 1 makes it 1-based, so row 0 (the header) is
    // written as r="1".
    const auto [end, ec] = std::to_chars(rowText_, rowText_ + sizeof rowText_, row + 1);
    rowTextSize_ = ec == std::errc() ? std::size_t(end - rowText_) : 0;
    rowOpen_ = false;
}

void CXlsx_Sheet_Xml::AddCell(int column, QStringView text)
{
    if (text.isEmpty())
        return;
    // Column names are computed once and cached, on demand up to the highest column seen.
    while (columnNames_.size() <= std::size_t(column))
        columnNames_.push_back(XlsxColumnName(int(columnNames_.size())));
    const QByteArray &name = columnNames_[std::size_t(column)];
    // One reservation covers the worst case: the text at 7 bytes per unit plus the cell markup,
    // and the row opening. The writes below go through a raw pointer without further checks, so
    // this bound must cover everything they write.
    Reserve(CellBound(text.size()) + kRowBound);
    char *out = buffer_.data() + used_;
    const std::string_view row(rowText_, rowTextSize_);
    if (!rowOpen_) {
        out = ::Put(out, "<row r=\"");
        out = ::Put(out, row);
        out = ::Put(out, "\">");
        rowOpen_ = true;
    }
    out = ::Put(out, "<c r=\"");
    out = ::Put(out, std::string_view(name.constData(), std::size_t(name.size())));
    out = ::Put(out, row);
    // Without the attribute a reader may drop the blanks at either end.
    out = ::Put(out, IsXmlBlank(text.front()) || IsXmlBlank(text.back())
                         ? std::string_view("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                         : std::string_view("\" t=\"inlineStr\"><is><t>"));
    out = AppendXmlText(out, text);
    out = ::Put(out, "</t></is></c>");
    // The raw writes bypassed used_, so it is recomputed from the end pointer.
    used_ = std::size_t(out - buffer_.data());
}

void CXlsx_Sheet_Xml::EndRow()
{
    // A row that got no cell never opened, so it gets no closing tag either.
    if (rowOpen_)
        Put("</row>");
    rowOpen_ = false;
}

void CXlsx_Sheet_Xml::End()
{
    // Closes a row still open from the last AddCell, so End works without a final EndRow.
    EndRow();
    Put("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/></worksheet>");
}

std::string_view CXlsx_Sheet_Xml::TakeReady(std::size_t threshold)
{
    // The view points into buffer_ and used_ is reset. The next write overwrites these bytes, so
    // they must be consumed before it. With threshold 0, an empty buffer still yields nothing.
    if (used_ == 0 || used_ < threshold)
        return {};
    const std::string_view ready(buffer_.data(), used_);
    used_ = 0;
    return ready;
}
