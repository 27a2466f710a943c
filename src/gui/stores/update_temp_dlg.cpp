/*
 * Edits a single template in a length-limited editor with a live character count. Empty text opens
 * it in add mode, any other text in update mode. accept refuses blank text and text already
 * present in the viewer's list.
 */
#include "gui/stores/update_temp_dlg.h"

#include "gui/widgets/limited_text_edit.h"
#include "gui/widgets/message_box.h"
#include "core/recipients/recipient_rules.h"
#include "core/stores/template_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CUpdateTemp::CUpdateTemp(QWidget *parent, QStringList list, const QString &text)
    : QDialog(parent), templates(std::move(list)), original(text), updating(!text.isEmpty()),
      edit(new CLimited_Text_Edit(kTemplateLimit, this)), counter(new QLabel(this))
{
    // The title and the accept button's label follow the mode.
    setWindowTitle(updating ? QStringLiteral("Update Template") : QStringLiteral("Add Template"));
    auto *ok = new QPushButton(updating ? QStringLiteral("Update") : QStringLiteral("Add"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CUpdateTemp::accept);
    connect(cancel, &QPushButton::clicked, this, &CUpdateTemp::reject);
    // The counter follows every change of the count; SetText also sets it directly from the
    // editor's count.
    connect(edit, &CLimited_Text_Edit::countChanged, this, [this](int n) { counter->setText(CharactersText(n)); });
    edit->setMinimumSize(380, 160);
    counter->setText(CharactersText(0));
    SetText(text);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(counter);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(edit, 1);
    layout->addLayout(buttons);
}

QString CUpdateTemp::Text() const
{
    return edit->Text();
}

void CUpdateTemp::SetText(const QString &text)
{
    edit->SetText(text);
    counter->setText(CharactersText(edit->Count()));
}

void CUpdateTemp::accept()
{
    const QString text = Text();
    // Text made only of whitespace counts as empty.
    if (text.trimmed().isEmpty()) {
        CMessage_Box::Inform(this, kMsgEnterText);
        return;
    }
    // Example: updating "Hi" and accepting it unchanged passes, although "Hi" is in the list;
    // changing it to another template already in the list is refused.
    const bool unchanged = updating && text == original;
    if (!unchanged && templates.contains(text)) {
        CMessage_Box::Inform(this, kMsgTemplateExists);
        return;
    }
    QDialog::accept();
}
