#pragma once

// Simulated AT modems on pseudo-terminals, for tests, benchmarks and trying the program
// without hardware.
//
//     CModem_Simulator sim;
//     CModem_Simulator::COptions options;
//     options.directory = tempDir.path();          // DIR/ttySIM0, DIR/ttySIM1 ...
//     options.profiles = {*BuiltInProfile("generic"), *BuiltInProfile("huawei")};
//     QString error;
//     if (!sim.Start(options, &error)) FAIL() << error;
//     qputenv("BULKSMS_PORTS", sim.PortsSetting().toUtf8());
//     ... open sim.PortPaths()[0] like any serial port, talk AT ...
//     sim.WaitForDeliveries(1, 5000);
//     for (const CJoined_Message &m : JoinDeliveries(sim.Deliveries())) ...
//     sim.Stop();                                   // also done by the destructor
//
// One modem per profile, each on its own pseudo-terminal. A background thread serves
// all of them until Stop(); an idle port costs no CPU. Clients may open, close and
// reopen a port at will, as a serial port: when the last client closes it, a half-typed
// command or body is dropped (like DTR loss on a real modem), replies it did not read
// are discarded, its TIOCEXCL ends, and the next "AT" gets "OK". Output produced while
// no client has the port open is lost, as on a wire nobody listens to; status reports
// and messages that arrive then are kept in the modem's stores for the next client.
//
// All member functions are safe to call from any thread.

#include "delivery_log.h"
#include "modem_profile.h"
#include "network_log.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CModem_Simulator
{
public:
    struct COptions
    {
        // Folder for the stable symlinks ttySIM0 ... (created if missing). Empty: no
        // symlinks; PortPaths() then gives the /dev/pts names.
        QString directory;
        QList<CModem_Profile> profiles{CModem_Profile()}; // one modem each
        // Delivery log file (JSON lines, appended). Empty: records kept in memory only.
        QString logPath;
        // Network log file: the status reports and incoming messages the network sent
        // (JSON lines, appended). Empty: kept in memory only.
        QString networkLogPath;
        QString linkPrefix = QStringLiteral("ttySIM");
    };

    CModem_Simulator();
    ~CModem_Simulator();
    CModem_Simulator(const CModem_Simulator &) = delete;
    CModem_Simulator &operator=(const CModem_Simulator &) = delete;

    // Creates the pseudo-terminals and symlinks and starts serving. False with a reason
    // when something could not be created (nothing is left behind then). Starting a
    // running simulator fails.
    bool Start(const COptions &options, QString *error = nullptr);
    // Stops serving, closes the terminals and removes the symlinks. Idempotent.
    void Stop();
    bool Running() const;

    // Port paths in modem order: the symlinks, or the /dev/pts names without a directory
    // (empty once stopped).
    QStringList PortPaths() const;
    // The same joined with ':' (the value for BULKSMS_PORTS).
    QString PortsSetting() const;
    // The /dev/pts names in modem order.
    QStringList TerminalPaths() const;

    // Accepted submissions so far, in arrival order (also after Stop()).
    std::vector<CDelivery_Record> Deliveries() const;
    // Waits until at least count submissions were accepted; false on time-out.
    bool WaitForDeliveries(size_t count, int timeoutMs) const;
    void ClearDeliveries();

    // Status reports and incoming messages the network produced so far (also after Stop()).
    std::vector<CNetwork_Event> NetworkEvents() const;
    // Waits until at least count events of that kind were produced; false on time-out.
    bool WaitForNetworkEvents(CNetwork_Event::EKind kind, size_t count, int timeoutMs) const;
    // Phase 2+ time-outs of AT+CNMA on all modems so far (see CNetwork_Log).
    int MissedAcknowledgements() const;
    // The network delivers a message to modem index, message.atMs from now.
    void InjectIncoming(int index, const CNetwork_Message &message);

    // Sends an unsolicited line ("RING", "+CMTI: \"SM\",1") from modem index at once.
    void SendUnsolicited(int index, const QString &line);
    // Gives modem index a new profile and restarts it as at power-on (tests switch
    // failure injection on and off with it).
    void SetProfile(int index, const CModem_Profile &profile);

private:
    struct CState;
    std::unique_ptr<CState> state;
};
