#pragma once

#include <QString>

// A line feed inside a record of the data-folder stores is written as these eight
// characters, so that a record always stays on one line.
inline const QString kLineBreakMarker = QStringLiteral("|AP*|DX/");

inline QString EncodeLineBreaks(QString text)
{
    return text.replace(u'\n', kLineBreakMarker);
}

inline QString DecodeLineBreaks(QString text)
{
    return text.replace(kLineBreakMarker, QStringLiteral("\n"));
}
