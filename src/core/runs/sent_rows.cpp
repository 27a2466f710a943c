// The rows confirmed sent, for the sent-items viewers: the default visit through the
// store's own interface.
#include "core/runs/run_store.h"

// Walks ListRuns, then each kept run's Rows and RowDeliveries, and calls visit once per row in
// state Sent whose finishedMs lies within fromMs..toMs, both ends included; an empty takeRun keeps
// every run. The first failing read ends the walk with its result, after the rows already visited.
CResult CRun_Store::VisitSentRows(qint64 fromMs, qint64 toMs, const CSent_Run_Filter &takeRun,
                                  const std::function<void(const CSent_Row_View &)> &visit)
{
    CResult_Of<std::vector<CRun_Summary>> runs = ListRuns();
    if (!runs.ok())
        return runs.result;
    for (const CRun_Summary &run : runs.value) {
        // A run is skipped only when it started after the window or ended before it; a run not
        // ended yet (endedMs 0) is always read.
        if (run.startedMs > toMs || (run.endedMs > 0 && run.endedMs < fromMs))
            continue;
        if (takeRun && !takeRun(run.id, run.definition))
            continue;
        CResult_Of<std::vector<CRun_Row_Record>> rows = Rows(run.id);
        if (!rows.ok())
            return rows.result;
        CResult_Of<std::vector<CRow_Delivery>> deliveries = RowDeliveries(run.id);
        if (!deliveries.ok())
            return deliveries.result;
        auto delivery = deliveries.value.cbegin(); // both in row order
        for (const CRun_Row_Record &row : rows.value) {
            // The cursor moves before the state and time filter, so rows that are skipped still
            // carry it forward; a row with no stored parts has no delivery and leaves
            // view.delivery as constructed.
            while (delivery != deliveries.value.cend() && delivery->row < row.index)
                ++delivery;
            if (row.state != ERun_Row_State::Sent || row.finishedMs < fromMs || row.finishedMs > toMs)
                continue;
            CSent_Row_View view;
            view.run = run.id;
            view.row = row.index;
            view.number = row.number;
            view.message = row.message;
            view.finishedMs = row.finishedMs;
            if (delivery != deliveries.value.cend() && delivery->row == row.index)
                view.delivery = *delivery;
            visit(view);
        }
    }
    return {};
}
