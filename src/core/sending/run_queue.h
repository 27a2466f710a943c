#pragma once

#include <cstddef>
#include <deque>
#include <vector>

// The rows waiting for a device in the current pass, and the claims on them. A claim
// takes the front row and holds it in flight until its attempt ends; a row that did
// not go out goes back to the front, the next any device takes. While rows are in
// flight an idle device waits, since one of them may come back; the pass is over for
// every device once nothing waits and nothing is in flight. A plain value: the run
// calls it under its one lock.
class CRun_Queue
{
public:
    // The rows of a new pass, in the order they are to be taken.
    void Refill(std::vector<int> rows);
    // The run ends: nothing more is taken.
    void Clear() { waiting_.clear(); }

    bool Empty() const { return waiting_.empty(); }
    size_t Waiting() const { return waiting_.size(); }
    int InFlight() const { return inFlight_; }
    // Nothing waits and nothing in flight can come back.
    bool Drained() const { return waiting_.empty() && inFlight_ == 0; }

    // The front row, now in flight; -1 when none waits.
    int Take();
    // A taken row is settled: screened out, or its attempt ended.
    void Settle();
    // A taken row that did not go out is first in line again.
    void PutBack(int row);

private:
    std::deque<int> waiting_;
    int inFlight_ = 0;
};
