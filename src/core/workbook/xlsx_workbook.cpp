/*
 * Opens an .xlsx package and reads what every worksheet needs: the number format of each cell
 * style, the shared strings, the date system, the sheet list and the workbook relationships. Each
 * of these small parts is parsed whole into a pugixml tree. Worksheets are streamed instead:
 * StreamSheet feeds a part's bytes to CWorksheet_Stream, which hands rows on one at a time, and
 * ReadRows and ReadCaptions are its two uses. Open must succeed before reading sheets. A failed
 * Open closes the package and empties sheetNames, so StreamSheet then answers "no such sheet".
 */
#include "core/workbook/xlsx_workbook.h"

#include "core/workbook/cell_text.h"
#include "core/workbook/xml_text.h"

#include <QDir>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace {

const QString kWorkbookPart = QStringLiteral("xl/workbook.xml");

// Text, comment and other non-element nodes never match; names are compared after LocalXmlName.
bool IsNamed(const pugi::xml_node &node, const char *local)
{
    return node.type() == pugi::node_element && std::strcmp(LocalXmlName(node.name()), local) == 0;
}

pugi::xml_node Child(const pugi::xml_node &parent, const char *local)
{
    // The first match wins. When nothing matches, the empty node comes back, and pugixml lets
    // calls on it yield empty ranges and values. That lets callers chain without checks, as in
    // Child(root, "numFmts").children().
    for (pugi::xml_node n : parent.children()) {
        if (IsNamed(n, local))
            return n;
    }
    return {};
}

pugi::xml_attribute Attribute(const pugi::xml_node &node, const char *local)
{
    // Attribute names also go through LocalXmlName. A missing attribute is an empty one, whose
    // value() is "" and whose as_int falls back to its default.
    for (pugi::xml_attribute a : node.attributes()) {
        if (std::strcmp(LocalXmlName(a.name()), local) == 0)
            return a;
    }
    return {};
}

QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// A string item's text: its own <t>, or the <t> of every rich-text run in order.
// Phonetic runs (<rPh>) are reading aids, not text.
QString StringItemText(const pugi::xml_node &si)
{
    // The runs are joined as UTF-8 bytes and decoded once, so DecodeOoxmlEscapes sees the whole
    // text and not each run on its own.
    std::string text;
    for (pugi::xml_node n : si.children()) {
        if (IsNamed(n, "t"))
            text += n.child_value();
        else if (IsNamed(n, "r"))
            text += Child(n, "t").child_value();
    }
    return DecodeOoxmlEscapes(QString::fromStdString(text));
}

// Reads a small part into a tree. A missing part is Missing; a DOCTYPE is refused.
CResult LoadPart(CZip_Package &package, const QString &name, pugi::xml_document &doc)
{
    QByteArray bytes;
    // Capped at kMaxSmallPartBytes. A Missing result goes up unchanged, so Open can treat the
    // optional parts as absent.
    CResult read = package.ReadPart(name, CXlsx_Workbook::kMaxSmallPartBytes, bytes);
    if (!read.ok())
        return read;
    // parse_ws_pcdata keeps whitespace-only text, so a shared string of spaces survives.
    // parse_doctype keeps a DOCTYPE as a node, so the loop below can find and refuse it.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), size_t(bytes.size()), options);
    if (!parsed)
        return CResult::Fail(EResult_Code::InvalidFormat,
                             QStringLiteral("%1: %2").arg(name, Text(parsed.description())), parsed.offset);
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_doctype)
            return CResult::Fail(EResult_Code::Refused, name + QStringLiteral(": a DOCTYPE is not allowed"));
    }
    return {};
}

// A relationship target as a part name: relative to "xl/", or absolute from the root.
QString ResolveTarget(const QString &target)
{
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and "/xl/a.xml" gives "xl/a.xml".
    // "../../a.xml" cleans to "../a.xml", which leaves the package, so it becomes an empty string
    // and SheetPart falls back to the conventional name.
    QString path = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    path = QDir::cleanPath(path);
    return path.startsWith(QLatin1String("../")) ? QString() : path;
}

} // namespace

