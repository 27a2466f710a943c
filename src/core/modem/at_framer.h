#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

// Turns the bytes a modem sends into lines, the "> " prompt of AT+CMGS and typed
// final results. It knows nothing about the command that is waiting: the dialogue
// (CSMSSerialPort::WaitFor) decides what an event means for it. Feeding a stream in
// any number of pieces gives the same events as feeding it whole.

enum class EAt_Final : std::uint8_t
{
    None,      // an information line, an echo or an unsolicited line
    Ok,        // "OK"
    Error,     // "ERROR" and the plain error words some modems use instead
    CmsError,  // "+CMS ERROR: n"
    CmeError,  // "+CME ERROR: n"
};

struct CAt_Event
{
    enum class EKind : std::uint8_t { Line, Prompt };
    EKind kind = EKind::Line;
    EAt_Final final = EAt_Final::None;
    bool unsolicited = false;
    // The PDU or text line that the line before announced ("+CDS: 25", "+CMT: ,24",
    // "+CMGR: 0,,24", a text-mode "+CMT: \"+44...\",,\"...\"" ...): never a final result,
    // and unsolicited when its header is. A text body may be empty.
    bool body = false;
    QByteArray text;        // the line, trimmed of blanks (empty for a prompt)
    qint64 begin = 0;       // stream offset of the line's first byte
    qint64 end = 0;         // stream offset just after its terminator
};

class CAt_Framer
{
public:
    // A line longer than this is cut into pieces: a modem that never ends a line
    // cannot make the framer grow without bound.
    static constexpr qsizetype kMaxLine = 64 * 1024;

    void Feed(QByteArrayView bytes, std::vector<CAt_Event> &events);
    void Reset();
    qint64 Offset() const { return offset_; }
    const QByteArray &PartialLine() const { return partial_; }

private:
    void EmitLine(std::vector<CAt_Event> &events, qint64 end, char terminator);

    QByteArray partial_;
    qint64 partialBegin_ = 0;
    qint64 offset_ = 0;
    bool skipPromptBlank_ = false;
    std::uint8_t pendingBody_ = 0;      // EAt_Body of the line awaited
    bool pendingUnsolicited_ = false;
    bool bodyLfPending_ = false;        // the header ended on CR: its LF is not an empty body
};

// What follows an information line: nothing, a hexadecimal PDU line (PDU mode), or a
// line of message text (text mode).
enum class EAt_Body : std::uint8_t { None, Pdu, Text };

// The body a line announces: "+CDS: [<alpha>,]<length>", "+CMT: [<alpha>],<length>",
// "+CMGR: <stat>,[<alpha>],<length>" and "+CMGL: <index>,<stat>,[<alpha>],<length>" a PDU;
// a text-mode +CMT, and a +CMGR / +CMGL of a message (not of a status report), a text line.
EAt_Body BodyLineAfter(QByteArrayView trimmedLine);

// True for a non-empty line of hexadecimal digits only.
bool IsHexLine(QByteArrayView trimmedLine);

// The final result a whole line stands for (None for any other line).
EAt_Final ClassifyFinalLine(QByteArrayView trimmedLine);

// True for the unsolicited lines modems drop between replies: network and call
// notifications, Huawei's "^..." status lines. `ownPrefix` is the reply prefix of
// the command in progress ("+CREG" for AT+CREG?), never taken for unsolicited.
bool IsUnsolicitedLine(QByteArrayView trimmedLine, QByteArrayView ownPrefix = {});

// The reply prefix of a command: "AT+CSQ\r" gives "+CSQ", "AT^SYSINFO" gives
// "^SYSINFO", plain "AT\r" gives an empty prefix.
QByteArray ReplyPrefixOf(QByteArrayView command);
