/*
 * Checks offered tokens and stages the accepted ones in the target list, counting each one staged.
 * Tokens that CNumber_Key packs are checked and staged as keys through OfferPacked. Any other
 * token goes through Check, which applies the recipient number rules or, when the request does not
 * validate numbers, a trimmed, non-empty, not-yet-listed check, and is then staged as a row.
 */
#include "core/import/import_inserter.h"

#include "core/recipients/recipient_rules.h"

namespace {
// An empty message that lives for the whole program, so OfferLatin1 can bind a reference to it
// when the request sets no message.
const QString kNoMessage;
}

QString CImport_Inserter::Check(const QString &token)
{
    // Whatever text the number rules return is what gets staged and returned, and `error` holds
    // their reason on a refusal.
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

bool CImport_Inserter::OfferPacked(CNumber_Key key, const QString &message)
{
    const CNumber_Checks checks{request.skipDuplicates, request.useExclusion};
    if (!AcceptPackedNumber(target, key, checks, exclusion, counters))
        return false;
    target.StageKey(key, message);
    ++staged;
    return true;
}

bool CImport_Inserter::OfferLatin1(QByteArrayView token)
{
    const QString &message = request.setMessage ? request.message : kNoMessage;
    if (request.validateAsNumber) {
        const CNumber_Key key = CNumber_Key::OfLatin1(token);
        // A packed key is checked without making a QString; other tokens are widened from Latin-1
        // and take the text path.
        if (key.IsPacked() && !key.IsEmptyText())
            return OfferPacked(key, message);
    }
    return !Offer(QString::fromLatin1(token), message).isEmpty();
}

QString CImport_Inserter::Offer(const QString &token, const QString &message)
{
    if (request.validateAsNumber) {
        const CNumber_Key key = CNumber_Key::Of(token);
        // An accepted packed number returns the token as given, not a rewritten text.
        if (key.IsPacked() && !key.IsEmptyText())
            return OfferPacked(key, message) ? token : QString();
    }
    QString accepted = Check(token);
    if (accepted.isEmpty())
        return {};
    target.StageRow(CRecipient_Row{accepted, message});
    ++staged;
    return accepted;
}
