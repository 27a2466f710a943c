#pragma once

#include "app/result.h"

#include <QByteArrayView>
#include <QString>

// A message written by the user in a text file: UTF-16LE with its mark (the program's
// own files), UTF-8 (with or without a mark), or Windows-1252. One final line break,
// which editors add, is not part of the message.
//
// Only regular files are read, and no more than kMaxMessageFileBytes of them: a message
// has at most 1600 characters, so anything larger is not a message. Bytes that are no
// text (a NUL, which is also what UTF-16 without its mark looks like, control codes,
// broken UTF-16) are refused; the offset of the failure is a byte offset.
inline constexpr qint64 kMaxMessageFileBytes = 16 * 1024;

CResult_Of<QString> ReadMessageFile(const QString &path);

// The text of a message file's bytes (the rule ReadMessageFile applies after reading).
CResult_Of<QString> DecodeMessageBytes(QByteArrayView bytes);
