// The message stores of AT+CPMS: an item kept at the lowest free index, room made
// by AT+CMGD offered to what the network holds back, and the stored messages as
// AT+CMGL and AT+CMGR show them.

#include "modem_engine.h"
#include "modem_engine_call.h"

#include <algorithm>

using namespace network_pdu;

using namespace at_command;

namespace {

QString StatText(bool read)
{
    return read ? QStringLiteral("\"REC READ\"") : QStringLiteral("\"REC UNREAD\"");
}

} // namespace

// A store missing from the map counts as full. Capacity comes from profile.storageCapacity, whose
// value() gives 0 for a store it does not list, so such a store is always full.
bool CModem_Engine::ReportStoreFull() const
{
    const auto it = stores.find(profile.reportStore);
    return it == stores.end() || int(it->second.size()) >= profile.storageCapacity.value(profile.reportStore);
}

// Keeps an item at the lowest free index; nullopt when the store is full (the network
// holds the item and offers it again when room is made).
std::optional<int> CModem_Engine::Store(const QString &store, const CNetwork_Item &item, CSim_Time now)
{
    // The subscript creates an empty store on first use, so a store named only by AT+CPMS still
    // gets an entry.
    std::vector<CStored_Message> &messages = stores[store];
    const int capacity = profile.storageCapacity.value(store);
    // When the store is full, the item waits in held until SpaceFreed offers it again. The
    // memory-full indication goes out once per full spell, because fullSignalled is cleared only
    // by SpaceFreed. An unlisted store has capacity 0 and holds back every item.
    if (int(messages.size()) >= capacity) {
        held.push_back(item);
        if (!fullSignalled && !profile.memoryFullIndication.isEmpty())
            Indicate(profile.memoryFullIndication.toLatin1(), now);
        fullSignalled = true;
        return std::nullopt;
    }
    // Messages are sorted by index, so walking them and bumping index on each match finds the
    // first gap. For example, with indices 1,2,4 the index goes 1→2→3 and stops at 3 because 4
    // does not match.
    int index = 1;
    for (const CStored_Message &m : messages) // kept in index order
        if (m.index == index)
            ++index;
    // The new item is inserted before the first larger index, which keeps the vector in index
    // order for the gap search and for listings.
    const auto at = std::find_if(messages.begin(), messages.end(), [index](const CStored_Message &m) { return m.index > index; });
    messages.insert(at, CStored_Message{index, false, item});
    return index;
}

// Clearing fullSignalled lets the next overflow indicate again. Swapping empties held before the
// items are requeued, so an item that still finds no room is held afresh by Store rather than
// duplicated.
void CModem_Engine::SpaceFreed(CSim_Time now)
{
    fullSignalled = false;
    std::vector<CNetwork_Item> offered;
    offered.swap(held);
    for (const CNetwork_Item &item : offered) // after the reply of the command that made room
        arrivals.emplace(now, CArrival{item, std::nullopt, false, {}});
}

// Builds the reply lines for one stored item. AT+CMGL prefixes the index; AT+CMGR does not. PDU
// mode (format 0) gives the stat as 0/1 and the TPDU length the encoder reports, then the hex PDU.
// Text mode uses quoted stat names.
QStringList CModem_Engine::StoredLines(const CStored_Message &stored, bool listing) const
{
    const CNetwork_Item &item = stored.item;
    const QString head = listing ? QStringLiteral("+CMGL: %1,").arg(stored.index) : QStringLiteral("+CMGR: ");
    if (format == 0) {
        int length = 0;
        const QByteArray pdu = item.report ? EncodeStatusReport(item.statusReport, &length)
                                           : EncodeDeliver(item.message, item.part, &length);
        return {head + QStringLiteral("%1,,%2").arg(stored.read ? 1 : 0).arg(length), Hex(pdu)};
    }
    if (item.report) {
        const CStatus_Report_Pdu &r = item.statusReport;
        // The recipient and its type stay empty fields unless reportAddressInText is set, so the
        // field count stays the same either way.
        return {head + QStringLiteral("%1,%2,%3,%4,%5,\"%6\",\"%7\",%8")
                           .arg(StatText(stored.read))
                           .arg(r.FirstOctet())
                           .arg(r.messageReference)
                           .arg(profile.reportAddressInText ? QLatin1Char('"') + TeAddress(r.recipient) + QLatin1Char('"') : QString())
                           .arg(profile.reportAddressInText ? QString::number(CSim_Address{r.recipient}.Type()) : QString())
                           .arg(TextTimestamp(r.serviceCentreTime), TextTimestamp(r.dischargeTime))
                           .arg(r.status)};
    }
    // Fields are stat, sender, an empty alpha field and the timestamp; the body follows on its own
    // line.
    return {head + QStringLiteral("%1,\"%2\",,\"%3\"").arg(StatText(stored.read), TeAddress(item.message.sender),
                                                          TextTimestamp(item.message.time)),
            TeText(item)};
}

// ---- commands ------------------------------------------------------------------------

