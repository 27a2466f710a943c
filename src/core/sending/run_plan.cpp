/*
 * Estimates a run without sending: it screens rows as the run would, counts the SMS parts each
 * message makes in the first device's mode, and sums the pause time the pacing adds. Part counts
 * are cached per message text, so a repeated message is planned once.
 */
#include "core/sending/run_plan.h"

#include "core/app/app_services.h"
#include "core/modem/sms_planner.h"

#include <QHash>

#include <algorithm>

int MessageParts(const QString &message, const QString &number, ESms_Mode mode, const CSms_Format_Choice &format)
{
    const QString text = FoldLineBreaks(message);
    if (mode == ESms_Mode::Text)
        return int(PlanTextMessage(text, number, format.unicode).size());
    return int(PlanPduMessage(text, number, QString(), format.flash, format.unicode, 0).size());
}

namespace {

// Time one device spends on a message of `parts` SMS at the pacing, besides the modem.
qint64 MessageTimeMs(int parts, ESms_Mode mode, const CPacing &pacing)
{
    const qint64 perPart = pacing.afterBodyPauseMs + (mode == ESms_Mode::Text ? pacing.afterPromptPauseMs : 0);
    return pacing.afterSubmitPauseMs + qint64(parts) * perPart;
}

} // namespace

CRun_Plan PlanRun(const std::vector<CRun_Input_Row> &rows, const CSend_Options &options,
                  const std::function<bool(const QString &)> &isExcluded, const CPacing &pacing)
{
    CRun_Plan plan;
    plan.rows = qint64(rows.size());
    plan.devices = int(options.devices.size());
    // With no devices the plan assumes PDU mode.
    const ESms_Mode mode = options.devices.empty() ? ESms_Mode::Pdu : options.devices.front().mode;
    QHash<QString, bool> seen;
    QHash<QString, int> partsOf;
    qint64 busyMs = 0;
    for (const CRun_Input_Row &row : rows) {
        if (options.useExclusion && isExcluded && isExcluded(row.number)) {
            ++plan.excluded;
            continue;
        }
        // Excluded rows never reach the seen set, so only a row that is counted to send can make a
        // later row a duplicate.
        const QString key = row.number.toCaseFolded();
        if (options.skipDuplicates && seen.contains(key)) {
            ++plan.skipped;
            continue;
        }
        seen.insert(key, true);
        auto parts = partsOf.constFind(row.message);
        if (parts == partsOf.constEnd())
            parts = partsOf.insert(row.message, MessageParts(row.message, row.number, mode, options.format));
        // The first row to send sets minParts, so a plan with nothing to send keeps 0 for both
        // bounds.
        plan.minParts = plan.toSend == 0 ? *parts : std::min(plan.minParts, *parts);
        plan.maxParts = std::max(plan.maxParts, *parts);
        plan.totalSms += *parts;
        ++plan.toSend;
        busyMs += MessageTimeMs(*parts, mode, pacing);
    }
    const int devices = std::max(plan.devices, 1);
    // Busy time is split evenly over the devices, rounded up, plus one start gap per device; 10001
    // ms over 2 devices gives 5001 ms plus two gaps.
    plan.estimatedMs = (busyMs + devices - 1) / devices + qint64(devices) * pacing.senderStartGapMs;
    if (options.PausesOn() && plan.toSend > 1)
        plan.estimatedMs += (plan.toSend - 1) / options.pauseEvery * qint64(options.pauseLengthMs);
    return plan;
}
