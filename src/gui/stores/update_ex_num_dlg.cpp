/*
 * Asks for one line of text, prefilled and capped at maxLength characters, behind an accept button
 * that carries the caption as its label. Callers read the result with Text.
 */
#include "gui/stores/update_ex_num_dlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CUpdate_Ex_Num::CUpdate_Ex_Num(QWidget *parent, const QString &caption, const QString &text, int maxLength)
    : QDialog(parent), edit(new QLineEdit(text, this))
{
    setWindowTitle(caption);
    // QLineEdit cuts the prefilled text to this length too.
    edit->setMaxLength(maxLength);
    auto *ok = new QPushButton(caption, this);
    ok->setObjectName(QStringLiteral("ok"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(edit);
    layout->addLayout(buttons);
}

QString CUpdate_Ex_Num::Text() const
{
    return edit->text();
}

void CUpdate_Ex_Num::SetText(const QString &text)
{
    edit->setText(text);
}
