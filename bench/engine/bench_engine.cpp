// Submissions through one channel to a simulated modem.
//
// bench_engine --benchmark_filter=ZeroPacing    sends per second and the engine's
//     own CPU time per message (the benchmark thread's CPU; the simulator runs on
//     its own thread), 160-character messages, zero pacing, zero-latency modem.
// bench_engine --benchmark_filter=ProductPacing one or two messages with the
//     product's pauses: time per message against the pauses plus modem latency.
#include "modem_simulator.h"

#include "core/app/pacing.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_submission.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

struct CBenchModem
{
    CBenchModem(int commandLatencyMs, int submitLatencyMs)
    {
        CModem_Profile profile = *BuiltInProfile(QStringLiteral("generic"));
        profile.commandLatencyMs = commandLatencyMs;
        profile.submitLatencyMs = submitLatencyMs;
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = {profile};
        ok = sim.Start(options);
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
    }
    QTemporaryDir dir;
    CModem_Simulator sim;
    bool ok = false;
};

OutgoingSms Message160()
{
    return {QString(160, u'x'), QString(), QStringLiteral("+447700900123"), 0};
}

// Commands a single message costs before its result: PDU mode AT, AT+CSMS=0,
// AT+CMGF=0, AT+CMGF?, AT+CMGS; text mode also AT+CSMP and AT+CSCS?.
constexpr int kPduCommands = 5;
constexpr int kTextCommands = 7;

void SubmitLoop(benchmark::State &state, bool textMode, const CPacing &pacing, int commandLatencyMs,
                int submitLatencyMs)
{
    CBenchModem modem(commandLatencyMs, submitLatencyMs);
    if (!modem.ok) {
        state.SkipWithError("simulator did not start");
        return;
    }
    CSMSSerialPort port;
    port.Open(401, std::uint32_t(pacing.channelTimeoutMs), 9600);
    CSubmit_Options options;
    options.pacing = pacing;
    const OutgoingSms sms = Message160();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (textMode)
            SubmitText(port, sms, options);
        else
            SubmitPdu(port, sms, options);
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    // The result of a submission arrives while the pause after the body runs: only
    // the part of its latency beyond that pause adds to the message's time.
    const double pauses = textMode ? pacing.afterPromptPauseMs + pacing.afterBodyPauseMs : pacing.afterBodyPauseMs;
    const double expected = pauses + (textMode ? kTextCommands : kPduCommands) * commandLatencyMs
        + std::max(0, submitLatencyMs - pacing.afterBodyPauseMs);
    const double perMessage = elapsedMs / double(state.iterations());
    state.counters["expected_ms"] = expected;
    state.counters["per_message_ms"] = perMessage;
    if (expected > 0)
        state.counters["deviation_pct"] = (perMessage - expected) / expected * 100.0;
    state.counters["delivered"] = double(modem.sim.Deliveries().size());
}

void BM_SubmitPdu_ZeroPacing(benchmark::State &state) { SubmitLoop(state, false, CPacing::Zero(), 0, 0); }
void BM_SubmitText_ZeroPacing(benchmark::State &state) { SubmitLoop(state, true, CPacing::Zero(), 0, 0); }
void BM_SubmitPdu_ProductPacing(benchmark::State &state)
{
    SubmitLoop(state, false, CPacing::Product(), int(state.range(0)), int(state.range(1)));
}
void BM_SubmitText_ProductPacing(benchmark::State &state)
{
    SubmitLoop(state, true, CPacing::Product(), int(state.range(0)), int(state.range(1)));
}

} // namespace

BENCHMARK(BM_SubmitPdu_ZeroPacing)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SubmitText_ZeroPacing)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// Modem latency {per command, before a submission's result}: none; a modem that
// answers each command after 40 ms and confirms after 1500 ms.
BENCHMARK(BM_SubmitPdu_ProductPacing)->Args({0, 0})->Args({40, 1500})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SubmitText_ProductPacing)->Args({0, 0})->Args({40, 1500})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
