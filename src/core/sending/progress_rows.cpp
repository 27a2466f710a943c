/*
 * Keeps a run's rows and moves them through their states: StartPass opens a pass, Claim, Finish,
 * Screen and GiveBack change one row, and Finalise settles the rest when the run ends. Each change
 * goes through MarkChanged, which lists a row once until TakeChanged hands the list over.
 * finishedInPass_ counts the rows settled in the current pass, and PassComplete compares it to the
 * row count.
 */
#include "core/sending/progress_rows.h"

#include <algorithm>

CProgress_Rows::CProgress_Rows(std::vector<CProgress_Row> rows, int retries)
    : rows_(std::move(rows)), changed_(rows_.size(), 0), retries_(retries)
{
}

std::vector<int> CProgress_Rows::StartPass()
{
    // Rows that are not queued count here; queued ones count later, when Finish or Screen settles
    // them.
    finishedInPass_ = 0;
    std::vector<int> queued;
    for (int i = 0; i < int(rows_.size()); ++i) {
        CProgress_Row &row = rows_[size_t(i)];
        // Example: rows Done, RetryDue, Waiting return [1, 2] with a count of 1; row 1's retry
        // rises by one and its port is cleared.
        if (row.state == ERow_State::RetryDue) {
            row.state = ERow_State::QueuedRetry;
            row.port = 0;
            ++row.retry;
            MarkChanged(i);
            queued.push_back(i);
        } else if (row.state == ERow_State::Waiting) {
            queued.push_back(i);
        } else {
            ++finishedInPass_;
        }
    }
    return queued;
}

bool CProgress_Rows::AnyRetryDue() const
{
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const CProgress_Row &row) { return row.state == ERow_State::RetryDue; });
}

void CProgress_Rows::Finalise()
{
    for (int i = 0; i < int(rows_.size()); ++i) {
        CProgress_Row &row = rows_[size_t(i)];
        const ERow_State before = row.state;
        if (row.state == ERow_State::Waiting)
            row.state = ERow_State::Stopped;
        else if (row.state == ERow_State::RetryDue)
            row.state = ERow_State::StoppedAfterFailure;
        else if (row.state == ERow_State::QueuedRetry)
            row.state = ERow_State::SavedAtStop;
        // Only rows whose state moved are marked; Sending and Done rows are left as they are.
        if (row.state != before)
            MarkChanged(i);
    }
}

void CProgress_Rows::Claim(int row, int port)
{
    CProgress_Row &claimed = rows_[size_t(row)];
    claimed.state = ERow_State::Sending;
    claimed.port = port;
    claimed.attempted = true;
    MarkChanged(row);
}

void CProgress_Rows::Screen(int row, ERow_State screened, int port)
{
    CProgress_Row &r = rows_[size_t(row)];
    // A row claimed earlier keeps its port; otherwise the screening device's port is shown.
    if (r.port == 0)
        r.port = port;
    r.state = screened;
    ++finishedInPass_;
    MarkChanged(row);
}

void CProgress_Rows::GiveBack(int row)
{
    CProgress_Row &r = rows_[size_t(row)];
    // A row without a result waits as new; one with a result waits as a retry, keeping its result
    // and retry count. It is not counted as finished in the pass.
    r.state = r.result.kind == ERow_Result::None ? ERow_State::Waiting : ERow_State::QueuedRetry;
    r.port = 0;
    MarkChanged(row);
}

bool CProgress_Rows::Finish(int row, const CRow_Result &result, int pass)
{
    CProgress_Row &r = rows_[size_t(row)];
    r.result = result;
    // With retries_ 2, a refusal at retry 0 or 1 in a pass below 2 gives RetryDue; a refusal at
    // retry 2 ends Done.
    const bool retryDue = r.result.kind == ERow_Result::Refused && r.retry < retries_ && pass < retries_;
    r.state = retryDue ? ERow_State::RetryDue : ERow_State::Done;
    ++finishedInPass_;
    ++attempts_;
    MarkChanged(row);
    return retryDue;
}

void CProgress_Rows::MarkSentItem(int row)
{
    rows_[size_t(row)].sentItem = true;
    MarkChanged(row);
}

void CProgress_Rows::SetSentParts(int row, const std::vector<int> &references)
{
    std::map<int, CPart_Delivery> &parts = deliveries_[row];
    parts.clear();
    for (size_t i = 0; i < references.size(); ++i) {
        // Part numbers are positions from 1: references {12, -1, 13} give pending parts 1 and 3;
        // the clear above drops reports of an earlier submission.
        if (references[i] >= 0)
            parts[int(i + 1)] = {};
    }
    rows_[size_t(row)].delivery = DeliveryText(row);
    MarkChanged(row);
}

bool CProgress_Rows::NoteReport(int row, int part, const CPart_Delivery &delivery)
{
    deliveries_[row][part] = delivery;
    const QString text = DeliveryText(row);
    CProgress_Row &r = rows_[size_t(row)];
    // An unchanged text leaves the row unmarked, so TakeChanged does not list it for this report.
    if (r.delivery == text)
        return false;
    r.delivery = text;
    MarkChanged(row);
    return true;
}

QString CProgress_Rows::DeliveryText(int row) const
{
    std::vector<CPart_Delivery> parts;
    if (const auto found = deliveries_.find(row); found != deliveries_.end()) {
        parts.reserve(found->second.size());
        // The map yields the parts by ascending part number; a row without an entry passes an
        // empty list.
        for (const auto &[number, part] : found->second)
            parts.push_back(part);
    }
    return DeriveRowDelivery(row, parts).text;
}

CRun_Counts CProgress_Rows::Counts() const
{
    CRun_Counts counts;
    for (const CProgress_Row &row : rows_) {
        switch (row.state) {
        case ERow_State::Excluded: ++counts.excluded; break;
        case ERow_State::Skipped: ++counts.skipped; break;
        case ERow_State::Stopped: ++counts.stopped; break;
        case ERow_State::Done:
        // These states hold a result, counted by its kind; a None result counts nowhere, and
        // waiting, sending or queued rows count nothing.
        case ERow_State::RetryDue:
        case ERow_State::StoppedAfterFailure:
        case ERow_State::SavedAtStop:
            switch (row.result.kind) {
            case ERow_Result::Sent: ++counts.sent; break;
            case ERow_Result::Refused: ++counts.failed; break;
            case ERow_Result::Unconfirmed: ++counts.unconfirmed; break;
            case ERow_Result::None: break;
            }
            break;
        case ERow_State::Waiting:
        case ERow_State::Sending:
        case ERow_State::QueuedRetry:
            break;
        }
    }
    return counts;
}

std::vector<CScreened_Row> CProgress_Rows::Screened() const
{
    std::vector<CScreened_Row> screened;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const ERow_State state = rows_[size_t(i)].state;
        if (state == ERow_State::Excluded || state == ERow_State::Skipped)
            screened.push_back({i, state == ERow_State::Excluded ? ERun_Row_State::Excluded : ERun_Row_State::Skipped});
    }
    return screened;
}

std::vector<int> CProgress_Rows::TakeChanged()
{
    std::vector<int> rows;
    rows.swap(changedRows_);
    // Clearing the flags lets each row be marked again; the list is in the order the rows changed,
    // hence the sort.
    for (int row : rows)
        changed_[size_t(row)] = 0;
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CProgress_Rows::MarkChanged(int row)
{
    // The flag keeps a row marked twice from being listed twice.
    if (changed_[size_t(row)] == 0) {
        changed_[size_t(row)] = 1;
        changedRows_.push_back(row);
    }
}
