/*
 * Runs one AT-command channel over a serial device node: opening and locking it, raw byte I/O with
 * time-outs, and collecting a modem's reply to each command. Waits go through PollDevice or Pause,
 * which also watch an eventfd, so Cancel ends them with a Cancelled exception. SendCommand drops
 * stale input and writes. WaitForReply then feeds read bytes to a CAt_Reply_Collector until the
 * reply ends or the silence window or deadline runs out, and it stores the response and final
 * result. Bytes read between replies wait in kept_. When keepSms_ is set, unsolicited SMS
 * announcement lines collect in smsLines_, and a part-read one waits in smsCarry_. inStep_ records
 * whether the last reply ended cleanly; if it did not, the next SendCommand resynchronises first.
 */
#include "core/modem/serial_port.h"

#include "core/app/codepage.h"
#include "core/app/trace.h"
#include "core/modem/at_reply_collector.h"
#include "core/modem/port_registry.h"
#include "core/modem/sms_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <utility>

namespace {

speed_t SpeedOf(std::uint32_t baud)
{
    // An unsupported rate falls back to 9600 without error: 14400, for example, gives B9600.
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

// Used only to decide whether ThrowErrno looks up which processes hold the device.
bool IsBusyError(int error) { return error == EBUSY || error == EWOULDBLOCK || error == EACCES; }

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    // Rounded up: a wait must never end a fraction of a millisecond early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Clamping at 0 matters because poll treats a negative time-out as "wait forever".
    return left < 0 ? 0 : int(left);
}

} // namespace

// Compares every /proc/<pid>/fd link with the canonical device path and skips this process.
// Processes whose fd directory cannot be read list nothing, so the result can be incomplete. It
// reads "name (pid n), ..." and is empty when nothing matched.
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
            // Each process is named once, however many descriptors it holds on the device.
            break;
        }
    }
    return holders.join(QStringLiteral(", "));
}

CSMSSerialPort::CSMSSerialPort()
    : cancelFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // Without the eventfd, waits still check the cancel flag between polls, but a Cancel cannot
    // wake a poll early; poll skips the negative descriptor.
    if (cancelFd_ < 0)
        Trace(QStringLiteral("No cancel signal for a channel: %1").arg(QString::fromLocal8Bit(strerror(errno))));
}

CSMSSerialPort::~CSMSSerialPort()
{
    Close();
    if (cancelFd_ >= 0)
        ::close(cancelFd_);
}

void CSMSSerialPort::Cancel()
{
    // The flag is stored before the eventfd is signalled, so a poller woken by the write finds it
    // set in ThrowIfCancelled.
    cancelRequested_.store(true, std::memory_order_release);
    if (cancelFd_ >= 0) {
        const std::uint64_t one = 1;
        // Only fails when the counter is full, and then it is signalled already.
        [[maybe_unused]] const ssize_t n = ::write(cancelFd_, &one, sizeof one);
    }
}

void CSMSSerialPort::ResetCancel()
{
    cancelRequested_.store(false, std::memory_order_release);
    if (cancelFd_ >= 0) {
        std::uint64_t count = 0;
        // The non-blocking read resets the counter to zero. Left signalled, the eventfd would keep
        // waking PollDevice with no device event until its deadline.
        [[maybe_unused]] const ssize_t n = ::read(cancelFd_, &count, sizeof count);
    }
}

void CSMSSerialPort::ThrowIfCancelled() const
{
    if (CancelRequested())
        throw CSMSException::Cancelled(PortName(portNumber_));
}

// Returns the device's revents, or 0 on time-out. Cancellation is checked before and after each
// poll, so a Cancel that wakes the poll throws instead of looking like a time-out. EINTR restarts
// the poll with the time left to the fixed deadline.
short CSMSSerialPort::PollDevice(short events, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ThrowIfCancelled();
        pollfd p[2] = {{fd_, events, 0}, {cancelFd_, POLLIN, 0}};
        const int ready = ::poll(p, 2, RemainingMs(deadline)); // a negative fd is skipped
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            ThrowErrno(errno, QString());
        ThrowIfCancelled();
        if (ready == 0)
            return 0;
        if (p[0].revents != 0)
            return p[0].revents;
    }
}

