/*
 * Reads the rows of worksheet sheetData straight from bytes with a small hand-written reader, not
 * a general XML parser. ScanSheetRows loops over rows and calls ReadRow, which reads the row's
 * attributes and then each cell through ReadCellBody, passing rows, cells and texts to the sink as
 * it goes. Each step returns Ok, NeedMore when the data end before it can decide, or Unsure when
 * the input leaves the plain subset; STEP returns any other result at once. Progress is committed
 * only at whole rows, so a failed row is reported from its start, and the caller resumes there or
 * hands over to another reader.
 */
#include "core/workbook/sheet_data_scanner.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// What reading one construct gave.
enum class EStep { Ok, NeedMore, Unsure };

constexpr size_t kMaxTextBytes = 1 << 20; // as the full parser keeps
// This is the number of name-value pairs per element; attrs holds twice as many strings.
constexpr int kMaxAttributes = 16;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Names may not start with ':' or a non-ASCII byte, so such attributes yield Unsure.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }

// A cursor (d, p) over the data. It owns the attribute strings and their pointer list, which stay
// valid until the next Attributes call.
class CReader
{
public:
    CReader(std::string_view data, size_t pos) : d(data), p(pos) {}

    size_t Pos() const { return p; }
    void Seek(size_t pos) { p = pos; }
    void SkipSpace()
    {
        while (p < d.size() && IsSpace(d[p]))
            ++p;
    }
    // Whether the data continue with `literal`: Ok, Unsure when they do not,
    // NeedMore when they end before it could tell.
    EStep Expect(std::string_view literal)
    {
        // Only the bytes present are compared. With "</v>" expected and only "</" left, n is 2,
        // the prefix matches and the result is NeedMore. The cursor moves only on a full match.
        const size_t n = std::min(literal.size(), d.size() - p);
        if (d.compare(p, n, literal.substr(0, n)) != 0)
            return EStep::Unsure;
        if (n < literal.size())
            return EStep::NeedMore;
        p += n;
        return EStep::Ok;
    }
    // A literal cut off by the end of the data reads as absent here; Partial tells that case
    // apart.
    bool At(std::string_view literal) const { return d.compare(p, literal.size(), literal) == 0; }
    // The data end inside one of the literals: more data must tell.
    bool Partial(std::initializer_list<std::string_view> literals) const
    {
        // With rest "<ro", which is shorter than "<row " and a prefix of it, more data may still
        // make a row.
        const std::string_view rest = d.substr(p);
        for (const std::string_view l : literals)
            if (rest.size() < l.size() && l.starts_with(rest))
                return true;
        return false;
    }
    bool AtEnd() const { return p >= d.size(); }

    // "<name" already read: attributes up to ">" or "/>".
    EStep Attributes(bool &empty);
    // Character data up to "<", entities decoded, into text.
    EStep Text(std::string &text);

    const char **AttributeList() { return attrPtrs.data(); }

private:
    EStep Utf8(std::string &text);

    std::string_view d;
    size_t p;
    std::vector<std::string> attrs;
    std::vector<const char *> attrPtrs;
};

