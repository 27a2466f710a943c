#include "core/sending/incoming_reader.h"

#include "core/app/data_folder.h"
#include "core/app/trace.h"
#include "core/modem/sms_exception.h"
#include "core/stores/opt_out.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

qint64 MsOf(const CSms_Timestamp &stamp)
{
    return stamp.isValid() ? stamp.time.toMSecsSinceEpoch() : 0;
}

// The reassembler's group of a part, to find the modem slots of its parts again.
QString GroupKey(const QString &sender, const std::optional<CConcatenation> &concatenation)
{
    if (!concatenation)
        return {};
    return QStringLiteral("%1/%2/%3/%4")
        .arg(sender)
        .arg(concatenation->reference16 ? 16 : 8)
        .arg(concatenation->reference)
        .arg(concatenation->total);
}

// The lines of the last reply (PDU lines are plain ASCII).
QList<QByteArray> ResponseLines(const CSMSSerialPort &port)
{
    QList<QByteArray> lines;
    for (const QString &line : port.Response().split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed.toLatin1());
    }
    return lines;
}

// +CSMS: <service>,<mt>,<mo>,<bm>
const QRegularExpression kServiceOne(QStringLiteral("\\+CSMS:\\s*1\\s*,"));

} // namespace

CIncoming_Reader::CIncoming_Reader(std::shared_ptr<CRun_Store> store, QString device, CCallbacks callbacks)
    : store_(std::move(store)), device_(std::move(device)), callbacks_(std::move(callbacks))
{
}

bool CIncoming_Reader::SetRouting(CSMSSerialPort &port)
{
    port.SetKeepSmsIndications(true);
    port.SendCommand("AT+CMGF=0\r");
    port.WaitFor("OK");
    // Service 1 (phase 2+) wants an AT+CNMA for every +CDS and +CMT, or the network
    // sends it again and the modem stops routing. A modem without AT+CSMS is phase 2.
    port.SendCommand("AT+CSMS?\r");
    phase2Plus_ = port.WaitFor("OK") && kServiceOne.match(port.Response()).hasMatch();
    // <mt>=1: messages stored and announced; <ds>=1: reports straight to us, else
    // <ds>=2: stored and announced (modems that refuse the direct route).
    for (const char *command : {"AT+CNMI=2,1,0,1,0\r", "AT+CNMI=2,1,0,2,0\r"}) {
        port.SendCommand(command);
        if (port.WaitFor("OK"))
            return true;
    }
    Trace(QStringLiteral("%1: the modem takes no AT+CNMI routing; reports are read from its storage only").arg(device_));
    return false;
}

void CIncoming_Reader::Release(CSMSSerialPort &port)
{
    // <ds>=2: stored and announced; <ds>=0 for a modem that takes no announcement
    // (27.005 leaves it to the modem whether it keeps them then).
    for (const char *command : {"AT+CNMI=2,1,0,2,0\r", "AT+CNMI=2,1,0,0,0\r"}) {
        port.SendCommand(command);
        if (port.WaitFor("OK"))
            break;
    }
    HandleAnnounced(port);
    Finish();
}

void CIncoming_Reader::SelectMemory(CSMSSerialPort &port, const QString &memory)
{
    if (memory.isEmpty() || memory == memory_)
        return;
    // Only the storage names modems use: the value goes into a command line.
    static const QStringList kMemories{QStringLiteral("SM"), QStringLiteral("ME"), QStringLiteral("MT"),
                                       QStringLiteral("SR"), QStringLiteral("BM"), QStringLiteral("TA")};
    if (!kMemories.contains(memory))
        return;
    port.SendCommand("AT+CPMS=\"" + memory.toLatin1() + "\"\r");
    if (port.WaitFor("OK"))
        memory_ = memory;
}

void CIncoming_Reader::ReadStored(CSMSSerialPort &port)
{
    port.SendCommand("AT+CMGF=0\r");
    port.WaitFor("OK");
    // The storages reports and messages are kept in: SR where the modem has it, SM.
    for (const QString &memory : {QStringLiteral("SR"), QStringLiteral("SM"), QStringLiteral("ME")}) {
        memory_.clear();
        SelectMemory(port, memory);
        if (memory_ != memory)
            continue;
        port.SendCommand("AT+CMGL=4\r");
        if (!port.WaitFor("OK"))
            continue;
        Handle(port, ResponseLines(port), true);
    }
    HandleAnnounced(port);
}

