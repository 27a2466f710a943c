#pragma once

#include <QString>
#include <QStringView>

// Decodes the "_xHHHH_" escapes that workbook writers put into strings for
// characters XML cannot carry (a carriage return is "_x000D_"); "_x005F_" escapes
// the underscore itself.
QString DecodeOoxmlEscapes(const QString &text);

// The part of a qualified XML name after its prefix or namespace separator.
QStringView LocalXmlName(QStringView name);
const char *LocalXmlName(const char *name);
