/*
 * Turns a device row into SMS test cases: one for each known kind whose mode the device offers and
 * whose service-centre number is set, with each case's last status restored from the row's history
 * string. RunTestCases opens the modem port once and sends each case's text in PDU or text mode.
 * Each status is written into the cases vector and passed to the sink's callbacks as it changes.
 * FinishCaseStatuses then settles cases left empty or still sending, HistoryOf packs the statuses
 * back into the history format, and the report helpers render, encode and save a text report.
 */
#include "core/devices/connection_tests.h"

#include "core/app/codepage.h"
#include "core/devices/device_texts.h"
#include "core/devices/work_control.h"
#include "core/modem/at_commands.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"
#include "core/modem/sms_submission.h"

#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <thread>

namespace {

// Status for a submission the modem never confirmed; CaseStatusOfError falls back to the same text
// for errors that carry no CMS or CME code.
const QString kCaseUnconfirmed = QStringLiteral("+CMS ERROR: 500");
// %1 is the device word and %2 the error text; used when an exception reaches RunTestCases itself
// rather than a single case.
const QString kConnectionMessage = QStringLiteral(
    "Either no %1 is connected on this port or selected device is not working properly.\n\nOR\n\nDevice Connection Error : %2");

void PauseMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The status is stored on the case first, so the vector holds it even when the sink has no
// caseStatus callback; index must lie within cases.
void Report(const CTest_Sink &sink, std::vector<CTest_Case> &cases, int index, const QString &status)
{
    cases[size_t(index)].status = status;
    if (sink.caseStatus)
        sink.caseStatus(index, status);
}

void RunOneCase(CSMSSerialPort &port, std::vector<CTest_Case> &cases, int index, const CTest_Request &request,
                const CTest_Sink &sink)
{
    // Custom cases send through the request's custom service centre; the others pass an empty one
    // and carry the request's default in the options.
    const CTest_Case &testCase = cases[size_t(index)];
    OutgoingSms message;
    message.destination = request.recipient;
    message.text = testCase.sms;
    message.serviceCentre = testCase.Custom() ? request.customSmsc : QString();
    message.fixedFormat = 1;
    CSubmit_Options options;
    options.pacing = request.pacing;
    options.defaultSmsc = request.defaultSmsc;
    // A CSMSException from the reset or the submission ends only this case, with its status taken
    // from the error; RunTestCases goes on with the next case.
    try {
        ResetModem(port);
        // A case whose name gives neither mode submits nothing and is reported as sent.
        ESubmit_Outcome outcome = ESubmit_Outcome::Confirmed;
        if (testCase.Mode() == EDevice_Mode::Pdu)
            outcome = SubmitPdu(port, message, options);
        else if (testCase.Mode() == EDevice_Mode::Text)
            outcome = SubmitText(port, message, options);
        // The pause comes both before and after the report, so consecutive cases are spaced by
        // twice testStepPauseMs; zero or less skips it.
        PauseMs(request.pacing.testStepPauseMs);
        // A body the modem never answered proves nothing about these settings.
        Report(sink, cases, index, outcome == ESubmit_Outcome::Confirmed ? kStatusSent : kCaseUnconfirmed);
        PauseMs(request.pacing.testStepPauseMs);
    } catch (const CSMSException &error) {
        Report(sink, cases, index, CaseStatusOfError(error));
    }
}

} // namespace

// The name decides the mode and PDU is checked first, so a name containing both PDU and TXT counts
// as PDU.
EDevice_Mode CTest_Case::Mode() const
{
    if (name.contains(QLatin1String("PDU")))
        return EDevice_Mode::Pdu;
    if (name.contains(QLatin1String("TXT")))
        return EDevice_Mode::Text;
    return EDevice_Mode::None;
}

QString TestSmsText(const QString &description, const QString &model, const QString &portName)
{
    return u'\'' + QStringLiteral("%1 is working for Device Model: %2 at (%3)").arg(description, model, portName) + u'\'';
}

// A kind is kept only with a non-empty number and its mode text inside supportedModes; labels
// count kept cases only, so they run Case 1, Case 2 without gaps.
std::vector<CTest_Case> BuildTestCases(const CDevice_Row &row, const QString &customNumber)
{
    const QString supported = row.device.supportedModes;
    std::vector<CTest_Case> cases;
    for (const CTest_Case_Kind &kind : kTestCaseKinds) {
        const QString number = kind.custom ? customNumber.trimmed() : row.device.defaultSmsc;
        const bool modeOffered = supported.contains(DeviceModeText(kind.mode));
        if (number.isEmpty() || !modeOffered)
            continue;
        CTest_Case testCase;
        testCase.label = QStringLiteral("Case %1:").arg(cases.size() + 1);
        testCase.description = QLatin1String(kind.description);
        testCase.name = QLatin1String(kind.name);
        testCase.sms = TestSmsText(testCase.description, row.device.identification.model, row.device.portName);
        // History holds name||status|| pairs: with "PDU_DEF_SMSC||X||" the case of that name gets
        // X, the text up to the next ||; without a closing || the status is left empty.
        const qsizetype at = row.history.indexOf(testCase.name + QStringLiteral("||"));
        if (at >= 0) {
            const qsizetype from = at + testCase.name.size() + 2;
            const qsizetype end = row.history.indexOf(QStringLiteral("||"), from);
            testCase.status = end < 0 ? QString() : row.history.mid(from, end - from);
        }
        cases.push_back(testCase);
    }
    return cases;
}

