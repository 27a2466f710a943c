/*
 * Checks destination and service centre numbers: an optional leading "+" followed by 1 to 20 ASCII
 * digits, checked after trimming.
 */
#include "core/modem/modem_number.h"

bool IsModemNumber(const QString &number)
{
    // The "+" is not counted. "+" alone gives 0 digits and fails, 21 digits fail, and "+123"
    // passes.
    const qsizetype start = number.startsWith(u'+') ? 1 : 0;
    const qsizetype digits = number.size() - start;
    if (digits < 1 || digits > 20)
        return false;
    for (qsizetype i = start; i < number.size(); ++i) {
        if (number[i] < u'0' || number[i] > u'9')
            return false;
    }
    return true;
}

QString CheckedModemNumber(const QString &number)
{
    // The number is trimmed before the check, and the trimmed form is what is returned.
    const QString trimmed = number.trimmed();
    return IsModemNumber(trimmed) ? trimmed : QString();
}
