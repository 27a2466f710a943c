/*
 * Writes a run's life to the run store through its id: Open begins the run once, every row write
 * is a no-op until then, and Close ends it. Attempt maps the attempt kind onto a stored row state
 * and stores the row's Status text with it.
 */
#include "core/sending/run_record.h"

#include "core/sending/row_result.h"

CRun_Record::CRun_Record(std::shared_ptr<CRun_Store> store, CRun_Definition definition)
    : store_(std::move(store)), definition_(std::move(definition))
{
}

CResult CRun_Record::Open(const std::vector<CProgress_Row> &rows)
{
    if (!store_ || id_ > 0)
        return {};
    std::vector<CRun_Row_Input> inputs;
    inputs.reserve(rows.size());
    for (const CProgress_Row &row : rows)
        inputs.push_back({row.number, row.message, ERun_Row_State::Waiting});
    CResult_Of<qint64> id = store_->BeginRun(definition_, inputs);
    // If the store cannot begin the run, id_ stays 0, so Kept stays false and every later write
    // succeeds without writing.
    if (!id.ok())
        return id.result;
    id_ = id.value;
    return {};
}

CResult CRun_Record::Committing(int row, int port)
{
    if (!Kept())
        return {};
    return store_->MarkCommitting(id_, row, port);
}

CResult CRun_Record::Attempt(int row, int port, const CAttempt_Outcome &outcome)
{
    if (!Kept())
        return {};
    ERun_Row_State state = ERun_Row_State::Waiting; // not sent: back in the queue
    switch (outcome.kind) {
    case EAttempt_Kind::Confirmed: state = ERun_Row_State::Sent; break;
    case EAttempt_Kind::Failed: state = ERun_Row_State::Failed; break;
    case EAttempt_Kind::Unconfirmed: state = ERun_Row_State::Unconfirmed; break;
    case EAttempt_Kind::NotSent: break;
    }
    // A NotSent attempt stores an empty status text, since its result is None.
    return store_->RecordOutcome(id_, row, state, port, RowResultText(outcome.Result()));
}

CResult CRun_Record::SentParts(int row, const QString &deviceKey, const QString &number,
                               const std::vector<int> &references)
{
    if (!Kept())
        return {};
    return store_->RecordSentParts(id_, row, deviceKey, number, references);
}

CResult CRun_Record::Close(bool stopped, const std::vector<CScreened_Row> &screened)
{
    if (!Kept())
        return {};
    // A stop request ends the stored run as Stopped; otherwise it is Finished.
    return store_->EndRun(id_, stopped ? ERun_State::Stopped : ERun_State::Finished, screened);
}
