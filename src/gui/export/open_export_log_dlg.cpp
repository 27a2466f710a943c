/*
 * Builds the saved-file notice: a word-wrapped message label above a checkbox that offers to open
 * the file, then the shared export buttons. Message() and OpenRequested() read these widgets back
 * once the dialog has closed.
 */
#include "gui/export/open_export_log_dlg.h"

#include "gui/export/export_dialog_style.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

COpen_Export_Log::COpen_Export_Log(QWidget *parent, const QString &message)
    : QDialog(parent), label(WithControlId(new QLabel(message), 1096)),
      openBox(WithControlId(new QCheckBox(QStringLiteral("Open exported file.")), 1183))
{
    setWindowTitle(QStringLiteral("Message"));
    StyleExportDialog(this);
    label->setWordWrap(true);
    // The box starts checked, so pressing OK without touching it asks for the file to be opened.
    openBox->setChecked(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(openBox);
    layout->addWidget(ExportDialogButtons(this));
}

QString COpen_Export_Log::Message() const { return label->text(); }
bool COpen_Export_Log::OpenRequested() const { return openBox->isChecked(); }
