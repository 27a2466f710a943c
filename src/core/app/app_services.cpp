/*
 * Shared helpers for names and text. They check user-chosen list names, build the message shown
 * for a failed file operation, and fold CR LF pairs into LF, with a variant that traces the
 * lengths and the number of pairs. Each call works only on its arguments.
 */
#include "core/app/app_services.h"

#include "core/app/product.h"
#include "core/app/trace.h"

bool IsValidListName(const QString &name)
{
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // Control characters 1 to 31 are refused.
        if (u >= 1 && u <= 31)
            return false;
    }
    static const QString forbidden = QStringLiteral("\"\\/?*<>|");
    for (const QChar c : name) {
        if (forbidden.contains(c))
            return false;
    }
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // Characters 128 to 255 are refused; code points above 255 pass.
        if (u >= 128 && u <= 255)
            return false;
    }
    // Names the platform reserves for devices. Only the single-digit forms count:
    // "com10" is an ordinary name.
    const QString lower = name.toLower();
    if (lower == u"con" || lower == u"nul" || lower == u"prn" || lower == u"aux")
        return false;
    // Refuses "com1" to "com9" and "lpt1" to "lpt9"; "com0" passes.
    if (lower.size() == 4 && (lower.startsWith(u"com") || lower.startsWith(u"lpt"))
        && lower[3] >= u'1' && lower[3] <= u'9')
        return false;
    return true;
}

bool HasForbiddenNameCharacters(const QString &name)
{
    // This set differs from IsValidListName's: it includes ':'.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name) {
        if (forbidden.contains(c))
            return true;
    }
    return false;
}

QString FileErrorText(const QString &fileError)
{
    // Only the first 4096 characters are used, and a success text counts as no text.
    QString text = fileError.left(4096);
    if (text == u"The operation completed successfully.")
        text.clear();
    text = text.trimmed();
    // A file-creation failure gets a fixed creation or disk-space text, and the system text is
    // left out.
    if (text.startsWith(u"Failure creating file."))
        return QStringLiteral("Error in File creation.\n\nOR\n\nThere is not enough space on the disk.");
    if (!text.isEmpty())
        return kMsgFileAccessError + QStringLiteral("\n\nOR\n\n") + text;
    return kMsgFileAccessError;
}

QString FoldLineBreaks(const QString &text, int *pairsReplaced)
{
    QString out;
    out.reserve(text.size());
    int pairs = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A CR is folded only when an LF follows it. For example, "a\r\nb\rc" gives "a\nb\rc" with
        // one pair counted.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += u'\n';
            ++i;
            ++pairs;
        } else {
            out += text[i];
        }
    }
    if (pairsReplaced)
        *pairsReplaced = pairs;
    return out;
}

QString FoldLineBreaksTraced(const QString &text)
{
    int pairs = 0;
    const QString folded = FoldLineBreaks(text, &pairs);
    // The lengths are in UTF-16 units, so the length after is the length before minus the pairs.
    Trace(QStringLiteral("current length : %1\n").arg(text.size()));
    Trace(QStringLiteral("rep count : %1\n").arg(pairs));
    Trace(QStringLiteral("new length : %1\n").arg(folded.size()));
    return folded;
}
