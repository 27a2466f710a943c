/*
 * Asks whether the changed composer text should be written into the list. Two radio buttons choose
 * all rows, checked at the start, or the blank rows only. Three buttons end the dialog with kYes,
 * kContinue or kCancel. Each widget carries a "controlId" property with its number. The caller
 * reads ApplyToAll after the dialog has ended.
 */
#include "gui/sending/send_msg_info_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Stores the number in the widget's "controlId" property and returns the same widget, so it can
// wrap a new expression.
template <class W> W *Tag(W *widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}

} // namespace

CSend_Msg_Info_Dlg::CSend_Msg_Info_Dlg(QWidget *parent)
    : QDialog(parent),
      allRows(Tag(new QRadioButton(QStringLiteral("Apply message to all list items "), this), 1164)),
      blankRows(Tag(new QRadioButton(QStringLiteral("Apply message only in blank list items"), this), 1165))
{
    setWindowTitle(QStringLiteral("Information"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("You have made the changes in the text in message composer.\n\n"
                                           "Do you want to update the messages in list items?"),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(allRows);
    layout->addWidget(blankRows);
    // Both radio buttons share this parent, so Qt makes them exclusive: checking one unchecks the
    // other.
    allRows->setChecked(true);
    auto *buttons = new QHBoxLayout;
    auto *yes = Tag(new QPushButton(QStringLiteral("Yes"), this), 1);
    auto *continueAnyway = Tag(new QPushButton(QStringLiteral("Continue Anyway"), this), 2);
    auto *cancel = Tag(new QPushButton(QStringLiteral("Cancel"), this), 1114);
    buttons->addStretch(1);
    for (QPushButton *button : {yes, continueAnyway, cancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    // Enter gives kYes. Escape rejects with result 0, which equals kCancel.
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, [this] { done(kYes); });
    connect(continueAnyway, &QPushButton::clicked, this, [this] { done(kContinue); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(kCancel); });
}

bool CSend_Msg_Info_Dlg::ApplyToAll() const
{
    return allRows->isChecked();
}

// Checking the blank-rows button unchecks the all-rows button through that exclusion, so
// ApplyToAll then returns false.
void CSend_Msg_Info_Dlg::ChooseBlankRowsOnly()
{
    blankRows->setChecked(true);
}
