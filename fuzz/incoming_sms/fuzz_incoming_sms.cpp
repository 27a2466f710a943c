// The decoders of what modems send back: status reports and incoming messages (PDU and
// text mode), the line parsers of +CDS / +CMT / +CMGR / +CMGL, and the reassembly of the
// parts. Any input gives a result or a typed error: never a crash, an overread or a hang.
// The input is tried as hexadecimal text, hex-encoded as the octets of a PDU, and as lines.
#include "core/modem/deliver_pdu.h"
#include "core/modem/sms_lines.h"
#include "core/modem/sms_reassembly.h"
#include "core/modem/status_report.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckError(const CPdu_Decode_Error &error, QByteArrayView hex)
{
    if (error.offset < 0 || error.offset > hex.size() || error.text.isEmpty())
        std::abort();
}

void DecodeAll(QByteArrayView hex, CSms_Reassembler &reassembler)
{
    for (bool hasServiceCentre : {true, false}) {
        const CStatus_Report_Result report = DecodeStatusReportPdu(hex, hasServiceCentre);
        if (report.ok()) {
            if (report.report.tpduLength * 2 > hex.size() || report.report.Status().text.isEmpty())
                std::abort();
        } else {
            CheckError(report.error, hex);
        }
        const CDeliver_Result deliver = DecodeDeliverPdu(hex, hasServiceCentre);
        if (deliver.ok()) {
            const CSms_User_Data &ud = deliver.sms.userData;
            if (deliver.sms.tpduLength * 2 > hex.size() || ud.septets.size() > ud.userDataLength)
                std::abort();
            // Every part is either held or handed back; TakeAll empties the reassembler.
            reassembler.Add(ReceivedPartOf(deliver.sms, QStringLiteral("p"), QDateTime()));
        } else {
            CheckError(deliver.error, hex);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView raw(reinterpret_cast<const char *>(data), qsizetype(size));
    CSms_Reassembler reassembler;
    DecodeAll(raw, reassembler);
    DecodeAll(QByteArray(raw.data(), raw.size()).toHex(), reassembler);
    (void)reassembler.TakeAll();
    if (reassembler.PendingGroups() != 0)
        std::abort();

    (void)ParseTextStatusReport(raw);
    const qsizetype newline = raw.indexOf('\n');
    if (newline >= 0)
        (void)ParseTextDeliver(raw.first(newline), raw.sliced(newline + 1));
    (void)ParseTextDeliver(raw, raw);
    (void)ParseTextTimestamp(raw);
    (void)ParseStorageIndication(raw);

    const QList<QByteArray> lines = QByteArray(raw.data(), raw.size()).split('\n');
    const CSms_Lines parsed = ParseSmsLines(lines);
    if (parsed.messages.size() + parsed.indications.size() + parsed.otherLines.size() > lines.size())
        std::abort();
    return 0;
}
