#pragma once

#include <QDialog>

class QPlainTextEdit;

// The error report of an import: the log, the text "Load selected file.", OK.
// Opening it appends the log to the error-log file of the data root.
class CError_Report_Dlg : public QDialog
{
    Q_OBJECT
public:
    CError_Report_Dlg(QWidget *parent, const QString &logText, const QString &errorLogPath);
    QString LogText() const;

private:
    QPlainTextEdit *log;
};

// Shows the report when the log holds anything (through the dialog runner).
void ShowImportErrorReport(QWidget *parent, const QString &logText);