bool CModem_Engine::DoStorage(CCall &c)
{
    // "SR" holds status reports only: it can be read and emptied, not written to.
    QStringList all{QStringLiteral("SM")};
    // SM is always offered first and only once; the other stores come from the capacity map's
    // keys.
    for (auto it = profile.storageCapacity.begin(); it != profile.storageCapacity.end(); ++it)
        if (it.key() != QLatin1String("SM"))
            all << it.key();
    QStringList writable = all;
    writable.removeAll(QStringLiteral("SR"));
    const auto quoted = [](const QStringList &names) {
        QStringList q;
        for (const QString &n : names)
            q << QLatin1Char('"') + n + QLatin1Char('"');
        return QLatin1Char('(') + q.join(QLatin1Char(',')) + QLatin1Char(')');
    };
    // Gives "used,capacity". The subscript adds an empty store if none existed yet.
    const auto usage = [this](const QString &store) {
        return QStringLiteral("%1,%2").arg(stores[store].size()).arg(profile.storageCapacity.value(store));
    };
    // The first list is for the read store; the writable list, without SR, serves both the write
    // and receive stores.
    if (c.test)
        return c.Info(QStringLiteral("+CPMS: %1,%2,%2").arg(quoted(all), quoted(writable)));
    if (c.read)
        return c.Info(QStringLiteral("+CPMS: \"%1\",%2,\"%3\",%4,\"%5\",%6")
                          .arg(readStore, usage(readStore), writeStore, usage(writeStore), receiveStore, usage(receiveStore)));
    if (!c.set || c.args.isEmpty() || c.args.size() > 3)
        return c.Fail();
    QString *targets[] = {&readStore, &writeStore, &receiveStore};
    // Every name is checked before any is assigned, so one bad name leaves all three stores
    // unchanged. For example, "SM","SR" fails on SR and keeps the old read store. Arguments left
    // out keep their current store.
    QString chosen[3] = {readStore, writeStore, receiveStore};
    for (int i = 0; i < c.args.size(); ++i) {
        // Names are matched case-insensitively by uppercasing.
        const QString name = QString::fromLatin1(c.args[i].value).toUpper();
        if (!(i == 0 ? all : writable).contains(name))
            return c.Fail(CmsError(cmsOperationNotAllowed));
        chosen[i] = name;
    }
    for (int i = 0; i < 3; ++i)
        *targets[i] = chosen[i];
    return c.Info(QStringLiteral("+CPMS: %1,%2,%3").arg(usage(readStore), usage(writeStore), usage(receiveStore)));
}

bool CModem_Engine::DoList(CCall &c)
{
    // The position of each name equals the PDU-mode number, so indexOf maps text to 0–4.
    static const QStringList textStats{QStringLiteral("REC UNREAD"), QStringLiteral("REC READ"), QStringLiteral("STO UNSENT"),
                                       QStringLiteral("STO SENT"), QStringLiteral("ALL")};
    if (c.test)
        return true;
    if (!c.set && !c.exec)
        return c.Fail();
    // With no argument, only unread messages (0) are listed.
    int stat = 0;
    if (c.set && !c.args.isEmpty()) {
        const CArgument &a = c.args[0];
        if (format == 0) {
            // PDU mode takes an unquoted integer from 0 to 4; text mode takes only a quoted name
            // from the list.
            const std::optional<int> v = a.quoted ? std::nullopt : ToInt(a.value);
            if (!v || *v < 0 || *v > 4)
                return c.Fail(CmsError(cmsInvalidPduParameter));
            stat = *v;
        } else {
            stat = int(textStats.indexOf(QString::fromLatin1(a.value)));
            if (!a.quoted || stat < 0)
                return c.Fail(CmsError(cmsInvalidTextParameter));
        }
    }
    // Stats 2 and 3 never match, since only received items are stored. Each listed message becomes
    // read, so a second default AT+CMGL lists none of them again.
    for (CStored_Message &m : stores[readStore]) {
        // Received messages only: unread (0), read (1) or all (4).
        if (stat == 4 || (stat == 0 && !m.read) || (stat == 1 && m.read)) {
            c.reply.lines += StoredLines(m, true);
            m.read = true;
        }
    }
    return true;
}

bool CModem_Engine::DoReadMessage(CCall &c)
{
    if (c.test)
        return true;
    // Only the set form with an integer index can succeed; any other form, or an index absent from
    // the read store, gives invalid index.
    const std::optional<int> index = c.set ? c.Int(0) : std::nullopt;
    if (!index)
        return c.Fail(CmsError(cmsInvalidIndex));
    for (CStored_Message &m : stores[readStore])
        if (m.index == *index) {
            c.reply.lines += StoredLines(m, false);
            m.read = true;
            return true;
        }
    return c.Fail(CmsError(cmsInvalidIndex));
}

bool CModem_Engine::DoDeleteMessage(CCall &c)
{
    // The offered index range runs from 1 up to the capacity of the current read store.
    if (c.test)
        return c.Info(QStringLiteral("+CMGD: (1-%1),(0-4)").arg(profile.storageCapacity.value(readStore)));
    const std::optional<int> index = c.set ? c.Int(0) : std::nullopt;
    // A missing or empty second argument means flag 0. A non-integer becomes -1 and fails the
    // range check.
    const int flag = c.args.size() > 1 && !c.args[1].value.isEmpty() ? c.Int(1).value_or(-1) : 0;
    if (flag < 0 || flag > 4)
        return c.Fail(CmsError(cmsOperationNotAllowed));
    std::vector<CStored_Message> &messages = stores[readStore];
    const size_t before = messages.size();
    if (flag == 0) {
        if (!index)
            return c.Fail(CmsError(cmsInvalidIndex));
        // Flag 0 removes exactly the given index; if nothing was removed, the index did not exist.
        std::erase_if(messages, [&index](const CStored_Message &m) { return m.index == *index; });
        if (messages.size() == before)
            return c.Fail(CmsError(cmsInvalidIndex));
    } else {
        // 1: the read ones; 2 and 3 also sent and unsent ones (none are kept here); 4: all.
        std::erase_if(messages, [flag](const CStored_Message &m) { return flag == 4 || m.read; });
    }
    // Room is offered to held items only when something was actually removed.
    if (messages.size() != before)
        SpaceFreed(c.now);
    return true;
}
