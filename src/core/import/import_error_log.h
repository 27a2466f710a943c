#pragma once

#include "core/app/result.h"

#include <QString>

// The errors of an Excel import, shown at its end in the error report window.
// Appending an entry adds it and a line feed; a method that finishes its reading
// empties the log, and so does a cancel by the user.
class CImport_Error_Log
{
public:
    void Append(const QString &entry) { text += entry + u'\n'; }
    void Clear() { text.clear(); }
    bool IsEmpty() const { return text.isEmpty(); }
    const QString &Text() const { return text; }

private:
    QString text;
};

// The prefixes of the three reading methods.
inline const QString kPrefixAutomation = QStringLiteral("Mode : M - ");
inline const QString kPrefixOdbc = QStringLiteral("Mode : O - ");
inline const QString kPrefixXml = QStringLiteral("Mode : X - ");

inline const QString kMsgExcelNotInstalled = QStringLiteral("Microsoft Excel must be installed to use this feature.");
inline const QString kMsgXmlLoadError = QStringLiteral("Error in loading excel file using xml option.\n");
inline const QString kMsgFailedLoadSheet = QStringLiteral("Failed to load excel sheet.");
inline const QString kMsgFailedOpenFromConnection = QStringLiteral("Failed to open excel file from connection.");
inline const QString kMsgExcelSheetEmpty = QStringLiteral("Excel sheet is empty.");
inline const QString kErrorReportCaption = QStringLiteral("Load selected file.");

// Appends the log to the error-log file of the data root (the error report
// window's record). Fails when the file cannot be written.
CResult AppendErrorLogFile(const QString &path, const QString &logText);
