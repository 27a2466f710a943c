/*
 * Wraps one lock-file descriptor, opened on first use and closed on destruction. Hold takes a
 * one-byte write lock at the offset of the run, Release unlocks it, and IsHeld probes for a lock
 * on that byte. Because the locks belong to the open file description, a probe through the
 * object's own descriptor cannot see its own lock, so IsHeld opens a second description for that
 * case.
 */
#include "core/runs/run_lock.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

CRun_Lock_File::CRun_Lock_File(QString path) : path_(std::move(path)) {}

CRun_Lock_File::~CRun_Lock_File()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool CRun_Lock_File::Open()
{
    if (fd_ >= 0)
        return true;
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

namespace {

struct flock ByteOf(qint64 run, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(run);
    lock.l_len = 1;
    lock.l_pid = 0; // required by open-file-description locks
    return lock;
}

} // namespace

bool CRun_Lock_File::Hold(qint64 run)
{
    // A run of zero or below has no byte and is refused before the file is opened.
    if (run <= 0 || !Open())
        return false;
    struct flock lock = ByteOf(run, F_WRLCK);
    // F_OFD_SETLK does not wait: a conflicting lock makes it fail at once, and Hold returns false.
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

void CRun_Lock_File::Release(qint64 run)
{
    if (fd_ < 0 || run <= 0)
        return;
    struct flock lock = ByteOf(run, F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &lock);
}

bool CRun_Lock_File::IsHeld(qint64 run)
{
    if (run <= 0 || !Open())
        return false;
    struct flock probe = ByteOf(run, F_WRLCK);
    if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0)
        return false;
    // Our own description's lock never conflicts with itself: ask through a second one.
    if (probe.l_type == F_UNLCK) {
        const int other = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC);
        if (other < 0)
            return false;
        struct flock mine = ByteOf(run, F_WRLCK);
        const bool held = ::fcntl(other, F_OFD_GETLK, &mine) == 0 && mine.l_type != F_UNLCK;
        ::close(other);
        return held;
    }
    return true;
}
