/*
 * Parses an upper-case hex SMS-SUBMIT PDU field by field with a cursor over hex digits, then
 * unpacks the user data as UCS-2 units or 7-bit septets. A length octet is read once to size its
 * field, then the cursor is rebuilt so the field can be taken together with that octet.
 */
#include "pdu_test_reader.h"

namespace {

// Positions and counts are in hex digits, two per octet; once a read fails, ok() stays false for
// this cursor.
class CCursor
{
public:
    explicit CCursor(const QByteArray &hex) : hex_(hex) {}
    bool ok() const { return ok_; }
    qsizetype position() const { return pos_; }
    qsizetype remaining() const { return hex_.size() - pos_; }
    int octet()
    {
        if (pos_ + 2 > hex_.size()) {
            ok_ = false;
            return 0;
        }
        bool good = false;
        const int value = hex_.mid(pos_, 2).toInt(&good, 16);
        ok_ = ok_ && good;
        pos_ += 2;
        return value;
    }
    QByteArray take(qsizetype digits)
    {
        if (digits < 0 || pos_ + digits > hex_.size()) {
            ok_ = false;
            return {};
        }
        const QByteArray out = hex_.mid(pos_, digits);
        pos_ += digits;
        return out;
    }

private:
    QByteArray hex_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

} // namespace

std::optional<CReadPdu> ReadSubmitPdu(const QByteArray &hex)
{
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt; // upper-case hex only
    }
    CCursor cur(hex);
    CReadPdu pdu;
    // E.g. a service centre length of 7 gives a field of 2 + 14 = 16 digits, length octet
    // included.
    const int scLength = cur.octet();
    cur = CCursor(hex);
    pdu.serviceCentreField = cur.take(2 + 2 * scLength);
    const qsizetype tpduStart = cur.position();
    pdu.firstOctet = cur.octet();
    cur.octet(); // message reference
    const int digits = cur.octet();
    cur = CCursor(hex);
    // Skips the first octet and the message reference; the destination field is 4 digits of length
    // and type, plus the digit count rounded up to even: 11 digits give 4 + 12 = 16.
    cur.take(tpduStart + 4);
    pdu.destinationField = hex.mid(tpduStart + 4, 4 + (digits + 1) / 2 * 2);
    cur.take(4 + (digits + 1) / 2 * 2);
    cur.octet(); // protocol identifier
    pdu.dataCoding = cur.octet();
    pdu.validity = cur.octet();
    pdu.userDataLength = cur.octet();
    pdu.tpduOctets = int((hex.size() - tpduStart) / 2);
    pdu.hasHeader = (pdu.firstOctet & 0x40) != 0;
    const QByteArray userData = cur.take(cur.remaining());
    if (!cur.ok())
        return std::nullopt;

    QByteArray octets = QByteArray::fromHex(userData);
    int headerOctets = 0;
    if (pdu.hasHeader) {
        // Only a seven-octet header is accepted: 6, 8, 4, then a big-endian two-octet reference,
        // the total parts and the part number.
        if (octets.size() < 7 || octets[0] != 6 || octets[1] != 8 || octets[2] != 4)
            return std::nullopt;
        pdu.reference = (uchar(octets[3]) << 8) | uchar(octets[4]);
        pdu.totalParts = uchar(octets[5]);
        pdu.partNumber = uchar(octets[6]);
        headerOctets = 7;
    }
    const bool ucs2 = (pdu.dataCoding & 0x0C) == 0x08;
    if (ucs2) {
        // For UCS-2 the length field counts octets, header included, so it must equal the octets
        // present.
        if (pdu.userDataLength != octets.size() || (octets.size() - headerOctets) % 2 != 0)
            return std::nullopt;
        for (qsizetype i = headerOctets; i + 1 < octets.size(); i += 2)
            pdu.units.append(QChar(char16_t((uchar(octets[i]) << 8) | uchar(octets[i + 1]))));
    } else {
        // Septets counted by the length field must fill the octets present, leaving less
        // than one septet of fill.
        const int bits = int(octets.size()) * 8;
        // E.g. 10 septets need 70 bits: 9 octets (72 bits) pass, while 8 or 10 octets fail.
        if (pdu.userDataLength * 7 > bits || bits - pdu.userDataLength * 7 >= 8)
            return std::nullopt;
        // Septets after a 7-octet header start at 56 / 7 = 8; bits are taken least significant
        // first, so septet 8 begins at octet 7, bit 0.
        for (int s = headerOctets * 8 / 7; s < pdu.userDataLength; ++s) {
            int value = 0;
            for (int b = 0; b < 7; ++b) {
                const int bit = s * 7 + b;
                if ((uchar(octets[bit / 8]) >> (bit % 8)) & 1)
                    value |= 1 << b;
            }
            pdu.septets.push_back(value);
        }
    }
    return pdu;
}