// Reads name="value" pairs and leaves p after the closing ">" or "/>". The pointer list, ending
// with nullptr, is built only after the whole tag has been read.
EStep CReader::Attributes(bool &empty)
{
    attrs.clear();
    attrPtrs.clear();
    for (;;) {
        // If p still equals before after the spaces, nothing separated this attribute from the
        // previous token.
        const size_t before = p;
        SkipSpace();
        if (AtEnd())
            return EStep::NeedMore;
        if (d[p] == '>') {
            empty = false;
            ++p;
            break;
        }
        if (d[p] == '/') {
            if (p + 1 >= d.size())
                return EStep::NeedMore;
            if (d[p + 1] != '>')
                return EStep::Unsure;
            empty = true;
            p += 2;
            break;
        }
        if (p == before || !IsNameStart(d[p]) || int(attrs.size()) >= 2 * kMaxAttributes)
            return EStep::Unsure; // attributes must be apart; odd names go to the full parser
        const size_t nameStart = p;
        while (p < d.size() && IsNameChar(d[p]))
            ++p;
        std::string name(d.substr(nameStart, p - nameStart));
        SkipSpace();
        if (AtEnd())
            return EStep::NeedMore;
        if (d[p] != '=')
            return EStep::Unsure;
        ++p;
        SkipSpace();
        if (AtEnd())
            return EStep::NeedMore;
        const char quote = d[p];
        if (quote != '"' && quote != '\'')
            return EStep::Unsure;
        // The value runs to the next quote of the same kind; if none has arrived yet, the tag is
        // incomplete.
        const size_t close = d.find(quote, p + 1);
        if (close == std::string_view::npos)
            return EStep::NeedMore;
        std::string value(d.substr(p + 1, close - p - 1));
        // Entities, line breaks (normalised in attributes) and markup stay with the full parser.
        for (const char c : value)
            if (c == '&' || c == '<' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
                return EStep::Unsure;
        for (size_t i = 0; i < attrs.size(); i += 2)
            if (attrs[i] == name)
                return EStep::Unsure; // a repeated attribute is an error the full parser reports
        p = close + 1;
        attrs.push_back(std::move(name));
        attrs.push_back(std::move(value));
    }
    // Pointers are taken only after every push_back, since growing attrs can move the strings they
    // would point into.
    for (const std::string &s : attrs)
        attrPtrs.push_back(s.c_str());
    attrPtrs.push_back(nullptr);
    return EStep::Ok;
}

// Checks one UTF-8 sequence and copies its bytes into text unchanged; the sequence is never
// converted.
EStep CReader::Utf8(std::string &text)
{
    const unsigned char c = static_cast<unsigned char>(d[p]);
    // Lead bytes 0x80 to 0xC1 give length 0: these are continuation bytes and the overlong leads
    // C0 and C1.
    const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4)
        return EStep::Unsure;
    if (p + size_t(length) > d.size())
        return EStep::NeedMore;
    // This keeps the payload bits of the lead byte. For the 3-byte lead 0xE2, 0xFF >> 4 is 0x0F,
    // which gives 0x2.
    unsigned code = c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        const unsigned char b = static_cast<unsigned char>(d[p + size_t(k)]);
        if ((b & 0xC0) != 0x80)
            return EStep::Unsure;
        code = (code << 6) | (b & 0x3F);
    }
    // E0 80 80 decodes to 0, which is below 0x800 for three bytes, so this overlong form is
    // Unsure.
    const unsigned minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
        return EStep::Unsure;
    text.append(d.substr(p, size_t(length)));
    p += size_t(length);
    return EStep::Ok;
}

// Collects character data up to the next '<', decoding the five named entities and passing UTF-8
// through.
EStep CReader::Text(std::string &text)
{
    text.clear();
    static constexpr struct { std::string_view name; char c; } kEntities[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    while (p < d.size() && d[p] != '<') {
        const char c = d[p];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            if (const EStep s = Utf8(text); s != EStep::Ok)
                return s;
            continue;
        }
        if (c == '&') {
            bool known = false;
            for (const auto &e : kEntities) {
                if (d.compare(p + 1, e.name.size(), e.name) == 0) {
                    text += e.c;
                    p += 1 + e.name.size();
                    known = true;
                    break;
                }
            }
            if (!known)
                return p + 8 > d.size() ? EStep::NeedMore : EStep::Unsure;
            continue;
        }
        // Carriage returns are normalised by the full parser; "]]>" is not allowed.
        if ((u < 0x20 && c != '\t' && c != '\n') || (c == '>' && text.size() >= 2 && text.compare(text.size() - 2, 2, "]]") == 0))
            return EStep::Unsure;
        text += c;
        ++p;
        if (text.size() > kMaxTextBytes)
            return EStep::Unsure;
    }
    // Text is complete only when its '<' is in the data, since only the end tag shows where it
    // stops.
    return p < d.size() ? EStep::Ok : EStep::NeedMore;
}

#define STEP(x)                                                                                                   \
    do {                                                                                                          \
        const EStep step_ = (x);                                                                                  \
        if (step_ != EStep::Ok)                                                                                   \
            return step_;                                                                                         \
    } while (false)