CResult CXlsx_Workbook::Open(const QString &path)
{
    // Cleared first, so a second Open on the same object does not mix in the first workbook.
    styles = {};
    sheetNames.clear();
    sheetRelIds.clear();
    relTargets.clear();
    const auto fail = [this](CResult r) {
        package.Close();
        sheetNames.clear();
        return r;
    };
    if (CResult r = package.Open(path); !r.ok())
        return fail(r);
    if (!package.HasPart(kWorkbookPart))
        return fail(CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("the workbook part is missing")));
    // Missing is tolerated at every step: without styles or shared strings the tables stay empty.
    // The workbook part itself was checked just above. Any other failure aborts the open.
    for (auto step : {&CXlsx_Workbook::ReadStyles, &CXlsx_Workbook::ReadSharedStrings, &CXlsx_Workbook::ReadWorkbook,
                      &CXlsx_Workbook::ReadRelationships}) {
        CResult r = (this->*step)();
        if (!r.ok() && r.code != EResult_Code::Missing)
            return fail(r);
    }
    if (sheetNames.isEmpty())
        return fail(CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("the workbook lists no sheets")));
    return {};
}

CResult CXlsx_Workbook::ReadStyles()
{
    pugi::xml_document doc;
    if (CResult r = LoadPart(package, QStringLiteral("xl/styles.xml"), doc); !r.ok())
        return r;
    const pugi::xml_node root = doc.document_element();
    QHash<int, QString> codes; // the workbook's own format codes by id
    // The workbook's own format codes by id. Built-in ids have none, and codes.value then gives an
    // empty string for EffectiveNumberFormat.
    for (pugi::xml_node f : Child(root, "numFmts").children()) {
        if (IsNamed(f, "numFmt"))
            codes.insert(Attribute(f, "numFmtId").as_int(), Text(Attribute(f, "formatCode").value()));
    }
    const pugi::xml_node xfs = Child(root, "cellXfs");
    if (!xfs)
        return {};
    // The position in cellFormats is the style index a cell's s attribute refers to. So every
    // element child gets an entry, in document order, and none is skipped.
    for (pugi::xml_node xf : xfs.children()) {
        if (xf.type() != pugi::node_element)
            continue;
        // A missing numFmtId counts as 0.
        const int id = Attribute(xf, "numFmtId").as_int(0);
        styles.cellFormats.push_back(EffectiveNumberFormat(id, codes.value(id)));
    }
    return {};
}

CResult CXlsx_Workbook::ReadSharedStrings()
{
    pugi::xml_document doc;
    if (CResult r = LoadPart(package, QStringLiteral("xl/sharedStrings.xml"), doc); !r.ok())
        return r;
    for (pugi::xml_node si : doc.document_element().children()) {
        if (IsNamed(si, "si"))
            styles.sharedStrings.push_back(StringItemText(si));
    }
    return {};
}

CResult CXlsx_Workbook::ReadWorkbook()
{
    pugi::xml_document doc;
    if (CResult r = LoadPart(package, kWorkbookPart, doc); !r.ok())
        return r;
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_attribute d1904 = Attribute(Child(root, "workbookPr"), "date1904");
    // Only "1" and "true" switch the 1904 system on; any other value, or none, leaves it off.
    styles.date1904 = d1904 && (std::strcmp(d1904.value(), "1") == 0 || std::strcmp(d1904.value(), "true") == 0);
    for (pugi::xml_node sheet : Child(root, "sheets").children()) {
        if (!IsNamed(sheet, "sheet"))
            continue;
        // Names and relationship ids are appended in pairs, so index i of each list belongs to the
        // same sheet.
        sheetNames << Text(Attribute(sheet, "name").value());
        sheetRelIds << Text(Attribute(sheet, "id").value());
    }
    return {};
}

CResult CXlsx_Workbook::ReadRelationships()
{
    pugi::xml_document doc;
    if (CResult r = LoadPart(package, QStringLiteral("xl/_rels/workbook.xml.rels"), doc); !r.ok())
        return r;
    for (pugi::xml_node rel : doc.document_element().children()) {
        if (IsNamed(rel, "Relationship"))
            relTargets.insert(Text(Attribute(rel, "Id").value()), ResolveTarget(Text(Attribute(rel, "Target").value())));
    }
    return {};
}

