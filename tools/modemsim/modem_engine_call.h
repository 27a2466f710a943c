#pragma once

// Shared by the sources of CModem_Engine: one extended command as its handler sees it,
// and the helpers for its arguments and replies.

#include "modem_engine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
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

// Arguments after "=": comma separated, quotes removed.
QList<CArgument> SplitArguments(QByteArrayView text);

// CMS error numbers of 27.005 that the modem answers with.
constexpr int cmsOperationNotAllowed = 302;
constexpr int cmsInvalidPduParameter = 304;
constexpr int cmsInvalidTextParameter = 305;
constexpr int cmsInvalidIndex = 321;
constexpr int cmsMemoryFull = 322;
constexpr int cmsNoAckExpected = 340;

inline QString CmsError(int code)
{
    return QStringLiteral("+CMS ERROR: %1").arg(code);
}

inline bool IsHexText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

inline QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// A text as UCS-2 hexadecimal, four digits a character, as AT+CSCS="UCS2" shows it.
inline QString Ucs2Hex(const QString &text)
{
    QString hex;
    for (QChar c : text)
        hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex;
}

inline QString FromUcs2Hex(QByteArrayView hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toByteArray());
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>((static_cast<quint8>(bytes[i]) << 8) | static_cast<quint8>(bytes[i + 1]))));
    return text;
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