// Sleeps while watching only the cancel eventfd, so device data is left for later reads. A zero or
// negative ms still checks for cancellation.
void CSMSSerialPort::Pause(int ms)
{
    if (ms <= 0) {
        ThrowIfCancelled();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        ThrowIfCancelled();
        pollfd p{cancelFd_, POLLIN, 0};
        const int left = RemainingMs(deadline);
        if (left == 0)
            return;
        if (::poll(&p, 1, left) < 0 && errno != EINTR)
            ThrowErrno(errno, QString());
    }
}

// Unlike Pause, reads the device during the wait into kept_, and the next WaitForReply feeds those
// bytes first. Once kept_ reaches kMaxReplyBytes, further bytes are read and discarded. A hang-up,
// an end of file after POLLIN, or a failed read only sets hungUp_ without throwing; DropStaleInput
// or WaitForReply then reports it.
void CSMSSerialPort::PauseKeepingReply(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    char buffer[4096];
    for (;;) {
        const int left = RemainingMs(deadline);
        if (left == 0 || hungUp_) {
            ThrowIfCancelled();
            return;
        }
        const short revents = PollDevice(POLLIN, left);
        if (revents == 0)
            continue;
        if (revents & POLLIN) {
            const qint64 n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0 && kept_.size() < kMaxReplyBytes) {
                kept_.append(buffer, n);
                continue;
            }
            if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN)))
                continue;
        }
        hungUp_ = true; // a hang-up, or a read that fails: the wait after says so
    }
}

// Always throws. The detail defaults to the device path, and for a busy error it names the
// holders, for example "/dev/ttyUSB0 (in use by x (pid 1234))".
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
    // Port 0 means "no port" and returns false without touching the current state.
    if (portNumber == 0)
        return false;
    Close();
    const QString path = DevicePathOfPort(portNumber);
    if (path.isEmpty()) {
        // The number and name are recorded before throwing, so the error and any later trace name
        // the requested port.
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
    // fd_ is not set yet, so Close would not release this descriptor; each setup failure closes it
    // before throwing.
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
    // Raw 8N1 with no hardware or software flow control; CLOCAL stops the modem status lines from
    // gating the port.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~tcflag_t(CRTSCTS | PARENB | CSTOPB | CSIZE);
    tio.c_cflag |= CS8;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0, read returns at once with whatever is buffered. That is why Read
    // treats 0 as "no data" and every wait happens in poll.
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

    // The channel state is set only after every setup step succeeded. inStep_ starts true, so the
    // first SendCommand does not resynchronise.
    fd_ = fd;
    timeoutMs_ = timeoutMs;
    inStep_ = true;
    kept_.clear();
    smsCarry_.clear();
    hungUp_ = false;
    return true;
}

void CSMSSerialPort::Close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    // fd_ is cleared before close, so the object counts as closed even when close fails; that
    // failure is only traced.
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
    ThrowIfCancelled();
    // One deadline of timeoutMs_ covers the whole write, so a slow line throws ETIMEDOUT even
    // after some bytes went out.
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
        // EAGAIN, or a write of 0 bytes, waits for room to write. A hang-up or error on the device
        // throws EIO.
        const short revents = PollDevice(POLLOUT, RemainingMs(deadline));
        if (revents == 0)
            ThrowErrno(ETIMEDOUT, QString());
        if (revents & (POLLHUP | POLLERR | POLLNVAL))
            ThrowErrno(EIO, QStringLiteral("%1 hung up").arg(devicePath_));
    }
    return written;
}

