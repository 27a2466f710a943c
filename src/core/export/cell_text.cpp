#include "export/cell_text.h"

QStringView CutCellText(QStringView text)
{
    if (text.size() <= kMaxCellUnits)
        return text;
    qsizetype length = kMaxCellUnits;
    if (text[length - 1].isHighSurrogate() && text[length].isLowSurrogate())
        --length;
    return text.first(length);
}

QString XlsxCellText(const QString &text)
{
    if (text.size() <= kMaxCellUnits && !text.contains(u'\r'))
        return text;
    // Replacing first can only shorten the text; the cut then sees the final units.
    QString joined = text;
    joined.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return CutCellText(joined).toString();
}
