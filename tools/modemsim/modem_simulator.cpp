#include "modem_simulator.h"

#include "modem_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Output a client does not read is kept up to this size, the oldest bytes dropped first.
constexpr qsizetype maxPendingOutput = 1 << 20;

// One simulated modem's terminal.
//
// The simulator holds a descriptor of the slave side for its whole life. Without it the
// last client's close would leave the master reporting a hang-up on every poll (a busy
// loop) and the terminal would keep a client's TIOCEXCL for ever, so that a user who is
// not root could never open the port again; on a real serial port both end with the
// last close. Who has the port open is learnt from inotify open and close events on
// the terminal's node instead.
struct CPort
{
    int master = -1;
    int slave = -1;   // held by the simulator
    int watch = -1;   // inotify watch on the terminal node
    QString terminal; // /dev/pts/N
    QString link;     // DIR/ttySIMn, empty without a directory
    std::unique_ptr<CModem_Engine> engine;
    int clients = 0;  // open descriptors of clients
    bool closedThisRound = false;
    QByteArray pending; // output the terminal did not take yet
    // Bytes read since opens and closes were last looked at. A client can close the
    // port, another open it and write, all before the events say so: when a close
    // and a new open show up, these bytes may well be the new client's first command.
    QByteArray unsettled;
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
    port.slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port.slave < 0) {
        *error = ErrnoText(QStringLiteral("open %1").arg(port.terminal));
        return false;
    }
    termios settings{};
    if (tcgetattr(port.slave, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetspeed(&settings, B9600);
        tcsetattr(port.slave, TCSANOW, &settings);
    }
    return true;
}

// The parent of a process, from /proc/PID/stat ("pid (comm) state ppid ...").
pid_t ParentOf(const char *pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QLatin1String(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toLong()) : 0;
}

// A terminal whose last client seems to have closed it, and how many descriptors of
// clients have it open after all.
struct COpener_Count
{
    CPort *port = nullptr;
    int count = 0;
};

// Counts the descriptors of clients that have the terminals open. inotify merges
// identical events that follow each other, so two opens in a row can arrive as one: a
// count that falls to zero is checked here before the port is taken for closed. The
// simulator's own slave descriptor is not a client, in this process nor in a child
// forked from it. Reading every process's descriptors is what costs, so the ports
// that closed in one round (all of them, when a run ends) are looked for in one walk
// of /proc, which allocates nothing.
void CountOpeners(std::vector<COpener_Count> &counts)
{
    std::vector<QByteArray> targets;
    for (const COpener_Count &count : counts)
        targets.push_back(count.port->terminal.toLocal8Bit());
    const pid_t self = ::getpid();
    DIR *procs = ::opendir("/proc");
    if (!procs)
        return;
    char fdDirPath[sizeof(dirent::d_name) + 4]; // "PID/fd"
    char link[256];
    while (const dirent *proc = ::readdir(procs)) {
        if (proc->d_name[0] < '0' || proc->d_name[0] > '9')
            continue;
        std::snprintf(fdDirPath, sizeof fdDirPath, "%s/fd", proc->d_name);
        const int fdDir = ::openat(dirfd(procs), fdDirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDir < 0)
            continue;
        DIR *fds = ::fdopendir(fdDir);
        if (!fds) {
            ::close(fdDir);
            continue;
        }
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] < '0' || fd->d_name[0] > '9')
                continue;
            const ssize_t n = ::readlinkat(fdDir, fd->d_name, link, sizeof link);
            if (n <= 0 || size_t(n) >= sizeof link)
                continue;
            for (size_t i = 0; i < counts.size(); ++i) {
                if (n != targets[i].size() || std::memcmp(link, targets[i].constData(), size_t(n)) != 0)
                    continue;
                if (std::atoi(fd->d_name) == counts[i].port->slave
                    && (pid_t(std::atol(proc->d_name)) == self || ParentOf(proc->d_name) == self))
                    continue;
                ++counts[i].count;
            }
        }
        ::closedir(fds); // and fdDir with it
    }
    ::closedir(procs);
}

// The rate a client set on the terminal (the termios of the slave side are shared).
int LineSpeed(int slave)
{
    static const std::pair<speed_t, int> speeds[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    termios settings{};
    if (tcgetattr(slave, &settings) != 0)
        return 0;
    const speed_t speed = cfgetospeed(&settings);
    for (const auto &[code, baud] : speeds)
        if (code == speed)
            return baud;
    return 0; // B0 or an unusual rate: unpaced
}

// The IMEI of modem `index` of one simulator: the profile's own for the first modem and
// for a profile that fixes it; for the others the serial number moves on by the index,
// with the Luhn check digit recomputed, so that no two modems look like one device.
QString ModemImei(const CModem_Profile &profile, int index)
{
    const QString &imei = profile.imei;
    if (profile.imeiFixed || index == 0 || imei.size() != 15
        || !std::all_of(imei.begin(), imei.end(), [](QChar c) { return c.isDigit(); }))
        return imei;
    const qint64 serial = (imei.mid(8, 6).toLongLong() + index) % 1000000;
    const QString body = imei.left(8) + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 14; ++i) {
        int d = body[i].digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return body + QString::number((10 - sum % 10) % 10);
}

} // namespace

