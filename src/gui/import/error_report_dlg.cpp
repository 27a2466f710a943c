/*
 * Shows an import's error log in a read-only text box. When given a path, it also appends the same
 * text to the error log file there. ShowImportErrorReport is the entry point: it builds the dialog
 * only for a non-empty log and runs it through CDialog_Runner.
 */
#include "gui/import/error_report_dlg.h"

#include "core/app/data_folder.h"
#include "core/app/product.h"
#include "gui/widgets/dialog_runner.h"
#include "core/import/import_error_log.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CError_Report_Dlg::CError_Report_Dlg(QWidget *parent, const QString &logText, const QString &errorLogPath)
    : QDialog(parent), log(new QPlainTextEdit(logText, this))
{
    setWindowTitle(kProductName);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(kErrorReportCaption, this));
    log->setReadOnly(true);
    log->setMinimumSize(480, 200);
    layout->addWidget(log);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The text is appended once per dialog, when it is built, before the user sees it.
    if (!errorLogPath.isEmpty())
        AppendErrorLogFile(errorLogPath, logText); // a failed append must not hide the report
}

QString CError_Report_Dlg::LogText() const { return log->toPlainText(); }

void ShowImportErrorReport(QWidget *parent, const QString &logText)
{
    // An empty log shows nothing and appends nothing to the file.
    if (logText.isEmpty())
        return;
    // The file path comes from AppPaths(), so every report goes to the same error log file.
    CError_Report_Dlg dialog(parent, logText, AppPaths().errorLog);
    CDialog_Runner::Run(dialog);
}
