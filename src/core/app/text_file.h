#pragma once

#include "core/app/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Text files of the data folder: UTF-16LE whose byte-order mark FF FE is written by
// the first write at offset 0, so a file created without a write stays 0 bytes.
// Readers also take 8-bit Windows-1252 files (no mark).
//
// Every operation holds an advisory lock (flock) on the file, shared by every thread
// and process: appends never interleave, a reader never sees half an append. Whole
// rewrites go to a temporary file beside the old one, synced, then renamed over it:
// the file is always either the old one or the new one, and a failed rewrite keeps
// the old one.

// What a read saw of a file: which file it was and how long. A later rewrite keeps
// what was appended after `size` (a run appending while a viewer is open) and refuses
// when the file was replaced by another rewrite in the meantime.
struct CText_File_Mark
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
};

// A file held under its lock. The lock is on the file itself: a waiter that wakes up
// after a rewrite replaced the file notices and locks the new one.
class CText_File_Lock
{
public:
    CText_File_Lock() = default;
    CText_File_Lock(const CText_File_Lock &) = delete;
    CText_File_Lock &operator=(const CText_File_Lock &) = delete;
    ~CText_File_Lock();

    // exclusive: for appends and rewrites (creates a missing file, 0 bytes);
    // shared: for reading (a missing file is a failure).
    CResult Acquire(const QString &path, bool exclusive);

    int Fd() const { return fd; }
    CText_File_Mark Mark() const { return mark; }
    // The bytes from `offset` to the end (at most `length` when it is not negative).
    CResult ReadFrom(qint64 offset, QByteArray &bytes, qint64 length = -1) const;

private:
    int fd = -1;
    CText_File_Mark mark;
};

namespace TextFile {

// The bytes a text gets in a data-folder file: UTF-16LE, after the byte-order mark
// when `withMark` (the only place the mark is made).
QByteArray EncodeText(const QString &text, bool withMark = false);

// True when the bytes begin with the byte-order mark.
bool StartsWithMark(QByteArrayView bytes);

// The text of a whole file's bytes: UTF-16LE after a mark, else Windows-1252.
QString DecodeBytes(QByteArrayView bytes);

// Appends the text at the end, the mark first when the file is new or empty. A failed
// write leaves the file as it was.
CResult Append(const QString &path, const QString &text);

// The same, on a file the caller holds exclusively; `written` receives the number of
// bytes added.
CResult AppendLocked(const CText_File_Lock &lock, const QString &text, qint64 *written = nullptr);

// Creates a missing file: with only the mark, or empty. An existing file is left as
// it is. A mark that cannot be written leaves no file behind.
CResult CreateIfMissing(const QString &path, bool withMark);

// Reads the file under the shared lock and calls onLine for each line split at line
// feeds (`complete` is false for a last line without one). Byte-order marks are
// dropped wherever they stand; carriage returns are left to the caller. `mark`
// receives what was read.
CResult ReadLines(const QString &path, const std::function<void(QStringView line, bool complete)> &onLine,
                  CText_File_Mark *mark = nullptr);

// Every line, with one carriage return before its line feed (or at the end) removed;
// a final line without a line break counts; an empty file has no lines.
CResult_Of<QStringList> ReadAllLines(const QString &path);

// Builds the new contents from the locked current file: UTF-16LE bytes without the mark.
using CCompose = std::function<CResult(const CText_File_Lock &current, QByteArray &body)>;

// Replaces the whole file under the exclusive lock: the mark, then the body `compose`
// returns. A failure keeps the old file. `after` receives the new file's mark.
CResult Rewrite(const QString &path, const CCompose &compose, CText_File_Mark *after = nullptr);

// Rewrite with the mark and the text.
CResult RewriteText(const QString &path, const QString &text);

// Rewrite with `body` (UTF-16LE bytes without the mark), keeping the bytes appended
// after `since` (what the caller loaded). Changed when the file was replaced since then.
CResult RewriteKeepingAppended(const QString &path, const QByteArray &body, const CText_File_Mark &since,
                               CText_File_Mark *after = nullptr);

// The system's text for an error number.
QString SystemErrorText(int error);

} // namespace TextFile
