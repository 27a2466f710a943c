#include "modem_simulator.h"

#include "modem_engine.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// How often a port that no client holds open is looked at again. Polling the master of
// such a terminal reports a hang-up at once and for ever, so it is left out of poll()
// and probed at this pace instead.
constexpr auto closedPortProbe = std::chrono::milliseconds(20);
// Output a client does not read is kept up to this size, the oldest bytes dropped first.
constexpr qsizetype maxPendingOutput = 1 << 20;

struct CPort
{
    int master = -1;
    QString terminal; // /dev/pts/N
    QString link;     // DIR/ttySIMn, empty without a directory
    std::unique_ptr<CModem_Engine> engine;
    bool clientOpen = false;
    CSim_Time nextProbe{};
    QByteArray pending; // output the terminal did not take yet
};

QString ErrnoText(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Opens a pseudo-terminal whose slave starts in raw mode, so that even a client that
// sets no line settings sees the modem's bytes unchanged.
bool OpenTerminal(CPort &port, QString *error)
{
    port.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (port.master < 0) {
        *error = ErrnoText(QStringLiteral("posix_openpt"));
        return false;
    }
    fcntl(port.master, F_SETFD, FD_CLOEXEC);
    char name[128] = {};
    if (grantpt(port.master) != 0 || unlockpt(port.master) != 0 || ptsname_r(port.master, name, sizeof name) != 0) {
        *error = ErrnoText(QStringLiteral("pseudo-terminal set-up"));
        return false;
    }
    port.terminal = QString::fromLocal8Bit(name);
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error = ErrnoText(QStringLiteral("open %1").arg(port.terminal));
        return false;
    }
    termios settings{};
    if (tcgetattr(slave, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetspeed(&settings, B9600);
        tcsetattr(slave, TCSANOW, &settings);
    }
    ::close(slave);
    return true;
}

} // namespace

struct CModem_Simulator::CState
{
    mutable std::mutex mutex;
    std::vector<CPort> ports;
    std::vector<std::function<void(CSim_Time)>> posted;
    CDelivery_Log log;
    int wake = -1;
    bool stopping = false;
    bool running = false;
    std::thread thread;

    void Serve();
    void RunPosted(CSim_Time now);
    void Probe(CPort &port, CSim_Time now);
    void ReadFrom(CPort &port, CSim_Time now);
    void WriteTo(CPort &port, CSim_Time now);
    void ClientClosed(CPort &port, CSim_Time now);
    void Post(std::function<void(CSim_Time)> action);
    void Close();
};

void CModem_Simulator::CState::Post(std::function<void(CSim_Time)> action)
{
    {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(action));
    }
    const quint64 one = 1;
    if (wake >= 0)
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
}

void CModem_Simulator::CState::RunPosted(CSim_Time now)
{
    std::vector<std::function<void(CSim_Time)>> actions;
    {
        std::lock_guard lock(mutex);
        actions.swap(posted);
    }
    for (auto &action : actions)
        action(now);
}

void CModem_Simulator::CState::ClientClosed(CPort &port, CSim_Time now)
{
    port.clientOpen = false;
    port.pending.clear();
    port.engine->Hangup(now);
    port.nextProbe = now + closedPortProbe;
}

void CModem_Simulator::CState::Probe(CPort &port, CSim_Time now)
{
    char buffer[4096];
    const ssize_t n = ::read(port.master, buffer, sizeof buffer);
    if (n > 0) {
        port.clientOpen = true;
        port.engine->Receive(QByteArrayView(buffer, n), now);
        ReadFrom(port, now);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        port.clientOpen = true; // opened, nothing typed yet
    } else {
        port.nextProbe = now + closedPortProbe; // EIO: still no client
    }
}

void CModem_Simulator::CState::ReadFrom(CPort &port, CSim_Time now)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(port.master, buffer, sizeof buffer);
        if (n > 0) {
            port.engine->Receive(QByteArrayView(buffer, n), now);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        ClientClosed(port, now); // EIO: the last client descriptor was closed
        return;
    }
}

