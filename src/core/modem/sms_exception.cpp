/*
 * Builds the text of CSMSException. The constructor composes the message once into the UTF-8
 * buffer that what() returns, and Message recomposes it from the code and text. PlatformError and
 * Cancelled build the 0x8007xxxx and kCancelled codes with their texts.
 */
#include "core/modem/sms_exception.h"

#include <cstring>

namespace {

// Takes bits 16 to 28 of the code: 0x80070005 gives 7 and 0x80040204 gives 4.
std::uint32_t FacilityOf(std::uint32_t code) { return (code >> 16) & 0x1FFFu; }

QString SystemMessage(std::uint32_t number)
{
    // Error number 0 reads as the success text, which ErrorMessageOf later erases.
    if (number == 0)
        return QStringLiteral("The operation completed successfully.");
    char buffer[256];
    // GNU strerror_r returns the message (maybe not in buffer).
    const char *text = strerror_r(int(number), buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

QString ComposeMessage(std::uint32_t code, const QString &text)
{
    if (code == 0)
        return text;
    // Facility 4 looks up the low 16 bits in the product table, so 0x80040204 looks up 516. A
    // number the table lacks gives an empty message.
    if (FacilityOf(code) == CSMSException::kInterfaceFacility) {
        QString message = ProductErrorString(code & 0xFFFFu);
        message.replace(QStringLiteral("%1"), text);
        return message;
    }
    // Any other code, facility 7 included, prefers the given text and falls back to the system
    // message of the low 16 bits.
    if (!text.isEmpty())
        return text;
    return SystemMessage(code & 0xFFFFu);
}

} // namespace

QString ProductErrorString(std::uint32_t number)
{
    switch (number) {
    case 516:
        return QStringLiteral("Failed to receive a response from the modem.");
    default:
        return QString();
    }
}

CSMSException::CSMSException(std::uint32_t code, QString text)
    : code_(code)
    , text_(std::move(text))
    , what_(ComposeMessage(code_, text_).toUtf8())
{
}

CSMSException CSMSException::PlatformError(int errorNumber, const QString &detail)
{
    const std::uint32_t code = 0x80070000u | (std::uint32_t(errorNumber) & 0xFFFFu);
    QString text = SystemMessage(std::uint32_t(errorNumber) & 0xFFFFu);
    if (!detail.isEmpty())
        text = detail + QStringLiteral(": ") + text;
    return CSMSException(code, text);
}

CSMSException CSMSException::Cancelled(const QString &detail)
{
    QString text = QStringLiteral("The operation was cancelled by the user.");
    if (!detail.isEmpty())
        text = detail + QStringLiteral(": ") + text;
    return CSMSException(kCancelled, text);
}

QString CSMSException::Message() const
{
    return ComposeMessage(code_, text_);
}

QString ErrorMessageOf(const CSMSException &error)
{
    QString message = error.Message().left(4096);
    message.replace(QStringLiteral("The operation completed successfully."), QString());
    return message;
}
