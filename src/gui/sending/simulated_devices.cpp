/*
 * Starts an in-process modem simulator from a "N" or "N:PROFILE" argument and builds one device
 * record per simulated modem, so the rest of the program sees them as ordinary ports. Start parses
 * the argument, picks the profiles, starts the simulator in a temporary folder, publishes its
 * ports through the BULKSMS_PORTS environment variable and fills the records. DeliveryLogPath and
 * PortPaths answer only after Start has created the state. In a build without the simulator, Start
 * refuses and both queries return empty values.
 */
#include "gui/sending/simulated_devices.h"

#ifdef BULKSMS_WITH_SIMULATOR
#include "modem_simulator.h"
#endif

#include "core/devices/device_identification.h"
#include "core/devices/device_texts.h"
#include "core/modem/at_reply_parsers.h"
#include "core/modem/port_registry.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// Members are destroyed in reverse order, so the simulator stops before its temporary folder is
// removed.
struct CSimulated_Devices::CState
{
#ifdef BULKSMS_WITH_SIMULATOR
    QTemporaryDir folder;
    CModem_Simulator sim;
#endif
};

// Defined here, where CState is complete, because the unique_ptr needs its full type to destroy
// it.
CSimulated_Devices::CSimulated_Devices() = default;
CSimulated_Devices::~CSimulated_Devices() = default;

CResult CSimulated_Devices::Start(const QString &argument)
{
#ifdef BULKSMS_WITH_SIMULATOR
    bool ok = false;
    // Only the first colon splits: "3:a:b" gives count 3 and profile "a:b".
    const int count = argument.section(u':', 0, 0).toInt(&ok);
    const QString profileName = argument.section(u':', 1);
    if (!ok || count < 1 || count > kMaxChosenDevices)
        return CResult::Fail(EResult_Code::Refused,
                             QStringLiteral("give 1 to %1 modems, optionally :PROFILE").arg(kMaxChosenDevices));
    QString error;
    // With no profile name, every modem gets one default profile; a built-in name is tried before
    // a file.
    QList<CModem_Profile> profiles{CModem_Profile()};
    if (!profileName.isEmpty()) {
        if (auto builtIn = BuiltInProfile(profileName))
            profiles = {*builtIn};
        else if (auto loaded = LoadProfileFile(profileName, &error))
            profiles = *loaded;
        else
            return CResult::Fail(EResult_Code::InvalidFormat, error);
    }
    state = std::make_unique<CState>();
    CModem_Simulator::COptions options;
    options.directory = state->folder.path();
    options.logPath = state->folder.filePath(QStringLiteral("delivered.jsonl"));
    options.profiles.clear();
    // Profiles are reused in turn: 5 modems with 2 profiles get profiles 0, 1, 0, 1, 0.
    for (int i = 0; i < count; ++i)
        options.profiles << profiles[i % profiles.size()];
    if (!state->sim.Start(options, &error))
        return CResult::Fail(EResult_Code::CannotOpen, error);
    const QByteArray others = qgetenv("BULKSMS_PORTS");
    QString setting = state->sim.PortsSetting();
    // The simulator's ports come first, then any earlier BULKSMS_PORTS value after a colon.
    if (!others.isEmpty())
        setting += u':' + QString::fromLocal8Bit(others);
    qputenv("BULKSMS_PORTS", setting.toLocal8Bit());
    // What "the phones" received is the delivery log; it lives as long as the program.
    std::fprintf(stderr, "simulated modems: COM401 to COM%d (delivery log %s)\n", 400 + count,
                 qPrintable(options.logPath));
    for (int i = 0; i < count; ++i) {
        const CModem_Profile &profile = options.profiles[i];
        // Port numbers follow the printed range: with 3 modems, 401 to 403.
        const int portNumber = 401 + i;
        CIdentification values;
        values.manufacturer = profile.manufacturer;
        values.model = profile.model;
        // Format 0 sets bit 1 and format 1 sets bit 2, so a profile with both passes 3.
        values.smsModes = SmsFormatsText((profile.formats.contains(0) ? 1 : 0) | (profile.formats.contains(1) ? 2 : 0));
        values.defaultSmsc = profile.serviceCentre;
        values.operatorCode = profile.operatorName;
        values.signalQuality = QString::number(profile.signal);
        records.push_back(DeviceRecordOf(portNumber, UnnamedPortDetails(profile.model, PortName(portNumber)), false,
                                         values, profile.imei));
    }
    return {};
#else
    Q_UNUSED(argument);
    return CResult::Fail(EResult_Code::Refused, QStringLiteral("this build has no modem simulator"));
#endif
}

QString CSimulated_Devices::DeliveryLogPath() const
{
#ifdef BULKSMS_WITH_SIMULATOR
    if (state)
        return state->folder.filePath(QStringLiteral("delivered.jsonl"));
#endif
    return QString();
}

QStringList CSimulated_Devices::PortPaths() const
{
#ifdef BULKSMS_WITH_SIMULATOR
    if (state)
        return state->sim.PortPaths();
#endif
    return {};
}