void CModem_Simulator::CState::WriteTo(CPort &port, CSim_Time now)
{
    while (!port.pending.isEmpty()) {
        const ssize_t n = ::write(port.master, port.pending.constData(), static_cast<size_t>(port.pending.size()));
        if (n > 0) {
            port.pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        ClientClosed(port, now);
        return;
    }
}

void CModem_Simulator::CState::Serve()
{
    std::vector<pollfd> fds;
    std::vector<CPort *> fdPorts;
    for (;;) {
        CSim_Time now = CSim_Clock::now();
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
        }
        RunPosted(now);

        std::optional<CSim_Time> next;
        const auto consider = [&next](CSim_Time t) {
            if (!next || t < *next)
                next = t;
        };
        fds.clear();
        fdPorts.clear();
        fds.push_back({wake, POLLIN, 0});
        fdPorts.push_back(nullptr);
        for (CPort &port : ports) {
            if (!port.clientOpen && now >= port.nextProbe)
                Probe(port, now);
            port.engine->Tick(now);
            const QByteArray out = port.engine->TakeOutput(now);
            if (port.clientOpen) {
                port.pending += out;
                if (port.pending.size() > maxPendingOutput)
                    port.pending.remove(0, port.pending.size() - maxPendingOutput);
                WriteTo(port, now);
            }
            if (const auto event = port.engine->NextEvent())
                consider(*event);
            if (port.clientOpen) {
                fds.push_back({port.master, static_cast<short>(POLLIN | (port.pending.isEmpty() ? 0 : POLLOUT)), 0});
                fdPorts.push_back(&port);
            } else {
                consider(port.nextProbe);
            }
        }

        timespec timeout{};
        timespec *timeoutPointer = nullptr;
        if (next) {
            const auto wait = std::max(std::chrono::nanoseconds(0), *next - CSim_Clock::now());
            timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
            timeoutPointer = &timeout;
        }
        if (ppoll(fds.data(), fds.size(), timeoutPointer, nullptr) < 0 && errno != EINTR)
            return;

        now = CSim_Clock::now();
        if (fds[0].revents & POLLIN) {
            quint64 count = 0;
            [[maybe_unused]] auto n = ::read(wake, &count, sizeof count);
        }
        RunPosted(now); // before the bytes that were written after the request
        for (size_t i = 1; i < fds.size(); ++i) {
            CPort &port = *fdPorts[i];
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ReadFrom(port, now); // a hang-up is seen as EIO after the last bytes
            if (port.clientOpen && (fds[i].revents & POLLOUT))
                WriteTo(port, now);
        }
    }
}

void CModem_Simulator::CState::Close()
{
    for (CPort &port : ports) {
        if (!port.link.isEmpty() && QFileInfo(port.link).isSymLink()
            && QFileInfo(port.link).symLinkTarget() == port.terminal)
            QFile::remove(port.link);
        if (port.master >= 0)
            ::close(port.master);
        port.master = -1;
    }
    ports.clear();
    if (wake >= 0)
        ::close(wake);
    wake = -1;
}

CModem_Simulator::CModem_Simulator() = default;

CModem_Simulator::~CModem_Simulator()
{
    Stop();
}

