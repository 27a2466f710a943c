/*
 * Lets the user choose which list items a message goes to: all, only the selected ones, or only
 * the blank ones. On OK it checks that choice against the context, asks for confirmation, and then
 * passes the chosen mode to the context's apply callback through AcceptAfter. Mode and SetMode
 * translate between the three radio buttons and CApply_Mode.
 */
#include "apply_message_dlg.h"

#include "message_box.h"
#include "recipients/recipient_rules.h"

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
    // Each radio button carries the controlId property, the key that the dialogs' Control(id)
    // lookups search for.
    all->setProperty("controlId", 1164);
    selected->setProperty("controlId", 1170);
    blank->setProperty("controlId", 1165);
    // All items is the default. The buttons share one parent, so Qt keeps them auto-exclusive and
    // checking one unchecks the others.
    all->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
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

// Selected is tested first, then blank. Any other state, including no button checked, reads as
// AllRows.
CApply_Mode CApply_Message_Dlg::Mode() const
{
    if (selected->isChecked())
        return CApply_Mode::SelectedRows;
    if (blank->isChecked())
        return CApply_Mode::BlankRows;
    return CApply_Mode::AllRows;
}

// Any mode other than SelectedRows or BlankRows checks the all button.
void CApply_Message_Dlg::SetMode(CApply_Mode mode)
{
    (mode == CApply_Mode::SelectedRows ? selected : mode == CApply_Mode::BlankRows ? blank : all)
        ->setChecked(true);
}

void CApply_Message_Dlg::accept()
{
    const CApply_Mode mode = Mode();
    // These checks run before the confirmation, so an impossible choice is reported without asking
    // and the dialog stays open.
    if (mode == CApply_Mode::BlankRows && !context.hasBlankRows()) {
        CMessage_Box::Inform(this, kMsgNoBlank);
        return;
    }
    if (mode == CApply_Mode::SelectedRows && !context.hasSelectedRow()) {
        CMessage_Box::Inform(this, kMsgSelectRecord);
        return;
    }
    if (!CMessage_Box::Confirm(this, ApplyQuestionText(mode), CMsg_Icon::Warning))
        return;
    // The mode is captured by value, so clicking the radio buttons later does not change what is
    // applied. The context's apply receives `done` to call when it finishes.
    AcceptAfter([this, mode](std::function<void()> done) { context.apply(mode, std::move(done)); });
}

