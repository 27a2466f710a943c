#pragma once

#include "core/modem/pdu_decoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The fields that SMS-SUBMIT, SMS-DELIVER and SMS-STATUS-REPORT share, and the bounded
// octet reader their decoders are built on. Every read checks the length first; a
// failure records the first error with its place in the hexadecimal text.

// TP-UDL and TP-UD as decoded: the same rules for every message type that carries them.
struct CSms_User_Data
{
    int userDataLength = 0;            // TP-UDL as sent: septets for 7-bit, else octets
    QList<CUser_Data_Header_Element> headerElements; // every element, in order
    std::optional<CConcatenation> concatenation;  // the last concatenation element, if any
    int fillBits = 0;                  // 7-bit after a header: bits skipped to reach a septet boundary
    QByteArray septets; // 7-bit: the septet values of the text (after header and fill), escapes included
    QByteArray payload; // 8-bit, UCS-2 and compressed: the octets after the header
    QString text;       // 7-bit and UCS-2 text (surrogates kept as sent); empty for 8-bit and compressed
};

// TP-SCTS or TP-DT: seven semi-octet swapped octets, year to second, then the zone in
// quarters of an hour whose sign is bit 3 of the octet as sent.
struct CSms_Timestamp
{
    QByteArray octets;          // the 7 octets as sent
    QDateTime time;             // local time of the sender with its offset; invalid when the digits are no date
    int utcOffsetMinutes = 0;   // -79 to +79 quarters of an hour, in minutes

    bool isValid() const { return time.isValid(); }
};

// Converts the hexadecimal text to octets: BadHexDigit (checked first) or OddHexLength.
bool PduHexToOctets(QByteArrayView hex, QByteArray &octets, CPdu_Decode_Error &error);

// Decodes the 7 octets of a time stamp (never fails: bad digits give an invalid time).
CSms_Timestamp DecodeSmsTimestamp(QByteArrayView octets);

class CPdu_Reader
{
public:
    enum class EAddress { ServiceCentre, Destination, Originator, Recipient };

    explicit CPdu_Reader(const QByteArray &octets) : octets_(octets) {}

    const CPdu_Decode_Error &Error() const { return error_; }
    qsizetype Pos() const { return pos_; }
    qsizetype Size() const { return octets_.size(); }
    bool AtEnd() const { return pos_ >= octets_.size(); }

    bool Fail(EPdu_Decode_Status code, qsizetype octetOffset, const QString &text);
    bool Truncated(const char *field);
    bool TakeOctet(quint8 &value, const char *field);
    bool TakeOctets(qsizetype count, QByteArray &out, const char *field);

    // Service centre: length in octets (type included), 0 = none. The others: length in
    // useful semi-octets, alphanumeric text packed in 7-bit.
    bool ReadAddress(EAddress kind, CSms_Address &address);
    bool ReadDataCoding(CData_Coding &coding);
    bool ReadTimestamp(CSms_Timestamp &stamp, const char *field);
    // TP-UDL and TP-UD up to the end of the PDU; octets after the user data are TrailingData.
    bool ReadUserData(const CData_Coding &coding, bool hasHeader, CSms_User_Data &data);

private:
    bool ReadHeader(const QByteArray &userData, qsizetype userDataStart, CSms_User_Data &data);

    const QByteArray &octets_;
    qsizetype pos_ = 0;
    CPdu_Decode_Error error_;
};

// "1F": an octet in two upper-case hexadecimal digits, for error texts.
QString PduHex2(quint8 octet);
