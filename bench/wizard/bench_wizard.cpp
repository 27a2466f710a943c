// The wizard's scan of 8 simulated modems that take 200 ms per command.
//
//   BM_Scan/1   one port after another (the scan as first built)
//   BM_Scan/8   up to 8 ports identified at once
//
// Goal: the parallel scan takes at most 0.35 of the sequential time. The counter
// "devices" must be 8 in both (the simulator gives each modem its own IMEI, nothing lost to parallelism).

#include "core/devices/device_tables.h"
#include "core/devices/device_wizard.h"
#include "core/devices/work_control.h"
#include "modem_simulator.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

struct CSlow_Modems
{
    CSlow_Modems()
    {
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles.clear();
        for (int i = 0; i < 8; ++i) {
            CModem_Profile profile;
            profile.commandLatencyMs = 200;
            options.profiles << profile;
        }
        QString error;
        if (!sim.Start(options, &error))
            std::abort();
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
        const QStringList paths = sim.PortPaths();
        for (qsizetype i = 0; i < paths.size(); ++i)
            ports.push_back({int(401 + i), QStringLiteral("(COM%1)").arg(401 + i), paths[i]});
    }

    QTemporaryDir dir;
    CModem_Simulator sim;
    std::vector<CDiscovered_Port> ports;
};

void BM_Scan(benchmark::State &state)
{
    static CSlow_Modems modems;
    CDevice_Tables tables;
    CPacing pacing = CPacing::Product();
    size_t devices = 0;
    for (auto _ : state) {
        CDevice_Wizard wizard(tables, pacing);
        CWork_Control control;
        wizard.ScanDiscovered(modems.ports, control, {}, int(state.range(0)));
        devices = wizard.rows.size();
        // A scan that loses a modem answering within its time-outs is wrong, not slow.
        if (devices != modems.ports.size()) {
            const std::string lost =
                QStringLiteral("the scan found %1 of %2 modems").arg(devices).arg(modems.ports.size()).toStdString();
            state.SkipWithError(lost.c_str());
            break;
        }
    }
    state.counters["devices"] = double(devices);
}

BENCHMARK(BM_Scan)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
