#pragma once

#include <QString>

#include <optional>

// A text file a command reads a message or a list from: UTF-16LE with its mark (the
// program's own files), UTF-8, or Windows-1252. One final line break, which editors
// add, is dropped.
std::optional<QString> ReadCliTextFile(const QString &path, QString *error);
