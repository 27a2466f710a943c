#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The comma-separated parameters of an information line ("+CMGL: 3,\"REC READ\",,24"),
// split as TS 27.005 writes them: commas inside double quotes belong to the field.
struct CAt_Field
{
    QByteArray text;       // without the quotes; unquoted fields trimmed of blanks
    bool quoted = false;
    qsizetype begin = 0;   // where the field starts in the parameters (its opening quote, if any)

    bool isEmpty() const { return text.isEmpty() && !quoted; }
};

// An empty parameter text gives no field; "a,,b" gives an empty middle field. An
// unterminated quote runs to the end of the text.
QList<CAt_Field> SplitAtFields(QByteArrayView parameters);

// A decimal field (unquoted, digits only, at most 9 digits); nullopt otherwise.
std::optional<int> AtFieldNumber(const CAt_Field &field);

// The text after "<prefix>: " when the line starts with the prefix and a colon
// (blanks after the colon skipped); nullopt for another line.
std::optional<QByteArrayView> AtLineParameters(QByteArrayView line, QByteArrayView prefix);
