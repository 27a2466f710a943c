#pragma once

// SMS-SUBMIT PDUs for AT+CMGS in PDU mode (3GPP TS 23.040, alphabets of TS 23.038),
// and the reverse conversions the identification queries use to read a service
// centre number. Pure computation: no I/O, no shared state, safe from any thread.
//
// Every hexadecimal output uses upper-case digits, two per octet. Hex is bytes
// (QByteArray) because it goes to the modem as it stands.
//
// To send a message, use PlanPduMessage() of sms_planner.h: it decides between one
// PDU and a concatenated series and never splits a character across two parts.
// The functions here are its building blocks.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// A PDU ready for AT+CMGS.
struct CEncoded_Pdu
{
    QByteArray hex;         // service centre information, then the TPDU
    quint16 tpduLength = 0; // octets after the service centre information (the AT+CMGS value)

    bool operator==(const CEncoded_Pdu &) const = default;
};

// GSM 7-bit packed user data.
struct CPacked_Septets
{
    QByteArray hex;
    bool singleBitFlag = false; // the last octet holds exactly one septet bit

    bool operator==(const CPacked_Septets &) const = default;
};

// One character of a text in the GSM 7-bit alphabet: the code units it spans in the
// text (2 for a surrogate pair) and its septets (2 for an escape pair).
struct CGsm_Character
{
    quint8 units = 1;
    quint8 septetCount = 1;
    quint8 septets[2] = {0, 0};
};

// --- Addresses ------------------------------------------------------------------

// Address field of a service centre: length octet (octets that follow), type (91 with a
// leading "+", else 81), swapped digit pairs with an "F" filler. Empty number: "00".
// Only decimal digits are encoded; anything else is left out, so the result never
// holds anything but hex digits (callers validate with IsModemNumber first).
QByteArray EncodeServiceCentre(const QString &number);

// Destination address field: as EncodeServiceCentre, but the length octet counts digits.
QByteArray EncodeDestination(const QString &number);

// --- Alphabets ------------------------------------------------------------------

// Text to GSM 7-bit septets (0 to 127); an extension character gives the escape 27
// and its code. A character without a GSM equivalent becomes "?" (63).
std::vector<quint8> ToGsmSeptets(const QString &text);

// The same conversion, character by character, for callers that split texts.
std::vector<CGsm_Character> ToGsmCharacters(const QString &text);

// Packs septets least significant bit first, as TS 23.038 lays them out.
CPacked_Septets PackSeptets(const std::vector<quint8> &septets);

// Each UTF-16 code unit as four hex digits, most significant first.
QByteArray ToUcs2Hex(const QString &text);

// True when the text holds a character outside the GSM 7-bit repertoire; false for an
// empty text. Exactly the characters that ToGsmSeptets cannot carry.
bool NeedsUnicode(const QString &text);

// The first character of the text that the GSM 7-bit alphabet cannot carry (both
// halves of a surrogate pair), or an empty string when NeedsUnicode() is false.
QString FirstNonGsmCharacter(const QString &text);

// How the windows and the command line name such a character to the user:
// "\"Γ\" (U+0393)"; a control character by its code alone: "U+0009".
QString NonGsmCharacterName(const QString &character);

// Every four hex digits give one character; an incomplete trailing group, or a group
// that is not hex, is skipped.
QString Ucs2HexToText(QByteArrayView hex);

// Unpacks 7-bit packed octets; each septet becomes the character with that code (no
// alphabet mapping). Seven zero fill bits at the end of the last octet are not a character.
QString UnpackSeptetsToText(QByteArrayView hex);

// --- PDUs -----------------------------------------------------------------------

// Data coding scheme: 00 GSM 7-bit, 10 GSM 7-bit class 0 (flash), 08 UCS-2, 18 UCS-2 class 0.
quint8 DataCodingScheme(bool flash, bool unicode);

// A single SMS-SUBMIT (first octet 11, reference 00, PID 00, validity 8F = 12 hours).
// Lengths are not checked here: the planner decides whether a text fits one PDU.
CEncoded_Pdu EncodeSingle(const QString &text, const QString &destination,
                         const QString &serviceCentre, bool includeServiceCentre,
                         bool flash, bool unicode);

// The whole user data of a concatenated message, converted once when part 1 is
// encoded and read by the later parts. Each message owns its own value: nothing is
// shared between the threads that encode at the same time.
struct CMessage_User_Data
{
    bool unicode = false;
    QByteArray hex;             // packed septets, or UCS-2 hex
    bool singleBitFlag = false; // of the packer (7-bit only)
};

CMessage_User_Data PrepareUserData(const QString &text, bool unicode);

// Part `partNumber` (1-based) of `totalParts` of a concatenated message: first octet 51,
// a 16-bit concatenation header (06 08 04 ref-high ref-low total number), then the
// part's fixed slice of the message's user data: 133 octets (152 septets) for 7-bit,
// 132 octets (66 characters) for UCS-2, or what remains. `reference` is the value the
// submission took from NextMessageReference(), cut to 16 bits.
CEncoded_Pdu EncodePart(const CMessage_User_Data &userData, const QString &destination,
                       const QString &serviceCentre, bool includeServiceCentre, bool flash,
                       int totalParts, int partNumber, quint16 reference);

// The same, converting the text on each call.
CEncoded_Pdu EncodePart(const QString &text, const QString &destination,
                       const QString &serviceCentre, bool includeServiceCentre, bool flash,
                       bool unicode, int totalParts, int partNumber, quint16 reference);

// Everything of a concatenated part but its user data: where it goes and how, and its
// place in the message.
struct CPart_Header
{
    QString destination;
    QString serviceCentre;
    bool includeServiceCentre = true;
    bool flash = false;
    bool unicode = false;
    int totalParts = 1;
    int partNumber = 1;  // 1-based
    quint16 reference = 0;
};

// A concatenated part from user data that is already cut to this part: `userDataHex`
// follows the 7-octet header; `userDataLength` is the whole user data length field
// (header included: septets + 8 for 7-bit, octets + 7 for UCS-2).
CEncoded_Pdu EncodePartWithUserData(const CPart_Header &header, const QByteArray &userDataHex, int userDataLength);

// Sizes the encoders use.
inline constexpr int kSevenBitPartOctets = 133; // 152 septets after the 8-septet header
inline constexpr int kSevenBitPartSeptets = 152;
inline constexpr int kUcs2PartOctets = 132; // 66 UTF-16 code units
inline constexpr int kUcs2PartUnits = 66;
