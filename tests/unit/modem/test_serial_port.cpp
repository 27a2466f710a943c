// The channel on a pseudo-terminal: open rules, waits, hang-ups, busy devices.
#include "pseudo_terminal.h"

#include "core/modem/modem_identification.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock since start, so a change to the wall clock can't move the
// timing bounds below.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Open with port number 0 returns false instead of throwing, and the device opened before keeps
// its port number 7 and its 500 ms timeout.
TEST(SerialPort, OpenZeroIsRefusedAndLeavesThePortOpen)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 500, 9600));
    EXPECT_FALSE(port.Open(0, 500, 9600));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 7);
    EXPECT_EQ(port.Timeout(), 500u);
}

TEST(SerialPort, ReopenAndCloseTwiceAreHarmless)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 500, 9600));
    // A second handle would hit the channel's own lock: the first one is closed.
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 500, 9600));
    // Two Closes in a row, and a Close on a port that was never opened, must neither throw nor
    // leave the port open.
    port.Close();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    CSMSSerialPort never;
    never.Close();
}

// A missing path throws a CSMSException whose code is 0x80070000 plus ENOENT and whose message
// names the path; the port is left closed.
TEST(SerialPort, MissingDeviceThrowsWithThePlatformCode)
{
    CSMSSerialPort port;
    try {
        port.OpenDevice(QStringLiteral("/dev/does-not-exist-tty"), 9, 500, 9600);
        FAIL() << "no exception";
    } catch (const CSMSException &e) {
        EXPECT_EQ(e.Code(), 0x80070000u + ENOENT);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/dev/does-not-exist-tty")));
    }
    EXPECT_FALSE(port.IsOpen());
    // A port number that names no device now.
    EXPECT_THROW(port.Open(399, 500, 9600), CSMSException);
}

// The reply keeps its leading CR LF, while the lines starting with "^" that arrive inside it are
// dropped; the +CSQ line stays, and OK ends the wait with LastFinal Ok.
TEST(SerialPort, WaitForOkKeepsTheReplyUntrimmedAndDropsUnsolicitedLines)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 1000, 9600));
    port.SendCommand("AT+CSQ\r");
    EXPECT_EQ(pty.Receive(), QByteArray("AT+CSQ\r"));
    pty.Send("\r\n^RSSI:17\r\n+CSQ: 17,99\r\n\r\n^BOOT:1,0,0,0,75\r\n\r\nOK\r\n");
    ASSERT_TRUE(port.WaitFor("OK"));
    EXPECT_FALSE(port.Response().contains(QStringLiteral("^")));
    EXPECT_TRUE(port.Response().contains(QStringLiteral("+CSQ: 17,99")));
    EXPECT_TRUE(port.Response().startsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(port.LastFinal(), EAt_Final::Ok);
}

// A +CMS ERROR final result ends a wait for ">" long before the 3000 ms timeout: WaitFor gives
// false, LastFinal is CmsError, and Response holds only the error line, trimmed.
TEST(SerialPort, ErrorResultEndsTheWaitAtOnce)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 3000, 9600));
    port.SendCommand("AT+CMGS=20\r");
    pty.Send("\r\n+CMS ERROR: 330\r\n");
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitFor(">"));
    // 1500 ms is half the timeout, so this passes only if the error line, not the clock, ended the
    // wait.
    EXPECT_LT(MsSince(start), 1500);
    EXPECT_EQ(port.LastFinal(), EAt_Final::CmsError);
    EXPECT_EQ(port.Response(), QStringLiteral("+CMS ERROR: 330"));
}

TEST(SerialPort, SilentDeviceCostsItsTimeOutAndStaysUsable)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 300, 9600));
    port.SendCommand("AT\r");
    const auto start = Clock::now();
    // WaitForData(300) and WaitFor with its 300 ms timeout each run their full time, so together
    // they cost at least 550 ms (600 less 50 of slack).
    EXPECT_FALSE(port.WaitForData(300));
    EXPECT_FALSE(port.WaitFor("OK"));
    const auto elapsed = MsSince(start);
    EXPECT_GE(elapsed, 550);
    EXPECT_LT(elapsed, 2500); // generous: sanitizer builds on a loaded machine
    // Nothing buffered is not a hang-up: a read returns nothing.
    char buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    // Takes the first AT off the master side before the second command is written.
    pty.Receive(100);
    port.SendCommand("AT\r");
    // The answer begins with the echoed command; WaitFor must still reach the OK after it.
    pty.Send("AT\r\r\nOK\r\n");
    EXPECT_TRUE(port.WaitFor("OK"));
}

