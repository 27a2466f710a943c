#include "stores/store_file.h"

#include "app/codepage.h"
#include "app/text_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMark[2] = {char(0xFF), char(0xFE)};
constexpr int kMaxReopen = 64; // a file replaced this often while we wait is pathological

QByteArray NativePath(const QString &path) { return QFile::encodeName(path); }

CStore_Result Errno(EStore_Code code, int error, qint64 offset = -1)
{
    return CStore_Result::Fail(code, StoreFile::SystemErrorText(error), offset);
}

CStore_Mark MarkOf(const struct stat &st)
{
    return CStore_Mark{true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size)};
}

// Writes everything or reports why not. A short write without an error code means the
// system took part and refused the rest (a full disk or the file size limit).
CStore_Result WriteAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Errno(EStore_Code::WriteFailed, errno, done);
        if (n == 0)
            return Errno(EStore_Code::WriteFailed, ENOSPC, done);
        done += n;
    }
    return {};
}

int LockRetrying(int fd, int op)
{
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Splits decoded text at line feeds; a line cut by a chunk boundary is carried over.
class CChunk_Lines
{
public:
    explicit CChunk_Lines(const std::function<void(QStringView, bool)> &onLine) : onLine(onLine) {}

    void Feed(QString text)
    {
        if (text.contains(QChar(0xFEFF)))
            text.remove(QChar(0xFEFF));
        qsizetype start = 0;
        for (qsizetype lf = text.indexOf(u'\n'); lf >= 0; lf = text.indexOf(u'\n', start)) {
            const QStringView piece = QStringView(text).mid(start, lf - start);
            if (pending.isEmpty()) {
                onLine(piece, true);
            } else {
                pending += piece;
                onLine(pending, true);
                pending.clear();
            }
            start = lf + 1;
        }
        pending += QStringView(text).mid(start);
    }

    void Finish()
    {
        if (!pending.isEmpty())
            onLine(pending, false);
    }

private:
    const std::function<void(QStringView, bool)> &onLine;
    QString pending;
};

} // namespace

QString StoreFile::SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

CStore_Lock::~CStore_Lock()
{
    if (fd >= 0)
        ::close(fd);
}

