#include "core/app/text_file.h"

#include "core/app/codepage.h"

#include <QFile>

#include <atomic>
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

CResult Errno(EResult_Code code, int error, qint64 offset = -1)
{
    return CResult::Fail(code, TextFile::SystemErrorText(error), offset);
}

CText_File_Mark MarkOf(const struct stat &st)
{
    return CText_File_Mark{true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size)};
}

// Writes everything or reports why not. A short write without an error code means the
// system took part and refused the rest (a full disk or the file size limit).
CResult WriteAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Errno(EResult_Code::WriteFailed, errno, done);
        if (n == 0)
            return Errno(EResult_Code::WriteFailed, ENOSPC, done);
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

QString Utf16Text(QByteArrayView bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar *dst = text.data();
    const auto *src = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = QChar(ushort(src[2 * i] | (src[2 * i + 1] << 8)));
    return text;
}

// A temporary file beside `path`, created with the permissions a new file gets;
// removed again unless Release()d.
class CTemporary_File
{
public:
    explicit CTemporary_File(const QString &path)
    {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            name = NativePath(path) + ".new-" + QByteArray::number(qint64(::getpid())) + '-' +
                   QByteArray::number(counter.fetch_add(1));
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    CTemporary_File(const CTemporary_File &) = delete;
    CTemporary_File &operator=(const CTemporary_File &) = delete;
    ~CTemporary_File()
    {
        if (fd >= 0)
            ::close(fd);
        if (fd >= 0 && !released)
            ::unlink(name.constData());
    }

    bool Opened() const { return fd >= 0; }
    int Fd() const { return fd; }
    const char *Name() const { return name.constData(); }
    void Release() { released = true; }

private:
    QByteArray name;
    int fd = -1;
    bool released = false;
};

// The new contents go to a temporary file beside the file, synced, then renamed over
// it: the file is always either the old one or the new one, never a mix.
CResult WriteReplacement(const QString &path, const CText_File_Lock &current, const QByteArray &body,
                         CText_File_Mark *after)
{
    CTemporary_File temporary(path);
    if (!temporary.Opened())
        return Errno(EResult_Code::CannotOpen, errno);
    struct stat held {};
    if (::fstat(current.Fd(), &held) == 0)
        ::fchmod(temporary.Fd(), held.st_mode & 07777);
    const QByteArray mark = TextFile::EncodeText({}, true);
    if (auto r = WriteAll(temporary.Fd(), mark.constData(), mark.size()); !r.ok())
        return r;
    if (auto r = WriteAll(temporary.Fd(), body.constData(), body.size()); !r.ok())
        return r;
    if (::fsync(temporary.Fd()) != 0)
        return Errno(EResult_Code::WriteFailed, errno);
    struct stat written {};
    ::fstat(temporary.Fd(), &written);
    if (::rename(temporary.Name(), NativePath(path).constData()) != 0)
        return Errno(EResult_Code::WriteFailed, errno);
    temporary.Release();
    if (after)
        *after = MarkOf(written);
    return {};
}

} // namespace

QString TextFile::SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray TextFile::EncodeText(const QString &text, bool withMark)
{
    const qsizetype head = withMark ? 2 : 0;
    QByteArray bytes(head + text.size() * 2, Qt::Uninitialized);
    char *out = bytes.data();
    if (withMark) {
        *out++ = kMark[0];
        *out++ = kMark[1];
    }
    for (const QChar c : text) {
        *out++ = char(c.unicode() & 0xFF);
        *out++ = char(c.unicode() >> 8);
    }
    return bytes;
}

bool TextFile::StartsWithMark(QByteArrayView bytes)
{
    return bytes.size() >= 2 && bytes[0] == kMark[0] && bytes[1] == kMark[1];
}

QString TextFile::DecodeBytes(QByteArrayView bytes)
{
    if (StartsWithMark(bytes))
        return Utf16Text(bytes.sliced(2, (bytes.size() - 2) & ~qsizetype(1)));
    return FromWindows1252(bytes);
}

CText_File_Lock::~CText_File_Lock()
{
    if (fd >= 0)
        ::close(fd);
}

