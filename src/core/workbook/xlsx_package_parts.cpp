/*
 * Builds the bytes of every member of an exported .xlsx package except the worksheets: the content
 * types, the root and workbook relationships, the two property parts, the workbook part and a
 * minimal style sheet. Each builder depends only on the sheet count, and core properties also on
 * the creation time. XlsxFixedParts collects them in package order. XlsxSheetName and
 * XlsxSheetPartName feed the workbook, its relationships, the content types and the app
 * properties, so all four agree on which sheet is sheetN.xml. Sheet N is rIdN in the workbook
 * relationships, and styles take the id after the last sheet.
 */
#include "core/workbook/xlsx_package_parts.h"

namespace {

// Prolog shared by every part built here; the line feed puts each root element on its own line.
const QByteArray kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Prefix of the relationship Type URIs, reused by both relationship parts and as the workbook's r:
// namespace.
const QByteArray kRelationshipNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Extensions rels and xml get Default types, and each fixed part gets an Override. A worksheet
// needs its own Override, or it would fall back to plain application/xml.
QByteArray ContentTypes(int sheets)
{
    QByteArray xml = kXmlDeclaration
                     + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/docProps/app.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
                       "<Override PartName=\"/docProps/core.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // XlsxSheetPartName has no leading slash, but PartName needs one, so it is added here. With
    // sheets 0 the loop adds nothing.
    for (int s = 1; s <= sheets; ++s)
        xml += "<Override PartName=\"/" + XlsxSheetPartName(s)
               + "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return xml + "</Types>";
}

// These ids belong to _rels/.rels only, so rId1 to rId3 do not clash with the sheet ids of the
// workbook relationships. Targets are relative to the package root.
QByteArray RootRelationships()
{
    return kXmlDeclaration
           + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" + kRelationshipNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
             "<Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
             "Target=\"docProps/core.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" + kRelationshipNs + "/extended-properties\" Target=\"docProps/app.xml\"/>"
             "</Relationships>";
}

// Application and version as Excel 2007 writes them: some readers adjust their
// reading to the producer, and the files of the earlier writer said the same.
QByteArray AppProperties(int sheets)
{
    // One lpstr per sheet. The vector size and the Worksheets count below must both equal the
    // number of titles, which is why one `count` string feeds both.
    QByteArray titles;
    for (int s = 1; s <= sheets; ++s)
        titles += "<vt:lpstr>" + XlsxSheetName(s) + "</vt:lpstr>";
    const QByteArray count = QByteArray::number(sheets);
    return kXmlDeclaration
           + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
             "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
             "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
             "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
             "</vt:variant><vt:variant><vt:i4>" + count + "</vt:i4></vt:variant></vt:vector></HeadingPairs>"
             "<TitlesOfParts><vt:vector size=\"" + count + "\" baseType=\"lpstr\">" + titles + "</vt:vector>"
             "</TitlesOfParts><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
             "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";
}

QByteArray CoreProperties(const QDateTime &created)
{
    // Converted to UTC, so the ISO string carries a zone marker as W3CDTF wants; created and
    // modified get the same instant.
    const QByteArray when = created.toUTC().toString(Qt::ISODate).toLatin1();
    return kXmlDeclaration
           + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
             "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
             "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when + "</dcterms:created>"
             "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when + "</dcterms:modified></cp:coreProperties>";
}

// sheetId and r:id both use the sheet's 1-based number. Sheet 3 becomes name Sheet3, sheetId 3,
// r:id rId3, and WorkbookRelationships resolves that id to worksheets/sheet3.xml. fullCalcOnLoad
// asks the reader to recalculate on opening.
QByteArray Workbook(int sheets)
{
    QByteArray xml = kXmlDeclaration
                     + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"" + kRelationshipNs + "\"><fileVersion appName=\"xl\" lastEdited=\"4\" "
                       "lowestEdited=\"4\" rupBuild=\"4505\"/><workbookPr/><bookViews><workbookView xWindow=\"240\" "
                       "yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
    for (int s = 1; s <= sheets; ++s)
        xml += "<sheet name=\"" + XlsxSheetName(s) + "\" sheetId=\"" + QByteArray::number(s) + "\" r:id=\"rId"
               + QByteArray::number(s) + "\"/>";
    return xml + "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
}

// Targets are relative to xl/, the folder of workbook.xml, so worksheets/sheetN.xml names the same
// part as XlsxSheetPartName.
QByteArray WorkbookRelationships(int sheets)
{
    QByteArray xml = kXmlDeclaration
                     + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int s = 1; s <= sheets; ++s)
        xml += "<Relationship Id=\"rId" + QByteArray::number(s) + "\" Type=\"" + kRelationshipNs
               + "/worksheet\" Target=\"worksheets/sheet" + QByteArray::number(s) + ".xml\"/>";
    // Styles take the id after the last sheet, for example rId4 with three sheets, so no sheet id
    // is ever reused.
    return xml + "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) + "\" Type=\"" + kRelationshipNs
           + "/styles\" Target=\"styles.xml\"/></Relationships>";
}

// One font, two fills, one border and a single cellXfs entry. Every cell the export writes carries
// no s attribute, so each uses style 0 with number format 0.
QByteArray Styles()
{
    return kXmlDeclaration
           + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"1\"><font><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/>"
             "<family val=\"2\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
             "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
}

} // namespace

QByteArray XlsxSheetName(int sheet)
{
    // Sheet numbers are 1-based here as in every builder above: 0 would give "Sheet0", which no
    // part refers to.
    return "Sheet" + QByteArray::number(sheet);
}

QByteArray XlsxSheetPartName(int sheet)
{
    return "xl/worksheets/sheet" + QByteArray::number(sheet) + ".xml";
}

std::vector<CXlsx_Part> XlsxFixedParts(int sheets, const QDateTime &created)
{
    // The names are string literals, so the returned parts hold no pointer into temporaries. The
    // caller adds the worksheets itself.
    return {
        {"[Content_Types].xml", ContentTypes(sheets)},
        {"_rels/.rels", RootRelationships()},
        {"docProps/app.xml", AppProperties(sheets)},
        {"docProps/core.xml", CoreProperties(created)},
        {"xl/workbook.xml", Workbook(sheets)},
        {"xl/_rels/workbook.xml.rels", WorkbookRelationships(sheets)},
        {"xl/styles.xml", Styles()},
    };
}