bool CModem_Simulator::Start(const COptions &options, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (Running()) {
        *error = QStringLiteral("the simulator is already running");
        return false;
    }
    if (options.profiles.isEmpty()) {
        *error = QStringLiteral("no modem profile given");
        return false;
    }
    auto s = std::make_unique<CState>();
    const auto fail = [&s](const QString &) {
        s->Close();
        return false;
    };
    if (!s->log.Open(options.logPath, error))
        return fail(*error);
    if (!options.directory.isEmpty() && !QDir().mkpath(options.directory)) {
        *error = QStringLiteral("cannot create %1").arg(options.directory);
        return fail(*error);
    }
    s->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s->wake < 0) {
        *error = ErrnoText(QStringLiteral("eventfd"));
        return fail(*error);
    }
    const CSim_Time now = CSim_Clock::now();
    s->ports.resize(static_cast<size_t>(options.profiles.size()));
    for (qsizetype i = 0; i < options.profiles.size(); ++i) {
        CPort &port = s->ports[static_cast<size_t>(i)];
        if (!OpenTerminal(port, error))
            return fail(*error);
        if (!options.directory.isEmpty()) {
            const QString link = QDir(options.directory).filePath(options.linkPrefix + QString::number(i));
            const QFileInfo existing(link);
            if (existing.isSymLink())
                QFile::remove(link); // left behind by a simulator that did not stop cleanly
            else if (existing.exists()) {
                *error = QStringLiteral("%1 exists and is not a symlink").arg(link);
                return fail(*error);
            }
            if (::symlink(port.terminal.toLocal8Bit().constData(), link.toLocal8Bit().constData()) != 0) {
                *error = ErrnoText(QStringLiteral("symlink %1").arg(link));
                return fail(*error);
            }
            port.link = link;
        }
        port.engine = std::make_unique<CModem_Engine>(options.profiles[i], port.link.isEmpty() ? port.terminal : port.link,
                                                      &s->log, now);
        port.nextProbe = now;
    }
    CState *raw = s.get();
    s->running = true;
    s->thread = std::thread([raw] { raw->Serve(); });
    state = std::move(s);
    return true;
}

void CModem_Simulator::Stop()
{
    if (!state || !state->running)
        return;
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
    }
    state->Post([](CSim_Time) {});
    if (state->thread.joinable())
        state->thread.join();
    state->RunPosted(CSim_Clock::now()); // nobody waits for ever on a request made meanwhile
    state->Close();
    state->running = false; // the records stay readable
}

bool CModem_Simulator::Running() const
{
    return state && state->running;
}

QStringList CModem_Simulator::PortPaths() const
{
    QStringList paths;
    if (state)
        for (const CPort &port : state->ports)
            paths << (port.link.isEmpty() ? port.terminal : port.link);
    return paths;
}

QString CModem_Simulator::PortsSetting() const
{
    return PortPaths().join(QLatin1Char(':'));
}

QStringList CModem_Simulator::TerminalPaths() const
{
    QStringList paths;
    if (state)
        for (const CPort &port : state->ports)
            paths << port.terminal;
    return paths;
}

std::vector<CDelivery_Record> CModem_Simulator::Deliveries() const
{
    return state ? state->log.Records() : std::vector<CDelivery_Record>();
}

bool CModem_Simulator::WaitForDeliveries(size_t count, int timeoutMs) const
{
    const auto deadline = CSim_Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (state && state->log.Count() >= count)
            return true;
        if (CSim_Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CModem_Simulator::ClearDeliveries()
{
    if (state)
        state->log.Clear();
}

void CModem_Simulator::SendUnsolicited(int index, const QString &line)
{
    if (!Running())
        return;
    CState *s = state.get();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> applied = done->get_future();
    s->Post([s, index, line, done](CSim_Time now) {
        if (index >= 0 && static_cast<size_t>(index) < s->ports.size())
            s->ports[static_cast<size_t>(index)].engine->InjectUnsolicited(line, now);
        done->set_value();
    });
    applied.wait();
}

void CModem_Simulator::SetProfile(int index, const CModem_Profile &profile)
{
    if (!Running())
        return;
    CState *s = state.get();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> applied = done->get_future();
    s->Post([s, index, profile, done](CSim_Time now) {
        if (index >= 0 && static_cast<size_t>(index) < s->ports.size())
            s->ports[static_cast<size_t>(index)].engine->ReplaceProfile(profile, now);
        done->set_value();
    });
    applied.wait();
}
