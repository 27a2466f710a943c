/*
 * Plans how a message is split for sending. PlanPduMessage checks the numbers and tries one PDU.
 * Otherwise it cuts the text into septet or UTF-16 slices and encodes each as a numbered part
 * sharing one reference. PlanTextMessage does the same cutting for text mode and returns the text
 * of each part. Both keep an escape septet or a surrogate pair from being split across parts, and
 * PduPartCount counts parts by running the PDU planner.
 */
#include "core/modem/sms_planner.h"

#include "core/modem/modem_number.h"

#include <algorithm>

namespace {

constexpr quint8 kEscape = 27;

bool IsAcceptableServiceCentre(const QString &trimmed)
{
    // An empty centre is accepted; any other must pass the same check as a destination.
    return trimmed.isEmpty() || IsModemNumber(trimmed);
}

// True when a part ending just before `end` would cut the surrogate pair at end-1, end.
bool SplitsSurrogatePair(const QString &text, qsizetype end)
{
    return end > 0 && end < text.size() && text[end - 1].isHighSurrogate()
        && text[end].isLowSurrogate();
}

bool FitsSinglePdu(const QString &text, const CEncoded_Pdu &single, bool unicode,
                   size_t septetCount)
{
    if (single.tpduLength > kSinglePduMaxTpduOctets)
        return false;
    if (unicode)
        return text.size() <= kSinglePduUcs2Chars;
    // Seven-bit text must fit both by characters and by septets, because an escaped character
    // takes two septets.
    return text.size() <= kSinglePduSevenBitChars && septetCount <= size_t(kSinglePduSevenBitSeptets);
}

struct CPart_Slice
{
    QByteArray userDataHex;
    int userDataLength = 0; // header included
};

// Cuts the septets into parts of at most 152; a part whose last septet would be an escape
// leaves it to the next part, so the escape stays with the character it announces
// (ToGsmSeptets writes 27 only as an escape).
std::vector<CPart_Slice> SliceSevenBit(const std::vector<quint8> &septets)
{
    std::vector<CPart_Slice> parts;
    size_t start = 0;
    // As a do-while, an empty septet list still yields one empty part.
    do {
        size_t end = std::min(start + size_t(kSevenBitPartSeptets), septets.size());
        // If septet 152 of a part is an escape, the part keeps 151 septets and the escape opens
        // the next part.
        if (end < septets.size() && septets[end - 1] == kEscape)
            --end;
        const std::vector<quint8> part(septets.begin() + qsizetype(start), septets.begin() + qsizetype(end));
        // The length counts the header, so a full part of 152 septets gives 160.
        parts.push_back({PackSeptets(part).hex, int(part.size()) + 8});
        start = end;
    } while (start < septets.size());
    return parts;
}

std::vector<CPart_Slice> SliceUcs2(const QString &text)
{
    std::vector<CPart_Slice> parts;
    qsizetype start = 0;
    do {
        qsizetype end = std::min(start + qsizetype(kUcs2PartUnits), text.size());
        if (SplitsSurrogatePair(text, end))
            --end;
        const QString part = text.mid(start, end - start);
        // The length is in octets, two per UTF-16 unit, plus the header: 10 units give 27.
        parts.push_back({ToUcs2Hex(part), int(part.size()) * 2 + 7});
        start = end;
    } while (start < text.size());
    return parts;
}

} // namespace

std::vector<CEncoded_Pdu> PlanPduMessage(const QString &text, const QString &destination,
                                        const QString &serviceCentre, bool flash,
                                        bool unicode, quint16 reference)
{
    const QString centre = serviceCentre.trimmed();
    if (!IsModemNumber(destination) || !IsAcceptableServiceCentre(centre))
        return {};

    const std::vector<quint8> septets = unicode ? std::vector<quint8>() : ToGsmSeptets(text);
    const int singleLimit = unicode ? kSinglePduUcs2Chars : kSinglePduSevenBitChars;
    // The single PDU is tried only within the character limit. It is kept only when FitsSinglePdu
    // also accepts its TPDU length; otherwise the text is sliced.
    if (text.size() <= singleLimit) {
        CEncoded_Pdu single = EncodeSingle(text, destination, centre, true, flash, unicode);
        if (FitsSinglePdu(text, single, unicode, septets.size()))
            return {std::move(single)};
    }

    const std::vector<CPart_Slice> slices = unicode ? SliceUcs2(text) : SliceSevenBit(septets);
    // More parts than kMaxConcatenatedParts yield an empty plan, just as an invalid number does.
    if (slices.size() > size_t(kMaxConcatenatedParts))
        return {};
    std::vector<CEncoded_Pdu> pdus;
    pdus.reserve(slices.size());
    // Every part carries the part count and the shared reference, and part numbers run from 1.
    CPart_Header header{destination, centre, true, flash, unicode, int(slices.size()), 1, reference};
    for (const CPart_Slice &slice : slices) {
        pdus.push_back(EncodePartWithUserData(header, slice.userDataHex, slice.userDataLength));
        ++header.partNumber;
    }
    return pdus;
}

QStringList PlanTextMessage(const QString &text, const QString &destination, bool unicode)
{
    if (!IsModemNumber(destination))
        return {};

    if (unicode) {
        if (text.size() <= kSinglePduUcs2Chars) {
            const CEncoded_Pdu single = EncodeSingle(text, destination, QString(), true, false, true);
            if (FitsSinglePdu(text, single, true, 0))
                return {text};
        }
        QStringList parts;
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = std::min(start + qsizetype(kTextModeUcs2PartChars), text.size());
            if (SplitsSurrogatePair(text, end))
                --end;
            parts << text.mid(start, end - start);
            start = end;
        }
        return parts;
    }

    const std::vector<CGsm_Character> characters = ToGsmCharacters(text);
    size_t septetCount = 0;
    for (const CGsm_Character &c : characters)
        septetCount += c.septetCount;
    if (text.size() <= kSinglePduSevenBitChars) {
        const CEncoded_Pdu single = EncodeSingle(text, destination, QString(), true, false, false);
        if (FitsSinglePdu(text, single, false, septetCount))
            return {text};
    }
    QStringList parts;
    qsizetype start = 0;
    qsizetype units = 0;
    int septets = 0;
    for (const CGsm_Character &c : characters) {
        // Parts are filled greedily by whole characters. A part is closed before a character that
        // would push its UTF-16 units or its septets over the limit, so neither an escape pair nor
        // a surrogate pair is cut.
        if (units + c.units > kTextModeSevenBitPartChars
            || septets + c.septetCount > kTextModeSevenBitPartChars) {
            parts << text.mid(start, units);
            start += units;
            units = 0;
            septets = 0;
        }
        units += c.units;
        septets += c.septetCount;
    }
    // The last part is added when it holds anything, or as the only part of an empty text.
    if (units > 0 || parts.isEmpty())
        parts << text.mid(start, units);
    return parts;
}

int PduPartCount(const QString &text, bool unicode)
{
    // Counts with destination "0", no centre, no flash and reference 0. The result is 0 whenever
    // the plan comes back empty.
    return int(PlanPduMessage(text, QStringLiteral("0"), QString(), false, unicode, 0).size());
}