// The children of one <c> after its start tag: <v>, <is><t>, in any order.
EStep ReadCellBody(CReader &r, CSheet_Data_Sink &sink, std::string &text)
{
    // Any number of <v> and <is> children are read. Each hands its text to the sink at once
    // through the shared text buffer.
    for (;;) {
        r.SkipSpace();
        if (r.AtEnd())
            return EStep::NeedMore;
        if (r.At("</c>")) {
            STEP(r.Expect("</c>"));
            sink.EndCell();
            return EStep::Ok;
        }
        if (r.At("<v>")) {
            STEP(r.Expect("<v>"));
            STEP(r.Text(text));
            STEP(r.Expect("</v>"));
            sink.CellValue(text);
            continue;
        }
        if (r.At("<is>")) {
            STEP(r.Expect("<is>"));
            r.SkipSpace();
            // Because Attributes follows "<t", <t xml:space="preserve"> is read; an empty <t/>
            // goes to the full parser.
            STEP(r.Expect("<t"));
            bool empty = false;
            STEP(r.Attributes(empty));
            if (empty)
                return EStep::Unsure;
            STEP(r.Text(text));
            STEP(r.Expect("</t>"));
            r.SkipSpace();
            STEP(r.Expect("</is>"));
            sink.CellInlineText(text);
            continue;
        }
        // Anything else, such as <f> or <v> with attributes, is Unsure, unless the data stop
        // inside an expected tag.
        return r.Partial({"</c>", "<v>", "<is>"}) ? EStep::NeedMore : EStep::Unsure;
    }
}

// One <row> element from its start tag to its end tag.
EStep ReadRow(CReader &r, CSheet_Data_Sink &sink, std::string &text, bool &stop)
{
    STEP(r.Expect("<row"));
    if (r.AtEnd())
        return EStep::NeedMore;
    bool empty = false;
    STEP(r.Attributes(empty));
    // StartRow and StartCell run before the row is known to be complete, so a row later found cut
    // off is started again in the sink when it is re-read.
    sink.StartRow(r.AttributeList());
    while (!empty) {
        r.SkipSpace();
        if (r.AtEnd())
            return EStep::NeedMore;
        if (r.At("</row>")) {
            STEP(r.Expect("</row>"));
            break;
        }
        // "<c" must be followed by a space, '>' or '/', so that a name such as <cx> is not taken
        // for a cell.
        if (!r.At("<c ") && !r.At("<c>") && !r.At("<c/"))
            return r.Partial({"</row>", "<c "}) ? EStep::NeedMore : EStep::Unsure;
        STEP(r.Expect("<c"));
        bool emptyCell = false;
        STEP(r.Attributes(emptyCell));
        sink.StartCell(r.AttributeList());
        if (emptyCell)
            sink.EndCell();
        else
            STEP(ReadCellBody(r, sink, text));
    }
    // The sink is asked about stopping only after the whole row; that row then counts as consumed.
    stop = !sink.EndRow();
    return EStep::Ok;
}

#undef STEP

} // namespace

CSheet_Scan_Result ScanSheetRows(std::string_view data, CSheet_Data_Sink &sink)
{
    std::string text;
    size_t consumed = 0;
    CReader r(data, 0); // one for all rows: its attribute lists are reused
    for (;;) {
        // Each pass restarts the reader at consumed, the end of the last complete row.
        r.Seek(consumed);
        r.SkipSpace();
        if (r.AtEnd())
            return {EScan_Status::NeedMore, r.Pos()};
        if (r.At("</sheetData>"))
            return {EScan_Status::Done, r.Pos() + 12};
        if (!r.At("<row ") && !r.At("<row>") && !r.At("<row/"))
            return {r.Partial({"</sheetData>", "<row "}) ? EScan_Status::NeedMore : EScan_Status::Unsure, r.Pos()};
        const size_t rowStart = r.Pos();
        bool stop = false;
        switch (ReadRow(r, sink, text, stop)) {
        case EStep::Ok: break;
        // Both failures report rowStart, so the whole row is read again, by this scanner or by the
        // full parser.
        case EStep::NeedMore: return {EScan_Status::NeedMore, rowStart};
        case EStep::Unsure: return {EScan_Status::Unsure, rowStart};
        }
        consumed = r.Pos();
        if (stop)
            return {EScan_Status::Stopped, consumed};
    }
}