QString CXlsx_Workbook::SheetPart(int index) const
{
    if (index >= 0 && index < sheetRelIds.size()) {
        const QString target = relTargets.value(sheetRelIds[index]);
        // The related target is used only if that part exists. Otherwise sheet index i falls back
        // to xl/worksheets/sheet(i+1).xml. HasPart is not const, hence the cast.
        if (!target.isEmpty() && const_cast<CZip_Package &>(package).HasPart(target))
            return target;
    }
    return QStringLiteral("xl/worksheets/sheet%1.xml").arg(index + 1);
}

CResult CXlsx_Workbook::ReadRows(int index, const std::function<bool(CSheet_Row &&)> &onRow,
                                 CSheet_Shape &shape)
{
    return StreamSheet(index, onRow, shape, true);
}

CResult CXlsx_Workbook::StreamSheet(int index, const std::function<bool(CSheet_Row &&)> &onRow,
                                    CSheet_Shape &shape, bool wholeSheet)
{
    // Reset first, so every failure path leaves an empty shape.
    shape = {};
    if (!package.IsOpen() || index < 0 || index >= sheetNames.size())
        return CResult::Fail(EResult_Code::Missing, QStringLiteral("no such sheet"));
    const QString part = SheetPart(index);
    // Rows handed on are imported at once: a damaged part must fail before the
    // first of them, not after half of them.
    if (wholeSheet) {
        // A first pass reads the whole part through a sink that keeps nothing, so the part's bytes
        // are read twice in whole-sheet mode.
        if (CResult checked = package.StreamPart(part, kMaxSheetBytes, [](const char *, size_t) { return true; });
            !checked.ok())
            return checked;
    }
    bool stopped = false;
    // Records whether the caller asked to stop, so the padding loop below stops too.
    const auto handOn = [&](CSheet_Row &&row) { return !(stopped = !onRow(std::move(row))); };
    // Gaps are filled only for a whole sheet, so ReadCaptions gets the first written row wherever
    // it lies.
    CWorksheet_Stream stream(styles, handOn, wholeSheet);
    CResult streamed = package.StreamPart(part, kMaxSheetBytes,
                                          [&stream](const char *data, size_t size) { return stream.Feed(data, size); });
    // Finish runs even when streaming failed, so its result can be ranked below.
    CResult parsed = stream.Finish();
    // A refusal says the most; then a damaged part (whose bytes never reached the
    // parser in full); then a parse error.
    if (parsed.code == EResult_Code::Refused)
        return parsed;
    if (!streamed.ok())
        return streamed;
    if (!parsed.ok())
        return parsed;
    // Rows and columns as the callers iterate them: the dimension where it is
    // given, widened by any row or cell that lies beyond a stale one.
    shape.rows = qMax(stream.dimension.rows, qMax(stream.lastSheetRow, stream.rowsHandedOn));
    shape.columns = qMax(stream.dimension.columns, stream.widestRow);
    if (wholeSheet) {
        // Pads the tail, so the caller gets exactly shape.rows rows. With 10 rows handed on and 12
        // in the shape, empty rows with sheetRow 10 and 11 follow.
        for (int r = stream.rowsHandedOn; r < shape.rows && !stopped; ++r) {
            CSheet_Row empty;
            empty.sheetRow = r;
            handOn(std::move(empty));
        }
    }
    return {};
}

CResult CXlsx_Workbook::ReadCaptions(int index, QStringList &captions, CSheet_Shape &shape)
{
    captions.clear();
    CSheet_Row first;
    bool seen = false;
    // The first row the part writes, wherever it lies: no verifying pass and no
    // empty rows for a look at the captions.
    CResult r = StreamSheet(index, [&](CSheet_Row &&row) {
        // Keeps the first row and returns false, which stops the stream after it.
        first = std::move(row);
        seen = true;
        return false;
    }, shape, false);
    if (!r.ok())
        return r;
    // The first row may reach beyond the dimension, so the width includes it.
    const int columns = qMax(shape.columns, first.Width());
    shape.columns = columns;
    for (int c = 0; c < columns; ++c) {
        const QString &text = first.Cell(c);
        // Presence means a cell at that column exists. With three columns and cells only at 0 and
        // 2, the captions are text 0, "Untitled Column 2" and text 2.
        const bool present = seen && std::any_of(first.cells.begin(), first.cells.end(),
                                                 [c](const auto &cell) { return cell.first == c; });
        captions << (present ? text : QStringLiteral("Untitled Column %1").arg(c + 1));
    }
    return {};
}