CStore_Result CStore_Lock::Acquire(const QString &path, bool exclusive)
{
    const QByteArray native = NativePath(path);
    const int flags = exclusive ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
    for (int attempt = 0; attempt < kMaxReopen; ++attempt) {
        fd = ::open(native.constData(), flags, 0666);
        if (fd < 0)
            return Errno(EStore_Code::OpenFailed, errno);
        if (LockRetrying(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            return Errno(EStore_Code::OpenFailed, error);
        }
        struct stat held {};
        struct stat named {};
        ::fstat(fd, &held);
        if (::stat(native.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            mark = MarkOf(held);
            return {};
        }
        // Replaced or removed while we waited: lock whatever the name holds now.
        ::close(fd);
        fd = -1;
    }
    return CStore_Result::Fail(EStore_Code::OpenFailed,
                               QStringLiteral("The file keeps being replaced by another program."));
}

CStore_Result CStore_Lock::ReadFrom(qint64 offset, QByteArray &bytes, qint64 length) const
{
    bytes.clear();
    if (offset >= mark.size)
        return {};
    bytes.resize(length < 0 ? mark.size - offset : std::min(length, mark.size - offset));
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Errno(EStore_Code::ReadFailed, errno, offset + done);
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return {};
}

CStore_Result StoreFile::Append(const QString &path, const QString &text)
{
    CStore_Lock lock;
    if (auto r = lock.Acquire(path, true); !r.ok())
        return r;
    QByteArray bytes;
    if (lock.Mark().size == 0)
        bytes.append(kMark, 2);
    bytes += CStdioFileEx::EncodeText(text);
    return AppendLocked(lock, bytes);
}

CStore_Result StoreFile::AppendLocked(const CStore_Lock &lock, const QByteArray &bytes)
{
    const qint64 oldSize = lock.Mark().size;
    if (::lseek(lock.Fd(), 0, SEEK_END) < 0)
        return Errno(EStore_Code::WriteFailed, errno);
    auto r = WriteAll(lock.Fd(), bytes.constData(), bytes.size());
    if (!r.ok()) {
        // No torn record: a later append would otherwise glue onto half a line.
        if (::ftruncate(lock.Fd(), off_t(oldSize)) != 0)
            r.text += QStringLiteral(" (and the partial record could not be removed)");
        r.offset = oldSize;
    }
    return r;
}

CStore_Result StoreFile::ReadLines(const QString &path, const std::function<void(QStringView, bool)> &onLine,
                                   CStore_Mark *mark)
{
    CStore_Lock lock;
    if (auto r = lock.Acquire(path, false); !r.ok())
        return r;
    constexpr qint64 kChunk = 1 << 20; // even, so a UTF-16 unit never straddles two chunks
    CChunk_Lines lines(onLine);
    const qint64 size = lock.Mark().size;
    // Reading in chunks keeps a large store from being held twice (bytes and text).
    bool utf16 = false;
    qint64 offset = 0;
    QByteArray chunk;
    while (offset < size) {
        chunk.resize(std::min(kChunk, size - offset));
        const ssize_t n = ::pread(lock.Fd(), chunk.data(), size_t(chunk.size()), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Errno(EStore_Code::ReadFailed, errno, offset);
        if (n == 0)
            break;
        chunk.truncate(n);
        if (offset == 0)
            utf16 = chunk.size() >= 2 && chunk[0] == kMark[0] && chunk[1] == kMark[1];
        if (utf16) {
            if (chunk.size() % 2)
                chunk.chop(1); // an odd byte is read again with the next chunk, or dropped at the end
            if (chunk.isEmpty())
                break;
            QString text(chunk.size() / 2, Qt::Uninitialized);
            QChar *dst = text.data();
            const auto *src = reinterpret_cast<const uchar *>(chunk.constData());
            for (qsizetype i = 0; i < text.size(); ++i)
                dst[i] = QChar(ushort(src[2 * i] | (src[2 * i + 1] << 8)));
            lines.Feed(std::move(text));
        } else {
            lines.Feed(FromWindows1252(chunk));
        }
        offset += chunk.size();
    }
    lines.Finish();
    if (mark)
        *mark = lock.Mark();
    return {};
}

namespace {

// The new contents go to a temporary file beside the store, synced, then renamed
// over it: the store is always either the old file or the new one, never a mix.
CStore_Result WriteReplacement(const QString &path, const CStore_Lock &current, const QByteArray &body,
                               CStore_Mark *after)
{
    QByteArray tmpl = NativePath(path) + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return Errno(EStore_Code::OpenFailed, errno);
    struct stat held {};
    if (::fstat(current.Fd(), &held) == 0)
        ::fchmod(fd, held.st_mode & 07777);
    auto fail = [&](CStore_Result r) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return r;
    };
    if (auto r = WriteAll(fd, kMark, 2); !r.ok())
        return fail(r);
    if (auto r = WriteAll(fd, body.constData(), body.size()); !r.ok())
        return fail(r);
    if (::fsync(fd) != 0)
        return fail(Errno(EStore_Code::WriteFailed, errno));
    struct stat written {};
    ::fstat(fd, &written);
    if (::rename(tmpl.constData(), NativePath(path).constData()) != 0)
        return fail(Errno(EStore_Code::WriteFailed, errno));
    ::close(fd);
    if (after)
        *after = MarkOf(written);
    return {};
}

} // namespace

CStore_Result StoreFile::Rewrite(const QString &path, const CCompose &compose, CStore_Mark *after)
{
    CStore_Lock lock;
    if (auto r = lock.Acquire(path, true); !r.ok())
        return r;
    QByteArray body;
    if (auto r = compose(lock, body); !r.ok())
        return r;
    // The lock stays on the old file until the rename: appenders wait, then find the
    // new file under the name and append there.
    return WriteReplacement(path, lock, body, after);
}

CStore_Result StoreFile::RewriteKeepingAppended(const QString &path, const QByteArray &kept, const CStore_Mark &since,
                                                CStore_Mark *after)
{
    return Rewrite(
        path,
        [&](const CStore_Lock &current, QByteArray &body) -> CStore_Result {
            const CStore_Mark now = current.Mark();
            qint64 keepFrom = since.size;
            if (!since.exists) {
                keepFrom = 0; // everything in the file came after the load
            } else if (now.device != since.device || now.inode != since.inode || now.size < since.size) {
                return CStore_Result::Fail(EStore_Code::Changed,
                                           QStringLiteral("The file was changed by another window or program "
                                                          "since it was loaded."));
            }
            QByteArray tail;
            if (auto r = current.ReadFrom(keepFrom, tail); !r.ok())
                return r;
            // Appends to a file that was empty at load time start with their own mark.
            if (keepFrom < 2 && tail.startsWith(QByteArray(kMark, 2)))
                tail.remove(0, 2);
            // Nothing appended is the common case: the body is then shared, not copied.
            body = tail.isEmpty() ? kept : kept + tail;
            return {};
        },
        after);
}
