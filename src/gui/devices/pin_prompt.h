#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The question for a SIM PIN: a masked field, never filled in advance, and the
// attempts left where the modem tells. Tests install a hook that answers instead.
class CPin_Prompt
{
public:
    using Hook = std::function<std::optional<QString>(const QString &label)>;

    // The PIN typed, or nothing on Cancel.
    static std::optional<QString> Ask(QWidget *parent, const QString &portName, std::optional<int> attemptsLeft);
    static QString Label(const QString &portName, std::optional<int> attemptsLeft);
    static void SetHook(Hook hook);
};
