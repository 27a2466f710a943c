/*
 * Holds the export filter dialog: three radio buttons pick whether all rows, only successful rows
 * or only failed rows are exported. StatusClass() turns the checked button into an EExport_Status,
 * and SetStatusClass() does the reverse. accept() asks the optional `hasRowOfClass` callback
 * whether the list holds any row of the chosen class, and refuses to close if it does not.
 */
#include "gui/export/status_export_opt_dlg.h"

#include "gui/export/export_dialog_style.h"
#include "core/export/export_outcome.h"
#include "gui/widgets/message_box.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CStatus_Export_Opt::CStatus_Export_Opt(QWidget *parent, EForm form, std::function<bool(EExport_Status)> hasRowOfClass)
    : QDialog(parent), form(form), hasRowOfClass(std::move(hasRowOfClass)),
      all(WithControlId(new QRadioButton(QStringLiteral("All Items")), 1229)),
      successful(WithControlId(new QRadioButton(QStringLiteral("Only Successfully sent items")), 1230)),
      failed(WithControlId(new QRadioButton(QStringLiteral("Only Failed items")), 1231))
{
    setWindowTitle(QStringLiteral("Export"));
    StyleExportDialog(this);
    auto *group = WithControlId(new QGroupBox(QStringLiteral("Export Options")), 1019);
    auto *groupLayout = new QVBoxLayout(group);
    for (QRadioButton *button : {all, successful, failed})
        groupLayout->addWidget(button);
    // "All Items" starts checked, so StatusClass() returns All if the caller never sets a class.
    all->setChecked(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(WithControlId(new QLabel(QStringLiteral("Select any option to Export Sent items:")), 1018));
    layout->addWidget(group);
    layout->addWidget(ExportDialogButtons(this));
}

// The buttons are checked in the order All, Suc, Fal. If none is checked, the result falls back to
// All, the same value as the default button.
EExport_Status CStatus_Export_Opt::StatusClass() const
{
    if (all->isChecked())
        return EExport_Status::All;
    if (successful->isChecked())
        return EExport_Status::Suc;
    return failed->isChecked() ? EExport_Status::Fal : EExport_Status::All;
}

// Any value other than Suc or Fal checks "All Items". Because the three buttons share one parent
// group and are auto-exclusive, checking one clears the others.
void CStatus_Export_Opt::SetStatusClass(EExport_Status statusClass)
{
    (statusClass == EExport_Status::Suc ? successful : statusClass == EExport_Status::Fal ? failed : all)
        ->setChecked(true);
}

// With no callback the dialog always closes. With a callback that reports no matching row, the
// kExportNoItem notice is shown and the dialog stays open, so the user can pick another class.
void CStatus_Export_Opt::accept()
{
    if (hasRowOfClass && !hasRowOfClass(StatusClass())) {
        CMessage_Box::Inform(this, kExportNoItem);
        return;
    }
    QDialog::accept();
}