// What arrives during a wait without belonging to the reply must not keep it alive:
// a modem that never answers but reports its signal, a GPS stream, line noise.
TEST(SerialPort, ChatterNeverExtendsAWait)
{
    // One kind of chatter and the bytes the thread sends every 100 ms.
    struct CRow
    {
        const char *name;
        QByteArray every100ms;
    };
    const CRow rows[] = {
        {"signal reports", "\r\n^RSSI:15\r\n"},
        {"NMEA stream", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"},
        {"a byte at a time", "x"},
    };
    for (const CRow &row : rows) {
        CPtyPair pty;
        CSMSSerialPort port;
        ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 400, 9600));
        port.SendCommand("AT+CGSN\r");
        std::atomic<bool> done{false};
        // Sends at most 60 times, 6 s in all, and checks done before each send; the jthread joins
        // when the row's scope ends, so a row takes up to one more 100 ms sleep.
        std::jthread chatter([&] {
            for (int i = 0; i < 60 && !done; ++i) {
                pty.Send(row.every100ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const auto start = Clock::now();
        EXPECT_FALSE(port.WaitFor("OK")) << row.name;
        done = true;
        // The 400 ms timeout with chatter every 100 ms: if each arrival restarted the wait, it
        // would run past this bound.
        EXPECT_LT(MsSince(start), 3000) << row.name; // 6 s of chatter were sent
    }
}

// A reply that keeps coming line by line still ends: every command has a deadline.
TEST(SerialPort, EndlessReplyLinesEndAtTheDeadline)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 300, 9600));
    port.SendCommand("AT+CMGL\r");
    std::atomic<bool> done{false};
    std::jthread talker([&] {
        for (int i = 0; i < 100 && !done; ++i) {
            pty.Send("+CMGL: 1,\"REC READ\"\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitFor("OK"));
    done = true;
    const auto elapsed = MsSince(start);
    // Each +CMGL line comes 100 ms after the last, inside the 300 ms timeout, so only the reply
    // deadline, the timeout times kReplyDeadlineFactor, can end the wait; 50 ms is slack.
    EXPECT_GE(elapsed, 300 * CSMSSerialPort::kReplyDeadlineFactor - 50);
    EXPECT_LT(elapsed, 6000);
    // The partial listing stays readable in Response after the failed wait.
    EXPECT_TRUE(port.Response().contains(QStringLiteral("+CMGL: 1")));
}

// Stop from another thread: a wait, a pause and a write all end with the cancel
// code, the request stays until reset, and the channel then works again.
TEST(SerialPort, CancelEndsWaitsAndPausesAndTheChannelStaysUsable)
{
    CPtyPair pty;
    CSMSSerialPort port;
    // A 30000 ms timeout: only the cancel can end each wait within the 5000 ms bound below.
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 30000, 9600));
    const std::function<void()> waits[] = {
        [&] { port.WaitFor("OK"); },
        [&] { port.Pause(30000); },
        [&] { port.WaitForData(30000); },
    };
    for (const auto &wait : waits) {
        // Clears the request left by the previous round, so each round's exception comes from the
        // Cancel made during its own wait.
        port.ResetCancel();
        std::jthread stopper([&] {
            // The 50 ms sleep lets the wait start blocking before Cancel arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            port.Cancel();
        });
        const auto start = Clock::now();
        try {
            wait();
            ADD_FAILURE() << "no exception";
        } catch (const CSMSException &e) {
            EXPECT_TRUE(e.IsCancellation());
            EXPECT_EQ(e.Code(), CSMSException::kCancelled);
            // The cancel code is also checked against its literal value, so a change to kCancelled
            // shows here.
            EXPECT_EQ(e.Code(), 0x800704C7u);
        }
        EXPECT_LT(MsSince(start), 5000);
    }
    // Until reset, every wait and write refuses at once.
    EXPECT_TRUE(port.CancelRequested());
    EXPECT_THROW(port.SendCommand("AT\r"), CSMSException);
    EXPECT_THROW(port.Pause(0), CSMSException);
    port.ResetCancel();
    EXPECT_FALSE(port.CancelRequested());
    // Replaces the 30000 ms timeout, so the last WaitFor can't block long if the OK is missed.
    port.SetTimeout(2000);
    port.SendCommand("AT\r");
    EXPECT_EQ(pty.Receive(), QByteArray("AT\r"));
    pty.Send("\r\nOK\r\n");
    EXPECT_TRUE(port.WaitFor("OK"));
}

// Only the echo comes back: after the 200 ms timeout, Response holds the command with its CR
// trimmed away.
TEST(SerialPort, EchoWithoutAnswerIsKeptTrimmed)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 200, 9600));
    port.SendCommand("AT\r");
    pty.Send("AT\r");
    EXPECT_FALSE(port.WaitFor("OK"));
    EXPECT_EQ(port.Response(), QStringLiteral("AT"));
}

