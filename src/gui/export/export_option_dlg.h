#pragma once

#include "core/export/export_filter.h"
#include "core/export/export_member.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QDateEdit;
class QRadioButton;

// "Export" (241): the date range and the file format of the sent-items export.
class CExport_Option : public QDialog
{
    Q_OBJECT
public:
    // `hasPassingRow` answers whether some sent item passes a filter; `today` is
    // the end date the window opens with (the start is 30 days before).
    CExport_Option(QWidget *parent, EExport_Status statusClass,
                   std::function<bool(const CExport_Filter &)> hasPassingRow, QDate today = QDate::currentDate());

    EExport_Format Format() const;
    QDate StartDate() const;
    QDate EndDate() const;
    CExport_Filter Filter() const;
    QDateEdit *StartPicker() const { return startPicker; }
    QDateEdit *EndPicker() const { return endPicker; }
    QRadioButton *FormatButton(EExport_Format format) const;
    void accept() override;

private:
    EExport_Status statusClass;
    std::function<bool(const CExport_Filter &)> hasPassingRow;
    QDateEdit *startPicker;
    QDateEdit *endPicker;
    QRadioButton *formats[5];
};
