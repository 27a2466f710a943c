#pragma once

#include <QString>

#include <optional>

// A list file a command reads (numbers, exclusion numbers), of any length: UTF-16LE
// with its mark (the program's own files), UTF-8, or Windows-1252. One final line
// break, which editors add, is dropped. (Messages come through ReadMessageFile.)
std::optional<QString> ReadListFile(const QString &path, QString *error);
