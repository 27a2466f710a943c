#pragma once

#include "core/app/pacing.h"
#include "core/devices/connection_tests.h"
#include "core/devices/device_row.h"
#include "core/devices/device_scan.h"

#include <QString>

#include <vector>

class CDevice_Tables;
class CWork_Control;

inline const QString kMsgNoDeviceFound = QStringLiteral("No compatible device found connected to your computer.");
inline const QString kMsgCheckDrivers = QStringLiteral(
    "Please make sure that Drivers of your device are installed properly and the drivers that you installed are "
    "compatible with your operating system.");
inline const QString kMsgInvalidSmsc =
    QStringLiteral("The SMSC number does not seem to be valid. Please enter a valid SMSC number.");
inline const QString kMsgInvalidTestNumber = QStringLiteral("Please enter a valid phone number to receive test message.");
inline const QString kMsgNoDeviceSelected = QStringLiteral("No device has been selected. Please select a device.");
inline const QString kMsgBlankMode = QStringLiteral("SMS Mode details should not be blanked.");

// "Default SMSC Number could not be located for this device. ..." without a question.
QString NoDefaultSmscMessage();
// "Either no USB Modem is connected on this port or selected device is not working properly."
QString NotWorkingMessage();

// The wizard's rules on its device rows, shared by the windows and the command
// line: the scan, Save of a custom service centre, the SMS mode, the test checks
// and Apply. Not thread-safe: one device activity at a time.
class CDevice_Wizard
{
public:
    CDevice_Wizard(CDevice_Tables &tables, const CPacing &pacing) : tables_(tables), pacing_(pacing) {}

    // Discovers the ports (only `onlyPort` when given), resets the device
    // information and the custom table, identifies, and makes the rows.
    CScan_Result Scan(CWork_Control &control, const CScan_Progress &progress, int parallel = 8, int onlyPort = 0);
    // The same on ports already discovered.
    CScan_Result ScanDiscovered(const std::vector<CDiscovered_Port> &ports, CWork_Control &control,
                                const CScan_Progress &progress, int parallel = 8);

    // "Save" (120): with use, the number must be dialable (else the message);
    // the row and the custom table take it. Without use, the default is back in use.
    QString SaveCustomSmsc(int row, bool use, const QString &number);
    void SetMode(int row, EDevice_Mode mode);

    // The checks of "Send Test SMS", in order; empty when the test may start.
    QString TestStartProblem(int row, bool customChecked, const QString &customNumber, const QString &recipient) const;
    // Apply (1115): the case's mode and service centre into the row and the table.
    // Empty, or the message that refused it.
    QString ApplyCase(int row, const CTest_Case &testCase, const QString &customField);

    std::vector<CDevice_Row> rows;

private:
    CDevice_Tables &tables_;
    CPacing pacing_;
};
