// Any input gives a decoded message or a typed error: never a crash, an overread or a hang.
// The input is tried as the hexadecimal text itself (reaches the hex checks) and, hex-encoded,
// as the octets of a PDU (reaches the fields, headers and alphabets), each with and without
// the service centre information.
#include "core/modem/pdu_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(const CPdu_Decode_Result &result, QByteArrayView hex)
{
    if (result.ok()) {
        // The TPDU is never longer than the input, and 7-bit text never holds more septets than UDL.
        if (result.sms.tpduLength * 2 > hex.size() || result.sms.septets.size() > result.sms.userDataLength)
            std::abort();
    } else if (result.error.offset < 0 || result.error.offset > hex.size() || result.error.text.isEmpty()) {
        std::abort();
    }
}

void DecodeBoth(QByteArrayView hex)
{
    Check(DecodeSmsSubmitPdu(hex, true), hex);
    Check(DecodeSmsSubmitPdu(hex, false), hex);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView raw(reinterpret_cast<const char *>(data), qsizetype(size));
    DecodeBoth(raw);
    DecodeBoth(QByteArray(raw.data(), raw.size()).toHex());
    GsmSeptetsToText(raw);
    return 0;
}
