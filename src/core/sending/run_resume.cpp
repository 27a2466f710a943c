/*
 * Builds the plan for taking up an ended run from the run store. PlanResume reads the run's
 * summary and refuses a run that is still sending or already resumed. It recovers the send options
 * from the stored definition, then sorts the run's row records into rows to send again and rows
 * that may already be delivered. The plan's Definition turns the result into a new run definition
 * that points back at the old run. InterruptedRunQuestion words the prompt that offers the resume.
 */
#include "core/sending/run_resume.h"

#include "core/runs/run_store_location.h"
#include "core/sending/run_definition.h"

CRun_Definition CResume_Plan::Definition(const QString &origin) const
{
    // The new definition reuses the old run's message and the options PlanResume recovered; only
    // the origin is new.
    CRun_Definition definition = MakeRunDefinition(origin, run.definition.message, options);
    // PlanResume refuses a run whose summary already has resumedBy set, so this link is what makes
    // a second resume fail.
    definition.resumedFrom = run.id;
    return definition;
}

CResult_Of<CResume_Plan> PlanResume(CRun_Store &store, qint64 id, bool includeUnconfirmed)
{
    CResult_Of<CRun_Summary> run = store.Run(id);
    if (!run.ok())
        return run.result;
    const CRun_Summary &summary = run.value;
    if (summary.state == ERun_State::Running)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("Run %1 is still sending.").arg(id));
    if (summary.resumedBy > 0)
        return CResult::Fail(EResult_Code::InvalidFormat,
                             QStringLiteral("Run %1 was already resumed by run %2.").arg(id).arg(summary.resumedBy));
    // A stored definition whose options cannot be read yields no options, and the resume is
    // refused rather than run with defaults.
    const std::optional<CSend_Options> options = RunOptions(summary.definition);
    if (!options)
        return CResult::Fail(EResult_Code::InvalidFormat,
                             QStringLiteral("The options of run %1 cannot be read.").arg(id));
    CResult_Of<std::vector<CRun_Row_Record>> rows = store.Rows(id);
    if (!rows.ok())
        return rows.result;

    CResume_Plan plan;
    plan.run = summary;
    plan.options = *options;
    // Rows keep their stored order. Example: row A unconfirmed, then row B in a not-sent state.
    // Without includeUnconfirmed, rows holds B only and unconfirmed holds A. With it, rows holds A
    // then B.
    for (CRun_Row_Record &row : rows.value) {
        // A committing row of a run that no longer runs is unconfirmed, whether or not
        // its run was settled yet.
        const bool mayBeDelivered =
            row.state == ERun_Row_State::Unconfirmed || row.state == ERun_Row_State::Committing;
        if (mayBeDelivered && includeUnconfirmed)
            plan.rows.push_back({row.number, row.message});
        if (mayBeDelivered) {
            // The record is moved only after its number and message were copied into plan.rows
            // just above, so these two steps must stay in this order.
            plan.unconfirmed.push_back(std::move(row));
        } else if (IsNotSentState(row.state)) {
            plan.rows.push_back({row.number, row.message});
            plan.notSent.push_back(std::move(row));
        }
    }
    // When unconfirmed rows exist, the text gives their count, telling the user that asking for
    // them would leave something to send.
    if (plan.rows.empty())
        return CResult::Fail(EResult_Code::InvalidFormat,
                             plan.unconfirmed.empty()
                                 ? QStringLiteral("Run %1 has no rows left to send.").arg(id)
                                 : QStringLiteral("Run %1 has no rows left to send; %2 unconfirmed rows go again "
                                                  "only when asked for.").arg(id).arg(plan.unconfirmed.size()));
    return plan;
}

QString InterruptedRunQuestion(const CRun_Summary &run)
{
    const CRun_Counts_By_State &c = run.counts;
    // Uses the end time when one was recorded (endedMs > 0), else the start time, since an
    // interrupted run may have no end time.
    return QStringLiteral("A sending run was interrupted on %1: %2 sent, %3 unconfirmed, %4 not sent. Resume it?")
        .arg(RunTimeText(run.endedMs > 0 ? run.endedMs : run.startedMs))
        .arg(c.sent)
        .arg(c.UnconfirmedTotal())
        .arg(c.NotSentTotal());
}
