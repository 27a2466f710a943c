#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What the network sends to a modem, as 23.040 TPDUs: SMS-STATUS-REPORT and SMS-DELIVER.
// Written for the simulator alone, from the standard, so that the product's decoders are
// checked against an encoder that does not share their mistakes.

// In their own namespace: the program's encoder has functions of the same names.
namespace network_pdu {

// A phone number as a TP address: "+447700900123" (international, 145) or "0123" (129).
struct CSim_Address
{
    QString number;
    int Type() const { return number.startsWith(QLatin1Char('+')) ? 145 : 129; }
    QString Digits() const { return number.startsWith(QLatin1Char('+')) ? number.mid(1) : number; }
};

struct CStatus_Report_Pdu
{
    QString serviceCentre;   // the SCA in front of the TPDU; empty: "00" (none)
    int messageReference = 0; // TP-MR of the submission it reports on
    QString recipient;        // TP-RA
    QDateTime serviceCentreTime; // TP-SCTS: when the service centre took the submission
    QDateTime dischargeTime;  // TP-DT
    int status = 0;           // TP-ST
    int FirstOctet() const { return 0x06; } // SMS-STATUS-REPORT, no more messages, result of a submission
};

enum class ESim_Alphabet { Gsm7, Ucs2 };

// One part of an SMS-DELIVER.
struct CDeliver_Part
{
    QByteArray userData;        // TP-UD as octets (header included)
    int userDataLength = 0;     // TP-UDL: septets (7-bit) or octets (UCS-2)
    bool hasHeader = false;     // TP-UDHI
    int sequence = 1;
    int total = 1;
    QString text;               // this part's own text
};

struct CDeliver_Message
{
    QString serviceCentre;
    QString sender;
    QDateTime time;             // TP-SCTS
    QString text;
    ESim_Alphabet alphabet = ESim_Alphabet::Gsm7;
    int reference = 0;          // concatenation reference
    bool reference16 = false;   // 16-bit reference (IEI 08) instead of 8-bit (IEI 00)
    int parts = 0;              // parts to split into; 0: as few as the text needs
};

// Whether every character has a place in the GSM 7-bit default alphabet or its extension.
bool FitsGsmAlphabet(const QString &text);
// The septets of a text in the GSM default alphabet (extension characters as ESC + code);
// a character without one becomes "?".
QByteArray ToGsmSeptets(const QString &text);
// Packs septets into octets after fillBits zero bits (7-bit user data behind a header).
QByteArray PackSeptets(const QByteArray &septets, int fillBits = 0);

// Semi-octet address field: length (digits), type, swapped digits.
QByteArray EncodeAddress(const CSim_Address &address);
// The service centre field in front of a TPDU: length in octets, type, digits; "00" when empty.
QByteArray EncodeServiceCentre(const QString &number);
// TP-SCTS / TP-DT: seven swapped semi-octets, the zone in quarter hours.
QByteArray EncodeTimestamp(const QDateTime &time);
// The same time as text mode shows it: "yy/MM/dd,hh:mm:ss+zz".
QString TextTimestamp(const QDateTime &time);

// Whole PDUs as the modem passes them on: SCA + TPDU, as octets. tpduLength gets the
// TPDU's length (the <length> of +CDS, +CMT, +CMGR and +CMGL).
QByteArray EncodeStatusReport(const CStatus_Report_Pdu &report, int *tpduLength);

// Splits a message into its parts (user data of each); empty when the text cannot be
// split into message.parts parts.
QList<CDeliver_Part> SplitDeliver(const CDeliver_Message &message);
QByteArray EncodeDeliver(const CDeliver_Message &message, const CDeliver_Part &part, int *tpduLength);

} // namespace network_pdu
