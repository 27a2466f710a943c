/*
 * Cleans and checks number texts before the recipient list takes them.
 */
#include "core/recipients/number_rules.h"

QString NormaliseNumber(const QString &raw)
{
    // Most numbers need no change: hand back the same (shared) text.
    bool clean = true;
    for (const QChar c : raw) {
        if (c == u'-' || c == u' ' || c == u'(' || c == u')' || c == u'.') {
            clean = false;
            break;
        }
    }
    // The scan also stops on ".", so a number whose only change is a decimal tail still reaches
    // the tail check below.
    if (clean)
        return raw;

    QString n;
    n.reserve(raw.size());
    for (const QChar c : raw) {
        if (c == u'-' || c == u' ' || c == u'(' || c == u')')
            continue;
        n.append(c);
    }
    const qsizetype dot = n.indexOf(u'.');
    if (dot >= 0) {
        bool zeroTail = true;
        for (qsizetype i = dot + 1; i < n.size(); ++i) {
            if (n[i] != u'0') {
                zeroTail = false;
                break;
            }
        }
        // A "." with nothing after it goes too, but "12.05" keeps its tail.
        if (zeroTail)
            n.truncate(dot);
    }
    return n;
}

bool HasInvalidNumberCharacters(const QString &number)
{
    const QString n = number.trimmed();
    if (n.isEmpty())
        return true;
    // A "+" anywhere past the first character is refused, e.g. "9+1" or "++1".
    if (n.lastIndexOf(u'+') > 0)
        return true;
    if (n.size() > kMaxNumberLength)
        return true;
    for (const QChar c : n) {
        const bool ok = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
        if (!ok)
            return true;
    }
    return false;
}
