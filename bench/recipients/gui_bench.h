#pragma once

// What the window benchmarks share: a probe of the event loop's longest block, and a
// main that runs the benchmarks inside a QApplication (offscreen unless told).

#include "gui/widgets/message_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

// Longest gap between 5 ms timer ticks from Start() to Stop(), and when it ended.
struct CGap_Probe
{
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    qint64 worstEnd = 0;

    CGap_Probe()
    {
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            if (now - last > worst) {
                worst = now - last;
                worstEnd = now;
            }
            last = now;
        });
    }
    void Start()
    {
        clock.start();
        last = worst = worstEnd = 0;
        tick.start();
    }
    qint64 Stop()
    {
        tick.stop();
        return std::max(worst, clock.elapsed() - last);
    }
};

// Messages are answered OK / Yes, so no benchmark waits on a window.
inline int RunWindowBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    CMessage_Box::SetHook([](const CMessage_Request &r) {
        return r.buttons == EMsg_Buttons::Ok ? EMsg_Answer::Ok : EMsg_Answer::Yes;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
