#include "stores/opt_out.h"

#include "stores/exclusion_rules.h"

#include <mutex>

namespace {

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
    // Reading the list and writing it back is one step: the readers of several modems
    // answer at once, and an interleaved pair would drop one of the numbers.
    static std::mutex oneAtATime;
    std::lock_guard guard(oneAtATime);
    QStringList lists;
    if (CResult r = store.ReadIndex(lists); !r.ok() && r.code != EResult_Code::Missing)
        return r;
    if (!lists.contains(kOptOutListName)) {
        if (CResult r = store.CreateList(kOptOutListName, {number}); !r.ok())
            return r;
    } else {
        QStringList numbers;
        if (CResult r = store.ReadList(kOptOutListName, numbers); !r.ok() && r.code != EResult_Code::Missing)
            return r;
        const QString key = ExclusionKey(number);
        bool known = false;
        for (const QString &listed : numbers)
            known = known || ExclusionKey(listed) == key;
        if (!known) {
            numbers << number;
            if (CResult r = store.SaveList(kOptOutListName, numbers); !r.ok())
                return r;
        }
    }
    QStringList inForce;
    if (CResult r = store.ReadInForce(inForce); !r.ok() && r.code != EResult_Code::Missing)
        return r;
    if (inForce.contains(kOptOutListName))
        return CResult{};
    inForce << kOptOutListName;
    return store.SaveInForce(inForce);
}
