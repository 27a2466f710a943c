#pragma once

#include <QString>
#include <QStringView>

// The longest text a cell of either workbook format holds, in UTF-16 units.
inline constexpr qsizetype kMaxCellUnits = 32767;

// The text cut to kMaxCellUnits units, one unit shorter when the cut would fall
// inside a surrogate pair: a spreadsheet program refuses or drops longer cells.
QStringView CutCellText(QStringView text);

// The .xlsx form of a cell: cut as above, every CR LF pair a single space (the
// sheet shows one line per cell).
QString XlsxCellText(const QString &text);
