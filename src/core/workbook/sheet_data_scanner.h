#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Receives the rows of a worksheet's sheetData as the scanner reads them.
class CSheet_Data_Sink
{
public:
    virtual ~CSheet_Data_Sink() = default;
    virtual void StartRow(const char **attrs) = 0;   // name, value, ..., nullptr
    virtual void StartCell(const char **attrs) = 0;
    virtual void CellValue(std::string_view text) = 0;      // the text of <v>
    virtual void CellInlineText(std::string_view text) = 0; // the text of <is><t>
    virtual void EndCell() = 0;
    virtual bool EndRow() = 0; // false: stop reading
};

// A fast reader for the rows of sheetData as spreadsheet programs write them:
// <row> elements of <c> elements holding <v> or <is><t>, the five named entities,
// well-formed UTF-8. It reads whole rows only and hands any row it is not sure of
// (comments, formulas, rich text, character references, prefixes, anything
// malformed) back to the full XML parser, which then reads the rest of the part:
// the scanner never decides that a document is wrong, it only reads what is
// plainly right, several times faster than a general parser.
enum class EScan_Status {
    NeedMore,  // the data ends inside a row: call again with more from `consumed`
    Done,      // </sheetData> read
    Stopped,   // the sink asked to stop
    Unsure,    // from `consumed` on, the full parser must read
};

struct CSheet_Scan_Result
{
    EScan_Status status;
    size_t consumed; // bytes read completely (the start of the row not yet read)
};

CSheet_Scan_Result ScanSheetRows(std::string_view data, CSheet_Data_Sink &sink);
