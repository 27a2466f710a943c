#pragma once

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, out.isEmpty() ? timeoutMs : 50) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, n);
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