struct CModem_Simulator::CState
{
    mutable std::mutex mutex;
    std::vector<CPort> ports;
    std::vector<std::function<void(CSim_Time)>> posted;
    CDelivery_Log log;
    CNetwork_Log network;
    int wake = -1;
    int notify = -1; // inotify descriptor
    bool stopping = false;
    bool running = false;
    std::thread thread;

    void Serve();
    void RunPosted(CSim_Time now);
    void ReadNotifications();
    void TakeNotifications(CSim_Time now);
    void ReadFrom(CPort &port, CSim_Time now);
    void WriteTo(CPort &port);
    void LastClientClosed(CPort &port, CSim_Time now, bool reopened);
    void Unplug(CPort &port);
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

// The client that had the port closed it. A modem loses DTR then: a half-typed command
// or body is dropped. Replies the client did not read are not left for the next one,
// and its exclusive-access flag ends with it, as on a real serial port.
void CModem_Simulator::CState::LastClientClosed(CPort &port, CSim_Time now, bool reopened)
{
    port.engine->Hangup(now);
    port.pending.clear();
    tcflush(port.slave, TCIFLUSH);
    if (!reopened) // a new client may have set it for itself already
        ioctl(port.slave, TIOCNXCL);
    else // what was read since the last look is taken as the new client's
        port.engine->Receive(port.unsettled, now);
}

// The modem went away: its terminal closes, so a client sees a hang-up at once and the
// port path no longer opens, as with a USB modem that was pulled out.
void CModem_Simulator::CState::Unplug(CPort &port)
{
    if (!port.link.isEmpty() && QFileInfo(port.link).isSymLink())
        QFile::remove(port.link);
    if (port.watch >= 0)
        inotify_rm_watch(notify, port.watch);
    for (int *fd : {&port.master, &port.slave}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    port.watch = -1;
    port.clients = 0;
    port.pending.clear();
}

void CModem_Simulator::CState::ReadNotifications()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(notify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Counts are lost; assume a client so that nobody is cut off.
                for (CPort &port : ports)
                    port.clients = std::max(port.clients, 1);
                continue;
            }
            for (CPort &port : ports) {
                if (port.watch != event->wd)
                    continue;
                if (event->mask & IN_OPEN)
                    ++port.clients;
                if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                    port.clients = std::max(0, port.clients - 1);
                    if (port.clients == 0)
                        port.closedThisRound = true;
                }
            }
        }
    }
}

void CModem_Simulator::CState::TakeNotifications(CSim_Time now)
{
    ReadNotifications();
    // A second program may have opened the port just after the first closed it, and
    // already written: its open is read again before the closed client's last bytes
    // are taken, so its first command is not dropped with them.
    if (std::any_of(ports.begin(), ports.end(), [](const CPort &p) { return p.closedThisRound && p.clients == 0; }))
        ReadNotifications();
    std::vector<COpener_Count> closed;
    for (CPort &port : ports)
        if (port.closedThisRound && port.clients == 0) {
            // The closed client's last bytes still get their (unread) answers. They are
            // taken before the slow look for other openers: a program that opens the
            // port meanwhile and writes its first command must not have it dropped by
            // the hang-up below.
            port.unsettled.clear(); // read before any open could be seen: the closed client's
            ReadFrom(port, now);
            // Its unread replies go now, not after the look below: that look reads all of
            // /proc and can outlast a quick reopen, whose first read would get them.
            tcflush(port.slave, TCIFLUSH);
            closed.push_back({&port, 0});
        }
    if (!closed.empty()) {
        CountOpeners(closed);
        for (const COpener_Count &count : closed)
            count.port->clients = count.count;
    }
    for (CPort &port : ports) {
        if (port.closedThisRound) {
            port.closedThisRound = false;
            LastClientClosed(port, now, port.clients > 0);
        }
        port.unsettled.clear();
    }
}

void CModem_Simulator::CState::ReadFrom(CPort &port, CSim_Time now)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(port.master, buffer, sizeof buffer);
        if (n > 0) {
            port.engine->Receive(QByteArrayView(buffer, n), now);
            port.unsettled.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // EAGAIN: drained
    }
}

