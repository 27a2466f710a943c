/*
 * Asks for a SIM PIN, either through an installed hook or a modal password dialog whose question
 * is built by Label from the port name and the optional count of attempts left. SetHook replaces
 * the one function-local hook that Ask checks first; while a hook is set, Ask never shows a
 * dialog.
 */
#include "gui/devices/pin_prompt.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {

CPin_Prompt::Hook &TheHook()
{
    // A function-local static is built on first use, so SetHook and Ask can be called without
    // depending on the order of static initialisation.
    static CPin_Prompt::Hook hook;
    return hook;
}

} // namespace

QString CPin_Prompt::Label(const QString &portName, std::optional<int> attemptsLeft)
{
    QString label = QStringLiteral("PIN of the SIM in %1:").arg(portName);
    // Label("COM3", 2) gives "PIN of the SIM in COM3:\n(2 attempts left)", a count of 1 gives the
    // singular line, and no count adds no line.
    if (attemptsLeft)
        label += *attemptsLeft == 1 ? QStringLiteral("\n(1 attempt left)") : QStringLiteral("\n(%1 attempts left)").arg(*attemptsLeft);
    return label;
}

std::optional<QString> CPin_Prompt::Ask(QWidget *parent, const QString &portName, std::optional<int> attemptsLeft)
{
    const QString label = Label(portName, attemptsLeft);
    if (TheHook())
        return TheHook()(label);
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("SIM PIN"));
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Surrounding spaces are dropped from the typed PIN; Cancel or closing the dialog gives
    // nullopt instead.
    return dialog.textValue().trimmed();
}

void CPin_Prompt::SetHook(Hook hook)
{
    TheHook() = std::move(hook);
}
