/*
 * Asks for a date range and one of five file formats for the sent-items export. Radio button i
 * stands for kFormatOrder[i], has control id 1138 + i and shows texts[i], so these three must stay
 * in the same order. Filter combines the fixed status class with the two picked dates. accept
 * closes the dialog only when the start date is not after the end date and hasPassingRow finds a
 * row for the filter.
 */
#include "gui/export/export_option_dlg.h"

#include "gui/export/export_dialog_style.h"
#include "core/export/export_outcome.h"
#include "gui/widgets/message_box.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The ids follow this order: Txt 1138, Csv 1139, Html 1140, Xls 1141, Xlsx 1142.
constexpr EExport_Format kFormatOrder[5] = {EExport_Format::Txt, EExport_Format::Csv, EExport_Format::Html,
                                            EExport_Format::Xls, EExport_Format::Xlsx};

// Builds a date picker with the given control id and a calendar popup.
QDateEdit *Picker(int id, QDate date)
{
    auto *picker = WithControlId(new QDateEdit(date), id);
    // A fixed display format: the picker's text never depends on the locale.
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    picker->setCalendarPopup(true);
    return picker;
}

} // namespace

CExport_Option::CExport_Option(QWidget *parent, EExport_Status statusClass,
                               std::function<bool(const CExport_Filter &)> hasPassingRow, QDate today)
    : QDialog(parent), statusClass(statusClass), hasPassingRow(std::move(hasPassingRow)),
      startPicker(Picker(1136, today.addDays(-30))), endPicker(Picker(1137, today))
{
    setWindowTitle(QStringLiteral("Export"));
    StyleExportDialog(this);
    auto *duration = WithControlId(new QGroupBox(QStringLiteral("Export Duration")), 1232);
    auto *dates = new QGridLayout(duration);
    dates->addWidget(WithControlId(new QLabel(QStringLiteral("Start Date :")), 1018), 0, 0);
    dates->addWidget(startPicker, 0, 1);
    dates->addWidget(WithControlId(new QLabel(QStringLiteral("End Date :")), 1019), 1, 0);
    dates->addWidget(endPicker, 1, 1);
    auto *formatGroup = WithControlId(new QGroupBox(QStringLiteral("Exported File Format Options")), 1233);
    auto *formatLayout = new QVBoxLayout(formatGroup);
    const char *texts[5] = {"Export into Text File (*.txt)", "Export into CSV File (*.csv)",
                            "Export into Html File (*.html)", "Export into Excel (97-2003) File (*.xls)",
                            "Export into Excel File (*.xlsx)"};
    for (int i = 0; i < 5; ++i) {
        formats[i] = WithControlId(new QRadioButton(QString::fromLatin1(texts[i])), 1138 + i);
        formatLayout->addWidget(formats[i]);
    }
    // The CSV button is hidden and disabled so it cannot be chosen, but it keeps its slot so the
    // indexes still line up.
    formats[1]->setVisible(false); // CSV is offered by no writer
    formats[1]->setEnabled(false);
    // Text is the format chosen when the window opens.
    formats[0]->setChecked(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(WithControlId(new QLabel(QStringLiteral(
                                        "Please select the Duration of sent items and File format to export the SMS data.")),
                                    1020));
    layout->addWidget(duration);
    layout->addWidget(formatGroup);
    layout->addWidget(ExportDialogButtons(this));
}

QRadioButton *CExport_Option::FormatButton(EExport_Format format) const
{
    for (int i = 0; i < 5; ++i) {
        if (kFormatOrder[i] == format)
            return formats[i];
    }
    // A format that has no button falls back to the Text button.
    return formats[0];
}

EExport_Format CExport_Option::Format() const
{
    for (int i = 0; i < 5; ++i) {
        if (formats[i]->isChecked())
            return kFormatOrder[i];
    }
    // If no button is checked, the format falls back to Txt.
    return EExport_Format::Txt;
}

QDate CExport_Option::StartDate() const { return startPicker->date(); }
QDate CExport_Option::EndDate() const { return endPicker->date(); }

CExport_Filter CExport_Option::Filter() const
{
    CExport_Filter filter;
    filter.statusClass = statusClass;
    filter.from = StartDate();
    filter.to = EndDate();
    return filter;
}

void CExport_Option::accept()
{
    // A start date after the end date is refused and focus goes to the end picker; equal dates are
    // accepted.
    if (StartDate() > EndDate()) {
        CMessage_Box::Inform(this, kExportEndBeforeStart);
        endPicker->setFocus();
        return;
    }
    // A missing callback counts as no matching row, so accept never passes without one.
    if (!hasPassingRow || !hasPassingRow(Filter())) {
        CMessage_Box::Inform(this, kExportNoRecord);
        startPicker->setFocus();
        return;
    }
    // The base accept runs only after both checks pass.
    QDialog::accept();
}
