#include "modem/serial_port.h"

#include "app/codepage.h"
#include "app/trace.h"
#include "modem/port_registry.h"
#include "modem/sms_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

speed_t SpeedOf(std::uint32_t baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B9600;
    }
}

bool IsBusyError(int error) { return error == EBUSY || error == EWOULDBLOCK || error == EACCES; }

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : int(left);
}

} // namespace

QString DescribeDeviceHolders(const QString &devicePath)
{
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const qint64 self = qint64(::getpid());
    QStringList holders;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric || id == self)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            if (QFileInfo(fdDir + u'/' + fd).symLinkTarget() != target)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                          : QStringLiteral("process");
            holders << QStringLiteral("%1 (pid %2)").arg(name, pid);
            break;
        }
    }
    return holders.join(QStringLiteral(", "));
}

CSMSSerialPort::CSMSSerialPort() = default;

CSMSSerialPort::~CSMSSerialPort()
{
    Close();
}

void CSMSSerialPort::ThrowErrno(int error, const QString &what) const
{
    QString detail = what.isEmpty() ? devicePath_ : what;
    if (IsBusyError(error) && !devicePath_.isEmpty()) {
        const QString holders = DescribeDeviceHolders(devicePath_);
        if (!holders.isEmpty())
            detail += QStringLiteral(" (in use by %1)").arg(holders);
    }
    throw CSMSException::PlatformError(error, detail);
}

bool CSMSSerialPort::Open(int portNumber, std::uint32_t timeoutMs, std::uint32_t baud)
{
    if (portNumber == 0)
        return false;
    Close();
    const QString path = DevicePathOfPort(portNumber);
    if (path.isEmpty()) {
        portNumber_ = portNumber;
        devicePath_ = PortName(portNumber);
        ThrowErrno(ENOENT, QStringLiteral("%1: no such serial port").arg(PortName(portNumber)));
    }
    return OpenDevice(path, portNumber, timeoutMs, baud);
}

bool CSMSSerialPort::OpenDevice(const QString &devicePath, int portNumber, std::uint32_t timeoutMs,
                                std::uint32_t baud)
{
    if (portNumber == 0)
        return false;
    Close();
    portNumber_ = portNumber;
    devicePath_ = devicePath;
    const QByteArray nativePath = QFile::encodeName(devicePath);
    // Non-blocking: a serial line without carrier must not hold the open.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        ThrowErrno(errno, QString());
    auto fail = [&](int error) {
        ::close(fd);
        ThrowErrno(error, QString());
    };
    // Exclusive use: flock keeps out cooperating programs (and this program's
    // other channels), TIOCEXCL keeps out other openers where the kernel honours it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        fail(errno == EWOULDBLOCK ? EBUSY : errno);
    ::ioctl(fd, TIOCEXCL);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        fail(errno);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~tcflag_t(CRTSCTS | PARENB | CSTOPB | CSIZE);
    tio.c_cflag |= CS8;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, SpeedOf(baud));
    ::cfsetospeed(&tio, SpeedOf(baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        fail(errno);
    // Modem lines are best effort: a pseudo-terminal has none.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);

    fd_ = fd;
    timeoutMs_ = timeoutMs;
    return true;
}

void CSMSSerialPort::Close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    if (::close(fd) != 0)
        Trace(QStringLiteral("Closing %1 failed: %2").arg(devicePath_, QString::fromLocal8Bit(strerror(errno))));
}

qint64 CSMSSerialPort::Write(const char *bytes, qint64 count)
{
    if (fd_ < 0)
        ThrowErrno(EBADF, QString());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    qint64 written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_, bytes + written, size_t(count - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            ThrowErrno(errno, QString());
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            ThrowErrno(errno, QString());
        if (ready == 0)
            ThrowErrno(ETIMEDOUT, QString());
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            ThrowErrno(EIO, QStringLiteral("%1 hung up").arg(devicePath_));
    }
    return written;
}

qint64 CSMSSerialPort::Read(char *buffer, qint64 capacity)
{
    if (fd_ < 0)
        ThrowErrno(EBADF, QString());
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size_t(capacity));
        if (n > 0)
            return n;
        if (n == 0) {
            // A raw terminal also reads 0 bytes when nothing is buffered; only a
            // hang-up (the device went away) is a failure.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                ThrowErrno(EIO, QStringLiteral("%1 hung up").arg(devicePath_));
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return 0;
        ThrowErrno(errno, QString());
    }
}

bool CSMSSerialPort::WaitForData(std::uint32_t timeoutMs)
{
    if (fd_ < 0)
        ThrowErrno(EBADF, QString());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            ThrowErrno(errno, QString());
        if (ready == 0)
            return false;
        if (p.revents & POLLIN)
            return true;
        // A USB modem pulled out mid-exchange: hang-up instead of data.
        ThrowErrno(EIO, QStringLiteral("%1 hung up").arg(devicePath_));
    }
}

