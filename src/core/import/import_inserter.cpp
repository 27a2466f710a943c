#include "import/import_inserter.h"

#include "recipients/recipient_rules.h"

QString CImport_Inserter::Check(const QString &token)
{
    if (request.validateAsNumber)
        return ValidateRecipientNumber(target, token, error, CNumber_Checks{request.skipDuplicates, request.useExclusion},
                                       exclusion, counters);
    // The value check (template texts): trimmed, not empty, not already listed.
    const QString value = token.trimmed();
    if (value.isEmpty()) {
        error = kMsgEnterValidDetails;
        return {};
    }
    if (request.skipDuplicates && target.ContainsNumber(value)) {
        error = kMsgValueExists;
        return {};
    }
    return value;
}

QString CImport_Inserter::Offer(const QString &token)
{
    return Offer(token, request.setMessage ? request.message : QString());
}

QString CImport_Inserter::Offer(const QString &token, const QString &message)
{
    QString accepted = Check(token);
    if (accepted.isEmpty())
        return {};
    target.StageRow(CRecipient_Row{accepted, message});
    ++staged;
    return accepted;
}
