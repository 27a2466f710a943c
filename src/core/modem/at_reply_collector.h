#pragma once

#include "core/modem/at_framer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

// What one wait for a reply has collected, free of I/O: the bytes of the modem go
// in, the collector says whether they ended the reply and whether they belonged to
// it. The channel (CSMSSerialPort::WaitFor) only reads, times and traces.
//
// Terminators: "OK" ends on an OK result line, ">" on the prompt of AT+CMGS; any
// other terminator is looked for in the bytes. A final error result ends a wait for
// "OK" or ">" at once, unfound. Unsolicited lines are left out of the kept text and
// never count as progress, so a modem that only chatters cannot keep a wait alive.
class CAt_Reply_Collector
{
public:
    // `commandPrefix`: the reply prefix of the command ("+CREG"), whose lines are
    // never unsolicited. `echoedResultLines`: lines of a body just written that
    // read as final results and may come back as its echo (each taken once).
    CAt_Reply_Collector(QByteArrayView terminator, QByteArray commandPrefix, QList<QByteArray> echoedResultLines);

    // For the result of a body written without its prompt (a wait for "OK"): a prompt
    // that still comes begins the body's reply, and the final results before it, which
    // answered earlier commands, are forgotten. Until a prompt or the command's own
    // answer line comes no final result ends the wait; without either, Final() is the
    // last that came.
    void AwaitLatePrompt() { latePrompt_ = true; }
    bool PromptSeen() const { return promptSeen_; }

    // Takes the next bytes (NUL bytes read as blanks). True when they brought a line
    // or prompt that belongs to the reply (not an unsolicited line, not a fragment).
    bool Feed(QByteArrayView bytes);

    bool Ended() const { return ended_; }
    bool Found() const { return found_; }
    EAt_Final Final() const { return final_; }
    // The line of that final result ("+CMS ERROR: 38"); empty without one.
    const QByteArray &FinalLine() const { return finalLine_; }
    qsizetype Size() const { return raw_.size(); }
    // The bytes that arrived without unsolicited lines; everything up to the end
    // of the reply, or all of it when the reply has not ended.
    QByteArray Kept() const;
    // The unsolicited lines that came with the reply (a body line right after its
    // header), in order.
    const QList<QByteArray> &Unsolicited() const { return unsolicited_; }
    // The bytes of a line that has not ended yet (after the reply, a line the modem
    // is still sending).
    const QByteArray &PartialLine() const { return framer_.PartialLine(); }

private:
    void KeepUpTo(qint64 offset);
    void TakeEvent(const CAt_Event &event);

    QByteArray terminator_;
    QByteArray commandPrefix_;
    QList<QByteArray> echoLeft_;
    bool wantsOk_;
    bool wantsPrompt_;
    CAt_Framer framer_;
    std::vector<CAt_Event> events_;
    QByteArray raw_;
    QByteArray kept_;
    qint64 keptUpTo_ = 0;
    bool found_ = false;
    bool ended_ = false;
    bool progress_ = false;
    EAt_Final final_ = EAt_Final::None;
    QByteArray finalLine_;
    bool latePrompt_ = false;
    bool promptSeen_ = false;
    bool answered_ = false;
    QList<QByteArray> unsolicited_;
};