// The custom field overrides the default number: PDU mode with a default number and the custom
// field in use gives PDU_CUS_SMSC; with neither, the name is empty.
QString AppliedCaseName(const CDevice_Row &row, bool customFieldInUse)
{
    const QString mode = DeviceModeText(row.device.mode);
    const QString prefix = mode == u"PDU Mode" ? QStringLiteral("PDU") : mode == u"Text Mode" ? QStringLiteral("TXT") : QString();
    if (prefix.isEmpty())
        return QString();
    QString name;
    if (!row.device.defaultSmsc.isEmpty())
        name = prefix + QStringLiteral("_DEF_SMSC");
    if (customFieldInUse)
        name = prefix + QStringLiteral("_CUS_SMSC");
    return name;
}

// Every case is rewritten, so an earlier mark never lingers on a case whose name no longer
// matches.
void MarkAppliedCase(std::vector<CTest_Case> &cases, const QString &name)
{
    for (CTest_Case &testCase : cases)
        testCase.applied = testCase.name == name;
}

QString HistoryOf(const std::vector<CTest_Case> &cases)
{
    QString history;
    for (const CTest_Case &testCase : cases)
        history += testCase.name + QStringLiteral("||") + testCase.status + QStringLiteral("||");
    return history;
}

// Icon index: 0 sent, 1 sending, 3 stopped, 4 not yet run, and 2 for any other text, such as an
// error status.
int StatusIcon(const QString &status)
{
    if (status == kStatusSent)
        return 0;
    if (status == kCaseSending)
        return 1;
    if (status == kCaseStopped)
        return 3;
    return status.isEmpty() ? 4 : 2;
}

// An error without a message counts as sent; modem errors keep their own text and anything else
// becomes the unconfirmed status.
QString CaseStatusOfError(const CSMSException &error)
{
    const QString text = ErrorMessageOf(error);
    if (text.isEmpty())
        return kStatusSent;
    if (text.contains(QLatin1String("+CMS ERROR")) || text.contains(QLatin1String("+CME ERROR")))
        return text;
    return QStringLiteral("+CMS ERROR: 500");
}

CResult RunTestCases(std::vector<CTest_Case> &cases, const CTest_Request &request, CWork_Control &control,
                     const CTest_Sink &sink)
{
    CSMSSerialPort port;
    try {
        port.OpenModem(request.portNumber, std::uint32_t(request.pacing.channelTimeoutMs));
        if (sink.statusLine)
            sink.statusLine(QStringLiteral("Initialize Device"));
        // Stop requests are checked only between cases; a case under way runs to its end.
        for (int i = 0; i < int(cases.size()) && !control.StopRequested(); ++i) {
            Report(sink, cases, i, kCaseSending);
            if (sink.statusLine)
                sink.statusLine(QStringLiteral("Case %1: %2").arg(i + 1).arg(cases[size_t(i)].description));
            RunOneCase(port, cases, i, request, sink);
        }
    } catch (const CSMSException &error) {
        port.Close();
        return CResult::Fail(EResult_Code::CannotOpen, kConnectionMessage.arg(kDeviceWord, ErrorMessageOf(error)));
    }
    port.Close();
    return {};
}

// reached says whether the device was reached: untested cases become stopped if it was, and a
// connection error if not.
void FinishCaseStatuses(std::vector<CTest_Case> &cases, bool reached)
{
    for (CTest_Case &testCase : cases) {
        if (testCase.status.isEmpty() || testCase.status == kCaseSending)
            testCase.status = reached ? kCaseStopped : kCaseConnectionError;
    }
}

QString TestReportText(const QString &infoEntry, const std::vector<CTest_Case> &cases)
{
    // Each case adds its label, its SMS text and its status on separate CRLF lines, followed by a
    // blank line, all under the displayed info entry.
    QString text = QStringLiteral("\r\n");
    for (const CTest_Case &testCase : cases)
        text += testCase.label + QStringLiteral("\r\n") + testCase.sms + QStringLiteral("\r\n") + testCase.status
            + QStringLiteral("\r\n\r\n");
    return DisplayedEntry(infoEntry) + QStringLiteral("\r\n") + text;
}

QByteArray TestReportBytes(const QString &text)
{
    return ToWindows1252(text, '#');
}

// Adds .txt unless the suffix already is txt in any letter case: report.TXT stays as it is, report
// becomes report.txt.
QString ReportFileName(const QString &chosen)
{
    if (QFileInfo(chosen).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QStringLiteral(".txt");
}

// QSaveFile replaces the target only on commit, so a short or failed write leaves any earlier
// report in place.
CResult WriteReportFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return CResult::Fail(EResult_Code::CannotOpen, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return CResult::Fail(EResult_Code::WriteFailed, file.errorString());
    return {};
}