TEST(SerialPort, StaleBytesCannotAnswerTheNextCommand)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 300, 9600));
    pty.Send("\r\nOK\r\n"); // late answer of an earlier, timed-out command
    // The 100 ms sleep lets the stale OK reach the port before SendCommand, which must discard it;
    // otherwise the WaitFor below would return true on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    port.SendCommand("AT+CSCA?\r");
    EXPECT_FALSE(port.WaitFor("OK"));
}

// A loaded machine: the answer of a wait that lost it comes a moment later, after the
// next command may already be written. It must not answer that command.
TEST(SerialPort, LateAnswerOfALostWaitCannotAnswerTheNextCommand)
{
    struct CRow
    {
        const char *name;
        QByteArray command;
        const char *terminator;
        QByteArray answer;    // what ends the first wait at once (empty: it times out)
        QByteArray late;      // what the modem still sends after the wait ended
    };
    // The modem's reply to the follow-up AT+CSCA? command.
    const QByteArray next = "\r\n+CSCA: \"+447785016005\",145\r\n\r\nOK\r\n";
    // In the first row nothing answers, so the wait times out and the reply lands 50 ms later. In
    // the second, an OK ends the wait for ">" with false, and the prompt follows 50 ms after.
    for (const CRow &row : {CRow{"answer after the time-out", "AT+CMGF?\r", "OK", {}, "\r\n+CMGF: 0\r\n\r\nOK\r\n"},
                            CRow{"prompt after an earlier command's OK", "AT+CMGS=19\r", ">", "\r\nOK\r\n", "\r\n> "}}) {
        constexpr int kTimeoutMs = 1000;
        CPtyPair pty;
        CSMSSerialPort port;
        ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, kTimeoutMs, 9600));
        QByteArray written;
        // Reads the command, answers, waits, sends the late bytes, then records what the port
        // writes next and answers it with next.
        std::jthread modem([&] {
            pty.Receive(2000);
            pty.Send(row.answer);
            const auto start = Clock::now();
            if (row.answer.isEmpty())
                std::this_thread::sleep_until(start + std::chrono::milliseconds(kTimeoutMs + 50));
            else
                std::this_thread::sleep_until(start + std::chrono::milliseconds(50));
            pty.Send(row.late);
            written = pty.Receive(3000);
            pty.Send(next);
        });
        port.SendCommand(row.command);
        EXPECT_FALSE(port.WaitFor(row.terminator)) << row.name;
        EXPECT_FALSE(port.InStep()) << row.name;
        port.SendCommand("AT+CSCA?\r");
        EXPECT_TRUE(port.WaitFor("OK")) << row.name;
        // The follow-up's Response must be exactly next, trimmed on both sides, so nothing from
        // the late bytes leaked into it.
        EXPECT_EQ(port.Response().trimmed(), QString::fromLatin1(next).trimmed()) << row.name;
        modem.join();
        // Checked only after join because the modem thread writes written; only the follow-up
        // command may have reached the pseudo-terminal.
        EXPECT_EQ(written, QByteArray("AT+CSCA?\r")) << row.name;
    }
}

