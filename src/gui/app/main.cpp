// bulksms-gui: the desktop application.
#include "core/app/data_folder.h"
#include "gui/app/main_window.h"
#include "gui/app/screenshots.h"
#include "gui/devices/connection_wizard_command.h"
#include "core/devices/device_confirmation.h"
#include "core/devices/device_tables.h"
#include "gui/sending/interrupted_run_command.h"
#include "gui/sending/simulated_devices.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bulksms-gui"));
    QApplication::setApplicationVersion(QStringLiteral(BULKSMS_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("bulksms"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends SMS in bulk through GSM USB modems."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demoRows(QStringLiteral("demo-rows"),
                                      QStringLiteral("Fill the recipient list with N generated numbers."),
                                      QStringLiteral("N"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Render the main window and its dialogs to PNG files in DIR, then quit."),
        QStringLiteral("DIR"));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Start N simulated modems (optionally with a built-in PROFILE or a profile file) and use them."),
        QStringLiteral("N[:PROFILE]"));
    parser.addOption(demoRows);
    parser.addOption(screenshot);
    parser.addOption(simulate);
    parser.process(app);

    AppPaths(); // the data folder is prepared before the window opens

    if (parser.isSet(screenshot))
        return RenderScreenshots(parser.value(screenshot)) ? 0 : 1;

    CZENQ_Bulk_SMSDlg window;
    CSimulated_Devices simulated;
    if (parser.isSet(simulate)) {
        if (const CResult started = simulated.Start(parser.value(simulate)); !started.ok()) {
            std::fprintf(stderr, "bulksms-gui: --simulate: %s\n", qPrintable(started.text));
            return 2;
        }
        // Chosen as the wizard's confirmation would: a Send reads them from the device
        // tables, and a later wizard replaces them there.
        PublishChosenDevices(simulated.Records(), DeviceTables());
        window.WizardCommand().ShowPublished();
    }
    if (parser.isSet(demoRows))
        window.FillDemoRows(std::max(0, parser.value(demoRows).toInt()));
    QObject::connect(&window, &CZENQ_Bulk_SMSDlg::exitConfirmed, &app, [] { QApplication::exit(0); });
    window.show();
    if (QScreen *screen = window.screen())
        window.FitToScreen(screen->availableGeometry());
    else
        window.FitToScreen({});
    // The fit follows changes of the display.
    if (QScreen *screen = window.screen())
        QObject::connect(screen, &QScreen::availableGeometryChanged, &window,
                         [&window](const QRect &area) { window.FitToScreen(area); });
    window.raise();
    window.activateWindow();
    // Once the window is up: the wizard does not run by itself at start, so a resumed
    // run whose devices are not chosen yet (no --simulate) brings the wizard up then.
    QTimer::singleShot(0, &window, [&window] { window.InterruptedRunCommand().Offer(); });
    return app.exec();
}
