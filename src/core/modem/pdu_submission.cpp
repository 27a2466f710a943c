// PDU-mode submission: AT+CMGF=0, then AT+CMGS=<length> and the PDU per part.
#include "core/modem/sms_submission.h"

#include "core/app/app_services.h"
#include "core/app/trace.h"
#include "core/modem/at_commands.h"
#include "core/modem/message_reference.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"
#include "core/modem/sms_planner.h"
#include "core/modem/submission_steps.h"

using submission::ERole;

using submission::EBody_Result;

namespace {

// The PDU with TP-SRR set in the first octet of its TPDU (after the service centre
// information, whose length octet counts the octets that follow it).
QByteArray WithStatusReportRequest(const QByteArray &hex)
{
    bool ok = false;
    const int centreOctets = hex.left(2).toInt(&ok, 16);
    const qsizetype at = 2 + 2 * qsizetype(centreOctets);
    if (!ok || hex.size() < at + 2)
        return hex;
    const int first = hex.mid(at, 2).toInt(&ok, 16);
    if (!ok)
        return hex;
    QByteArray out = hex;
    out.replace(at, 2, QByteArray::number(first | 0x20, 16).rightJustified(2, '0').toUpper());
    return out;
}

EBody_Result SubmitOnePdu(CSMSSerialPort &port, const CEncoded_Pdu &pdu, ERole role, const CPacing &pacing,
                          bool requestReport, submission::CBody_Announcer &announcer, bool &committed)
{
    const QByteArray command = "AT+CMGS=" + QByteArray::number(pdu.tpduLength) + '\r';
    if (CurrentMessageFormat(port) == u"1")
        SetPduFormat(port);
    port.SendCommand(command);
    const bool prompt = port.WaitFor(">");
    const QString promptReply = port.Response();
    // A modem that answers the command with an error is not waiting for a PDU.
    // (Silence is not such an answer: some modems never show the prompt, a loaded
    // one shows it late, and a PDU is only hex digits, harmless if the modem is not
    // waiting for it.)
    if (!prompt && port.LastFinal() != EAt_Final::None) {
        // An OK never answers AT+CMGS: it is the late answer of an earlier command,
        // and the prompt may be on its way. ESC leaves it, so that the next command
        // lines are not taken as this PDU.
        if (port.LastFinal() == EAt_Final::Ok)
            port.Write("\x1B", 1);
        submission::NoPrompt(promptReply, role);
        return EBody_Result::Refused; // a part the role drops
    }
    announcer.BeforeBody(port, prompt);
    port.Write(requestReport ? WithStatusReportRequest(pdu.hex) : pdu.hex);
    port.Write("\x1A\r\n", 3);
    // Handed over, prompt or not: a modem that showed its prompt late took it.
    committed = true;
    port.PauseKeepingReply(pacing.afterBodyPauseMs);
    const EBody_Result result = submission::FinishBody(port, role, pacing.resultSilenceMs, prompt);
    announcer.AfterBody(port, result);
    return result;
}

ESubmit_Outcome SubmitPdus(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options,
                           bool &committed)
{
    const quint32 reference = NextMessageReference();
    const QString text = FoldLineBreaksTraced(message.text);
    const QString destination = submission::CheckedDestination(message);
    const QString serviceCentre = submission::CheckedServiceCentre(message);
    const CSms_Format_Choice format = EffectiveFormat(message, options.format);

    submission::Greet(port);
    port.SendCommand("AT+CSMS=0\r");
    port.WaitFor("OK");
    port.SendCommand("AT+CMGF=0\r");
    port.WaitFor("OK");

    const std::vector<CEncoded_Pdu> pdus = PlanPduMessage(text, destination, serviceCentre, format.flash,
                                                         format.unicode, ConcatenationReference(reference));
    if (pdus.empty())
        throw CSMSException::ModemError(QStringLiteral("The message is too long to be sent."));
    if (pdus.size() > 1)
        Trace(QStringLiteral("\r\nTot Msg Count : %1\nMessage length : %2\r\n").arg(pdus.size()).arg(text.size()));
    submission::CBody_Announcer announcer(options);
    return submission::SubmitParts(qsizetype(pdus.size()), [&](qsizetype n, ERole role) {
        return SubmitOnePdu(port, pdus[size_t(n)], role, options.pacing, options.requestStatusReport, announcer,
                            committed);
    });
}

} // namespace

ESubmit_Outcome SubmitPdu(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options)
{
    bool committed = false;
    try {
        return SubmitPdus(port, message, options, committed);
    } catch (CSMSException &error) {
        error.SetBodyCommitted(committed);
        throw;
    }
}
