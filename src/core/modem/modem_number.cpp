#include "modem/modem_number.h"

bool IsModemNumber(const QString &number)
{
    if (number.isEmpty())
        return false;
    qsizetype digits = 0;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const char16_t c = number[i].unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
            continue;
        }
        if (c == u'+' && i == 0)
            continue;
        return false;
    }
    return digits > 0;
}

QString CheckedModemNumber(const QString &number)
{
    const QString trimmed = number.trimmed();
    return IsModemNumber(trimmed) ? trimmed : QString();
}
