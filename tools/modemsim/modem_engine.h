#pragma once

#include "delivery_log.h"
#include "modem_profile.h"
#include "network_log.h"
#include "sms_encoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <random>

using CSim_Clock = std::chrono::steady_clock;
using CSim_Time = CSim_Clock::time_point;

// The AT command interpreter of one simulated modem, free of I/O: bytes from the
// terminal go in with the time they arrived, timed output comes out. The pseudo-terminal
// loop (modem_simulator.cpp) only moves bytes; tests may drive the engine directly.
//
// Framing as a modem does it: a command line is whatever follows "AT" up to a carriage
// return (characters before "AT" are ignored, line feeds and NUL bytes too); replies are
// framed with CR LF; AT+CMGS prompts with CR LF "> " and takes a body up to Ctrl-Z, which
// ESC cancels. Everything a model does differently comes from its CModem_Profile.
class CModem_Engine
{
public:
    // portName goes into the delivery records; log may be null (nothing recorded).
    CModem_Engine(const CModem_Profile &profile, QString portName, CDelivery_Log *log, CSim_Time now);

    // Bytes from the terminal. In wire-speed mode they are taken one by one at the
    // profile's baud rate, as a serial line would deliver them.
    void Receive(QByteArrayView bytes, CSim_Time now);
    // Runs what is due: paced input, the body time-out, periodic unsolicited lines.
    void Tick(CSim_Time now);
    // Output whose time has come (in wire-speed mode, the bytes fully "transmitted").
    QByteArray TakeOutput(CSim_Time now);
    // When Tick or TakeOutput next has something to do; nullopt when idle.
    std::optional<CSim_Time> NextEvent() const;

    // The terminal was closed: a half-typed command or body is dropped (as a modem
    // does on DTR loss) and unsent output is discarded. Settings are kept.
    void Hangup(CSim_Time now);
    // Sends an unsolicited line at once (framed with CR LF).
    void InjectUnsolicited(const QString &line, CSim_Time now);
    // The rate the client set on its terminal; paces the bytes when the profile's baud
    // is -1 (follow the line).
    void SetLineSpeed(int baud);
    // Replaces the profile and restarts the modem as at power-on.
    void ReplaceProfile(const CModem_Profile &profile, CSim_Time now);
    // Where status reports and incoming messages are recorded as they reach the modem
    // (null: nowhere).
    void SetNetworkLog(CNetwork_Log *networkLog) { network = networkLog; }
    // Whether a client has the terminal open. What would be routed to it directly
    // (+CMT, +CDS) is kept in the modem's store while nobody is there.
    void SetClientPresent(bool present) { clientPresent = present; }
    // The network delivers a message to this modem message.atMs from now.
    void InjectIncoming(const CNetwork_Message &message, CSim_Time now);

    const CModem_Profile &Profile() const { return profile; }
    // The modem went away (a failure with "hangup", or hangupAfterSubmissions): the
    // simulator closes its terminal, as a USB modem that was pulled out.
    bool Gone(CSim_Time now) const { return goneAt && now >= *goneAt; }

    // Extended commands, one handler each (the table is in RunExtendedCommand).
    struct CCall;
    // Identification, the SIM and the network (modem_identity.cpp).
    bool DoIdentity(CCall &c);
    bool DoImsi(CCall &c);
    bool DoCapabilities(CCall &c);
    bool DoPin(CCall &c);
    bool DoPinRetries(CCall &c);
    bool DoFunctionality(CCall &c);
    bool DoOperator(CCall &c);
    bool DoSignal(CCall &c);
    bool DoRegistration(CCall &c);
    bool DoHangUp(CCall &c);
    bool DoSwitch(CCall &c);
    // Settings (modem_settings.cpp).
    bool DoErrorMode(CCall &c);
    bool DoMessageFormat(CCall &c);
    bool DoCharacterSet(CCall &c);
    bool DoServiceCentre(CCall &c);
    bool DoTextParameters(CCall &c);
    // Sending (modem_submission.cpp).
    bool DoSubmit(CCall &c);
    // Routing and acknowledgement (modem_routing.cpp).
    bool DoMessageService(CCall &c);
    bool DoIndications(CCall &c);
    bool DoAcknowledge(CCall &c);
    // Message stores (modem_storage.cpp).
    bool DoStorage(CCall &c);
    bool DoList(CCall &c);
    bool DoReadMessage(CCall &c);
    bool DoDeleteMessage(CCall &c);

private:
    enum class EState { Command, PduBody, TextBody };
    enum class ESim { Ready, Pin, Puk };

    struct COutput
    {
        CSim_Time due;
        QByteArray bytes;
    };

    struct CReply
    {
        QStringList lines; // information lines
        QString final = QStringLiteral("OK");
    };

    void PowerOn(CSim_Time now);
    void ResetSettings();
    void TakeByte(char byte, CSim_Time now);
    void TakeCommandByte(char byte, CSim_Time now);
    void TakeBodyByte(char byte, CSim_Time now);
    void RunCommandLine(const QByteArray &line, CSim_Time now);
    // One command of a line ("+CMGF=0", "E0", "I"); false ends the line with reply.final.
    bool RunCommand(const QByteArray &command, CReply &reply, CSim_Time now);
    bool RunBasicCommand(const QByteArray &command, CReply &reply);
    bool RunExtendedCommand(const QByteArray &name, const QByteArray &tail, CReply &reply, CSim_Time now);
    bool LookUpQuirk(const QByteArray &command, CReply &reply) const;
    // Sending (modem_submission.cpp).
    bool StartSubmission(const QByteArray &arguments, CReply &reply, CSim_Time now);
    void FinishPduBody(CSim_Time now);
    void FinishTextBody(CSim_Time now);
    void AcceptSubmission(CDelivery_Record record, CSim_Time now);
    const CSubmission_Failure *InjectedFailure(const QString &destination);
    void GoAway(CSim_Time when);

