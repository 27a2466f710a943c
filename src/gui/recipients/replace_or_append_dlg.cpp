/*
 * Asks whether new rows should replace the list or be added to it, and returns Replace, Append or
 * Cancel. Ask sends the question through the message service when a hook is installed; otherwise
 * it builds this dialog, whose Yes, No and Cancel buttons close it with those results.
 */
#include "gui/recipients/replace_or_append_dlg.h"

#include "core/recipients/recipient_rules.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString kCaptionInformation = QStringLiteral("Information");
}

CReplace_Or_Append_Dlg::CReplace_Or_Append_Dlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(kCaptionInformation);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto *text = new QLabel(kMsgReplaceOrAppend, this);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    top->addWidget(icon);
    top->addWidget(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Each caption also becomes the button's object name. A click ends the dialog with the paired
    // result. No button is auto-default.
    const std::pair<const char *, int> defs[] = {{"Yes", Replace}, {"No", Append}, {"Cancel", Cancel}};
    for (const auto &[caption, result] : defs) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setAutoDefault(false);
        b->setObjectName(QString::fromLatin1(caption));
        connect(b, &QPushButton::clicked, this, [this, r = result] { done(r); });
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

int CReplace_Or_Append_Dlg::Ask(QWidget *parent)
{
    if (CMessage_Box::HasHook()) {
        switch (CMessage_Box::Show(parent, {kCaptionInformation, kMsgReplaceOrAppend,
                                            EMsg_Icon::Information, EMsg_Buttons::YesNoCancel})) {
        case EMsg_Answer::Yes: return Replace;
        case EMsg_Answer::No: return Append;
        // Any answer other than Yes or No, including a closed box, counts as Cancel.
        default: return Cancel;
        }
    }
    CReplace_Or_Append_Dlg dialog(parent);
    return CDialog_Runner::Run(dialog);
}