void CSMSSerialPort::DropStaleInput()
{
    char buffer[4096];
    QByteArray dropped;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            break;
        const qint64 n = Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (dropped.size() < 4096)
            dropped.append(buffer, n);
    }
    if (!dropped.isEmpty() && TraceEnabled())
        Trace(QStringLiteral("COM%1 stale: %2").arg(portNumber_).arg(QString::fromLatin1(dropped.toPercentEncoding(" +:,\"^"))));
}

void CSMSSerialPort::SendCommand(QByteArrayView command)
{
    if (fd_ >= 0)
        DropStaleInput();
    lastCommandPrefix_ = ReplyPrefixOf(command);
    if (TraceEnabled())
        Trace(QStringLiteral("COM%1 <- %2").arg(portNumber_).arg(QString::fromLatin1(command.toByteArray().trimmed())));
    Write(command);
}

void CSMSSerialPort::ExpectBodyEcho(QByteArrayView body)
{
    echoedResultLines_.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i < body.size() && body[i] != '\r' && body[i] != '\n')
            continue;
        const QByteArray line = body.sliced(start, i - start).toByteArray().replace('\0', ' ').trimmed();
        if (ClassifyFinalLine(line) != EAt_Final::None)
            echoedResultLines_.append(line);
        start = i + 1;
    }
}

bool CSMSSerialPort::WaitFor(QByteArrayView terminator)
{
    // The echo of a body can only come before the first wait after it.
    QList<QByteArray> echoLeft = std::exchange(echoedResultLines_, {});
    response_.clear();
    lastFinal_ = EAt_Final::None;
    const bool wantsOk = terminator == "OK";
    const bool wantsPrompt = terminator == ">";
    CAt_Framer framer;
    std::vector<CAt_Event> events;
    QByteArray raw;
    QByteArray kept; // raw minus unsolicited lines
    qint64 keptUpTo = 0;
    bool found = false;
    bool ended = false;
    char buffer[4096];

    auto keepUpTo = [&](qint64 offset) {
        if (offset > keptUpTo) {
            kept.append(raw.constData() + keptUpTo, offset - keptUpTo);
            keptUpTo = offset;
        }
    };

    while (!ended) {
        if (!WaitForData(timeoutMs_))
            break;
        const qint64 n = Read(buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (qint64 i = 0; i < n; ++i) {
            if (buffer[i] == '\0')
                buffer[i] = ' ';
        }
        raw.append(buffer, n);
        events.clear();
        framer.Feed(QByteArrayView(buffer, n), events);
        for (const CAt_Event &ev : events) {
            if (ev.kind == CAt_Event::EKind::Line && ev.unsolicited
                && !(lastCommandPrefix_.size() > 1 && ev.text.startsWith(lastCommandPrefix_))) {
                keepUpTo(ev.begin);
                keptUpTo = ev.end;
                continue;
            }
            if (ended)
                continue;
            if (ev.kind == CAt_Event::EKind::Prompt && wantsPrompt) {
                found = ended = true;
                keepUpTo(ev.end + (raw.size() > ev.end && raw[ev.end] == ' ' ? 1 : 0));
            } else if (ev.kind == CAt_Event::EKind::Line && ev.final != EAt_Final::None
                       && echoLeft.removeOne(ev.text)) {
                continue; // a body line echoed back
            } else if (ev.kind == CAt_Event::EKind::Line && ev.final != EAt_Final::None
                       && (wantsOk || wantsPrompt)) {
                lastFinal_ = ev.final;
                found = ev.final == EAt_Final::Ok && wantsOk;
                ended = true;
                keepUpTo(ev.end);
            }
        }
        if (!wantsOk && !wantsPrompt && raw.contains(terminator)) {
            found = ended = true;
            keepUpTo(raw.size());
        }
        if (!ended && raw.size() >= kMaxReplyBytes) {
            Trace(QStringLiteral("COM%1: reply over %2 bytes, wait ended").arg(portNumber_).arg(kMaxReplyBytes));
            break;
        }
    }
    if (!ended)
        keepUpTo(raw.size());
    response_ = FromWindows1252(kept);
    if (TraceEnabled())
        Trace(QStringLiteral("COM%1 -> %2%3").arg(portNumber_).arg(response_.trimmed(),
                                                                      found ? QString() : QStringLiteral(" [no %1]").arg(QString::fromLatin1(terminator.toByteArray()))));
    if (!found)
        response_ = response_.trimmed();
    return found;
}
