#pragma once

// Every wait and pause of the product in one value. The product runs with
// CPacing::Product(); tests and benchmarks pass CPacing::Zero() (or their own
// values) so that a conversation with a simulated modem runs at full speed.
// Channel time-outs are limits on silence, not pauses: Zero() keeps them short
// but positive so a silent port still ends its wait.
struct CPacing
{
    // Modem link
    int closedTimeoutMs = 15000;     // channel time-out before the first Open
    int scanTimeoutMs = 1000;        // channel time-out of the wizard's port scan
    int channelTimeoutMs = 5000;     // identification, tests, device checks, sending
    int afterPromptPauseMs = 1000;   // text mode: after the "> " prompt of AT+CMGS
    int afterBodyPauseMs = 1000;     // after a body or PDU and its Ctrl-Z
    int resultSilenceMs = 60000;     // silence after a body before it counts as unconfirmed
    int discoveryPauseMs = 1000;     // between probing ports and naming them

    // Connection tests and sending run
    int testStepPauseMs = 1000;      // between the steps of a connection test
    int afterSubmitPauseMs = 1000;   // sender: after a submission returned normally
    int pausingPollMs = 1000;        // sender: while another sender holds the pause
    int pauseTickMs = 1000;          // delivery pause countdown step
    int senderStartGapMs = 500;      // between the starts of two sender threads
    int closeWaitMs = 5000;          // progress window: wait before closing ports
    int stopStepPauseMs = 1000;      // progress window: steps of a stop
    int activityTimerMs = 50;        // progress window: activity bar period
    int pleaseWaitRefreshMs = 500;   // please-wait text refresh of list operations

    // Export
    int exportReportWaitMs = 1000;   // text and HTML reports: before the file is written

    static constexpr CPacing Product() { return CPacing{}; }

    // These values with every pause cut to at most `ms`: a simulated modem needs no
    // breathing time between commands and messages. Time-outs, polls and timers stay
    // as they are, so a loaded machine is still waited for as long as a real modem.
    constexpr CPacing WithPausesAtMost(int ms) const
    {
        const auto cut = [ms](int pause) { return pause < ms ? pause : (ms > 0 ? ms : 0); };
        CPacing p = *this;
        p.afterPromptPauseMs = cut(p.afterPromptPauseMs);
        p.afterBodyPauseMs = cut(p.afterBodyPauseMs);
        p.discoveryPauseMs = cut(p.discoveryPauseMs);
        p.testStepPauseMs = cut(p.testStepPauseMs);
        p.afterSubmitPauseMs = cut(p.afterSubmitPauseMs);
        p.senderStartGapMs = cut(p.senderStartGapMs);
        p.closeWaitMs = cut(p.closeWaitMs);
        p.stopStepPauseMs = cut(p.stopStepPauseMs);
        p.exportReportWaitMs = cut(p.exportReportWaitMs);
        return p;
    }

    // No pauses; time-outs short enough for tests, long enough for a loaded
    // machine to answer through a pseudo-terminal.
    static constexpr CPacing Zero()
    {
        CPacing p;
        p.closedTimeoutMs = 2000;
        p.scanTimeoutMs = 1000;
        p.channelTimeoutMs = 2000;
        p.afterPromptPauseMs = 0;
        p.afterBodyPauseMs = 0;
        p.resultSilenceMs = 2000;
        p.discoveryPauseMs = 0;
        p.testStepPauseMs = 0;
        p.afterSubmitPauseMs = 0;
        p.pausingPollMs = 10; // a poll, not a pause: never spin
        p.pauseTickMs = 0;
        p.senderStartGapMs = 0;
        p.closeWaitMs = 0;
        p.stopStepPauseMs = 0;
        p.activityTimerMs = 50;
        p.pleaseWaitRefreshMs = 500;
        p.exportReportWaitMs = 0;
        return p;
    }
};
