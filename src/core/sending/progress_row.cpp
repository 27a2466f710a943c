/*
 * Turns one progress row into the texts of the progress table: StatusText picks the Status text,
 * and StateCells maps the row's state to the four status columns, which RowCells places among the
 * eight cells in the order of the header titles.
 */
#include "core/sending/progress_row.h"

#include "core/sending/run_texts.h"

QStringList ProgressColumnHeaders()
{
    // These titles follow ERow_Column, which is also the order RowCells fills the cells in.
    return {QStringLiteral("Number"), QStringLiteral("Message"), QStringLiteral("Use Port"),
            QStringLiteral("Use Status"), QStringLiteral("Current Status"), QStringLiteral("Status"),
            QStringLiteral("Retry"), QStringLiteral("Sent_item")};
}

QString CProgress_Row::StatusText() const
{
    switch (state) {
    case ERow_State::Excluded: return run_text::kExcluded;
    case ERow_State::Skipped: return run_text::kSkipped;
    case ERow_State::Stopped: return run_text::kStopped;
    // Every other state, StoppedAfterFailure and SavedAtStop included, shows its last result's
    // text, so a row stopped after a failure keeps that failure.
    default: return RowResultText(result);
    }
}

namespace {

struct CState_Cells
{
    QString usePort;
    QString useStatus;
    QString currentStatus;
    QString status;
};

CState_Cells StateCells(const CProgress_Row &row, const QString &device)
{
    using namespace run_text;
    // An unclaimed row (port 0) gets an empty Use Port cell.
    const QString port = row.port > 0 ? QString::number(row.port) : QString();
    switch (row.state) {
    case ERow_State::Waiting:
        return {QString(), kWaiting, kWaiting, row.StatusText()};
    case ERow_State::Sending:
        return {port, kSending, SendingOn(device), row.StatusText()};
    case ERow_State::Done:
    case ERow_State::Excluded:
    case ERow_State::Skipped:
        return {port, kDone, DoneOn(device), row.StatusText()};
    case ERow_State::RetryDue:
        return {port, kDone, kWaitingRetry, row.StatusText()};
    case ERow_State::QueuedRetry:
        return {QString(), kWaitingRetry, kWaitingRetry, row.StatusText()};
    case ERow_State::Stopped:
        // A row never sent shows "Stopped" even in Status, whatever result it holds.
        return {port, kStopped, kStopped, kStopped};
    case ERow_State::StoppedAfterFailure:
        return {port, kStopped, kStopped, row.StatusText()};
    case ERow_State::SavedAtStop:
        return {QString(), kSave, kStopped, row.StatusText()};
    }
    // Reached only for a value outside the enum's names: four empty cells.
    return {};
}

} // namespace

QStringList RowCells(const CProgress_Row &row, const QString &device)
{
    const CState_Cells cells = StateCells(row, device);
    return {row.number,          row.message,  cells.usePort,
            cells.useStatus,     cells.currentStatus, cells.status,
            QString::number(row.retry), row.sentItem ? QStringLiteral("1") : QString()};
}
