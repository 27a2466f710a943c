#pragma once

#include "core/app/result.h"

#include <QByteArrayView>
#include <QString>

// A text file the user wrote and a command or window reads (a message, a list of
// numbers): UTF-16LE with its mark (the program's own files), UTF-8 (with or without a
// mark), or Windows-1252 when the bytes are not valid UTF-8. One final line break,
// which editors add, is not part of the text.
//
// Bytes that are no text are refused, so a binary file never becomes a message or a
// list: a NUL (also what UTF-16 without its mark looks like), control codes other than
// tab, line feed and carriage return, broken UTF-16. The offset of such a failure is a
// byte offset.
CResult_Of<QString> DecodeUserText(QByteArrayView bytes);

// Reads a regular file of at most `maxBytes` and decodes it as DecodeUserText does.
// A device, a pipe or a folder is refused without being read (a pipe would wait for
// a writer); a larger file is TooLarge, at offset `maxBytes`.
CResult_Of<QString> ReadUserTextFile(const QString &path, qint64 maxBytes);
