#pragma once

#include "core/app/result.h"

#include <QString>

// A message written by the user in a text file, read as every user text file is
// (ReadUserTextFile): only regular files, no more than kMaxMessageFileBytes of them
// (a message has at most 1600 characters, so anything larger is not a message), and
// bytes that are no text refused.
inline constexpr qint64 kMaxMessageFileBytes = 16 * 1024;

CResult_Of<QString> ReadMessageFile(const QString &path);
