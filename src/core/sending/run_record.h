#pragma once

#include "core/app/result.h"
#include "core/runs/run_store.h"
#include "core/sending/progress_row.h"
#include "core/sending/row_submission.h"

#include <memory>
#include <vector>

// A run's record in the run database: its rows, each marked committing before its body
// goes to a modem and given its outcome after, the references reports are matched by,
// and how the run ended. Without a store, or before Open, nothing is kept and every
// write succeeds. The store keeps its own lock; the run calls this outside its own.
class CRun_Record
{
public:
    CRun_Record(std::shared_ptr<CRun_Store> store, CRun_Definition definition);

    // The run and its rows, as waiting; once.
    CResult Open(const std::vector<CProgress_Row> &rows);
    bool Kept() const { return store_ && id_ > 0; }
    // The run's id in the run database; 0 when it keeps no record.
    qint64 Id() const { return id_; }
    const std::shared_ptr<CRun_Store> &Store() const { return store_; }

    CResult Committing(int row, int port);
    // A row that did not go out is waiting again.
    CResult Attempt(int row, int port, const CAttempt_Outcome &outcome);
    CResult SentParts(int row, const QString &deviceKey, const QString &number, const std::vector<int> &references);
    // Screened rows are written once, here: after a crash they are still waiting, and a
    // resumed run screens them again by the same options.
    CResult Close(bool stopped, const std::vector<CScreened_Row> &screened);

private:
    std::shared_ptr<CRun_Store> store_;
    CRun_Definition definition_;
    qint64 id_ = 0;
};
