#include "core/workbook/worksheet_stream.h"

#include "core/workbook/cell_text.h"
#include "core/workbook/sheet_data_scanner.h"
#include "core/workbook/xml_text.h"

#include <expat.h>

#include <cstring>
#include <strings.h>

namespace {
// Longest cell text kept; the sheet format itself allows 32767 characters.
constexpr size_t kMaxCellBytes = 1 << 20;

// The name after any prefix, in one pass ("x:c" -> "c"). Worksheets are parsed
// without namespace processing: its expanded names cost more than the rest of a
// cell, and the reader matches local names only.
const char *LocalName(const char *name)
{
    const char *local = name;
    for (const char *p = name; *p; ++p) {
        if (*p == ':')
            local = p + 1;
    }
    return local;
}

const char *Attr(const char **attrs, const char *name)
{
    for (int i = 0; attrs[i]; i += 2) {
        // A namespace declaration (xmlns:r) is no attribute of the element.
        if (std::strncmp(attrs[i], "xmlns", 5) == 0)
            continue;
        if (std::strcmp(LocalName(attrs[i]), name) == 0)
            return attrs[i + 1];
    }
    return nullptr;
}

// The column of a cell reference as written ("B7"), without making a text of it:
// a reference is read once per cell, a million times in a large sheet.
int ColumnOfRef(const char *ref)
{
    int column = 0;
    int n = 0;
    for (; ref[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(ref[n]);
        if (c >= 0x80)
            return ColumnNumberOfRef(QString::fromUtf8(ref)); // letters beyond ASCII: the full rule
        const unsigned char upper = (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
        if (upper < 'A' || upper > 'Z')
            break;
        if (n >= 3)
            return 0;
        column = column * 26 + (upper - 'A' + 1);
    }
    return column <= kSheetMaxColumns ? column : 0;
}

// The cell type as text, shared for the types the sheet format defines.
QString CellTypeText(const std::string &type)
{
    static const QString known[] = {QString(), QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("str"),
                                    QStringLiteral("b"), QStringLiteral("inlineStr"), QStringLiteral("e"),
                                    QStringLiteral("d")};
    for (const QString &k : known) {
        if (k.size() == qsizetype(type.size()) && k == QLatin1String(type.data(), qsizetype(type.size())))
            return k;
    }
    return QString::fromLatin1(type.c_str());
}
} // namespace

int CWorkbook_Styles::FormatOf(int styleIndex) const
{
    // A style index beyond the list (or a workbook without styles) reads as General.
    if (styleIndex < 0 || size_t(styleIndex) >= cellFormats.size())
        return kFormatGeneral;
    return cellFormats[size_t(styleIndex)];
}

int ColumnNumberOfRef(QStringView ref, qsizetype *letters)
{
    int column = 0;
    qsizetype n = 0;
    while (n < ref.size() && ref[n].isLetter()) {
        const char16_t c = ref[n].toUpper().unicode();
        if (c < 'A' || c > 'Z' || n >= 3)
            return 0;
        column = column * 26 + (c - 'A' + 1);
        ++n;
    }
    if (letters)
        *letters = n;
    return column <= kSheetMaxColumns ? column : 0;
}

CSheet_Dimension ParseDimensionRef(QStringView ref)
{
    CSheet_Dimension d;
    const qsizetype colon = ref.indexOf(u':');
    const QStringView last = colon < 0 ? ref : ref.mid(colon + 1);
    qsizetype letters = 0;
    const int column = ColumnNumberOfRef(last, &letters);
    bool ok = false;
    const qlonglong rows = last.mid(letters).toLongLong(&ok);
    if (ok && rows >= 0)
        d.rows = int(qMin<qlonglong>(rows, kSheetMaxRows));
    d.columns = colon < 0 ? 0 : column;
    return d;
}

// The part is parsed by expat up to the start of sheetData; the rows are then read
// by the sheet-data scanner, which is several times faster, until it meets a row it
// is not sure of: from that row on a new expat parser reads the rest, as if the
// part began there ("<worksheet><sheetData>" and that row).
struct CWorksheet_Stream::CState : CSheet_Data_Sink
{
    CWorksheet_Stream *owner = nullptr;
    const CWorkbook_Styles *styles = nullptr;
    FRow onRow;
    bool fillGaps = false;
    XML_Parser parser = nullptr;
    bool stoppedByCaller = false;
    bool sheetDone = false; // the rest of the part is drained unparsed, for its size and CRC
    QString refusal;
    int xmlError = XML_ERROR_NONE;
    qint64 errorOffset = -1;
    qint64 offsetBase = 0; // where the parser's byte 0 lies in the part (negative: synthetic start)
    void NoteError()
    {
        xmlError = XML_GetErrorCode(parser);
        errorOffset = offsetBase + qint64(XML_GetCurrentByteIndex(parser));
    }

    // Hand-over to the scanner.
    bool scannerAllowed = true;  // false once the scanner handed back
    bool utf8 = true;            // the declared encoding
    bool scanning = false;
    qint64 fed = 0;              // bytes given to the current parser
    qint64 pieceStart = 0, pieceSize = 0;
    qint64 handOverAt = -1;      // parser offset of the first byte inside sheetData
    std::string pending;         // scanner input from the first row not yet read
    qint64 pendingStart = 0;     // its offset in the part

    void CreateParser();
    void TryHandOver(const char *name);
    bool FeedParser(const char *data, size_t size);
    bool ScanPending(bool final);
    bool HandBack(size_t from);

    void CellValue(std::string_view text) override { Collect(value, text); }
    void CellInlineText(std::string_view text) override { Collect(inlineText, text); }
    static void Collect(std::string &target, std::string_view text)
    {
        if (target.size() + text.size() <= kMaxCellBytes)
            target.append(text);
    }

    int depthInSheetData = 0; // 0 outside sheetData
    bool inRow = false, inCell = false, inValue = false, inInline = false, inInlineT = false, inPhonetic = false;
    int inlineDepth = 0;
    CSheet_Row row;
    bool rowInRange = true;
    int nextColumn = 0;
    int cellColumn = -1;
    int cellStyle = 0;
    std::string cellType, value, inlineText;

    void StartRow(const char **attrs) override;
    void StartCell(const char **attrs) override;
    void EndCell() override;
    bool EndRow() override;
};

void CWorksheet_Stream::CState::StartRow(const char **attrs)
{
    inRow = true;
    row = CSheet_Row{};
    nextColumn = 0;
    const char *r = Attr(attrs, "r");
    const long number = r ? std::strtol(r, nullptr, 10) : owner->lastSheetRow + 1;
    rowInRange = number >= 1 && number <= kSheetMaxRows;
    row.sheetRow = int(rowInRange ? number - 1 : 0);
}

void CWorksheet_Stream::CState::StartCell(const char **attrs)
{
    inCell = true;
    value.clear();
    inlineText.clear();
    const char *r = Attr(attrs, "r");
    const char *s = Attr(attrs, "s");
    const char *t = Attr(attrs, "t");
    cellColumn = r ? ColumnOfRef(r) - 1 : nextColumn;
    cellStyle = s ? int(std::strtol(s, nullptr, 10)) : 0;
    cellType = t ? t : "";
}

void CWorksheet_Stream::CState::EndCell()
{
    inCell = false;
    if (cellColumn < 0 || cellColumn >= kSheetMaxColumns || !rowInRange)
        return;
    nextColumn = cellColumn + 1;
    const QString type = CellTypeText(cellType);
    const QString inlineValue = inlineText.empty() ? QString() : DecodeOoxmlEscapes(QString::fromUtf8(inlineText));
    QString text = CellText(type, QString::fromUtf8(value), inlineValue, styles->FormatOf(cellStyle),
                            styles->date1904, styles->sharedStrings);
    if (type == u"str")
        text = DecodeOoxmlEscapes(text);
    owner->widestRow = qMax(owner->widestRow, cellColumn + 1);
    row.Put(cellColumn, std::move(text));
}

bool CWorksheet_Stream::CState::EndRow()
{
    inRow = false;
    if (!rowInRange)
        return true;
    if (fillGaps) {
        // A row written again or out of order keeps its cells as the next row:
        // the n-th row handed on stays sheet row n.
        row.sheetRow = qMax(row.sheetRow, owner->rowsHandedOn);
        if (row.sheetRow >= kSheetMaxRows)
            return true;
        while (!stoppedByCaller && owner->rowsHandedOn < row.sheetRow) {
            CSheet_Row gap;
            gap.sheetRow = owner->rowsHandedOn++;
            stoppedByCaller = !onRow(std::move(gap));
        }
        owner->rowsHandedOn = row.sheetRow + 1;
    }
    ++owner->rowsWalked;
    owner->lastSheetRow = row.sheetRow + 1;
    if (!stoppedByCaller && !onRow(std::move(row)))
        stoppedByCaller = true;
    return !stoppedByCaller;
}

void CWorksheet_Stream::CState::TryHandOver(const char *name)
{
    if (!scannerAllowed || !utf8 || std::strcmp(name, "sheetData") != 0)
        return;
    int offset = 0, size = 0;
    const char *context = XML_GetInputContext(parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(parser);
    if (!context || count < 11 || offset < 0 || offset + count > size)
        return;
    const std::string_view tag(context + offset, size_t(count));
    // The start tag as plain bytes, not an empty element: the rows follow it.
    if (!tag.starts_with("<sheetData") || !tag.ends_with(">") || tag.ends_with("/>"))
        return;
    const qint64 after = qint64(XML_GetCurrentByteIndex(parser)) + count;
    if (after <= pieceStart || after > pieceStart + pieceSize)
        return;
    handOverAt = after;
    XML_StopParser(parser, XML_FALSE);
}

namespace {

using CState = CWorksheet_Stream::CState;

void XMLCALL OnStart(void *data, const char *name, const char **attrs)
{
    auto *st = static_cast<CState *>(data);
    const char *local = LocalName(name);
    if (st->depthInSheetData == 0) {
        if (std::strcmp(local, "dimension") == 0) {
            if (const char *ref = Attr(attrs, "ref"))
                st->owner->dimension = ParseDimensionRef(QString::fromUtf8(ref));
        } else if (std::strcmp(local, "sheetData") == 0) {
            st->depthInSheetData = 1;
            st->TryHandOver(name);
        }
        return;
    }
    ++st->depthInSheetData;
    if (st->inCell) {
        if (std::strcmp(local, "v") == 0 && !st->inInline)
            st->inValue = true;
        else if (std::strcmp(local, "is") == 0)
            st->inInline = true, st->inlineDepth = st->depthInSheetData;
        else if (st->inInline && std::strcmp(local, "rPh") == 0)
            st->inPhonetic = true;
        else if (st->inInline && !st->inPhonetic && std::strcmp(local, "t") == 0)
            st->inInlineT = true; // the text of <is> or of one of its rich-text runs
    } else if (st->inRow && std::strcmp(local, "c") == 0) {
        st->StartCell(attrs);
    } else if (!st->inRow && std::strcmp(local, "row") == 0) {
        st->StartRow(attrs);
    }
}

void XMLCALL OnEnd(void *data, const char *name)
{
    auto *st = static_cast<CState *>(data);
    if (st->depthInSheetData == 0)
        return;
    const char *local = LocalName(name);
    if (st->inCell) {
        if (st->inValue && std::strcmp(local, "v") == 0)
            st->inValue = false;
        else if (st->inInlineT && std::strcmp(local, "t") == 0)
            st->inInlineT = false;
        else if (st->inPhonetic && std::strcmp(local, "rPh") == 0)
            st->inPhonetic = false;
        else if (st->inInline && std::strcmp(local, "is") == 0 && st->depthInSheetData == st->inlineDepth)
            st->inInline = false;
        else if (std::strcmp(local, "c") == 0)
            st->EndCell();
    } else if (st->inRow && std::strcmp(local, "row") == 0) {
        if (!st->EndRow())
            XML_StopParser(st->parser, XML_FALSE);
    }
    if (--st->depthInSheetData == 0)
        XML_StopParser(st->parser, XML_FALSE), st->sheetDone = true; // nothing after sheetData matters
}

void XMLCALL OnText(void *data, const char *text, int len)
{
    auto *st = static_cast<CState *>(data);
    std::string *target = st->inValue ? &st->value : st->inInlineT ? &st->inlineText : nullptr;
    if (target && target->size() + size_t(len) <= kMaxCellBytes)
        target->append(text, size_t(len));
}

void XMLCALL OnDoctype(void *data, const char *, const char *, const char *, int)
{
    auto *st = static_cast<CState *>(data);
    st->refusal = QStringLiteral("a DOCTYPE is not allowed in a worksheet");
    XML_StopParser(st->parser, XML_FALSE);
}

int XMLCALL OnExternalEntity(XML_Parser, const char *, const char *, const char *, const char *)
{
    return XML_STATUS_ERROR;
}

void XMLCALL OnXmlDecl(void *data, const char *, const char *encoding, int)
{
    auto *st = static_cast<CState *>(data);
    st->utf8 = !encoding || strcasecmp(encoding, "UTF-8") == 0;
}

} // namespace

void CWorksheet_Stream::CState::CreateParser()
{
    if (parser)
        XML_ParserFree(parser);
    parser = XML_ParserCreate(nullptr);
    fed = 0;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetXmlDeclHandler(parser, OnXmlDecl);
    XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
    XML_SetExternalEntityRefHandler(parser, OnExternalEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

bool CWorksheet_Stream::CState::FeedParser(const char *data, size_t size)
{
    while (size > 0 && !sheetDone) {
        const int piece = int(qMin<size_t>(size, 1 << 20));
        pieceStart = fed;
        pieceSize = piece;
        const XML_Status status = XML_Parse(parser, data, piece, XML_FALSE);
        fed += piece;
        if (status != XML_STATUS_OK) {
            if (handOverAt >= 0) {
                // sheetData has begun: the scanner reads on from there.
                const size_t skip = size_t(handOverAt - pieceStart);
                pending.assign(data + skip, size - skip);
                pendingStart = offsetBase + handOverAt;
                handOverAt = -1;
                scanning = true;
                return ScanPending(false);
            }
            if (sheetDone)
                return true;
            if (!stoppedByCaller && refusal.isEmpty())
                NoteError();
            return false;
        }
        data += piece;
        size -= size_t(piece);
    }
    return true;
}

bool CWorksheet_Stream::CState::ScanPending(bool final)
{
    const CSheet_Scan_Result r = ScanSheetRows(pending, *this);
    switch (r.status) {
    case EScan_Status::Done:
        sheetDone = true;
        pending = {};
        return true;
    case EScan_Status::Stopped:
        return false;
    case EScan_Status::NeedMore:
        if (!final) {
            pending.erase(0, r.consumed);
            pendingStart += qint64(r.consumed);
            return true;
        }
        break;
    case EScan_Status::Unsure:
        break;
    }
    return HandBack(r.consumed);
}

bool CWorksheet_Stream::CState::HandBack(size_t from)
{
    static constexpr std::string_view kStart = "<worksheet><sheetData>";
    scanning = false;
    scannerAllowed = false;
    inRow = inCell = inValue = inInline = inInlineT = inPhonetic = false;
    depthInSheetData = 0;
    CreateParser();
    offsetBase = pendingStart + qint64(from) - qint64(kStart.size());
    const std::string rest = pending.substr(from);
    pending = {};
    return FeedParser(kStart.data(), kStart.size()) && FeedParser(rest.data(), rest.size());
}

CWorksheet_Stream::CWorksheet_Stream(const CWorkbook_Styles &styles, FRow onRow, bool fillGaps) : state(new CState)
{
    state->owner = this;
    state->fillGaps = fillGaps;
    state->styles = &styles;
    state->onRow = std::move(onRow);
    state->CreateParser();
}

CWorksheet_Stream::~CWorksheet_Stream()
{
    XML_ParserFree(state->parser);
    delete state;
}

bool CWorksheet_Stream::Feed(const char *data, size_t size)
{
    if (state->stoppedByCaller || !state->refusal.isEmpty() || state->xmlError != XML_ERROR_NONE)
        return false;
    if (state->sheetDone)
        return true;
    if (state->scanning) {
        state->pending.append(data, size);
        return state->ScanPending(false);
    }
    return state->FeedParser(data, size);
}

CResult CWorksheet_Stream::Finish()
{
    if (state->scanning && !state->sheetDone && !state->stoppedByCaller)
        state->ScanPending(true); // the part ended inside sheetData: the parser says how
    if (!state->refusal.isEmpty())
        return CResult::Fail(EResult_Code::Refused, state->refusal);
    if (state->stoppedByCaller || state->sheetDone)
        return {};
    if (state->xmlError == XML_ERROR_NONE && XML_Parse(state->parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK) {
        if (!state->refusal.isEmpty())
            return CResult::Fail(EResult_Code::Refused, state->refusal);
        if (state->stoppedByCaller)
            return {};
        state->NoteError();
    }
    if (state->xmlError != XML_ERROR_NONE)
        return CResult::Fail(EResult_Code::InvalidFormat,
                                       QStringLiteral("worksheet XML: %1")
                                           .arg(QString::fromUtf8(XML_ErrorString(XML_Error(state->xmlError)))),
                                       state->errorOffset);
    return {};
}