CResult CText_File_Lock::Acquire(const QString &path, bool exclusive)
{
    const QByteArray native = NativePath(path);
    const int flags = exclusive ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
    for (int attempt = 0; attempt < kMaxReopen; ++attempt) {
        fd = ::open(native.constData(), flags, 0666);
        if (fd < 0)
            return Errno(EResult_Code::CannotOpen, errno);
        if (LockRetrying(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            return Errno(EResult_Code::CannotOpen, error);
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
    return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("The file keeps being replaced by another program."));
}

CResult CText_File_Lock::ReadFrom(qint64 offset, QByteArray &bytes, qint64 length) const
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
            return Errno(EResult_Code::ReadFailed, errno, offset + done);
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return {};
}

CResult TextFile::Append(const QString &path, const QString &text)
{
    CText_File_Lock lock;
    if (auto r = lock.Acquire(path, true); !r.ok())
        return r;
    return AppendLocked(lock, text);
}

CResult TextFile::AppendLocked(const CText_File_Lock &lock, const QString &text, qint64 *written)
{
    const qint64 oldSize = lock.Mark().size;
    const QByteArray bytes = EncodeText(text, oldSize == 0);
    if (::lseek(lock.Fd(), 0, SEEK_END) < 0)
        return Errno(EResult_Code::WriteFailed, errno);
    auto r = WriteAll(lock.Fd(), bytes.constData(), bytes.size());
    if (!r.ok()) {
        // No torn record: a later append would otherwise glue onto half a line.
        if (::ftruncate(lock.Fd(), off_t(oldSize)) != 0)
            r.text += QStringLiteral(" (and the partial record could not be removed)");
        r.offset = oldSize;
        return r;
    }
    if (written)
        *written = bytes.size();
    return r;
}

CResult TextFile::CreateIfMissing(const QString &path, bool withMark)
{
    const QByteArray native = NativePath(path);
    if (::access(native.constData(), F_OK) == 0)
        return {};
    if (!withMark) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Errno(EResult_Code::CannotOpen, errno);
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    // The mark goes into a temporary file that is then linked under the name, so a
    // full disk never leaves the name at 0 bytes. A file that appeared meanwhile is kept.
    CTemporary_File temporary(path);
    if (!temporary.Opened())
        return Errno(EResult_Code::CannotOpen, errno);
    const QByteArray mark = EncodeText({}, true);
    if (auto r = WriteAll(temporary.Fd(), mark.constData(), mark.size()); !r.ok())
        return r;
    if (::link(temporary.Name(), native.constData()) != 0 && errno != EEXIST)
        return Errno(EResult_Code::WriteFailed, errno);
    return {};
}

CResult TextFile::ReadLines(const QString &path, const std::function<void(QStringView, bool)> &onLine,
                            CText_File_Mark *mark)
{
    CText_File_Lock lock;
    if (auto r = lock.Acquire(path, false); !r.ok())
        return r;
    constexpr qint64 kChunk = 1 << 20; // even, so a UTF-16 unit never straddles two chunks
    CChunk_Lines lines(onLine);
    const qint64 size = lock.Mark().size;
    // Reading in chunks keeps a large file from being held twice (bytes and text).
    bool utf16 = false;
    qint64 offset = 0;
    QByteArray chunk;
    while (offset < size) {
        chunk.resize(std::min(kChunk, size - offset));
        const ssize_t n = ::pread(lock.Fd(), chunk.data(), size_t(chunk.size()), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Errno(EResult_Code::ReadFailed, errno, offset);
        if (n == 0)
            break;
        chunk.truncate(n);
        if (offset == 0)
            utf16 = StartsWithMark(chunk);
        if (utf16) {
            if (chunk.size() % 2)
                chunk.chop(1); // an odd byte is read again with the next chunk, or dropped at the end
            if (chunk.isEmpty())
                break;
            lines.Feed(Utf16Text(chunk));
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

CResult_Of<QStringList> TextFile::ReadAllLines(const QString &path)
{
    QStringList lines;
    const CResult r = ReadLines(path, [&lines](QStringView line, bool) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines.append(line.toString());
    });
    if (!r.ok())
        return r;
    return lines;
}

CResult TextFile::Rewrite(const QString &path, const CCompose &compose, CText_File_Mark *after)
{
    CText_File_Lock lock;
    if (auto r = lock.Acquire(path, true); !r.ok())
        return r;
    QByteArray body;
    if (auto r = compose(lock, body); !r.ok())
        return r;
    // The lock stays on the old file until the rename: appenders wait, then find the
    // new file under the name and append there.
    return WriteReplacement(path, lock, body, after);
}

CResult TextFile::RewriteText(const QString &path, const QString &text)
{
    return Rewrite(path, [&](const CText_File_Lock &, QByteArray &body) {
        body = EncodeText(text);
        return CResult();
    });
}

CResult TextFile::RewriteKeepingAppended(const QString &path, const QByteArray &kept, const CText_File_Mark &since,
                                         CText_File_Mark *after)
{
    return Rewrite(
        path,
        [&](const CText_File_Lock &current, QByteArray &body) -> CResult {
            const CText_File_Mark now = current.Mark();
            qint64 keepFrom = since.size;
            if (!since.exists) {
                keepFrom = 0; // everything in the file came after the load
            } else if (now.device != since.device || now.inode != since.inode || now.size < since.size) {
                return CResult::Fail(EResult_Code::Changed,
                                     QStringLiteral("The file was changed by another window or program "
                                                    "since it was loaded."));
            }
            QByteArray tail;
            if (auto r = current.ReadFrom(keepFrom, tail); !r.ok())
                return r;
            // Appends to a file that was empty at load time start with their own mark.
            if (keepFrom < 2 && StartsWithMark(tail))
                tail.remove(0, 2);
            // Nothing appended is the common case: the body is then shared, not copied.
            body = tail.isEmpty() ? kept : kept + tail;
            return {};
        },
        after);
}
