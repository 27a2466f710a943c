// Text-mode submission: AT+CMGF=1, AT+CSMP, the character set, then
// AT+CMGS="<destination>" and the body per part.
#include "core/modem/sms_submission.h"

#include "core/app/app_services.h"
#include "core/app/codepage.h"
#include "core/app/trace.h"
#include "core/modem/at_commands.h"
#include "core/modem/at_reply_parsers.h"
#include "core/modem/message_reference.h"
#include "core/modem/pdu_encoder.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"
#include "core/modem/sms_planner.h"
#include "core/modem/submission_steps.h"

using submission::EBody_Result;
using submission::ERole;

namespace {

// <fo> 17: SMS-SUBMIT with a relative validity period; 49 adds TP-SRR.
QByteArray ParametersCommand(const CSms_Format_Choice &format, bool requestReport)
{
    const QByteArray head = requestReport ? "AT+CSMP=49,255,0," : "AT+CSMP=17,255,0,";
    if (format.flash)
        return head + (format.unicode ? "24\r" : "16\r");
    return head + (format.unicode ? "8\r" : "0\r");
}

enum class ECharacter_Set
{
    Unchanged,
    Hex,
    Ucs2,
};

// Unicode bodies go as UCS-2 hex under "HEX" or "UCS2"; a modem offering neither
// keeps its character set and gets 8-bit text.
ECharacter_Set ChooseUnicodeCharacterSet(CSMSSerialPort &port)
{
    const QString sets = ListCharacterSets(port);
    ECharacter_Set chosen = ECharacter_Set::Unchanged;
    if (CharacterSetListHas(sets, QStringLiteral("HEX"))) {
        port.SendCommand("AT+CSCS=\"HEX\"\r");
        chosen = ECharacter_Set::Hex;
    } else if (CharacterSetListHas(sets, QStringLiteral("UCS2"))) {
        port.SendCommand("AT+CSCS=\"UCS2\"\r");
        chosen = ECharacter_Set::Ucs2;
    } else {
        return chosen;
    }
    port.WaitFor("OK");
    return chosen;
}

// A Unicode message before this one may have left "HEX" or "UCS2" set.
void RestoreSevenBitCharacterSet(CSMSSerialPort &port)
{
    const QString current = CurrentCharacterSet(port);
    if (!current.contains(QLatin1String("HEX")) && !current.contains(QLatin1String("UCS2")))
        return;
    const QString sets = ListCharacterSets(port);
    if (CharacterSetListHas(sets, QStringLiteral("GSM")))
        port.SendCommand("AT+CSCS=\"GSM\"\r");
    else if (CharacterSetListHas(sets, QStringLiteral("IRA")))
        port.SendCommand("AT+CSCS=\"IRA\"\r");
    else
        return;
    port.WaitFor("OK");
}

EBody_Result SubmitOneBody(CSMSSerialPort &port, const QByteArray &submitCommand, const QByteArray &body, ERole role,
                           const CPacing &pacing, submission::CBody_Announcer &announcer, bool &committed)
{
    if (CurrentMessageFormat(port) == u"0")
        SetTextFormat(port);
    port.SendCommand(submitCommand);
    const bool prompt = port.WaitFor(">");
    const QString promptReply = port.Response();
    if (!prompt) {
        // Without the prompt the modem reads command lines: the body must not go.
        // ESC leaves the prompt in case the modem is in it without showing it.
        port.Write("\x1B", 1);
        submission::NoPrompt(promptReply, role);
        return EBody_Result::Refused; // a part the role drops
    }
    try {
        port.Pause(pacing.afterPromptPauseMs);
        announcer.BeforeBody(port, false); // the catch below leaves the prompt
        port.Write(body);
    } catch (const CSMSException &error) {
        // A cancel between prompt and body must not leave the modem waiting to take
        // the next command line as message text.
        if (error.IsCancellation())
            submission::LeavePrompt(port);
        throw;
    }
    port.Write("\x1A\r\n", 3);
    committed = true;
    port.ExpectBodyEcho(body);
    port.PauseKeepingReply(pacing.afterBodyPauseMs);
    const EBody_Result result = submission::FinishBody(port, role, pacing.resultSilenceMs);
    announcer.AfterBody(port, result);
    return result;
}

ESubmit_Outcome SubmitBodies(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options,
                          bool &committed)
{
    const QString text = FoldLineBreaks(message.text);
    const QString destination = message.destination.trimmed();
    CSms_Format_Choice format = EffectiveFormat(message, options.format);
    if (format.unicode && !NeedsUnicode(text))
        format.unicode = false;

    submission::Greet(port);
    port.SendCommand("AT+CSMS=0\r");
    port.WaitFor("OK");
    port.SendCommand("AT+CMGF=1\r");
    port.WaitFor("OK");
    SetServiceCentre(port, message.serviceCentre);
    port.SendCommand(ParametersCommand(format, options.requestStatusReport));
    port.WaitFor("OK");

    const QStringList parts = PlanTextMessage(text, destination, format.unicode);
    if (parts.isEmpty())
        throw CSMSException::ModemError(QStringLiteral("The message is too long to be sent."));
    if (parts.size() > 1)
        Trace(QStringLiteral("\r\nTot Msg Count : %1\nMessage length : %2\r\n").arg(parts.size()).arg(text.size()));
    if (!format.unicode)
        RestoreSevenBitCharacterSet(port);

    const QByteArray plainSubmit = "AT+CMGS=\"" + ToWindows1252(destination) + "\"\r";
    // Under "UCS2" every string parameter is UCS-2 hex, the destination too: a
    // modem would read "4477..." as the characters U+4477 ...
    const QByteArray ucs2Submit = "AT+CMGS=\"" + ToUcs2Hex(destination) + "\"\r";
    submission::CBody_Announcer announcer(options);
    return submission::SubmitParts(parts.size(), [&](qsizetype n, ERole role) {
        QByteArray body;
        QByteArray submitCommand = plainSubmit;
        const ECharacter_Set set = format.unicode ? ChooseUnicodeCharacterSet(port) : ECharacter_Set::Unchanged;
        if (set == ECharacter_Set::Unchanged) {
            body = TextModeBody(parts[n]);
        } else {
            body = ToUcs2Hex(parts[n]);
            if (set == ECharacter_Set::Ucs2)
                submitCommand = ucs2Submit;
        }
        return SubmitOneBody(port, submitCommand, body, role, options.pacing, announcer, committed);
    });
}

// The device's own service centre goes back after a message that set its own. A
// failure here is only traced: the message's result is already known, and making
// it an error would have a message the modem took sent again.
void PutBackDefaultCentre(CSMSSerialPort &port, const QString &defaultSmsc)
{
    try {
        ApplyDefaultServiceCentre(port, defaultSmsc);
    } catch (const CSMSException &error) {
        Trace(QStringLiteral("COM%1: default service centre not restored: %2").arg(port.PortNumber()).arg(error.Message()));
    }
}

} // namespace

QByteArray TextModeBody(const QString &part)
{
    QString text = part;
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != u'\r' && c != u'\n')
            c = u' ';
    }
    QByteArray body = ToWindows1252(text.trimmed());
    if (body.isEmpty())
        body = " ";
    return body;
}

ESubmit_Outcome SubmitText(CSMSSerialPort &port, const OutgoingSms &message, const CSubmit_Options &options)
{
    NextMessageReference();
    submission::CheckedDestination(message);
    submission::CheckedServiceCentre(message);
    const bool customCentre = !message.serviceCentre.trimmed().isEmpty();
    bool committed = false;
    ESubmit_Outcome result = ESubmit_Outcome::Confirmed;
    try {
        result = SubmitBodies(port, message, options, committed);
    } catch (CSMSException &error) {
        error.SetBodyCommitted(committed);
        // A modem error: the device's own service centre goes back before the error
        // is reported. A channel failure or a cancel leaves the channel to its owner.
        if (customCentre && error.Code() == 0 && port.IsOpen())
            PutBackDefaultCentre(port, options.defaultSmsc);
        throw;
    }
    if (customCentre)
        PutBackDefaultCentre(port, options.defaultSmsc);
    return result;
}
