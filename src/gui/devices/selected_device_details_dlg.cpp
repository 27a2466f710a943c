/*
 * Shows a text report in a read-only box with an OK button; Text returns what the box holds, which
 * is the report after its line endings have been normalised.
 */
#include "gui/devices/selected_device_details_dlg.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CSelected_Device_Details::CSelected_Device_Details(QWidget *parent, const QString &report) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Selected Device Details"));
    auto *layout = new QVBoxLayout(this);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    // CRLF pairs become LF on a copy of the report, so the box shows no stray carriage returns and
    // Text returns LF-only text.
    text_->setPlainText(QString(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The whole report is selected when the window opens.
    text_->selectAll();
    layout->addWidget(text_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(460, 420);
}

QString CSelected_Device_Details::Text() const
{
    return text_->toPlainText();
}
