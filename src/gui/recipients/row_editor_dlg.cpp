/*
 * Edits one row's number and message. The message editor is built with kComposerLimit and feeds a
 * character counter through countChanged. On accept, the supplied check compares the opening
 * number with the typed one; a refusal is shown and the dialog stays open. After the dialog
 * closes, callers read the results through Number and Message.
 */
#include "gui/recipients/row_editor_dlg.h"

#include "gui/app/control_ids.h"
#include "core/recipients/recipient_rules.h"
#include "gui/widgets/limited_text_edit.h"
#include "gui/widgets/message_box.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CRow_Editor_Dlg::CRow_Editor_Dlg(QWidget *parent, qsizetype row, const QString &number,
                                 const QString &message, Check check)
    : QDialog(parent), row(row), original(number), check(std::move(check)),
      numberEdit(new QLineEdit(number, this)),
      messageEdit(new CLimited_Text_Edit(kComposerLimit, this)), counter(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Update"));
    numberEdit->setProperty("controlId", ctl::kRowNumber);
    messageEdit->setProperty("controlId", ctl::kRowMessage);
    messageEdit->setMinimumSize(380, 160);
    counter->setProperty("controlId", ctl::kCharacterCounter);
    // The signal is connected before SetText. The counter is then set from Count() directly, so it
    // shows the starting length either way.
    connect(messageEdit, &CLimited_Text_Edit::countChanged, this,
            [this](int n) { counter->setText(CharactersText(n)); });
    messageEdit->SetText(message);
    counter->setText(CharactersText(messageEdit->Count()));

    auto *buttons = new QDialogButtonBox(this);
    auto *update = buttons->addButton(QStringLiteral("Update"), QDialogButtonBox::AcceptRole);
    auto *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    update->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRow_Editor_Dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRow_Editor_Dlg::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Number :"), this), 0, 0);
    grid->addWidget(numberEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Message :"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(messageEdit, 1, 1);
    grid->addWidget(counter, 2, 1, Qt::AlignRight);
    grid->addWidget(buttons, 3, 0, 1, 2);
}

QString CRow_Editor_Dlg::Number() const
{
    return numberEdit->text();
}

QString CRow_Editor_Dlg::Message() const
{
    return messageEdit->Text();
}

QString CRow_Editor_Dlg::CounterText() const
{
    return counter->text();
}

void CRow_Editor_Dlg::accept()
{
    // A non-empty answer from the check is shown to the user and focus goes back to the number
    // field. The dialog stays open, so the typed text is kept for correction.
    const QString error = check(original, numberEdit->text());
    if (!error.isEmpty()) {
        CMessage_Box::Inform(this, error);
        numberEdit->setFocus();
        return;
    }
    QDialog::accept();
}
