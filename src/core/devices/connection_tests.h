#pragma once

#include "core/app/pacing.h"
#include "core/app/product.h"
#include "core/app/result.h"
#include "core/devices/device_row.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class CSMSSerialPort;
class CSMSException;
class CWork_Control;

struct CTest_Case_Kind
{
    const char *name;
    const char *description;
    EDevice_Mode mode;
    bool custom;
};

inline constexpr std::array<CTest_Case_Kind, 4> kTestCaseKinds{{
    {"PDU_CUS_SMSC", "PDU Mode with Custom SMSC", EDevice_Mode::Pdu, true},
    {"TXT_CUS_SMSC", "Text Mode with Custom SMSC", EDevice_Mode::Text, true},
    {"PDU_DEF_SMSC", "PDU Mode with Default SMSC", EDevice_Mode::Pdu, false},
    {"TXT_DEF_SMSC", "Text Mode with Default SMSC", EDevice_Mode::Text, false}}};

inline const QString kCaseSending = QStringLiteral("Sending...");
inline const QString kCaseStopped = QStringLiteral("Stopped");
inline const QString kCaseConnectionError = QStringLiteral("Device Connection Error");

// One row of the test list.
struct CTest_Case
{
    QString label;       // "Case 1:"
    QString description; // "PDU Mode with Custom SMSC"
    QString status;
    QString sms;         // the test message text
    QString name;        // "PDU_CUS_SMSC"
    bool applied = false;

    EDevice_Mode Mode() const;
    bool Custom() const { return name.contains(QLatin1String("CUS")); }
};

// "'<description> is working for Device Model: <model> at (<port>)'".
QString TestSmsText(const QString &description, const QString &model, const QString &portName);

// The cases a device offers, in order: custom cases when a custom number is
// given, then default cases when the device has a default service centre; PDU
// before text, each only when the device supports that mode. Statuses come
// from the row's History.
std::vector<CTest_Case> BuildTestCases(const CDevice_Row &row, const QString &customNumber);
// The case whose settings the row has now ("" when none matches).
QString AppliedCaseName(const CDevice_Row &row, bool customFieldInUse);
void MarkAppliedCase(std::vector<CTest_Case> &cases, const QString &name);
// "NAME||status||" per case.
QString HistoryOf(const std::vector<CTest_Case> &cases);
// The status icon number of a status text: 0 sent, 1 sending, 2 error, 3 stopped, 4 not run.
int StatusIcon(const QString &status);
// The status a failed submission leaves.
QString CaseStatusOfError(const CSMSException &error);

// What a test needs besides the cases.
struct CTest_Request
{
    int portNumber = 0;
    QString portName;
    QString customSmsc;
    QString defaultSmsc; // put back after a text-mode custom case
    QString recipient;
    CPacing pacing = CPacing::Product();
};

// Called on the test's thread: a case's status changed, or the status line text.
struct CTest_Sink
{
    std::function<void(int caseIndex, const QString &status)> caseStatus;
    std::function<void(const QString &line)> statusLine;
};

// Runs the cases in order until done or stopped (checked between cases: the case
// being sent completes). Fails (CannotOpen) when the device could not be reached,
// with the connection message as its text. Cases not run keep an empty status.
CResult RunTestCases(std::vector<CTest_Case> &cases, const CTest_Request &request, CWork_Control &control,
                     const CTest_Sink &sink);
// After a run: cases left empty or "Sending..." become "Stopped" (or
// "Device Connection Error" when the device could not be reached).
void FinishCaseStatuses(std::vector<CTest_Case> &cases, bool reached);

// The test report: the device's information entry as shown, then per case its
// label, message and status.
QString TestReportText(const QString &infoEntry, const std::vector<CTest_Case> &cases);
// The report as written: 8-bit Windows-1252, "#" for characters it lacks.
QByteArray TestReportBytes(const QString &text);
// The chosen name with ".txt" appended unless its extension is "txt" (any case).
QString ReportFileName(const QString &chosen);
// Replaces the file atomically: on failure the old file stays and the result says why.
CResult WriteReportFile(const QString &path, const QByteArray &bytes);
