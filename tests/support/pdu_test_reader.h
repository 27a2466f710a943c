#pragma once

// A small reader for the SMS-SUBMIT PDUs the encoder writes, written apart from the
// encoder so the tests do not check the encoder against itself.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct CReadPdu
{
    QByteArray serviceCentreField; // as written, "00" when empty
    int firstOctet = 0;
    QByteArray destinationField;
    int dataCoding = 0;
    int validity = 0;
    int userDataLength = 0;
    bool hasHeader = false;
    int reference = -1;
    int totalParts = -1;
    int partNumber = -1;
    std::vector<int> septets; // 7-bit: the user data after the header, one value per septet
    QString units;            // UCS-2: the user data after the header
    int tpduOctets = 0;       // hex digits after the service centre field, halved
};

// Reads one PDU; nullopt when it is malformed (bad hex, lengths that do not add up).
std::optional<CReadPdu> ReadSubmitPdu(const QByteArray &hex);
