// Port numbers, probing and naming.
#include "pseudo_terminal.h"

#include "core/modem/port_discovery.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// True when n occurs in v.
bool Has(const std::vector<int> &v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); }

TEST(PortRegistry, PortNames)
{
    // PortNumberOfName reads the digits after "COM" and stops at the first non-digit. It gives 0
    // when no digit follows.
    EXPECT_EQ(PortName(7), QStringLiteral("COM7"));
    EXPECT_EQ(PortNumberOfName(QStringLiteral("COM7")), 7);
    EXPECT_EQ(PortNumberOfName(QStringLiteral("COM401")), 401);
    EXPECT_EQ(PortNumberOfName(QStringLiteral("COMx")), 0);
    EXPECT_EQ(PortNumberOfName(QStringLiteral("CO")), 0);
    EXPECT_EQ(PortNumberOfName(QStringLiteral("COM12abc")), 12);
}

TEST(PortRegistry, ExtraPathsFollowTheDeviceNodesAndProbeAsPorts)
{
    CPtyPair a;
    CPtyPair b;
    // BULKSMS_PORTS lists device paths separated by colons, trimmed of spaces, and numbered from
    // 401 in order. A port number past the end of the list has no path.
    const QByteArray value = (QStringLiteral(" %1 :/dev/no-such-modem:%2").arg(a.Path(), b.Path())).toLocal8Bit();
    ::setenv("BULKSMS_PORTS", value.constData(), 1);
    EXPECT_EQ(DevicePathOfPort(401), a.Path());
    EXPECT_EQ(DevicePathOfPort(402), QStringLiteral("/dev/no-such-modem"));
    EXPECT_EQ(DevicePathOfPort(403), b.Path());
    EXPECT_EQ(DevicePathOfPort(404), QString());

    const auto nodes = SerialDeviceNodes();
    ASSERT_GE(nodes.size(), size_t(3));
    // Device nodes come sorted by port number, so the last entry is the highest extra port, 403.
    EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end(), [](auto &x, auto &y) { return x.portNumber < y.portNumber; }));
    EXPECT_EQ(nodes.back().path, b.Path());

    // A port held by a channel is still found; a path with no device is not.
    CSMSSerialPort holder;
    // Holding port 401 open checks that probing still reports a port that a channel already uses.
    ASSERT_TRUE(holder.Open(401, 500, 9600));
    int steps = 0;
    // The progress callback runs 513 times, each time with a range of 512.
    const std::vector<int> probed = ProbePorts([&](int, int range) {
        EXPECT_EQ(range, 512);
        ++steps;
    });
    EXPECT_EQ(steps, 513);
    EXPECT_TRUE(Has(probed, 401));
    EXPECT_FALSE(Has(probed, 402));
    EXPECT_TRUE(Has(probed, 403));

    // Pseudo-terminals have no udev name: they keep the bare bracketed name.
    const auto ports = DiscoverPorts({}, 0);
    for (const auto &port : ports) {
        if (port.portNumber == 403) {
            EXPECT_EQ(port.displayName, QStringLiteral("(COM403)"));
            EXPECT_EQ(port.devicePath, b.Path());
        }
    }
    ::unsetenv("BULKSMS_PORTS");
}

TEST(PortDiscovery, MergingNamesWithProbedPorts)
{
    const std::vector<int> probed = {3, 7, 10};
    const std::vector<int> named = {7, 10, 12, 1};
    const QStringList names = {
        QStringLiteral("HUAWEI Mobile Connect - 3G Modem"),   // no bracketed port: gets " on (COM7)"
        QStringLiteral("Prolific USB-to-Serial Comm Port (COM10)"),
        QStringLiteral("Ghost Modem (COM12)"),                 // not probed: not listed
        QStringLiteral("Communications Port (COM1)"),
    };
    // Only probed ports are listed, in probed order. A name is matched to its port through the
    // same index in the named list, and a name with no bracketed port gets " on (COMn)" appended.
    const auto merged = MergePortNames(probed, named, names);
    ASSERT_EQ(merged.size(), size_t(3));
    EXPECT_EQ(merged[0].displayName, QStringLiteral("(COM3)"));
    EXPECT_EQ(merged[1].displayName, QStringLiteral("HUAWEI Mobile Connect - 3G Modem on (COM7)"));
    EXPECT_EQ(merged[2].displayName, QStringLiteral("Prolific USB-to-Serial Comm Port (COM10)"));
    // "(COM1)" is not taken for "(COM10)".
    const auto noNames = MergePortNames({1, 10}, {}, {});
    EXPECT_EQ(noNames[0].displayName, QStringLiteral("(COM1)"));
    EXPECT_EQ(noNames[1].displayName, QStringLiteral("(COM10)"));
}

TEST(PortDiscovery, ANameIsUsedOnce)
{
    // Port 5 is probed twice but named once, so only the first entry takes the name.
    const auto merged = MergePortNames({5, 5}, {5}, {QStringLiteral("Modem (COM5)")});
    ASSERT_EQ(merged.size(), size_t(2));
    EXPECT_EQ(merged[0].displayName, QStringLiteral("Modem (COM5)"));
    EXPECT_EQ(merged[1].displayName, QStringLiteral("(COM5)"));
}

} // namespace
