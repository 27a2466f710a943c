/*
 * Formats a run's totals line and its pause countdown text.
 */
#include "core/sending/run_texts.h"

#include <algorithm>

QString TotalsText(qint64 finished, qint64 rowCount)
{
    const qint64 n = std::max<qint64>(rowCount, 1);
    // The shown count is held at 1 or more. Example: 0 of 200 reads "1 / 200 Message or 0.50%". A
    // rowCount of 0 makes n 1, avoiding division by zero, and reads "1 / 0 Message or 100.00%".
    const qint64 a = std::clamp<qint64>(finished, 1, n);
    const double percent = double(a) * 100.0 / double(n);
    return QStringLiteral("%1 / %2 Message or %3%").arg(a).arg(rowCount).arg(percent, 0, 'f', 2);
}

QString PauseText(qint64 remainingMs)
{
    const qint64 h = remainingMs / 3600000;
    // Minutes come from the seconds left within the hour. Example: 3,725,000 ms gives h 1, m 2, s
    // 5, so "1 Hour 2 Minutes 5 Seconds.".
    const qint64 m = (remainingMs / 1000 % 3600) / 60;
    const qint64 s = remainingMs / 1000 % 60;
    const QString hours = QString::asprintf(h >= 2 ? "%lld Hours " : "%lld Hour ", static_cast<long long>(h));
    const QString minutes = QString::asprintf(m >= 2 ? "%lld Minutes " : "%lld Minute ", static_cast<long long>(m));
    const QString seconds = QString::asprintf(s >= 2 ? "%lld Seconds." : "%lld Second.", static_cast<long long>(s));
    QString text = QStringLiteral("Pausing the process for ");
    if (h > 0)
        text += hours + minutes + seconds;
    else if (m > 0)
        text += minutes + seconds;
    else
        text += seconds;
    return text;
}
