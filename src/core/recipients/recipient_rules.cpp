#include "core/recipients/recipient_rules.h"

#include "core/recipients/number_rules.h"

QString ValidateRecipientNumber(const CNumber_Set &target, const QString &raw, QString &error,
                                const CNumber_Checks &checks, const CNumber_Set &exclusion,
                                ImportCounters &counters)
{
    const QString n = NormaliseNumber(raw).trimmed();
    if (n.isEmpty()) {
        error = kMsgInvalidNumber;
        return {};
    }
    ++counters.totalReadable;
    if (HasInvalidNumberCharacters(n)) {
        error = kMsgInvalidNumber;
        return {};
    }
    ++counters.validNumbers;
    if (checks.skipDuplicates && target.ContainsNumber(n)) {
        ++counters.skippedDuplicates;
        error = kMsgNumberExists;
        return {};
    }
    if (checks.useExclusion && exclusion.ContainsNumber(n)) {
        ++counters.excludedNumbers;
        error = kMsgNumberExcluded;
        return {};
    }
    error.clear();
    return n;
}

bool AcceptPackedNumber(const CNumber_Set &target, CNumber_Key key, const CNumber_Checks &checks,
                        const CNumber_Set &exclusion, ImportCounters &counters)
{
    // A packed text needs no normalising and passes the character test: an
    // optional leading "+" and at most 18 digits.
    ++counters.totalReadable;
    ++counters.validNumbers;
    if (checks.skipDuplicates && target.ContainsKey(key)) {
        ++counters.skippedDuplicates;
        return false;
    }
    if (checks.useExclusion && exclusion.ContainsKey(key)) {
        ++counters.excludedNumbers;
        return false;
    }
    return true;
}

QString CheckEditedNumber(const CNumber_Set &list, const QString &original, const QString &typed,
                          const CNumber_Checks &checks, const CNumber_Set &exclusion)
{
    if (typed == original)
        return {};
    if (HasInvalidNumberCharacters(typed))
        return kMsgInvalidNumber;
    // The number is kept as typed, blanks included, and later goes into an AT
    // command: a tab or line break around it would pass the trimmed test above
    // but could end that command early, so no control character is taken.
    for (const QChar c : typed) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return kMsgInvalidNumber;
    }
    // The look-ups use the text as typed, which is also what gets stored.
    if (checks.skipDuplicates && list.ContainsNumber(typed))
        return kMsgNumberExists;
    if (checks.useExclusion && exclusion.ContainsNumber(typed))
        return kMsgNumberExcluded;
    return {};
}

qsizetype StagePastedNumbers(CRecipient_List &list, QStringView text, const QString &message,
                             const CNumber_Checks &checks, const CNumber_Set &exclusion,
                             ImportCounters &counters)
{
    // One pass to size the index and the block: a million cells must not rehash
    // the index a dozen times.
    qsizetype cells = 1;
    for (const QChar c : text)
        cells += (c == u'\n' || c == u'\t') ? 1 : 0;
    list.ReserveStaged(cells);

    qsizetype staged = 0;
    QString error;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        line = line.trimmed();
        // A trailing tab is appended to the line before the split; the empty cell
        // it makes is refused without being counted.
        qsizetype cellStart = 0;
        while (cellStart <= line.size()) {
            qsizetype tab = line.indexOf(u'\t', cellStart);
            if (tab < 0)
                tab = line.size();
            const QStringView cell = line.mid(cellStart, tab - cellStart).trimmed();
            cellStart = tab + 1;
            if (cell.isEmpty())
                continue;
            if (const CNumber_Key key = CNumber_Key::Of(cell); key.IsPacked()) {
                if (AcceptPackedNumber(list, key, checks, exclusion, counters)) {
                    list.StageKey(key, message);
                    ++staged;
                }
                continue;
            }
            QString number = ValidateRecipientNumber(list, cell.toString(), error, checks,
                                                     exclusion, counters);
            if (!number.isEmpty()) {
                list.StageRow({std::move(number), message});
                ++staged;
            }
        }
    }
    return staged;
}

QString TotalNumbersText(qsizetype rows)
{
    return QStringLiteral("Total Numbers : %1").arg(rows);
}

void NoteRowInserted(QString &appliedMessage, const QString &composerText)
{
    if (appliedMessage.isEmpty() && appliedMessage != composerText && !composerText.isEmpty())
        appliedMessage = composerText;
}

QString CharactersText(int count)
{
    return QStringLiteral("%1 Characters").arg(count);
}

QString ComposerTextFromEditor(const QString &editorText)
{
    QString text = editorText;
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

QString EditorTextFromComposer(const QString &composerText)
{
    QString text = composerText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString ApplyQuestionText(EApply_Mode mode)
{
    switch (mode) {
    case EApply_Mode::BlankRows:
        return QStringLiteral(
            "This action will copy the message of composer box to the blank list items. The "
            "messages of rest of the numbers remain unchanged.\n\nAre you sure you want to "
            "continue?");
    case EApply_Mode::SelectedRows:
        return QStringLiteral(
            "This action will copy the message of composer box to the selected numbers in the "
            "list. The messages of rest of the numbers remain unchanged.\n\nAre you sure you "
            "want to continue?");
    case EApply_Mode::AllRows:
        break;
    }
    return QStringLiteral("This action will copy the message of composer box to all numbers in "
                          "the list.\n\nAre you sure you want to continue?");
}
