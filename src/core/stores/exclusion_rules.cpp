/*
 * Validates new exclusion list names and typed exclusion numbers, each returning the refusal text
 * or an empty text to accept. It also derives the normalised key that an exclusion line is matched
 * by.
 */
#include "core/stores/exclusion_rules.h"

#include "core/app/app_services.h"
#include "core/recipients/number_rules.h"

QString CheckNewListName(const QString &raw, const QStringList &available)
{
    const QString name = raw.trimmed();
    // The storable check runs first, so the reserved-name and duplicate checks only ever see a
    // trimmed, well-formed name.
    if (!IsStorableListName(name))
        return kMsgInvalidName;
    if (name == kIndexListName)
        return kMsgAnotherName;
    if (available.contains(name, Qt::CaseInsensitive))
        return kMsgListNameExists;
    return {};
}

bool IsStorableListName(const QString &name)
{
    return !name.isEmpty() && name == name.trimmed() && name.size() <= kMaxListNameLength &&
           !name.contains(QChar(0)) && !HasForbiddenNameCharacters(name) && IsValidListName(name);
}

QString ExclusionKey(const QString &line)
{
    // Trimmed both before and after NormaliseNumber, so the key never has outer blanks.
    return NormaliseNumber(line.trimmed()).trimmed();
}

QString CheckExclusionNumber(const QString &typed, const QSet<QString> &keysInList)
{
    const QString number = typed.trimmed();
    // A '+' is accepted only as the first character: "+98765" passes, "98+765" is refused. The
    // length limit applies to the typed text, before normalising.
    if (number.isEmpty() || number.size() > kMaxNumberLength || number.lastIndexOf(u'+') > 0)
        return kMsgInvalidNumber;
    const QString key = ExclusionKey(number);
    if (HasInvalidNumberCharacters(key))
        return kMsgInvalidNumber;
    if (keysInList.contains(key))
        return kMsgNumberExists;
    return {};
}
