#pragma once

#include "core/modem/serial_port.h"
#include "core/modem/sms_lines.h"
#include "core/modem/sms_reassembly.h"
#include "core/runs/run_store.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// What one modem sends back, read on its own channel and kept in the run database:
// status reports (announced directly as +CDS, or stored and announced as +CDSI, or
// found in the modem's storage) and incoming messages (+CMT, +CMTI, storage), whose
// parts are joined before they are stored. A message is deleted from the modem only
// once it is stored; a reply that is an opt-out word puts its sender into the
// "Opt-out" exclusion list. The channel's own thread calls every method.
class CIncoming_Reader
{
public:
    struct CCallbacks
    {
        std::function<void(const CReport_Record &)> report; // after it is stored
        std::function<void(const CReply_Record &)> reply;   // after it is stored
    };

    CIncoming_Reader(std::shared_ptr<CRun_Store> store, QString device, CCallbacks callbacks = {});

    // Asks the modem to announce reports directly (AT+CNMI ...,1,...), falling back to
    // storing them with an announcement (...,2,...) when it refuses; incoming messages
    // are stored and announced (+CMTI). Also makes the channel keep those announcements,
    // and finds out whether the modem works in phase 2+ (AT+CSMS answers 1), where each
    // +CDS and +CMT is acknowledged (AT+CNMA) once it is stored. False when the modem
    // takes neither routing. A reopened channel needs it again. (A submission puts the
    // modem back in phase 2 with AT+CSMS=0; the first AT+CNMA it refuses then says so.)
    bool SetRouting(CSMSSerialPort &port);
    // Reads every message and report the modem holds (AT+CMGL=4 in PDU mode), stores
    // them, then deletes what was stored.
    void ReadStored(CSMSSerialPort &port);
    // Takes the announcements the channel kept since the last call and handles them.
    void HandleAnnounced(CSMSSerialPort &port);
    // Listens for `ms` (a channel with nothing else to do), handling what comes.
    void Listen(CSMSSerialPort &port, int ms);
    // Parts of messages that never completed, stored as far as they came.
    void Finish();
    // Before the channel is left unread (the device's last row is done, a listener
    // ends): reports are kept in the modem's storage from then on (AT+CNMI ...,2,...)
    // instead of going to a port nobody reads, where they would be lost; what came
    // before that is handled, then Finish. The next ReadStored finds the rest.
    void Release(CSMSSerialPort &port);

    int ReportsStored() const { return reportsStored_; }
    int RepliesStored() const { return repliesStored_; }

private:
    void Handle(CSMSSerialPort &port, const QList<QByteArray> &lines, bool fromStorage);
    // Phase 2+: tells the modem a +CDS or +CMT was received (kept), before anything else.
    void Acknowledge(CSMSSerialPort &port);
    bool StoreReport(const CModem_Sms &sms);
    // The message's parts are deleted from the modem once it is stored.
    // A part that came directly (+CMT) is acknowledged once it is kept; false when it
    // could not be stored.
    bool TakeDeliver(CSMSSerialPort &port, const CModem_Sms &sms, const QString &memory, int index,
                     bool acknowledge = false);
    bool StoreReply(const CReceived_Message &message);
    void ReadIndicated(CSMSSerialPort &port, const CStorage_Indication &indication);
    void Delete(CSMSSerialPort &port, const QString &memory, int index);
    void SelectMemory(CSMSSerialPort &port, const QString &memory);

    struct CStored_Part
    {
        QString memory;
        int index = -1;
    };

    std::shared_ptr<CRun_Store> store_;
    QString device_;
    CCallbacks callbacks_;
    CSms_Reassembler reassembler_;
    // Where the parts of each unfinished message sit on the modem, by group key.
    std::map<QString, std::vector<CStored_Part>> partsOnModem_;
    QString memory_; // the storage AT+CPMS last selected
    bool phase2Plus_ = false; // AT+CSMS? answered 1: every +CDS and +CMT wants its AT+CNMA
    int reportsStored_ = 0;
    int repliesStored_ = 0;
};
