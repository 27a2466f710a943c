#pragma once

#include <QString>

// Why a port that exists could not be used, and the one-line fix, for the ports
// a scan had to leave out.
struct CBlocked_Port
{
    QString portName;   // "COMn"
    QString devicePath; // "/dev/ttyUSB2"
    QString reason;     // "in use by ModemManager (pid 812)", "no permission (group dialout)"
    QString fix;        // what the user can do about it

    // "COM3 (/dev/ttyUSB2): in use by ModemManager (pid 812). Fix: ..."
    QString Text() const;
};

// The blocked-port explanation of a failed open (errno), or an empty reason when
// the failure does not mean "there but not usable".
CBlocked_Port ExplainBlockedPort(const QString &portName, const QString &devicePath, int error,
                                 const QString &holders);

// The USB device a serial node belongs to (its sysfs folder), or an empty text
// for nodes that are not on USB. Ports of one USB device are probed one after
// another: some firmware mixes up parallel probes of its interfaces.
QString UsbDeviceOfNode(const QString &devicePath);
