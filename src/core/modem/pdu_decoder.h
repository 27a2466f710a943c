#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Reads back an SMS-SUBMIT PDU (3GPP TS 23.040, alphabets of TS 23.038) as the modem
// receives it after AT+CMGS in PDU mode: hexadecimal text, service centre information
// first unless the caller says it is absent. The modem simulator uses it to check what
// the product sends, the tests use it as the reading side of the encoder.
//
// A pure function over the text: no I/O, no exceptions, no allocation proportional to
// anything but the input. Every input gives either a decoded message or one typed
// error with the place where decoding stopped.

enum class EPdu_Decode_Status {
    Ok,
    OddHexLength,       // the text ends in the middle of an octet
    BadHexDigit,        // a character that is not 0-9, A-F or a-f
    Truncated,          // the PDU ends inside a field (including user data shorter than its length)
    WrongMessageType,   // the first octet is not an SMS-SUBMIT
    BadAddress,         // address length out of range, or a misplaced F filler
    ReservedDataCoding, // data coding group or alphabet that TS 23.038 reserves
    BadUserDataLength,  // above 160 septets / 140 octets
    BadUserDataHeader,  // header beyond the user data, an element overrunning the header, or a
                        // concatenation element of the wrong size or with part 0 / part > total
    OddUcs2Length,      // UCS-2 text with an odd number of octets
    TrailingData,       // octets after the end of the user data
};

// The name of a status ("Truncated"), for test output and traces.
const char *PduDecodeStatusName(EPdu_Decode_Status status);

struct CPdu_Decode_Error
{
    EPdu_Decode_Status code = EPdu_Decode_Status::Ok;
    int offset = 0; // index in the hexadecimal text (characters, not octets) where it went wrong
    QString text;   // what went wrong, in English, naming the field
};

// A service centre or destination address.
struct CSms_Address
{
    int length = 0;    // the length octet as sent: octets for the service centre, semi-octets for the destination
    quint8 type = 0;   // type-of-address octet (0x91 international, 0x81 unknown, 0xD0/0x50 alphanumeric)
    QString number;    // "+" and digits for an international number; * # a b c for semi-octets A-E;
                       // the decoded text of an alphanumeric address

    bool IsInternational() const { return (type & 0x70) == 0x10; }
    bool IsAlphanumeric() const { return (type & 0x70) == 0x50; }
};

enum class EValidity_Format { None, Relative, Enhanced, Absolute }; // TP-VPF 00, 10, 01, 11

enum class EAlphabet { Gsm7, EightBit, Ucs2 };

struct CData_Coding
{
    quint8 octet = 0;           // the TP-DCS as sent
    EAlphabet alphabet = EAlphabet::Gsm7;
    int messageClass = -1;      // 0 (flash) to 3, or -1 when the scheme gives none
    bool compressed = false;    // TS 23.042 compression: text is left empty, payload holds the octets
    bool autoDelete = false;    // group 01xx (marked for automatic deletion)
    // Message-waiting groups 1100, 1101, 1110.
    bool messageWaiting = false;
    bool waitingActive = false;    // indication sense: set (true) or clear
    bool waitingStore = false;     // 1101/1110: store the message; 1100: discard it
    int waitingKind = 0;           // 0 voicemail, 1 fax, 2 e-mail, 3 other
};

struct CUser_Data_Header_Element
{
    quint8 iei = 0;
    QByteArray data;
};

// Concatenated short message: element 00 (8-bit reference) or 08 (16-bit reference).
struct CConcatenation
{
    quint16 reference = 0;
    bool reference16 = false;
    int total = 0;    // 1..255
    int sequence = 0; // 1..total
};

struct CSms_Submit
{
    bool hasServiceCentreInfo = false; // false when decoded with hasServiceCentre = false
    CSms_Address serviceCentre;         // length 0: the modem's stored service centre

    quint8 firstOctet = 0;
    bool rejectDuplicates = false;     // TP-RD
    bool statusReportRequest = false;  // TP-SRR
    bool hasUserDataHeader = false;    // TP-UDHI
    bool replyPath = false;            // TP-RP
    EValidity_Format validityFormat = EValidity_Format::None;

    quint8 messageReference = 0;
    CSms_Address destination;
    quint8 protocolIdentifier = 0;
    CData_Coding dataCoding;
    QByteArray validityPeriod;         // raw octets: none, 1 (relative) or 7 (enhanced, absolute)

    int userDataLength = 0;            // TP-UDL as sent: septets for 7-bit, else octets
    QList<CUser_Data_Header_Element> headerElements; // every element, in order
    std::optional<CConcatenation> concatenation;  // the last concatenation element, if any
    int fillBits = 0;                  // 7-bit after a header: bits skipped to reach a septet boundary

    QByteArray septets; // 7-bit: the septet values of the text (after header and fill), escapes included
    QByteArray payload; // 8-bit, UCS-2 and compressed: the octets after the header
    QString text;       // 7-bit and UCS-2 text (surrogates kept as sent); empty for 8-bit and compressed

    int tpduLength = 0; // octets after the service centre information: the n of AT+CMGS=<n>

    // TP-VP of the relative format, in minutes (5 minutes to 63 weeks); nullopt for other formats.
    std::optional<int> RelativeValidityMinutes() const;
};

struct CPdu_Decode_Result
{
    CSms_Submit sms;        // meaningful only when ok()
    CPdu_Decode_Error error; // code Ok when the PDU decoded

    bool ok() const { return error.code == EPdu_Decode_Status::Ok; }
    explicit operator bool() const { return ok(); }
};

// Decodes a hexadecimal SMS-SUBMIT PDU (upper- or lower-case digits, nothing else: the
// caller strips the Ctrl-Z and line ends). With hasServiceCentre the text starts with
// the service centre information (length octet 00 = none), as AT+CMGS takes it.
CPdu_Decode_Result DecodeSmsSubmitPdu(QByteArrayView hex, bool hasServiceCentre = true);

// Septet values of the GSM 7-bit default alphabet to text, with the extension table
// behind the escape 0x1B (an unknown extension code gives the base character, escape
// escape gives a space). A trailing lone escape gives nothing: joining the septets of
// concatenated parts first decodes an escape that a split left at the end of a part.
QString GsmSeptetsToText(QByteArrayView septets);
