// bulksms-gui: the desktop application.
#include "app/data_folder.h"
#include "app/main_window.h"
#include "app/screenshots.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>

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
    parser.addOption(demoRows);
    parser.addOption(screenshot);
    parser.process(app);

    AppPaths(); // the data folder is prepared before the window opens

    if (parser.isSet(screenshot))
        return RenderScreenshots(parser.value(screenshot)) ? 0 : 1;

    CZENQ_Bulk_SMSDlg window;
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
    return app.exec();
}
