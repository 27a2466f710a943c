#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The 8-bit code page of the product's files and AT traffic: Windows-1252.

// Text to Windows-1252 bytes. A character the code page lacks (a surrogate pair
// counts as one character) becomes `replacement`: '?' is what the platform's
// own conversion writes, some callers ask for '#'.
QByteArray ToWindows1252(const QString &text, char replacement = '?');

// Windows-1252 bytes to text. The five bytes the code page leaves undefined
// (81 8D 8F 90 9D) map to the control characters of the same code, as the
// platform's conversion does.
QString FromWindows1252(QByteArrayView bytes);

// True when every character of the text has a Windows-1252 byte.
bool FitsWindows1252(const QString &text);
