/*
 * Builds each wizard window in turn with sample data and passes it to save under a fixed name. The
 * result is true only if every call to save returned true. Each dialog lives in its own scope, so
 * it is destroyed before the next one is built. The same two sample rows fill the device tables
 * and the device window, and their devices make up the selected-device report.
 */
#include "gui/devices/wizard_screenshots.h"

#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "gui/devices/mobile_conn_dlg.h"
#include "gui/devices/no_device_dlg.h"
#include "gui/devices/phone_list_dlg.h"
#include "gui/devices/selected_device_details_dlg.h"
#include "gui/widgets/dialog_fit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// The windows are pictured as a netbook of 1024x600 shows them, less a panel.
const QRect kSmallScreen(0, 0, 1024, 560);

// Makes a sample row for a port; for example, port 3 gives COM3, /dev/ttyUSB2 and an IMEI ending
// in "03".
CDevice_Row SampleRow(int port, const char *details, const char *manufacturer, const char *model, EDevice_Mode mode)
{
    CDevice_Row row;
    CDevice_Record &d = row.device;
    d.portNumber = port;
    d.portName = QStringLiteral("COM%1").arg(port);
    d.portDetails = QString::fromLatin1(details);
    d.devicePath = QStringLiteral("/dev/ttyUSB%1").arg(port - 1);
    d.identification = {QString::fromLatin1(manufacturer), QString::fromLatin1(model),
                        QStringLiteral("PDU Mode & Text Mode"), QStringLiteral("+447785016005"),
                        QStringLiteral("SIMNET"), QStringLiteral("Good (17)")};
    d.deviceDetails = DeviceDetailsText(d.identification, true);
    // The current SMSC starts equal to the default SMSC from the identification.
    d.defaultSmsc = d.smsc = d.identification.defaultSmsc;
    d.imei = QStringLiteral("3569380356438%1").arg(port, 2, 10, QLatin1Char('0'));
    d.mode = mode;
    row.history = QStringLiteral("PDU_DEF_SMSC||Message sent successfully.||TXT_DEF_SMSC||+CMS ERROR: 500||");
    return row;
}

} // namespace

bool RenderWizardScreenshots(QWidget *parent, const std::function<bool(QWidget &, const QString &)> &save)
{
    bool ok = true;
    {
        CMobile_Conn_Dlg dialog(parent);
        // `&=` keeps going after a failed save, so every window is still rendered.
        ok &= save(dialog, QStringLiteral("wizard_steps"));
    }
    const std::vector<CDevice_Row> rows{
        SampleRow(1, "HUAWEI Mobile Connect - 3G Modem [ttyUSB0] (COM1)", "huawei", "E173", EDevice_Mode::Pdu),
        SampleRow(3, "SIMCOM SIM800 - Serial [ttyUSB2] (COM3)", "SIMCOM", "SIM800", EDevice_Mode::Text)};
    CDevice_Tables tables;
    for (const CDevice_Row &row : rows)
        tables.AddScanned(row.device);
    {
        CPhone_List_Dlg dialog(parent, tables, CPacing::Product());
        // The dialog is fitted to a 1024x560 area, so the picture matches a small screen.
        FitDialogToArea(dialog, kSmallScreen);
        dialog.ShowRows(rows);
        // Showing the first row starts the details loader, which disables the
        // window until it has looked at the port: picture the window after it.
        QElapsedTimer waited;
        waited.start();
        // The loop polls in 20 ms event slices and gives up after 5000 ms, so a loader that never
        // goes idle cannot hang rendering; the picture is taken anyway.
        while (dialog.Activity() != CDevice_Activity::EKind::None && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ok &= save(dialog, QStringLiteral("wizard_devices"));
    }
    {
        CNo_Device_Dlg dialog(parent, {QStringLiteral("COM2 (/dev/ttyUSB1)"), QStringLiteral("COM4 (/dev/ttyACM0)")});
        FitDialogToArea(dialog, kSmallScreen);
        ok &= save(dialog, QStringLiteral("wizard_no_device"));
    }
    {
        // Both sample devices are reported as chosen.
        std::vector<CDevice_Record> chosen{rows[0].device, rows[1].device};
        CSelected_Device_Details dialog(parent, ConnectedDeviceReport(chosen));
        ok &= save(dialog, QStringLiteral("wizard_selected_device_details"));
    }
    return ok;
}