TEST(SerialPort, NulBytesBecomeBlanks)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 1000, 9600));
    port.SendCommand("AT+GMI\r");
    // The explicit length 14 keeps the NUL bytes, which a constructor from a C string would stop
    // at; "\0\0ZTE\0" must read back as "  ZTE ".
    pty.Send(QByteArray("\r\n\0\0ZTE\0\r\nOK\r\n", 14));
    ASSERT_TRUE(port.WaitFor("OK"));
    EXPECT_TRUE(port.Response().contains(QStringLiteral("  ZTE ")));
}

TEST(SerialPort, EndlessTalkEndsAsATimeOutAtTheCap)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 2000, 9600));
    std::atomic<bool> stop{false};
    // The talker must never block in a write once the channel stops reading.
    ::fcntl(pty.Master(), F_SETFL, ::fcntl(pty.Master(), F_GETFL) | O_NONBLOCK);
    std::jthread talker([&] {
        // Each send is this 4000-byte chunk plus CR LF, and no OK ever comes.
        const QByteArray chunk(4000, 'x');
        while (!stop) {
            pollfd p{pty.Master(), POLLOUT, 0};
            if (::poll(&p, 1, 50) > 0)
                pty.Send(chunk + "\r\n");
        }
    });
    // With no OK, the wait stops once the reply reaches kMaxReplyBytes and returns false, as a
    // time-out would, rather than throwing.
    EXPECT_FALSE(port.WaitFor("OK"));
    stop = true;
    // The reply must end near the cap: at most 4096 characters over it, about one chunk, and at
    // most 8192 under it.
    EXPECT_LE(port.Response().size(), CSMSSerialPort::kMaxReplyBytes + 4096);
    EXPECT_GE(port.Response().size(), CSMSSerialPort::kMaxReplyBytes - 8192);
}

TEST(SerialPort, HangUpRaisesAtOnceInsteadOfWaiting)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 5000, 9600));
    port.SendCommand("AT\r");
    pty.DropKeeper();
    std::jthread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Closing the master 100 ms into the wait acts as an unplugged modem. The wait must throw
        // a code whose high half is 0x8007 within 2000 ms, not run out its 5000 ms timeout.
        pty.CloseMaster();
    });
    const auto start = Clock::now();
    try {
        port.WaitFor("OK");
        FAIL() << "no exception";
    } catch (const CSMSException &e) {
        EXPECT_EQ(e.Code() & 0xFFFF0000u, 0x80070000u);
    }
    EXPECT_LT(MsSince(start), 2000);
    // After the hang-up, a write throws too.
    EXPECT_THROW(port.Write(QByteArrayView("AT\r")), CSMSException);
}

TEST(SerialPort, BusyDeviceNamesItsHolder)
{
    CPtyPair pty;
    const QByteArray path = pty.Path().toLocal8Bit();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child opens the device, takes an exclusive flock on it, writes one byte to the pipe and
    // then pauses until it is killed.
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
        ::flock(fd, LOCK_EX);
        [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    // Blocks until the child's byte arrives, so OpenDevice runs only while the lock is held.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    CSMSSerialPort port;
    try {
        port.OpenDevice(pty.Path(), 7, 500, 9600);
        ADD_FAILURE() << "no exception";
    } catch (const CSMSException &e) {
        EXPECT_EQ(e.Code(), 0x80070000u + EBUSY);
        // The refusal carries EBUSY and names the holder as "pid" followed by the child's process
        // id.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("pid %1").arg(child))) << e.Message().toStdString();
    }
    EXPECT_FALSE(port.IsOpen());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// A modem pulled out during ReadImei gives the IMEI text read so far, never the
// reply of an earlier command.
TEST(SerialPort, ImeiOfAModemThatVanishesIsTheTextReadSoFar)
{
    CPtyPair pty;
    CSMSSerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, 1000, 9600));
    pty.DropKeeper();
    std::jthread modem([&] {
        pty.Receive(1000); // AT
        pty.Send("\r\nOK\r\n");
        pty.Receive(1000); // AT+CGSN
        pty.Send("\r\nUndefined\r\n\r\nOK\r\n");
        pty.Receive(1000); // AT+GSN: unplugged instead of an answer
        pty.CloseMaster();
    });
    // The AT+CGSN answer, "Undefined", is what ReadImei returns when the port hangs up during
    // AT+GSN, not any part of the earlier AT reply.
    EXPECT_EQ(ReadImei(port), QStringLiteral("Undefined"));
}

} // namespace
