#pragma once

#include "stores/store_result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

// What a load saw of a store file: which file it was and how long. A later rewrite
// keeps what was appended after `size` (a run appending while a viewer is open) and
// refuses when the file was replaced by another rewrite in the meantime.
struct CStore_Mark
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
};

// A store file held under an advisory lock (flock) shared by every thread and
// process that uses the stores. The lock is on the file itself: a waiter that wakes
// up after a rewrite replaced the file notices and locks the new one.
class CStore_Lock
{
public:
    CStore_Lock() = default;
    CStore_Lock(const CStore_Lock &) = delete;
    CStore_Lock &operator=(const CStore_Lock &) = delete;
    ~CStore_Lock();

    // exclusive: for appends and rewrites (creates a missing file, 0 bytes);
    // shared: for reading (a missing file is a failure).
    CStore_Result Acquire(const QString &path, bool exclusive);

    int Fd() const { return fd; }
    CStore_Mark Mark() const { return mark; }
    // The bytes from `offset` to the end (at most `length` when it is not negative).
    CStore_Result ReadFrom(qint64 offset, QByteArray &bytes, qint64 length = -1) const;

private:
    int fd = -1;
    CStore_Mark mark;
};

namespace StoreFile {

// Appends the text as UTF-16LE at the end, the byte-order mark first when the file is
// empty, under the exclusive lock. A failed write leaves the file as it was.
CStore_Result Append(const QString &path, const QString &text);

// Appends bytes as they are at the end of the file the caller holds exclusively; a
// failed write leaves the file as it was.
CStore_Result AppendLocked(const CStore_Lock &lock, const QByteArray &bytes);

// Reads the file under the shared lock and calls onLine for each line split at line
// feeds (`complete` is false for a last line without one). Byte-order marks are
// dropped wherever they stand; carriage returns are left to the caller. UTF-16LE
// after a mark, else Windows-1252. `mark` receives what was read.
CStore_Result ReadLines(const QString &path,
                        const std::function<void(QStringView line, bool complete)> &onLine,
                        CStore_Mark *mark = nullptr);

// Builds the new contents from the locked current file: UTF-16LE bytes without the mark.
using CCompose = std::function<CStore_Result(const CStore_Lock &current, QByteArray &body)>;

// Replaces the whole file atomically (temporary file, sync, rename) under the exclusive
// lock: the mark, then the body `compose` returns. A failure keeps the old file.
// `after` receives the new file's mark.
CStore_Result Rewrite(const QString &path, const CCompose &compose, CStore_Mark *after = nullptr);

// Rewrite with `body` (UTF-16LE bytes without the mark), keeping the bytes appended after `since` (what the caller
// loaded). Changed when the file was replaced since then.
CStore_Result RewriteKeepingAppended(const QString &path, const QByteArray &body, const CStore_Mark &since,
                                     CStore_Mark *after = nullptr);

// The system's text for the last failed call (errno).
QString SystemErrorText(int error);

} // namespace StoreFile
