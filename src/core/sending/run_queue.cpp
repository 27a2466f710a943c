/*
 * Take moves the front row into flight; Settle ends that claim, and PutBack ends it with the row
 * first in line again.
 */
#include "core/sending/run_queue.h"

void CRun_Queue::Refill(std::vector<int> rows)
{
    waiting_.assign(rows.begin(), rows.end());
}

int CRun_Queue::Take()
{
    if (waiting_.empty())
        return -1;
    const int row = waiting_.front();
    waiting_.pop_front();
    ++inFlight_;
    return row;
}

void CRun_Queue::Settle()
{
    --inFlight_;
}

void CRun_Queue::PutBack(int row)
{
    --inFlight_;
    waiting_.push_front(row);
}
