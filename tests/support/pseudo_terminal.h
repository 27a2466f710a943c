#pragma once

// Pseudo-terminals for the channel and simulator tests: a bare pair on which the test
// plays the modem, and a client that opens a simulated modem's terminal as a serial
// program does.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Waits up to timeoutMs for bytes on fd and appends one read of them; the count read,
// 0 on time-out, below 0 on an error or hang-up.
inline ssize_t ReadAvailable(int fd, int timeoutMs, QByteArray &into)
{
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return ready;
    if (!(p.revents & POLLIN))
        return -1;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, n);
    return n > 0 ? n : -1;
}

// A bare pseudo-terminal for channel tests: the test plays the modem on the master.
class CPtyPair
{
public:
    CPtyPair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = QString::fromLocal8Bit(::ptsname(master_));
        // Keep one slave descriptor so the master never sees a hang-up between opens.
        if (!path_.isEmpty())
            keeper_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~CPtyPair()
    {
        CloseMaster();
        if (keeper_ >= 0)
            ::close(keeper_);
    }
    const QString &Path() const { return path_; }
    void Send(const QByteArray &bytes) const { [[maybe_unused]] auto n = ::write(master_, bytes.constData(), size_t(bytes.size())); }
    // What the channel wrote, waiting up to timeoutMs for the first byte.
    QByteArray Receive(int timeoutMs = 1000) const
    {
        QByteArray out;
        while (ReadAvailable(master_, out.isEmpty() ? timeoutMs : 50, out) > 0) {
        }
        return out;
    }
    void CloseMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    void DropKeeper()
    {
        if (keeper_ >= 0)
            ::close(keeper_);
        keeper_ = -1;
    }
    int Master() const { return master_; }

private:
    int master_ = -1;
    int keeper_ = -1;
    QString path_;
};

// A terminal client as a serial program opens one: raw 8N1, no controlling terminal.
// Used by the tests to talk to a simulated modem through its pseudo-terminal.
class CPty_Client
{
public:
    CPty_Client() = default;
    explicit CPty_Client(const QString &path) { Open(path); }
    ~CPty_Client() { Close(); }
    CPty_Client(const CPty_Client &) = delete;
    CPty_Client &operator=(const CPty_Client &) = delete;

    bool Open(const QString &path)
    {
        Close();
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B9600);
        tcsetattr(fd, TCSANOW, &t);
        return true;
    }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool IsOpen() const { return fd >= 0; }

    bool Write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
        return true;
    }

    // Reads until `terminator` has been received (or the time-out); returns everything read.
    QByteArray ReadUntil(const QByteArray &terminator, int timeoutMs = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!received.contains(terminator)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            ReadAvailable(fd, static_cast<int>(left), received);
        }
        const qsizetype end = received.indexOf(terminator);
        QByteArray out;
        if (end < 0) {
            out = received;
            received.clear();
        } else {
            out = received.left(end + terminator.size());
            received.remove(0, out.size());
        }
        return out;
    }

    // Everything that arrives within `ms` milliseconds.
    QByteArray ReadFor(int ms)
    {
        return ReadUntil(QByteArray("\xFF\xFE\xFD never"), ms);
    }

    // Reads up to and including a final result ("OK", "ERROR", "+CMS ERROR: n",
    // "+CME ERROR: n") or the "> " prompt; returns what arrived by then.
    QByteArray ReadFinal(int timeoutMs = 3000)
    {
        static const QRegularExpression final(
            QStringLiteral("(\\r\\n(OK|ERROR|\\+CM[SE] ERROR: [^\\r]*)\\r\\n|\\r\\n> )"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        QByteArray reply;
        for (;;) {
            const QRegularExpressionMatch m = final.match(QString::fromLatin1(reply));
            if (m.hasMatch()) {
                const qsizetype end = m.capturedEnd();
                received.prepend(reply.mid(end));
                return reply.left(end);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return reply;
            reply += ReadUntil("\n", static_cast<int>(std::min<long long>(left, 50)));
        }
    }

    // A command and its reply up to the final result (the echo included).
    QByteArray Command(const QByteArray &command, int timeoutMs = 3000)
    {
        Write(command + '\r');
        return ReadFinal(timeoutMs);
    }

    int Descriptor() const { return fd; }

private:
    int fd = -1;
    QByteArray received;
};
