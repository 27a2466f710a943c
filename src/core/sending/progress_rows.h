#pragma once

#include "core/runs/row_delivery.h"
#include "core/sending/progress_row.h"

#include <map>
#include <vector>

// How the rows of a run ended, one count per way.
struct CRun_Counts
{
    int sent = 0;
    int failed = 0;
    int unconfirmed = 0;
    int skipped = 0;
    int excluded = 0;
    int stopped = 0;
};

// The progress rows of a run and what is counted over them: where each row stands,
// the rows changed since the window last looked, the rows finished in the current
// pass and the attempts made. A plain value: the run calls it under its one lock.
class CProgress_Rows
{
public:
    // `retries`: the retry passes after the first.
    CProgress_Rows(std::vector<CProgress_Row> rows, int retries);

    int Size() const { return int(rows_.size()); }
    const CProgress_Row &operator[](int row) const { return rows_[size_t(row)]; }
    const std::vector<CProgress_Row> &All() const { return rows_; }
    qint64 FinishedInPass() const { return finishedInPass_; }
    // Every row of the run is finished in the current pass.
    bool PassComplete() const { return finishedInPass_ == qint64(rows_.size()); }
    qint64 Attempts() const { return attempts_; }

    // Readies the rows of a pass and returns the ones to queue, in row order: the
    // waiting ones, and the refused ones with a retry due (their retry raised). Every
    // other row counts as finished in this pass.
    std::vector<int> StartPass();
    bool AnyRetryDue() const;
    // The run ends: a row never sent ends "Stopped"; one refused with a retry due is
    // stopped keeping its result; one queued for a retry but never claimed ends "Save".
    void Finalise();

    // A device took the row and starts its submission.
    void Claim(int row, int port);
    // The row never goes out: `screened` is Excluded or Skipped. `port` is the device
    // that took it, shown when no device had claimed the row before.
    void Screen(int row, ERow_State screened, int port);
    // A claimed row that did not go out waits again, for any device.
    void GiveBack(int row);
    // An attempt ended with `result` in pass `pass`. Returns whether a retry is due:
    // refused, with retry passes left for the row and for the run.
    bool Finish(int row, const CRow_Result &result, int pass);
    void MarkSentItem(int row);

    // With reports requested: the parts of the row's submission, from the reference the
    // modem gave each (a part without one cannot be matched); each is pending again.
    void SetSentParts(int row, const std::vector<int> &references);
    // A report for one part (numbered from 1). True when the row's delivery text changed.
    bool NoteReport(int row, int part, const CPart_Delivery &delivery);

    CRun_Counts Counts() const;
    // The rows screened out, for the run database.
    std::vector<CScreened_Row> Screened() const;
    // Rows changed since the last call, ascending.
    std::vector<int> TakeChanged();

private:
    void MarkChanged(int row);
    QString DeliveryText(int row) const;

    std::vector<CProgress_Row> rows_;
    // Per row with reports requested: its sent parts by part number (as the run database
    // numbers them), each with the last report matched to it.
    std::map<int, std::map<int, CPart_Delivery>> deliveries_;
    std::vector<char> changed_;
    std::vector<int> changedRows_;
    qint64 finishedInPass_ = 0;
    qint64 attempts_ = 0;
    int retries_ = 0;
};
