/*
 * Finds which logical serial port numbers exist on the machine and gives them readable names.
 * ProbePorts walks every number from 1 to kMaxPortNumber against the sorted node list from
 * SerialDeviceNodes and tries a non-blocking open on each node. ListSerialDevices asks udev for
 * the vendor, model and USB interface of each node. MergePortNames attaches those names to the
 * probed numbers. DiscoverPorts runs the three in that order, with an optional pause between
 * probing and naming. Only probed numbers appear in its result, so a udev name for a port that did
 * not probe is dropped.
 */
#include "core/modem/port_discovery.h"

#include "core/app/trace.h"
#include "core/modem/port_registry.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <libudev.h>
#include <thread>
#include <unistd.h>

namespace {

// Errors that mean "the port is there but busy or unusable now".
bool ExistsButBusy(int error)
{
    // These open errors still count the port as found, for example EBUSY from a port another
    // program holds. Any other error, such as ENOENT from a node that vanished after listing,
    // leaves the port out.
    return error == EBUSY || error == EACCES || error == EPERM || error == EWOULDBLOCK || error == EIO
        || error == ETIMEDOUT;
}

// An absent property gives an empty text. Trimming stops padded udev values from leaving stray
// blanks in the joined name.
QString UdevProperty(udev_device *device, const char *name)
{
    const char *value = udev_device_get_property_value(device, name);
    return value != nullptr ? QString::fromUtf8(value).trimmed() : QString();
}

// The udev database spells "Huawei Technologies Co., Ltd."; the device itself
// spells "HUAWEI_Technology": prefer the database, undo the underscores otherwise.
QString FirstOf(udev_device *device, const char *fromDatabase, const char *raw)
{
    QString value = UdevProperty(device, fromDatabase);
    if (value.isEmpty())
        value = UdevProperty(device, raw).replace(u'_', u' ');
    return value;
}

QString UdevNameOf(udev *context, const QString &path)
{
    // Symlinks are resolved first, so a link such as a by-id path maps to the real tty sysname. A
    // path that does not exist has an empty canonical path, hence an empty sysname and no name.
    const QString sysname = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    if (sysname.isEmpty())
        return QString();
    // The usb_interface parent found below belongs to this device in libudev, so only this device
    // is unreferenced. That happens after every property and attribute has been copied into
    // QStrings.
    udev_device *device = udev_device_new_from_subsystem_sysname(context, "tty", sysname.toUtf8().constData());
    if (device == nullptr)
        return QString();
    const QString vendor = FirstOf(device, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR");
    const QString model = FirstOf(device, "ID_MODEL_FROM_DATABASE", "ID_MODEL");
    QString interfaceName;
    // One USB device can expose several ttys, and the interface's "interface" attribute tells them
    // apart. The attribute is absent for non-USB nodes, so the suffix is then omitted.
    if (udev_device *usbInterface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface")) {
        if (const char *text = udev_device_get_sysattr_value(usbInterface, "interface"))
            interfaceName = QString::fromUtf8(text).trimmed();
    }
    // Without a vendor or model, a ttyS node still gets a generic name. Any other node gets an
    // empty name, and ListSerialDevices then skips it.
    const bool isUart = sysname.startsWith(QLatin1String("ttyS"));
    udev_device_unref(device);

    QString name;
    if (!vendor.isEmpty() || !model.isEmpty())
        name = QStringList{vendor, model}.join(u' ').trimmed();
    else if (isUart)
        name = QStringLiteral("Communications Port");
    if (name.isEmpty())
        return QString();
    if (!interfaceName.isEmpty())
        name += QStringLiteral(" - ") + interfaceName;
    return name;
}

} // namespace

std::vector<int> ProbePorts(const CProbeProgress &progress)
{
    std::vector<int> found;
    const std::vector<CSerial_Device_Node> nodes = SerialDeviceNodes();
    if (progress)
        progress(0, kMaxPortNumber);
    // Cursor into nodes, which SerialDeviceNodes returns in ascending port number, so one forward
    // pass matches every n. If two nodes ever shared a number, only the first would be tried.
    size_t next = 0;
    for (int n = 1; n <= kMaxPortNumber; ++n) {
        if (progress)
            progress(n, kMaxPortNumber);
        while (next < nodes.size() && nodes[next].portNumber < n)
            ++next;
        if (next >= nodes.size() || nodes[next].portNumber != n)
            continue;
        const QByteArray path = QFile::encodeName(nodes[next].path);
        // The flags match OpenDevice: non-blocking so a line without carrier cannot hold the open,
        // and O_NOCTTY so the port never becomes the controlling terminal. Only whether the open
        // succeeds matters, so the descriptor is closed at once.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (ExistsButBusy(errno))
                found.push_back(n);
            continue;
        }
        ::close(fd);
        found.push_back(n);
    }
    Trace(QStringLiteral("UsingCreateFile Tot Count:: %1\n").arg(found.size()));
    for (int n : found)
        Trace(QStringLiteral("UsingCreateFile :: %1\n").arg(n));
    return found;
}