void CIncoming_Reader::HandleAnnounced(CSMSSerialPort &port)
{
    const QList<QByteArray> lines = port.TakeSmsIndications();
    if (!lines.isEmpty())
        Handle(port, lines, false);
}

void CIncoming_Reader::Listen(CSMSSerialPort &port, int ms)
{
    if (!phase2Plus_) {
        port.Listen(ms);
        HandleAnnounced(port);
        return;
    }
    // The modem holds back the next +CDS until this one is acknowledged: short waits
    // keep the acknowledgement prompt.
    constexpr int kSliceMs = 100;
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
    for (qint64 left = ms; left > 0; left = end - QDateTime::currentMSecsSinceEpoch()) {
        port.Listen(int(std::min<qint64>(left, kSliceMs)));
        HandleAnnounced(port);
    }
}

void CIncoming_Reader::Handle(CSMSSerialPort &port, const QList<QByteArray> &lines, bool fromStorage)
{
    const CSms_Lines parsed = ParseSmsLines(lines);
    // Deleting the parts of a message kept elsewhere selects another storage: the rest
    // of a listing is deleted from the one it was listed from.
    const QString listed = fromStorage ? memory_ : QString();
    for (const CModem_Sms &sms : parsed.messages) {
        const int index = fromStorage ? sms.index : -1;
        if (sms.kind == CModem_Sms::EKind::StatusReport || sms.textReport) {
            // Acknowledged only once kept: a positive AT+CNMA tells the network the
            // report arrived, and it never sends it again. Storing takes milliseconds of
            // the many seconds the modem waits.
            if (!StoreReport(sms))
                continue;
            if (fromStorage)
                Delete(port, listed, index);
            else
                Acknowledge(port);
        } else if (sms.kind == CModem_Sms::EKind::Deliver) {
            TakeDeliver(port, sms, listed, index, !fromStorage);
        } else if (sms.textDeliver) {
            CReceived_Message message;
            message.port = device_;
            message.sender = sms.textDeliver->originator;
            message.text = sms.textDeliver->text;
            message.serviceCentreTime = sms.textDeliver->serviceCentreTime.time;
            if (!StoreReply(message))
                continue;
            if (fromStorage)
                Delete(port, listed, index);
            else
                Acknowledge(port);
        } else {
            Trace(QStringLiteral("%1: a message the modem holds was not understood: %2")
                      .arg(device_, QString::fromLatin1(sms.body.left(80))));
        }
    }
    for (const CStorage_Indication &indication : parsed.indications)
        ReadIndicated(port, indication);
}

void CIncoming_Reader::ReadIndicated(CSMSSerialPort &port, const CStorage_Indication &indication)
{
    SelectMemory(port, indication.memory);
    const QString memory = memory_; // Delete may select another storage
    port.SendCommand("AT+CMGF=0\r");
    port.WaitFor("OK");
    port.SendCommand("AT+CMGR=" + QByteArray::number(indication.index) + '\r');
    if (!port.WaitFor("OK"))
        return;
    const CSms_Lines parsed = ParseSmsLines(ResponseLines(port));
    for (const CModem_Sms &sms : parsed.messages) {
        if (sms.kind == CModem_Sms::EKind::StatusReport) {
            if (StoreReport(sms))
                Delete(port, memory, indication.index);
        } else if (sms.kind == CModem_Sms::EKind::Deliver) {
            TakeDeliver(port, sms, memory, indication.index);
        }
    }
}

bool CIncoming_Reader::StoreReport(const CModem_Sms &sms)
{
    CStatus_Report_Input input;
    input.device = device_;
    input.receivedMs = QDateTime::currentMSecsSinceEpoch();
    CDelivery_Status status;
    if (sms.report) {
        input.reference = sms.report->messageReference;
        input.recipient = sms.report->recipient.number;
        input.serviceCentreMs = MsOf(sms.report->serviceCentreTime);
        input.dischargeMs = MsOf(sms.report->dischargeTime);
        status = sms.report->Status();
    } else {
        input.reference = sms.textReport->messageReference;
        input.recipient = sms.textReport->recipient;
        input.serviceCentreMs = MsOf(sms.textReport->serviceCentreTime);
        input.dischargeMs = MsOf(sms.textReport->dischargeTime);
        status = sms.textReport->Status();
    }
    input.status = status.value;
    input.state = status.state;
    input.final = status.final;
    input.text = status.text;
    const CResult_Of<CReport_Record> stored = store_->RecordReport(input);
    if (!stored.ok()) {
        Trace(QStringLiteral("%1: a status report could not be stored, it stays on the modem: %2")
                  .arg(device_, stored.result.text));
        return false;
    }
    ++reportsStored_;
    if (callbacks_.report)
        callbacks_.report(stored.value);
    return true;
}

