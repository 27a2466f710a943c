#pragma once

#include <QString>

// The texts a sending run shows in its rows, its totals and its pause label. They are
// the product's own words: tests compare them byte for byte.
namespace run_text {

inline const QString kWaiting = QStringLiteral("Wait to dispatch...");
inline const QString kWaitingRetry = QStringLiteral("Wait to dispatch...(Retry)");
inline const QString kSending = QStringLiteral("Sending...");
inline const QString kDone = QStringLiteral("Done");
inline const QString kStopped = QStringLiteral("Stopped");
inline const QString kSave = QStringLiteral("Save");
inline const QString kExcluded = QStringLiteral("Excluded.");
inline const QString kSkipped = QStringLiteral("Skipped.");

// "Sending (" + D + ")" and "Done (" + D + ")".
inline QString SendingOn(const QString &device) { return QStringLiteral("Sending (") + device + u')'; }
inline QString DoneOn(const QString &device) { return QStringLiteral("Done (") + device + u')'; }

} // namespace run_text

// "a / n Message or p%" with a held between 1 and n, p = a x 100 / n with two decimals.
QString TotalsText(qint64 finished, qint64 rowCount);

// "Pausing the process for ..." for a remaining time, in hours, minutes and seconds
// as far as they are needed (singular for 0 and 1, plural from 2 on).
QString PauseText(qint64 remainingMs);