qint64 CSMSSerialPort::Read(char *buffer, qint64 capacity)
{
    if (fd_ < 0)
        ThrowErrno(EBADF, QString());
    for (;;) {
        // Never blocks: returns 0 when nothing is buffered, including on EAGAIN, and the caller
        // waits through WaitForData.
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
    // poll takes an int time-out, hence the cap. POLLIN together with POLLHUP still returns true,
    // so buffered data is read before the hang-up is reported.
    const short revents = PollDevice(POLLIN, int(std::min<std::uint32_t>(timeoutMs, INT32_MAX)));
    if (revents == 0)
        return false;
    if (revents & POLLIN)
        return true;
    // A USB modem pulled out mid-exchange: hang-up instead of data.
    ThrowErrno(EIO, QStringLiteral("%1 hung up").arg(devicePath_));
}

void CSMSSerialPort::DropStaleInput()
{
    kept_.clear();
    // A hang-up seen during PauseKeepingReply surfaces here, before the next command is written.
    if (hungUp_)
        ThrowErrno(EIO, QStringLiteral("%1 hung up").arg(devicePath_));
    char buffer[4096];
    QByteArray dropped;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // The zero time-out drains only what is already buffered; it never waits for more.
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            break;
        const qint64 n = Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Whole chunks are kept until the copy reaches 4096 bytes. Both the trace and the SMS scan
        // below use this copy.
        if (dropped.size() < 4096)
            dropped.append(buffer, n);
    }
    if (!dropped.isEmpty() && TraceEnabled())
        Trace(QStringLiteral("COM%1 stale: %2").arg(portNumber_).arg(QString::fromLatin1(dropped.toPercentEncoding(" +:,\"^"))));
    if (keepSms_ && !dropped.isEmpty()) {
        // A report that came after the last reply is stale for the next command, not
        // for its reader; one still arriving is finished by the next read.
        CAt_Framer framer;
        std::vector<CAt_Event> events;
        // The carried text goes first, so a header split across reads is framed whole.
        framer.Feed(std::exchange(smsCarry_, {}), events);
        framer.Feed(dropped, events);
        QList<QByteArray> lines;
        for (const CAt_Event &event : events) {
            if (event.kind == CAt_Event::EKind::Line && event.unsolicited)
                lines.append(event.text);
        }
        KeepSmsLines(lines, framer.PartialLine());
    }
}

namespace {

const char *const kSmsPrefixes[] = {"+CDS:", "+CDSI:", "+CMT:", "+CMTI:"};

bool IsSmsHeader(const QByteArray &line)
{
    return std::any_of(std::begin(kSmsPrefixes), std::end(kSmsPrefixes),
                       [&](const char *prefix) { return line.startsWith(prefix); });
}

// A line cut short that is, or may turn into, an SMS announcement.
bool MayBeSmsHeader(const QByteArray &partial)
{
    // Example: "+CM" is a start of "+CMT:", and "+CMTI: 1" starts with "+CMTI:"; both return true.
    // The isEmpty guard matters because every prefix starts with an empty view.
    const QByteArray line = partial.trimmed();
    return std::any_of(std::begin(kSmsPrefixes), std::end(kSmsPrefixes), [&](const char *prefix) {
        const QByteArrayView p(prefix);
        return line.startsWith(p) || (!line.isEmpty() && p.startsWith(line));
    });
}

} // namespace

// Overwrites smsCarry_, so callers must already have framed the previous carry: Listen,
// WaitForReply and DropStaleInput each take it out first.
void CSMSSerialPort::KeepSmsLines(const QList<QByteArray> &unsolicited, const QByteArray &partialLine)
{
    if (!keepSms_)
        return;
    QList<QByteArray> lines = unsolicited;
    // A header whose PDU or text line is still to come, or a header cut short, waits
    // for the next read with what came of it.
    QByteArray carry;
    // A header that ended the read while its body is still due is carried with its partial body
    // instead of stored, so header and body reach smsLines_ together.
    if (!lines.isEmpty() && IsSmsHeader(lines.last()) && BodyLineAfter(lines.last()) != EAt_Body::None)
        carry = lines.takeLast() + "\r\n" + partialLine;
    else if (MayBeSmsHeader(partialLine))
        carry = partialLine;
    smsCarry_ = carry;
    // The line after a header that has a body is kept even though it starts with no SMS prefix.
    bool keepBody = false;
    for (const QByteArray &line : lines) {
        const bool header = IsSmsHeader(line);
        if (header || keepBody) {
            // A reader that never comes must not make the channel grow without bound.
            if (smsLines_.size() < 10000)
                smsLines_.append(line);
        }
        // +CDS and +CMT bring their PDU or text on the next line.
        keepBody = header && BodyLineAfter(line) != EAt_Body::None;
    }
}

