#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Text files of the data folder: UTF-16LE whose byte-order mark FF FE is written by
// the first write at offset 0, so a file created without a write stays 0 bytes.
// Readers also take 8-bit Windows-1252 files (no mark). Every operation on one path
// holds that path's lock, so appends from several threads never interleave and a
// reader never sees half an append. Whole-file rewrites go through a temporary file
// and an atomic rename: a failed rewrite keeps the old file.
class CStdioFileEx
{
public:
    // Appends the text; writes the mark first when the file is new or empty.
    static bool Append(const QString &path, const QString &text, QString *error = nullptr);

    // Creates a missing file: with only the mark, or empty. An existing file is
    // left as it is. A mark that cannot be written leaves no file behind.
    static bool CreateIfMissing(const QString &path, bool withMark, QString *error = nullptr);

    // Replaces the whole file with the mark and the text.
    static bool Rewrite(const QString &path, const QString &text, QString *error = nullptr);

    // Calls onLine for every line, with a trailing CR LF (or a lone CR or LF)
    // removed; stops early when onLine returns false. A final line without a
    // line break counts; an empty file has no lines.
    static bool ReadLines(const QString &path, const std::function<bool(const QString &)> &onLine,
                          QString *error = nullptr);
    static std::optional<QStringList> ReadAllLines(const QString &path, QString *error = nullptr);

    // The text of a whole file's bytes: UTF-16LE after a mark, else Windows-1252.
    static QString DecodeBytes(QByteArrayView bytes);

    // The bytes a text gets in a data-folder file (UTF-16LE, no mark).
    static QByteArray EncodeText(const QString &text);
};
