/*
 * Explains why a serial port could not be opened and finds the USB device that a tty node belongs
 * to. ExplainBlockedPort maps an errno value to a reason and a shell fix. UsbDeviceOfNode walks
 * sysfs, and its result is the key PortGroups uses to keep one device's ports together.
 */
#include "core/devices/port_access.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

QString CBlocked_Port::Text() const
{
    // Example: "COM3 (/dev/ttyUSB0): <reason>. <fix>".
    return portName + QStringLiteral(" (") + devicePath + QStringLiteral("): ") + reason + QStringLiteral(". ") + fix;
}

CBlocked_Port ExplainBlockedPort(const QString &portName, const QString &devicePath, int error,
                                 const QString &holders)
{
    CBlocked_Port blocked{portName, devicePath, QString(), QString()};
    if (error == EACCES || error == EPERM) {
        // The group that owns the device file is used, falling back to "dialout" when none is
        // reported.
        QString group = QFileInfo(devicePath).group();
        if (group.isEmpty())
            group = QStringLiteral("dialout");
        blocked.reason = QStringLiteral("no permission (the device belongs to the group %1)").arg(group);
        blocked.fix = QStringLiteral("Fix: sudo usermod -aG %1 $USER, then log in again").arg(group);
    } else if (error == EBUSY || error == EWOULDBLOCK) {
        blocked.reason = holders.isEmpty() ? QStringLiteral("in use by another program")
                                           : QStringLiteral("in use by ") + holders;
        blocked.fix = holders.contains(QLatin1String("ModemManager"))
            ? QStringLiteral("Fix: sudo systemctl stop ModemManager")
            : QStringLiteral("Fix: close that program and search again");
    }
    // Any other error leaves the reason empty, which BlockedOf treats as not blocked.
    return blocked;
}

QString UsbDeviceOfNode(const QString &devicePath)
{
    // Resolving the canonical path follows symlinks, so a link and the node it points to yield the
    // same name.
    const QString node = QFileInfo(QFileInfo(devicePath).canonicalFilePath()).fileName();
    if (node.isEmpty())
        return QString();
    QString dir = QFileInfo(QStringLiteral("/sys/class/tty/%1/device").arg(node)).canonicalFilePath();
    // The walk moves up the parent directories until one has both idVendor and busnum, which is
    // the USB device level. It gives up once it leaves /sys/devices.
    while (!dir.isEmpty() && dir != u"/" && dir.startsWith(QLatin1String("/sys/devices"))) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor")) && QFileInfo::exists(dir + QStringLiteral("/busnum")))
            return dir;
        dir = QFileInfo(dir).path();
    }
    return QString();
}
