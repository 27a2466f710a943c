#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

// The modem engine's only exception: a status code and a text. Thrown by value,
// caught by const reference.
//
// Codes: 0 for a modem error reply (the text is the reply's error line);
// 0x80070000 + errno for a failure of the serial channel (the text names the
// device and, when known, what holds it); 0x80040204 when identification found
// no modem; kCancelled (ERROR_CANCELLED) when another thread cancelled the wait.
class CSMSException : public std::exception
{
public:
    static constexpr std::uint32_t kNoModemResponse = 0x80040204u;
    static constexpr std::uint32_t kCancelled = 0x800704C7u;
    static constexpr std::uint32_t kPlatformFacility = 7;
    static constexpr std::uint32_t kInterfaceFacility = 4;

    CSMSException(std::uint32_t code, QString text);

    // A modem error reply (code 0).
    static CSMSException ModemError(const QString &text) { return CSMSException(0, text); }
    // A platform error number in the 0x8007xxxx form, with a readable detail.
    static CSMSException PlatformError(int errorNumber, const QString &detail = QString());
    // A wait or pause that CSMSSerialPort::Cancel interrupted.
    static CSMSException Cancelled(const QString &detail = QString());

    bool IsCancellation() const noexcept { return code_ == kCancelled; }
    // The serial channel failed (0x8007xxxx), not the modem's reply.
    bool IsChannelFailure() const noexcept { return (code_ >> 16) == (0x8000u | kPlatformFacility); }
    // The error number of a channel failure; 0 for any other error.
    int ErrorNumber() const noexcept { return IsChannelFailure() ? int(code_ & 0xFFFFu) : 0; }
    // A submission failed after a body or PDU and its Ctrl-Z went to the modem for
    // at least one part: the modem may have sent it, so a channel failure or a
    // cancel from then on must not lead to sending it again.
    bool BodyCommitted() const noexcept { return bodyCommitted_; }
    void SetBodyCommitted(bool committed) noexcept { bodyCommitted_ = committed; }

    std::uint32_t Code() const noexcept { return code_; }
    const QString &Text() const noexcept { return text_; }
    // The user-facing message of the exception:
    // facility 4: the product's string of that number ("%1" replaced by the text);
    // code 0: the text; facility 7: the text when it names the failure, else the
    // system's message for the error number.
    QString Message() const;

    const char *what() const noexcept override { return what_.constData(); }

private:
    std::uint32_t code_;
    QString text_;
    QByteArray what_;
    bool bodyCommitted_ = false;
};

// The message of an exception for a result text: at most 4096 characters, and
// "The operation completed successfully." reads as no message at all.
QString ErrorMessageOf(const CSMSException &error);

// The product's string table entries that exceptions refer to.
QString ProductErrorString(std::uint32_t number);
