/*
 * Splits the parameter text of an AT information line into fields, reads a field as a small
 * decimal number, and finds the parameter text that follows a given reply prefix.
 */
#include "core/modem/at_fields.h"

QList<CAt_Field> SplitAtFields(QByteArrayView parameters)
{
    QList<CAt_Field> fields;
    if (parameters.trimmed().isEmpty())
        return fields;
    qsizetype i = 0;
    const qsizetype n = parameters.size();
    while (true) {
        CAt_Field field;
        while (i < n && parameters[i] == ' ')
            ++i;
        field.begin = i;
        if (i < n && parameters[i] == '"') {
            field.quoted = true;
            const qsizetype close = parameters.indexOf('"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            field.text = parameters.sliced(i + 1, end - i - 1).toByteArray();
            i = close < 0 ? n : close + 1;
            while (i < n && parameters[i] != ',')
                ++i; // anything between the closing quote and the comma is dropped
        } else {
            const qsizetype comma = parameters.indexOf(',', i);
            const qsizetype end = comma < 0 ? n : comma;
            field.text = parameters.sliced(i, end - i).trimmed().toByteArray();
            i = end;
        }
        fields.append(field);
        // A trailing comma still makes a last field: "a," gives "a" and an empty field, because
        // the loop runs once more with i at the end.
        if (i >= n)
            break;
        ++i; // the comma
    }
    return fields;
}

std::optional<int> AtFieldNumber(const CAt_Field &field)
{
    // At most nine digits keep the value at or below 999,999,999, inside the int range, so the
    // loop cannot overflow; signs and quoted digits give nullopt.
    if (field.quoted || field.text.isEmpty() || field.text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : field.text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<QByteArrayView> AtLineParameters(QByteArrayView line, QByteArrayView prefix)
{
    // The colon must come right after the prefix: "+CMTI: \"SM\",3" with prefix "+CMTI" gives
    // "\"SM\",3", while "+CMTIX:" or the bare prefix gives nullopt.
    if (!line.startsWith(prefix) || line.size() <= prefix.size() || line[prefix.size()] != ':')
        return std::nullopt;
    QByteArrayView rest = line.sliced(prefix.size() + 1);
    while (!rest.isEmpty() && rest.front() == ' ')
        rest = rest.sliced(1);
    return rest;
}