void CModem_Simulator::CState::WriteTo(CPort &port)
{
    while (!port.pending.isEmpty()) {
        const ssize_t n = ::write(port.master, port.pending.constData(), static_cast<size_t>(port.pending.size()));
        if (n > 0) {
            port.pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // EAGAIN: the client is not reading; POLLOUT brings us back
    }
}

void CModem_Simulator::CState::Serve()
{
    std::vector<pollfd> fds;
    for (;;) {
        CSim_Time now = CSim_Clock::now();
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
        }
        RunPosted(now);
        // A client that closed since the last round must not get the output below:
        // when another opens the port straight away, it would read the old client's
        // late replies as answers to its own first command.
        TakeNotifications(now);

        std::optional<CSim_Time> next;
        fds.clear();
        fds.push_back({wake, POLLIN, 0});
        fds.push_back({notify, POLLIN, 0});
        for (CPort &port : ports) {
            if (port.master < 0) {
                fds.push_back({-1, 0, 0});
                continue;
            }
            if (port.engine->Profile().baud < 0)
                port.engine->SetLineSpeed(LineSpeed(port.slave));
            port.engine->SetClientPresent(port.clients > 0);
            port.engine->Tick(now);
            const QByteArray out = port.engine->TakeOutput(now);
            if (port.clients > 0) { // with nobody listening a modem's words are lost
                port.pending += out;
                if (port.pending.size() > maxPendingOutput)
                    port.pending.remove(0, port.pending.size() - maxPendingOutput);
                WriteTo(port);
            }
            if (port.engine->Gone(now)) {
                Unplug(port);
                fds.push_back({-1, 0, 0});
                continue;
            }
            if (const auto event = port.engine->NextEvent(); event && (!next || *event < *next))
                next = event;
            fds.push_back({port.master, static_cast<short>(POLLIN | (port.pending.isEmpty() ? 0 : POLLOUT)), 0});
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
        // Opens and closes first: bytes read after them belong to the client that is there now.
        TakeNotifications(now);
        for (size_t i = 0; i < ports.size(); ++i) {
            CPort &port = ports[i];
            const short revents = fds[i + 2].revents;
            if (port.master < 0)
                continue;
            if (revents & POLLIN)
                ReadFrom(port, now);
            if (port.clients > 0 && (revents & POLLOUT))
                WriteTo(port);
        }
    }
}

void CModem_Simulator::CState::Close()
{
    for (CPort &port : ports) {
        if (!port.link.isEmpty() && QFileInfo(port.link).isSymLink()
            && QFileInfo(port.link).symLinkTarget() == port.terminal)
            QFile::remove(port.link);
        if (port.watch >= 0 && notify >= 0)
            inotify_rm_watch(notify, port.watch);
        if (port.slave >= 0)
            ::close(port.slave);
        if (port.master >= 0)
            ::close(port.master);
        port.master = port.slave = port.watch = -1;
    }
    ports.clear();
    for (int *fd : {&wake, &notify}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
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
    // The folder first: the default delivery log lives in it.
    if (!options.directory.isEmpty() && !QDir().mkpath(options.directory)) {
        *error = QStringLiteral("cannot create %1").arg(options.directory);
        return fail(*error);
    }
    if (!s->log.Open(options.logPath, error) || !s->network.Open(options.networkLogPath, error))
        return fail(*error);
    s->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s->notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s->wake < 0 || s->notify < 0) {
        *error = ErrnoText(QStringLiteral("eventfd/inotify"));
        return fail(*error);
    }
    const CSim_Time now = CSim_Clock::now();
    s->ports.resize(static_cast<size_t>(options.profiles.size()));
    for (qsizetype i = 0; i < options.profiles.size(); ++i) {
        CPort &port = s->ports[static_cast<size_t>(i)];
        if (!OpenTerminal(port, error))
            return fail(*error);
        port.watch = inotify_add_watch(s->notify, port.terminal.toLocal8Bit().constData(),
                                       IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
        if (port.watch < 0) {
            *error = ErrnoText(QStringLiteral("inotify watch on %1").arg(port.terminal));
            return fail(*error);
        }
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
        CModem_Profile profile = options.profiles[i];
        profile.imei = ModemImei(profile, int(i));
        port.engine = std::make_unique<CModem_Engine>(profile, port.link.isEmpty() ? port.terminal : port.link,
                                                      &s->log, now);
        port.engine->SetNetworkLog(&s->network);
        port.engine->SetClientPresent(false);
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

std::vector<CNetwork_Event> CModem_Simulator::NetworkEvents() const
{
    return state ? state->network.Events() : std::vector<CNetwork_Event>();
}

int CModem_Simulator::MissedAcknowledgements() const
{
    return state ? state->network.MissedAcknowledgements() : 0;
}

bool CModem_Simulator::WaitForNetworkEvents(CNetwork_Event::EKind kind, size_t count, int timeoutMs) const
{
    const auto deadline = CSim_Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (state && state->network.Count(kind) >= count)
            return true;
        if (CSim_Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CModem_Simulator::InjectIncoming(int index, const CNetwork_Message &message)
{
    if (!Running())
        return;
    CState *s = state.get();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> applied = done->get_future();
    s->Post([s, index, message, done](CSim_Time now) {
        if (index >= 0 && static_cast<size_t>(index) < s->ports.size())
            s->ports[static_cast<size_t>(index)].engine->InjectIncoming(message, now);
        done->set_value();
    });
    applied.wait_for(std::chrono::seconds(5)); // bounded: a Stop() from another thread may win the race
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
    applied.wait_for(std::chrono::seconds(5)); // bounded: a Stop() from another thread may win the race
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
    applied.wait_for(std::chrono::seconds(5)); // bounded: a Stop() from another thread may win the race
}
