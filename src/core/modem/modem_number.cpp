#include "modem/modem_number.h"

#include "modem/pdu_encoder.h"

bool IsModemNumber(const QString &number)
{
    return IsEncodableNumber(number);
}

QString CheckedModemNumber(const QString &number)
{
    const QString trimmed = number.trimmed();
    return IsModemNumber(trimmed) ? trimmed : QString();
}
