/*
 * Maps serial device nodes under /dev, and the paths from the BULKSMS_PORTS environment variable,
 * to fixed logical port numbers and back. SerialDeviceNodes lists /dev for each family in
 * kFamilies, numbers the variable's paths from kExtraFirstNumber upward, and sorts the result by
 * number. DevicePathOfPort does the reverse for a single number without listing the directory.
 * Both drop ttyS nodes that IsRealUart rejects, so the two directions agree on which UARTs exist.
 * PortName and PortNumberOfName convert between a number and its "COMn" text.
 */
#include "core/modem/port_registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct CNode_Family
{
    const char *prefix;
    // Port number of the family's node index 0: ttyACM5 becomes 101 + 5 = 106.
    int firstNumber;
    // When set, each node must also pass IsRealUart.
    bool realUartsOnly;
};

constexpr CNode_Family kFamilies[] = {
    {"ttyUSB", 1, false},
    {"ttyACM", 101, false},
    {"rfcomm", 201, false},
    {"ttyS", 301, true},
};
// Each family owns this many numbers; a node index at or above it (ttyACM100, for example) gets no
// number at all.
constexpr int kFamilySize = 100;
constexpr int kExtraFirstNumber = 401;

// The 8250 driver creates ttyS nodes for UARTs that are not there; their type
// is PORT_UNKNOWN (0). sysfs tells without opening the node.
bool IsRealUart(const QString &name, const QString &path)
{
    // The sysfs value is the same serial type number that TIOCGSERIAL reports. An unreadable or
    // non-numeric file falls through to opening the node.
    QFile type(QStringLiteral("/sys/class/tty/%1/type").arg(name));
    if (type.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = type.readAll().trimmed().toInt(&ok);
        if (ok)
            return value != PORT_UNKNOWN;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // cannot tell: let probing decide
    serial_struct info{};
    // A driver that rejects TIOCGSERIAL counts as a real port. Only a successful ioctl that
    // reports PORT_UNKNOWN rejects it.
    const bool known = ::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

} // namespace

QStringList ExtraPortPaths()
{
    const char *value = std::getenv("BULKSMS_PORTS");
    QStringList paths;
    if (value == nullptr)
        return paths;
    // Example: "a: :b" yields "a" and "b"; the middle part is blank after trimming and is dropped.
    for (const QString &part : QString::fromLocal8Bit(value).split(u':', Qt::SkipEmptyParts)) {
        const QString path = part.trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

std::vector<CSerial_Device_Node> SerialDeviceNodes()
{
    std::vector<CSerial_Device_Node> nodes;
    const QDir dev(QStringLiteral("/dev"));
    for (const CNode_Family &family : kFamilies) {
        const QString prefix = QLatin1String(family.prefix);
        // The anchored pattern demands digits only after the prefix, so the glob match "ttySAC0"
        // is rejected for the ttyS family.
        const QRegularExpression pattern(QStringLiteral("^%1(\\d+)$").arg(prefix));
        // QDir::System is needed because device nodes are not regular files.
        const QStringList names = dev.entryList({prefix + u'*'}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const auto match = pattern.match(name);
            if (!match.hasMatch())
                continue;
            const int index = match.captured(1).toInt();
            if (index >= kFamilySize)
                continue;
            const QString path = dev.filePath(name);
            if (family.realUartsOnly && !IsRealUart(name, path))
                continue;
            nodes.push_back({family.firstNumber + index, path});
        }
    }
    // Extra paths take 401, 402 and so on, in their order in the variable; any path past
    // kMaxPortNumber is dropped.
    int number = kExtraFirstNumber;
    for (const QString &path : ExtraPortPaths()) {
        if (number > kMaxPortNumber)
            break;
        nodes.push_back({number++, path});
    }
    // ProbePorts depends on this ascending order for its single-cursor walk.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const auto &a, const auto &b) { return a.portNumber < b.portNumber; });
    return nodes;
}

QString DevicePathOfPort(int portNumber)
{
    // The variable is read again on each call, so an extra number follows its current value, not
    // the value seen when the nodes were listed.
    if (portNumber >= kExtraFirstNumber) {
        const QStringList extra = ExtraPortPaths();
        const int index = portNumber - kExtraFirstNumber;
        return index < extra.size() && portNumber <= kMaxPortNumber ? extra[index] : QString();
    }
    for (const CNode_Family &family : kFamilies) {
        if (portNumber < family.firstNumber || portNumber >= family.firstNumber + kFamilySize)
            continue;
        const QString name = QStringLiteral("%1%2").arg(QLatin1String(family.prefix)).arg(portNumber - family.firstNumber);
        const QString path = QStringLiteral("/dev/") + name;
        // A number in a family's block whose node is absent gives an empty path rather than a
        // guessed one.
        if (!QFile::exists(path))
            return QString();
        if (family.realUartsOnly && !IsRealUart(name, path))
            return QString();
        return path;
    }
    return QString();
}

QString PortName(int portNumber)
{
    return QStringLiteral("COM%1").arg(portNumber);
}

int PortNumberOfName(const QString &portName)
{
    // The first three characters are skipped whatever they are: "COM12x" gives 12, and "COMx"
    // gives 0. The ASCII check keeps digits from other scripts out. A run too large for int fails
    // toInt and gives 0.
    const QString rest = portName.mid(3);
    qsizetype end = 0;
    while (end < rest.size() && rest[end].isDigit() && rest[end].unicode() < 128)
        ++end;
    if (end == 0)
        return 0;
    bool ok = false;
    const int value = rest.left(end).toInt(&ok);
    return ok ? value : 0;
}