void CIncoming_Reader::Acknowledge(CSMSSerialPort &port)
{
    if (!phase2Plus_)
        return;
    // Without parameters it is a positive acknowledgement in PDU and text mode alike.
    port.SendCommand("AT+CNMA\r");
    if (port.WaitFor("OK"))
        return;
    // "No +CNMA acknowledgement expected": the modem is in phase 2 by now (a submission
    // sets AT+CSMS=0), and nothing more is acknowledged until the routing is set again.
    if (port.Response().contains(QLatin1String("+CMS ERROR: 340"))
        || port.Response().contains(QLatin1String("acknowledgement expected"), Qt::CaseInsensitive))
        phase2Plus_ = false;
    Trace(QStringLiteral("%1: the modem took no AT+CNMA: %2").arg(device_, port.Response().trimmed()));
}

bool CIncoming_Reader::TakeDeliver(CSMSSerialPort &port, const CModem_Sms &sms, const QString &memory, int index,
                                   bool acknowledge)
{
    const CReceived_Part part = ReceivedPartOf(*sms.deliver, device_, QDateTime::currentDateTime());
    const QString key = GroupKey(part.sender, part.concatenation);
    if (!key.isEmpty() && index >= 0)
        partsOnModem_[key].push_back({memory, index});
    const std::optional<CReceived_Message> whole = reassembler_.Add(part);
    if (!whole) {
        // The rest of it is still to come; its parts stay on the modem meanwhile, and
        // a part that came directly is kept by the reassembler (Finish stores it).
        if (acknowledge)
            Acknowledge(port);
        return true;
    }
    if (!StoreReply(*whole))
        return false;
    if (acknowledge)
        Acknowledge(port);
    std::vector<CStored_Part> onModem;
    if (!key.isEmpty()) {
        onModem = std::move(partsOnModem_[key]);
        partsOnModem_.erase(key);
    } else if (index >= 0) {
        onModem.push_back({memory, index});
    }
    for (const CStored_Part &slot : onModem)
        Delete(port, slot.memory, slot.index);
    return true;
}

bool CIncoming_Reader::StoreReply(const CReceived_Message &message)
{
    CReply_Input reply;
    reply.device = device_;
    reply.sender = message.sender;
    reply.sentMs = message.serviceCentreTime.isValid() ? message.serviceCentreTime.toMSecsSinceEpoch() : 0;
    reply.receivedMs = QDateTime::currentMSecsSinceEpoch();
    reply.text = message.text;
    reply.parts = message.total;
    reply.complete = message.complete();
    reply.optOut = message.complete() && IsOptOutText(message.text, OptOutWords());
    if (reply.optOut) {
        const CResult added = AddOptOut(CExclusion_Store::ForPaths(AppPaths()), message.sender);
        if (!added.ok()) {
            // Kept on the modem: the next read tries again, so no opt-out is lost.
            Trace(QStringLiteral("%1: %2 asked to opt out but the Opt-out list could not be written: %3")
                      .arg(device_, message.sender, added.text));
            return false;
        }
    }
    const CResult_Of<CReply_Record> stored = store_->RecordReply(reply);
    if (!stored.ok()) {
        Trace(QStringLiteral("%1: a reply could not be stored, it stays on the modem: %2").arg(device_, stored.result.text));
        return false;
    }
    ++repliesStored_;
    if (callbacks_.reply)
        callbacks_.reply(stored.value);
    return true;
}

void CIncoming_Reader::Delete(CSMSSerialPort &port, const QString &memory, int index)
{
    if (index < 0)
        return;
    SelectMemory(port, memory);
    port.SendCommand("AT+CMGD=" + QByteArray::number(index) + '\r');
    if (!port.WaitFor("OK"))
        Trace(QStringLiteral("%1: message %2 stored but not deleted from the modem").arg(device_).arg(index));
}

void CIncoming_Reader::Finish()
{
    for (const CReceived_Message &message : reassembler_.TakeAll()) {
        // Parts kept on the modem are read again later, with the rest of the message;
        // parts that were only announced (+CMT) exist nowhere else, so they are kept.
        if (partsOnModem_.count(GroupKey(message.sender, message.concatenation)) == 0)
            StoreReply(message);
    }
    partsOnModem_.clear();
}
