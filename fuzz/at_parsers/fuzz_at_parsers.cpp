// The reply framer and every AT reply parser on hostile modem output. The only
// assertions: no crash, no hang, and the framer gives the same events whether
// the bytes arrive whole or cut in two.
#include "core/modem/at_framer.h"
#include "core/modem/at_reply_parsers.h"

#include "core/app/codepage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool SameEvents(const std::vector<CAt_Event> &a, const std::vector<CAt_Event> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].final != b[i].final || a[i].unsolicited != b[i].unsolicited
            || a[i].body != b[i].body || a[i].text != b[i].text || a[i].begin != b[i].begin || a[i].end != b[i].end)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks where the stream is cut.
    const size_t cut = size > 1 ? data[0] % size : 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    CAt_Framer whole;
    std::vector<CAt_Event> wholeEvents;
    whole.Feed(bytes, wholeEvents);
    CAt_Framer pieces;
    std::vector<CAt_Event> pieceEvents;
    const qsizetype at = qsizetype(cut) < bytes.size() ? qsizetype(cut) : bytes.size();
    pieces.Feed(bytes.first(at), pieceEvents);
    pieces.Feed(bytes.sliced(at), pieceEvents);
    if (!SameEvents(wholeEvents, pieceEvents))
        std::abort();
    (void)ReplyPrefixOf(bytes);

    const QString reply = FromWindows1252(bytes);
    (void)ParseManufacturer(reply);
    (void)ParseModel(reply);
    (void)ParseImei(reply);
    (void)ParseServiceCentre(reply);
    (void)ParseOperator(reply);
    (void)ParseSignalQuality(reply);
    (void)ParseMessageFormat(reply);
    (void)ParseSupportedSmsFormats(reply, 1);
    (void)NormaliseModemError(ClassifyReply(reply));
    (void)CharacterSetListHas(reply, QStringLiteral("UCS2"));
    return 0;
}