bool ListSerialDevices(std::vector<int> &portNumbers, QStringList &names)
{
    // Both outputs are cleared before anything can fail, so a false return leaves them empty.
    // Nodes without a udev name are skipped, which keeps the two lists parallel by index.
    portNumbers.clear();
    names.clear();
    udev *context = udev_new();
    if (context == nullptr)
        return false;
    for (const CSerial_Device_Node &node : SerialDeviceNodes()) {
        const QString name = UdevNameOf(context, node.path);
        if (name.isEmpty())
            continue;
        portNumbers.push_back(node.portNumber);
        // Example: name "V M - I", path "/dev/ttyUSB0" and port 1 give "V M - I [/dev/ttyUSB0]
        // (COM1)".
        names << QStringLiteral("%1 [%2] (%3)").arg(name, node.path, PortName(node.portNumber));
    }
    udev_unref(context);
    Trace(QStringLiteral("UsingWMI Name Tot Count:: %1\n").arg(names.size()));
    return true;
}

std::vector<CDiscovered_Port> MergePortNames(const std::vector<int> &probed, const std::vector<int> &namedPorts,
                                            QStringList names)
{
    // names is taken by value so it can be edited here and consumed below. Names built by
    // ListSerialDevices already contain "(COM" and pass through unchanged.
    for (qsizetype i = 0; i < names.size() && i < qsizetype(namedPorts.size()); ++i) {
        if (!names[i].contains(QLatin1String("(COM")))
            names[i] = QStringLiteral("%1 on (COM%2)").arg(names[i]).arg(namedPorts[size_t(i)]);
    }
    std::vector<CDiscovered_Port> result;
    for (int n : probed) {
        CDiscovered_Port port;
        port.portNumber = n;
        port.displayName = QStringLiteral("(COM%1)").arg(n);
        // The path is looked up again here and may be empty if the node has gone since probing.
        port.devicePath = DevicePathOfPort(n);
        // The search text includes the closing parenthesis, so "(COM1)" does not match "(COM12)".
        // takeAt removes a used name so no second port can take it.
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].contains(port.displayName)) {
                port.displayName = names.takeAt(i);
                break;
            }
        }
        result.push_back(port);
    }
    return result;
}

std::vector<CDiscovered_Port> DiscoverPorts(const CProbeProgress &progress, int pauseMs)
{
    const std::vector<int> probed = ProbePorts(progress);
    // A pauseMs of zero or less skips the sleep.
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    std::vector<int> namedPorts;
    QStringList names;
    // The return value is ignored: if udev cannot be reached, the lists stay empty and every port
    // is named just "(COMn)".
    ListSerialDevices(namedPorts, names);
    std::vector<CDiscovered_Port> result = MergePortNames(probed, namedPorts, names);
    Trace(QStringLiteral("final_ports Tot Count:: %1\n").arg(result.size()));
    for (const CDiscovered_Port &port : result)
        Trace(QStringLiteral("Final Port :: %1\n").arg(port.displayName));
    return result;
}
