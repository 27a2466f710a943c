#pragma once

// Shared by the sources of CModem_Engine: one extended command as its handler sees it.

#include "modem_engine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace at_command {

struct CArgument
{
    QByteArray value;
    bool quoted = false;
};

inline std::optional<int> ToInt(QByteArrayView text)
{
    bool ok = false;
    const int value = text.toByteArray().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace at_command

// The form the command was given in, its arguments and the reply being built.
struct CModem_Engine::CCall
{
    QByteArray name;
    QByteArray tail;
    bool test = false;
    bool read = false;
    bool exec = false;
    bool set = false;
    QList<at_command::CArgument> args;
    CReply &reply;
    CSim_Time now;

    bool Fail(const QString &final = QStringLiteral("ERROR"))
    {
        reply.final = final;
        return false;
    }
    bool Info(const QString &text)
    {
        reply.lines << text;
        return true;
    }
    std::optional<int> Int(int i) const { return i < args.size() ? at_command::ToInt(args[i].value) : std::nullopt; }
    // A set value that may be left out (AT+CMGF= is AT+CMGF=0).
    std::optional<int> IntOrZero() const
    {
        return args.isEmpty() || args[0].value.isEmpty() ? std::optional<int>(0) : Int(0);
    }
    QString Name() const { return QString::fromLatin1(name); }
};
