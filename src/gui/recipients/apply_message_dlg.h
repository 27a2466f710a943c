#pragma once

#include "core/recipients/recipient_list.h"

#include "gui/widgets/worker_dialog.h"

#include <functional>

class QRadioButton;

// "Apply message to list items": which rows get the composer text.
class CApply_Message_Dlg : public CWorker_Dialog
{
    Q_OBJECT
public:
    struct CContext
    {
        std::function<bool()> hasBlankRows;
        std::function<bool()> hasSelectedRow;
        // Writes the rows (on the owner's worker) and calls `done` afterwards.
        std::function<void(EApply_Mode, std::function<void()> done)> apply;
    };
    CApply_Message_Dlg(QWidget *parent, CContext context);

    EApply_Mode Mode() const;
    void SetMode(EApply_Mode mode);
    void accept() override;

private:
    CContext context;
    QRadioButton *all;
    QRadioButton *selected;
    QRadioButton *blank;
};
