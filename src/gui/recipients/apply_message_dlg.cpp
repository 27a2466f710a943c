/*
 * Asks which rows of the recipient list should receive the composer text: all rows, the selected
 * ones, or only those with no message. The dialog holds no rows itself. The owner's context
 * answers whether blank or selected rows exist and performs the write. On OK, accept checks the
 * chosen mode against the context and asks for confirmation. It then passes AcceptAfter a function
 * that calls the context's apply with the mode and a completion callback.
 */
#include "gui/recipients/apply_message_dlg.h"

#include "core/recipients/recipient_rules.h"
#include "gui/widgets/message_box.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CApply_Message_Dlg::CApply_Message_Dlg(QWidget *parent, CContext context)
    : CWorker_Dialog(parent), context(std::move(context)),
      all(new QRadioButton(QStringLiteral("Apply message to all list items "), this)),
      selected(new QRadioButton(QStringLiteral("Apply message only to selected list items"), this)),
      blank(new QRadioButton(QStringLiteral("Apply message only in blank list items"), this))
{
    setWindowTitle(QStringLiteral("Apply message to list items"));
    all->setProperty("controlId", 1164);
    selected->setProperty("controlId", 1170);
    blank->setProperty("controlId", 1165);
    // All rows is the starting choice, so Mode returns AllRows unless the user picks another
    // option.
    all->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // With auto-default off, neither button becomes the default merely by taking focus.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CApply_Message_Dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CApply_Message_Dlg::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(all);
    layout->addWidget(selected);
    layout->addWidget(blank);
    layout->addSpacing(6);
    layout->addWidget(buttons);
}

// The three radio buttons share a parent and are auto-exclusive, so at most one is checked.
// Selected is tested first, then blank, and all is the fallback.
EApply_Mode CApply_Message_Dlg::Mode() const
{
    if (selected->isChecked())
        return EApply_Mode::SelectedRows;
    if (blank->isChecked())
        return EApply_Mode::BlankRows;
    return EApply_Mode::AllRows;
}

void CApply_Message_Dlg::SetMode(EApply_Mode mode)
{
    (mode == EApply_Mode::SelectedRows ? selected : mode == EApply_Mode::BlankRows ? blank : all)
        ->setChecked(true);
}

void CApply_Message_Dlg::accept()
{
    const EApply_Mode mode = Mode();
    // Each check runs before anything is written. After the note the dialog stays open, so the
    // user can pick another mode.
    if (mode == EApply_Mode::BlankRows && !context.hasBlankRows()) {
        CMessage_Box::Inform(this, kMsgNoBlank);
        return;
    }
    if (mode == EApply_Mode::SelectedRows && !context.hasSelectedRow()) {
        CMessage_Box::Inform(this, kMsgSelectRecord);
        return;
    }
    // Declining the warning also keeps the dialog open, and nothing is applied.
    if (!CMessage_Box::Confirm(this, ApplyQuestionText(mode), EMsg_Icon::Warning))
        return;
    // The mode is captured by value, so changing the radio buttons afterwards does not alter a
    // write already begun.
    AcceptAfter([this, mode](std::function<void()> done) { context.apply(mode, std::move(done)); });
}