// For ms, reads and frames everything, keeping only SMS announcements; other unsolicited lines and
// kept_ are consumed and dropped. A closed port returns without touching kept_ or smsCarry_.
void CSMSSerialPort::Listen(int ms)
{
    using Clock = std::chrono::steady_clock;
    if (fd_ < 0)
        return;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    CAt_Framer framer;
    std::vector<CAt_Event> events;
    char buffer[4096];
    QByteArray pending = std::exchange(smsCarry_, {}) + std::exchange(kept_, {});
    for (;;) {
        if (!pending.isEmpty())
            framer.Feed(std::exchange(pending, {}), events);
        const qint64 left = RemainingMs(deadline);
        if (left <= 0 || !WaitForData(std::uint32_t(left)))
            break;
        const qint64 n = Read(buffer, sizeof buffer);
        if (n > 0)
            framer.Feed(QByteArrayView(buffer, n), events);
    }
    QList<QByteArray> lines;
    for (const CAt_Event &event : events) {
        if (event.kind == CAt_Event::EKind::Line && event.unsolicited)
            lines.append(event.text);
    }
    // An announcement cut by the end of the wait is finished by the next read.
    KeepSmsLines(lines, framer.PartialLine());
}

void CSMSSerialPort::Resynchronise()
{
    using Clock = std::chrono::steady_clock;
    // The quiet period is a quarter of the time-out, between 1 and kResyncQuietMs: a timeoutMs_ of
    // 2 gives 0, which becomes 1.
    const int quiet = std::clamp(int(std::min<std::uint32_t>(timeoutMs_, INT32_MAX) / 4), 1, kResyncQuietMs);
    // A modem that never stops talking still gets its command after one time-out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    // Input is dropped again each time more arrives within the quiet period. The loop ends after a
    // quiet period with no data, or once timeoutMs_ has passed in total.
    for (;;) {
        DropStaleInput();
        const int left = std::min(quiet, RemainingMs(deadline));
        if (left == 0)
            break;
        const short revents = PollDevice(POLLIN, left);
        if (!(revents & POLLIN))
            break; // quiet, or a hang-up the write reports
    }
    Trace(QStringLiteral("COM%1: resynchronised after a lost answer").arg(portNumber_));
}

void CSMSSerialPort::SendCommand(QByteArrayView command)
{
    // Resynchronises only when the previous wait did not end cleanly.
    if (fd_ >= 0 && !inStep_)
        Resynchronise();
    inStep_ = true;
    if (fd_ >= 0)
        DropStaleInput();
    // Handed to the CAt_Reply_Collector of the next WaitForReply.
    lastCommandPrefix_ = ReplyPrefixOf(command);
    if (TraceEnabled())
        Trace(QStringLiteral("COM%1 <- %2").arg(portNumber_).arg(QString::fromLatin1(command.toByteArray().trimmed())));
    Write(command);
}

void CSMSSerialPort::ExpectBodyEcho(QByteArrayView body)
{
    // Lines of the body that ClassifyFinalLine rates as final results go to the next
    // WaitForReply's collector. Example: body "hi\rOK" is split into "hi" and "OK".
    echoedResultLines_.clear();
    qsizetype start = 0;
    // The loop runs to i == size, so a last line without CR or LF is still checked. NULs become
    // spaces before classification.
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
    // The time-out doubles as the silence window, and it stays the same after a prompt.
    return WaitFor(terminator, timeoutMs_);
}

bool CSMSSerialPort::WaitFor(QByteArrayView terminator, std::uint32_t silenceMs)
{
    return WaitForReply(terminator, silenceMs, silenceMs, false);
}

