#include "core/modem/at_reply_collector.h"

#include <utility>

CAt_Reply_Collector::CAt_Reply_Collector(QByteArrayView terminator, QByteArray commandPrefix,
                                         QList<QByteArray> echoedResultLines)
    : terminator_(terminator.toByteArray())
    , commandPrefix_(std::move(commandPrefix))
    , echoLeft_(std::move(echoedResultLines))
    , wantsOk_(terminator == "OK")
    , wantsPrompt_(terminator == ">")
{
}

void CAt_Reply_Collector::KeepUpTo(qint64 offset)
{
    if (offset > keptUpTo_) {
        kept_.append(raw_.constData() + keptUpTo_, offset - keptUpTo_);
        keptUpTo_ = offset;
    }
}

void CAt_Reply_Collector::TakeEvent(const CAt_Event &ev)
{
    const bool line = ev.kind == CAt_Event::EKind::Line;
    if (line && ev.unsolicited && !(commandPrefix_.size() > 1 && ev.text.startsWith(commandPrefix_))) {
        unsolicited_.append(ev.text);
        KeepUpTo(ev.begin);
        keptUpTo_ = ev.end;
        return;
    }
    if (ended_)
        return;
    progress_ = true;
    const qint64 afterPrompt = ev.end + (raw_.size() > ev.end && raw_[ev.end] == ' ' ? 1 : 0);
    if (ev.kind == CAt_Event::EKind::Prompt && wantsPrompt_) {
        found_ = ended_ = true;
        KeepUpTo(afterPrompt);
    } else if (ev.kind == CAt_Event::EKind::Prompt && latePrompt_ && !promptSeen_) {
        // What came before the prompt answered earlier commands: the reply starts here.
        promptSeen_ = true;
        final_ = EAt_Final::None;
        finalLine_.clear();
        kept_.clear();
        keptUpTo_ = afterPrompt;
    } else if (line && ev.final == EAt_Final::None && latePrompt_ && commandPrefix_.size() > 1
               && ev.text.startsWith(commandPrefix_)) {
        // The command's own answer ("+CMGS: 42"): the final result after it is the
        // body's, prompt or not, so a modem that never prompts costs no extra wait.
        answered_ = true;
    } else if (line && ev.final != EAt_Final::None && echoLeft_.removeOne(ev.text)) {
        return; // a body line echoed back
    } else if (line && ev.final != EAt_Final::None && (wantsOk_ || wantsPrompt_)) {
        final_ = ev.final;
        finalLine_ = ev.text;
        if (latePrompt_ && !promptSeen_ && !answered_)
            return; // it may answer an earlier command: a prompt can still come
        found_ = ev.final == EAt_Final::Ok && wantsOk_;
        ended_ = true;
        KeepUpTo(ev.end);
    }
}

bool CAt_Reply_Collector::Feed(QByteArrayView bytes)
{
    QByteArray chunk = bytes.toByteArray();
    chunk.replace('\0', ' ');
    raw_.append(chunk);
    progress_ = false;
    events_.clear();
    framer_.Feed(chunk, events_);
    for (const CAt_Event &ev : events_)
        TakeEvent(ev);
    if (!ended_ && !wantsOk_ && !wantsPrompt_ && raw_.contains(terminator_)) {
        found_ = ended_ = progress_ = true;
        KeepUpTo(raw_.size());
    }
    return progress_;
}

QByteArray CAt_Reply_Collector::Kept() const
{
    if (ended_)
        return kept_;
    return kept_ + raw_.sliced(keptUpTo_);
}
