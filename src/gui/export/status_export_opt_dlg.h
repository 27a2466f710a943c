#pragma once

#include "core/export/export_filter.h"

#include <QDialog>

#include <functional>

class QRadioButton;

// "Export" (355): which rows of the sent items or of the progress list go out.
class CStatus_Export_Opt : public QDialog
{
    Q_OBJECT
public:
    enum class EForm { SentItems, ProgressList };
    // `hasRowOfClass` answers whether the form's list holds a row of a class (the
    // progress-list form reads the Status column of the open window's rows); null:
    // no check.
    CStatus_Export_Opt(QWidget *parent, EForm form, std::function<bool(EExport_Status)> hasRowOfClass);

    EForm Form() const { return form; }
    EExport_Status StatusClass() const;
    void SetStatusClass(EExport_Status statusClass);
    void accept() override;

private:
    EForm form;
    std::function<bool(EExport_Status)> hasRowOfClass;
    QRadioButton *all;
    QRadioButton *successful;
    QRadioButton *failed;
};