    // What the network sends the modem: a status report, or one part of a message.
    struct CNetwork_Item
    {
        bool report = false;
        network_pdu::CStatus_Report_Pdu statusReport;
        network_pdu::CDeliver_Message message;
        network_pdu::CDeliver_Part part;
    };
    struct CStored_Message
    {
        int index = 0;
        bool read = false;
        CNetwork_Item item;
    };
    struct CArrival
    {
        CNetwork_Item item;
        std::optional<CNetwork_Event> event; // recorded when it reaches the modem
        bool lost = false;                   // recorded, never routed
        QByteArray lines;                    // instead of an item: indications kept by <mode>=0
    };
    // What the network sends and how it is routed (modem_routing.cpp); the stores
    // (modem_storage.cpp).
    void ResetMessaging(CSim_Time now);
    void AfterSubmission(const CDelivery_Record &record, bool wantsReport, CSim_Time now);
    // inReplyTo: the TP-MR of the message a recipient's reply answers, -1 for none.
    void ScheduleIncoming(const CNetwork_Message &message, CSim_Time now, int inReplyTo);
    bool ReportStoreFull() const;
    void RunArrivals(CSim_Time now);
    void Arrive(const CNetwork_Item &item, CSim_Time now);
    void RouteDirect(const CNetwork_Item &item, CSim_Time now);
    void CheckAcknowledgement(CSim_Time now);
    void Indicate(const QByteArray &lines, CSim_Time now);
    void SpaceFreed(CSim_Time now);
    std::optional<int> Store(const QString &store, const CNetwork_Item &item, CSim_Time now);
    QByteArray DirectLines(const CNetwork_Item &item) const;
    QStringList StoredLines(const CStored_Message &stored, bool listing) const;
    QString TeText(const CNetwork_Item &item) const;
    QString TeAddress(const QString &number) const;
    int Draw(int low, int high);
    bool Chance(double rate);

    QString IdentityLine(const QByteArray &command, const QString &value) const;
    QString ServiceCentreReply() const;
    QString CmeError(int code) const;

    void Send(const QByteArray &bytes, CSim_Time now, int delayMs = 0);
    void SendReply(const CReply &reply, CSim_Time now, int delayMs);
    void SendUnsolicitedAfterReply(CSim_Time now, int delayMs);
    bool Idle(CSim_Time now) const;
    std::chrono::nanoseconds ByteTime() const;

    CModem_Profile profile;
    QString portName;
    CDelivery_Log *log;

    // Settings (AT&F and ATZ restore them from the profile).
    bool echo = true;
    int errorMode = 0;
    int format = 0;
    QString charset;
    int csmpFirstOctet = 17, csmpValidity = 167, csmpProtocol = 0, csmpCoding = 0;
    QString serviceCentre; // stored on the SIM: survives resets
    int serviceCentreType = 145;

    // Line and body.
    EState state = EState::Command;
    QByteArray line;
    bool lineOverflow = false;
    QByteArray body;
    bool bodyOverflow = false;
    int pduLength = 0;
    bool submissionWantsReport = false; // TP-SRR of the body being finished
    QString textDestination;
    CSim_Time bodyDeadline{};

    // SIM lock (kept over AT&F, reset at power-on).
    ESim sim = ESim::Ready;
    QString currentPin;
    int pinLeft = 3;
    int pukLeft = 10;
    std::optional<CSim_Time> goneAt;

    // Messaging: AT+CNMI, AT+CSMS, AT+CPMS and the stores.
    CNetwork_Log *network = nullptr;
    bool clientPresent = true;
    int cnmi[5] = {0, 0, 0, 0, 0}; // mode, mt, bm, ds, bfr
    int smsService = 0;            // AT+CSMS: 1 wants AT+CNMA for every +CMT and +CDS
    QString readStore, writeStore, receiveStore; // AT+CPMS mem1, mem2, mem3
    std::map<QString, std::vector<CStored_Message>> stores;
    std::multimap<CSim_Time, CArrival> arrivals;
    CSim_Time arrivalRetry{};
    std::vector<CNetwork_Item> held;      // refused for want of room; offered again when room is made
    std::deque<CNetwork_Item> waitingDirect; // behind the one awaiting AT+CNMA
    std::optional<CNetwork_Item> awaitingAck;
    CSim_Time ackDeadline{};
    bool ackResent = false;
    std::vector<QByteArray> bufferedIndications; // <mode>=0 keeps them in the modem
    bool fullSignalled = false;
    int concatenationReference = 0;

    // Counters.
    int messageReference = 0;
    int submissions = 0;
    int replies = 0;
    bool unsolicitedEnabled = true;
    std::mt19937_64 random;
    std::vector<CSim_Time> nextPeriodic;

    // Timed output and paced input.
    std::deque<COutput> outbox;
    CSim_Time lastDue{};
    CSim_Time outWireFree{};
    std::deque<std::pair<CSim_Time, char>> inbox;
    CSim_Time inWireFree{};
    int lineBaud = 0;
};