bool CSMSSerialPort::WaitForUnpromptedResult(std::uint32_t promptSilenceMs, std::uint32_t resultSilenceMs)
{
    // Waits for "OK" and accepts a prompt that arrives late; after the prompt, resultSilenceMs
    // replaces promptSilenceMs.
    return WaitForReply("OK", promptSilenceMs, resultSilenceMs, true);
}

bool CSMSSerialPort::WaitForReply(QByteArrayView terminator, std::uint32_t silenceMs, std::uint32_t afterPromptMs,
                                  bool latePrompt)
{
    using Clock = std::chrono::steady_clock;
    // The echo of a body can only come before the first wait after it.
    CAt_Reply_Collector reply(terminator, lastCommandPrefix_, std::exchange(echoedResultLines_, {}));
    if (latePrompt)
        reply.AwaitLatePrompt();
    response_.clear();
    lastFinal_ = EAt_Final::None;
    lastFinalLine_.clear();
    // Any bytes that Feed accepts restart the silence window. The overall deadline is silence
    // times kReplyDeadlineFactor, so a modem trickling a byte just inside each window is still cut
    // off at the deadline.
    auto silence = std::chrono::milliseconds(silenceMs);
    Clock::time_point deadline = Clock::now() + silence * kReplyDeadlineFactor;
    Clock::time_point silentUntil = Clock::now() + silence;
    bool prompted = false;
    // The late prompt: from here on the wait is for the body's result.
    const auto afterPrompt = [&] {
        if (prompted || !reply.PromptSeen())
            return;
        prompted = true;
        silence = std::chrono::milliseconds(afterPromptMs);
        deadline = Clock::now() + silence * kReplyDeadlineFactor;
        silentUntil = Clock::now() + silence;
    };
    // The rest of an announcement the last read ended inside of comes first.
    if (!smsCarry_.isEmpty())
        reply.Feed(std::exchange(smsCarry_, {}));
    if (!kept_.isEmpty())
        reply.Feed(std::exchange(kept_, {}));
    afterPrompt();
    // A pending hang-up is checked only after kept bytes are fed, so a reply already complete in
    // kept_ is still returned.
    if (hungUp_ && !reply.Ended())
        ThrowErrno(EIO, QStringLiteral("%1 hung up").arg(devicePath_));
    char buffer[4096];
    while (!reply.Ended()) {
        const Clock::time_point until = std::min(silentUntil, deadline);
        if (!WaitForData(std::uint32_t(RemainingMs(until))))
            break;
        const qint64 n = Read(buffer, sizeof buffer);
        if (n > 0 && reply.Feed(QByteArrayView(buffer, n)))
            silentUntil = Clock::now() + silence;
        afterPrompt();
        // A reply growing past kMaxReplyBytes ends the wait unfinished, so inStep_ becomes false
        // and the next command resynchronises.
        if (!reply.Ended() && reply.Size() >= kMaxReplyBytes) {
            Trace(QStringLiteral("COM%1: reply over %2 bytes, wait ended").arg(portNumber_).arg(kMaxReplyBytes));
            break;
        }
    }
    KeepSmsLines(reply.Unsolicited(), reply.PartialLine());
    lastFinal_ = reply.Final();
    lastFinalLine_ = QString::fromLatin1(reply.FinalLine());
    const bool found = reply.Found();
    // Its answer may still come and answer the next command instead: a time-out, or an
    // "OK" where only a prompt or a refusal answers (a late answer of an earlier command).
    inStep_ = reply.Ended() && !(terminator == ">" && lastFinal_ == EAt_Final::Ok);
    // The kept reply bytes are decoded as Windows-1252 text.
    response_ = FromWindows1252(reply.Kept());
    if (TraceEnabled())
        Trace(QStringLiteral("COM%1 -> %2%3").arg(portNumber_).arg(response_.trimmed(),
                                                                      found ? QString() : QStringLiteral(" [no %1]").arg(QString::fromLatin1(terminator.toByteArray()))));
    // Only a failed wait is trimmed; a found reply keeps its surrounding whitespace.
    if (!found)
        response_ = response_.trimmed();
    return found;
}
