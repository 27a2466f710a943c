#pragma once

#include "core/app/result.h"
#include "core/workbook/sheet_row.h"
#include "core/workbook/worksheet_stream.h"
#include "core/workbook/zip_package.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// The direct reader of xlsx packages: sheet names, captions and rows of one sheet,
// formatted the way the import expects. Worksheets are streamed; the small parts
// (workbook, relationships, styles, shared strings) are read whole.
class CXlsx_Workbook
{
public:
    // Part size limits: worksheets are streamed, the small parts held as a tree.
    static constexpr qint64 kMaxSheetBytes = qint64(1) << 30;
    static constexpr qint64 kMaxSmallPartBytes = qint64(256) << 20;

    // Fails when the package will not open, a part is unreadable or refused, the
    // workbook part is missing, or it lists no sheets.
    CResult Open(const QString &path);
    const QStringList &SheetNames() const { return sheetNames; }
    const CWorkbook_Styles &Styles() const { return styles; }

    // The worksheet part of sheet `index` (0-based): through the workbook's
    // relationships, else the positional name "xl/worksheets/sheetN.xml".
    QString SheetPart(int index) const;

    struct CSheet_Shape
    {
        int rows = 0;    // row count as callers iterate it
        int columns = 0; // column count, cells beyond a stale dimension included
    };
    // Streams the sheet's rows (the first sheet row included) to onRow, which may
    // return false to stop: the n-th row handed on is sheet row n, a row the part
    // lacks (before, between or after its rows, up to the row count) empty.
    // `shape` is filled from the dimension and the rows seen. A part whose size or
    // CRC does not check fails before any row is handed on.
    CResult ReadRows(int index, const std::function<bool(CSheet_Row &&)> &onRow, CSheet_Shape &shape);
    // The first row's texts at their columns, "Untitled Column %d" where the
    // dimension promises a column the row lacks. Stops after the first row.
    CResult ReadCaptions(int index, QStringList &captions, CSheet_Shape &shape);

private:
    CResult StreamSheet(int index, const std::function<bool(CSheet_Row &&)> &onRow, CSheet_Shape &shape,
                        bool wholeSheet);
    CResult ReadStyles();
    CResult ReadSharedStrings();
    CResult ReadWorkbook();
    CResult ReadRelationships();

    CZip_Package package;
    CWorkbook_Styles styles;
    QStringList sheetNames;
    QStringList sheetRelIds;
    QHash<QString, QString> relTargets; // relationship id -> part name
};
