#pragma once

#include "core/modem/at_framer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

#include <atomic>
#include <cstdint>

// The byte channel to one modem on a serial device, with the reply collection of
// the AT layer (WaitFor and the response text). A channel belongs to one thread at
// a time; different channels run in parallel. Cancel is the one member any thread
// may call at any time.
class CSMSSerialPort
{
public:
    // A wait never collects more than this: a modem that talks without end ends
    // the wait as a time-out, not as memory growth.
    static constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
    // A reply that keeps arriving line by line still ends after this many times
    // its silence limit: every command has a deadline.
    static constexpr int kReplyDeadlineFactor = 4;
    // The line speed of the modem dialogues: a USB modem ignores it, a UART needs one.
    static constexpr std::uint32_t kModemBaud = 9600;

    CSMSSerialPort();
    virtual ~CSMSSerialPort();
    CSMSSerialPort(const CSMSSerialPort &) = delete;
    CSMSSerialPort &operator=(const CSMSSerialPort &) = delete;

    // Opens "COMn" of the port registry: false at once for port 0; otherwise
    // closes this channel, opens the device exclusively, raw 8N1 at `baud`, no
    // flow control, DTR and RTS raised where the device has them. Throws
    // CSMSException (0x80070000 + errno) and leaves the channel closed on failure.
    bool Open(int portNumber, std::uint32_t timeoutMs, std::uint32_t baud);
    // Opens the modem of "COMn" as every modem dialogue of the program does: Open
    // at kModemBaud.
    bool OpenModem(int portNumber, std::uint32_t timeoutMs) { return Open(portNumber, timeoutMs, kModemBaud); }
    // The same for a device node given by path (the registry's Open uses it).
    bool OpenDevice(const QString &devicePath, int portNumber, std::uint32_t timeoutMs, std::uint32_t baud);
    // Harmless on a closed channel; failures are only traced.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Writes every byte; throws on failure, on a hang-up, or when the device
    // accepts nothing for the channel's time-out.
    qint64 Write(const char *bytes, qint64 count);
    qint64 Write(QByteArrayView bytes) { return Write(bytes.data(), bytes.size()); }
    // What is buffered now, possibly nothing; throws on failure or hang-up.
    qint64 Read(char *buffer, qint64 capacity);
    // True when a byte is ready within the time-out; throws when the device hung up.
    bool WaitForData(std::uint32_t timeoutMs);

