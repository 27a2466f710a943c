/*
 * Drives the progress window through a live run on simulated modems and passes the window to save
 * while the run is partway. The simulator runs in a temporary folder. BULKSMS_PORTS points at the
 * simulator's ports only while the dialog exists. The dialog lives in its own block, so it is
 * destroyed before the simulator stops. Builds without the simulator only report on stderr and
 * return false.
 */
#include "gui/sending/progress_screenshots.h"

#include "gui/sending/sending_progress_dlg.h"

#ifdef BULKSMS_WITH_SIMULATOR
#include "modem_simulator.h"
#endif

#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#ifdef BULKSMS_WITH_SIMULATOR
namespace {

// Three modems at different speeds refusing two destinations, so that the list
// shows every state of a row at once.
QList<CModem_Profile> ScreenshotModems()
{
    // Shared by quick and slow; the pattern (03|09)$ fits two of the 40 numbers below, those with
    // i equal to 3 and 9.
    const QList<CSubmission_Failure> refused{{QStringLiteral("+CMS ERROR: 38"), QStringLiteral("(03|09)$"), 0, 1.0}};
    CModem_Profile quick = *BuiltInProfile(QStringLiteral("generic"));
    quick.submitLatencyMs = 250;
    quick.failures = refused;
    // steady copies quick, refusals included, and only waits longer.
    CModem_Profile steady = quick;
    steady.submitLatencyMs = 400;
    CModem_Profile slow = *BuiltInProfile(QStringLiteral("huawei"));
    slow.submitLatencyMs = 900;
    slow.failures = refused;
    return {quick, steady, slow};
}

CRun_Setup ScreenshotRun(const QStringList &portPaths)
{
    CRun_Setup setup;
    // Forty rows; for example i=3 gives +447700900103 with "Order 4121 is ready."
    for (int i = 0; i < 40; ++i)
        setup.rows.push_back({QStringLiteral("+4477009001%1").arg(i, 2, 10, QLatin1Char('0')),
                              QStringLiteral("Order %1 is ready.").arg(4100 + 7 * i)});
    for (qsizetype d = 0; d < portPaths.size(); ++d) {
        CRun_Device device;
        // Ports from 401 upward; the third device (d 2) is labelled E173, the others SIM800.
        device.portNumber = int(401 + d);
        device.portName = QStringLiteral("COM%1").arg(device.portNumber);
        device.displayText = device.portName + (d == 2 ? QStringLiteral(" - E173") : QStringLiteral(" - SIM800"));
        setup.options.devices.push_back(device);
    }
    setup.pacing = CPacing::Zero();
    return setup;
}

} // namespace
#endif

bool RenderProgressScreenshots(QWidget *parent, const std::function<bool(QWidget &, const QString &)> &save)
{
#ifdef BULKSMS_WITH_SIMULATOR
    QTemporaryDir folder;
    CModem_Simulator sim;
    CModem_Simulator::COptions options;
    options.directory = folder.path();
    options.profiles = ScreenshotModems();
    QString error;
    if (!sim.Start(options, &error)) {
        std::fprintf(stderr, "progress window: simulator: %s\n", qPrintable(error));
        return false;
    }
    const QByteArray ports = qgetenv("BULKSMS_PORTS");
    // Set before the dialog is built and restored only after its block closes.
    qputenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit());
    bool ok = false;
    {
        CSMS_Sending_Dlg dialog(parent, ScreenshotRun(sim.PortPaths()));
        dialog.show();
        QEventLoop loop;
        QTimer::singleShot(1800, &loop, &QEventLoop::quit); // some rows done, some on their way, the rest waiting
        loop.exec();
        if (auto *list = qobject_cast<QTableView *>(dialog.Control(progress_ctl::kList)))
            list->scrollTo(list->model()->index(5, 0), QAbstractItemView::PositionAtTop); // where the work is
        ok = save(dialog, QStringLiteral("progress_running"));
    } // stops the run
    qputenv("BULKSMS_PORTS", ports);
    // Stopped last, once the dialog and its run are gone.
    sim.Stop();
    return ok;
#else
    Q_UNUSED(parent);
    Q_UNUSED(save);
    std::fprintf(stderr, "progress window: this build has no modem simulator\n");
    return false;
#endif
}
