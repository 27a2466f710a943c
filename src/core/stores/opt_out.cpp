/*
 * Recognises replies asking for no more messages and records their senders: OptOutWords builds the
 * folded word set, IsOptOutText matches a reply against it, and AddOptOut puts the number in the
 * in-force "Opt-out" list.
 */
#include "core/stores/opt_out.h"


namespace {

// Entries are trimmed and case-folded, empty ones are dropped, and repeats are kept once, in
// first-seen order.
QStringList FoldedWords(const QStringList &given)
{
    QStringList words;
    for (const QString &word : given) {
        const QString folded = word.trimmed().toCaseFolded();
        if (!folded.isEmpty() && !words.contains(folded))
            words << folded;
    }
    return words;
}

} // namespace

QStringList OptOutWords()
{
    // A setting without a single word would let every reply through: the defaults stay.
    const QStringList set = FoldedWords(qEnvironmentVariable("BULKSMS_OPT_OUT_WORDS").split(u','));
    if (!set.isEmpty())
        return set;
    return FoldedWords({QStringLiteral("STOP"), QStringLiteral("STOPALL"), QStringLiteral("UNSUBSCRIBE"),
                        QStringLiteral("CANCEL"), QStringLiteral("END"), QStringLiteral("QUIT")});
}

bool IsOptOutText(const QString &text, const QStringList &words)
{
    return words.contains(text.trimmed().toCaseFolded());
}

CResult AddOptOut(const CExclusion_Store &store, const QString &number)
{
    return store.AddNumber(kOptOutListName, number, true);
}