    // Interrupts the wait, write or pause in progress on this channel (or the next
    // one) from any thread: it throws CSMSException::Cancelled within milliseconds.
    // The request stays until ResetCancel, so every later wait throws too; the
    // channel itself stays open and usable after ResetCancel.
    void Cancel();
    void ResetCancel();
    bool CancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }
    // A pause that Cancel ends (throws Cancelled); nothing for 0 or less.
    void Pause(int ms);
    // The same, keeping what the modem says meanwhile for the next wait: a modem
    // that answers a body and goes away during the pause has still answered it
    // (the bytes of a hung-up terminal are gone once it is gone). A hang-up ends
    // the pause; the next wait reports it when what was kept does not end it.
    void PauseKeepingReply(int ms);

    // Collects the reply until the terminator: "OK" ends on an OK result line,
    // ">" on the prompt of AT+CMGS; any other terminator is looked for in the
    // bytes. A final error result ends the wait at once with false; silence for
    // the time-out ends it with false too. Only bytes that belong to the reply
    // count against the silence: unsolicited lines and fragments never extend the
    // wait, and the whole wait ends after kReplyDeadlineFactor times the silence
    // limit. The response text keeps what arrived (echo, information lines,
    // result) without unsolicited lines. Throws Cancelled after Cancel.
    bool WaitFor(QByteArrayView terminator);
    // The same with its own silence limit (the result of a submitted body).
    bool WaitFor(QByteArrayView terminator, std::uint32_t silenceMs);
    // The result of a body written without its "> " prompt (the prompt had not come
    // within the channel time-out). A prompt that still comes is the modem taking the
    // body: the final results before it answered earlier commands and are passed over,
    // and the body's result gets `resultSilenceMs` of silence. Without a prompt only a
    // final result after the command's own answer line ("+CMGS: 42") ends the wait (any
    // other may be a late answer of an earlier command): else it ends on
    // `promptSilenceMs` of silence, and LastFinal() is the last final result that came.
    // True only for an OK after the prompt.
    bool WaitForUnpromptedResult(std::uint32_t promptSilenceMs, std::uint32_t resultSilenceMs);
    // Writes a command line. Bytes still buffered from an earlier exchange (a late
    // result, an unsolicited line) are dropped first, so they cannot answer it. After
    // a wait that ended without its answer (a time-out, or an "OK" where a prompt was
    // due) the answer may still be on its way: the channel is first left until the
    // modem has been quiet for kResyncQuietMs (at most a quarter of the time-out), and
    // what came meanwhile is dropped.
    void SendCommand(QByteArrayView command);
    static constexpr int kResyncQuietMs = 1000;
    // False from a wait that ended without its answer until the next command.
    bool InStep() const { return inStep_; }

    // The next wait follows a body the modem may echo: a line of the body that
    // reads as a final result ("OK", "ERROR") is taken for its echo, once per
    // such line, so the text of a message cannot answer for the modem.
    void ExpectBodyEcho(QByteArrayView body);

    // Messages and status reports the modem announces between replies ("+CDS", "+CMT"
    // with their PDU or text line, "+CDSI", "+CMTI") are kept for TakeSmsIndications
    // while this is on; other unsolicited lines are dropped as before.
    void SetKeepSmsIndications(bool keep) { keepSms_ = keep; }
    QList<QByteArray> TakeSmsIndications() { return std::exchange(smsLines_, {}); }
    // Reads for `ms`, keeping what the modem announces (a channel waiting for reports).
    void Listen(int ms);

    const QString &Response() const { return response_; }
    void ClearResponse() { response_.clear(); }
    // The final result that ended the last wait (None after a time-out).
    EAt_Final LastFinal() const { return lastFinal_; }
    // Its line ("+CMS ERROR: 38", "ERROR"); empty without one.
    QString LastFinalLine() const { return lastFinalLine_; }

    int PortNumber() const { return portNumber_; }
    QString DevicePath() const { return devicePath_; }
    std::uint32_t Timeout() const { return timeoutMs_; }
    void SetTimeout(std::uint32_t timeoutMs) { timeoutMs_ = timeoutMs; }

private:
    [[noreturn]] void ThrowErrno(int error, const QString &what) const;
    void DropStaleInput();
    // Drops what arrives until the modem is quiet (SendCommand after a lost answer).
    void Resynchronise();
    bool WaitForReply(QByteArrayView terminator, std::uint32_t silenceMs, std::uint32_t afterPromptMs,
                      bool latePrompt);
    void ThrowIfCancelled() const;
    // Polls the device for `events` beside the cancel signal: the device's revents,
    // 0 after the time-out; throws Cancelled.
    short PollDevice(short events, int timeoutMs);

    int fd_ = -1;
    int cancelFd_ = -1; // eventfd: readable while a cancel is requested
    std::atomic<bool> cancelRequested_{false};
    int portNumber_ = 0;
    std::uint32_t timeoutMs_ = 15000;
    QString devicePath_;
    QString response_;
    QByteArray lastCommandPrefix_;
    QList<QByteArray> echoedResultLines_;
    EAt_Final lastFinal_ = EAt_Final::None;
    QString lastFinalLine_;
    bool inStep_ = true;
    QByteArray kept_;    // bytes read during PauseKeepingReply, for the next wait
    bool hungUp_ = false; // the device hung up during PauseKeepingReply
    // Keeps the SMS announcements among the unsolicited lines of one read; `partialLine`
    // is the line the read ended inside of.
    void KeepSmsLines(const QList<QByteArray> &unsolicited, const QByteArray &partialLine);
    bool keepSms_ = false;
    QList<QByteArray> smsLines_;
    // An announcement the last read ended inside of (a header whose PDU line has not
    // come, or a line cut short): the next read of the channel begins with it, so the
    // rest of it completes it instead of being dropped as a stray line.
    QByteArray smsCarry_;
};
