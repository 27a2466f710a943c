#include "core/sending/sent_item_deliveries.h"

#include "core/app/data_folder.h"
#include "core/runs/run_store.h"
#include "core/runs/run_store_location.h"
#include "core/sending/run_definition.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// A record that may have a delivery, by the hash of its key (number, message, day).
struct CEntry
{
    size_t hash;
    qint32 item;
    qint32 day; // Julian day
};

// A row that wrote a record with the key of the entries from `group` on.
struct CCandidate
{
    qint32 group; // position in the sorted entries of the first record of its key
    qint32 shown; // its delivery, -1: none
    qint64 finishedMs;
    qint64 run;
    qint64 row;
};

size_t KeyHash(QStringView number, QStringView message, qint32 day)
{
    return qHashMulti(0, number, message, day);
}

// The local day of a moment, as the record of an attempt gets it; days repeat from row
// to row, so the last one is kept.
class CDay_Of
{
public:
    qint32 operator()(qint64 ms)
    {
        if (ms < from_ || ms >= to_) {
            const QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
            day_ = qint32(date.toJulianDay());
            from_ = date.startOfDay().toMSecsSinceEpoch();
            to_ = date.addDays(1).startOfDay().toMSecsSinceEpoch();
        }
        return day_;
    }

private:
    qint64 from_ = 0, to_ = 0;
    qint32 day_ = 0;
};

} // namespace

CResult_Of<CSent_Item_Deliveries> CSent_Item_Deliveries::Join(const std::vector<CSent_Item> &items, CRun_Store &store)
{
    CSent_Item_Deliveries result;
    std::vector<CEntry> entries;
    qint32 firstDay = std::numeric_limits<qint32>::max(), lastDay = std::numeric_limits<qint32>::min();
    // Records come day by day: the date of the record before is read once, not again.
    QString lastDate;
    std::optional<QDate> date;
    for (size_t i = 0; i < items.size(); ++i) {
        const CSent_Item &item = items[i];
        if (!IsInStatusClass(item.status, EStatus_Class::Success))
            continue;
        if (i == 0 || item.date != lastDate) {
            lastDate = item.date;
            date = ParseSentItemDate(item.date);
        }
        if (!date)
            continue;
        const qint32 day = qint32(date->toJulianDay());
        entries.push_back({KeyHash(item.number, item.message, day), qint32(i), day});
        firstDay = std::min(firstDay, day);
        lastDay = std::max(lastDay, day);
    }
    if (entries.empty())
        return result;
    std::sort(entries.begin(), entries.end(),
              [](const CEntry &a, const CEntry &b) { return std::tie(a.hash, a.item) < std::tie(b.hash, b.item); });
    const auto sameKey = [&](const CEntry &e, QStringView number, QStringView message, qint32 day) {
        const CSent_Item &item = items[size_t(e.item)];
        return e.day == day && item.number == number && item.message == message;
    };

    std::vector<CCandidate> candidates;
    QHash<QString, qint32> shownIds; // a state and its text: one entry each
    CDay_Of dayOf;
    const auto visit = [&](const CSent_Row_View &row) {
        const qint32 day = dayOf(row.finishedMs);
        if (day < firstDay || day > lastDay)
            return;
        // The keys the record of this row was read back with.
        CSent_Item read;
        QStringView number = row.number, message = row.message;
        if (!SentItemTextsKeptAsWritten(number, message)) {
            read = SentItemAsRead({number.toString(), message.toString(), QString(), QString()});
            number = read.number;
            message = read.message;
        }
        const size_t hash = KeyHash(number, message, day);
        auto e = std::lower_bound(entries.cbegin(), entries.cend(), hash,
                                  [](const CEntry &entry, size_t h) { return entry.hash < h; });
        for (; e != entries.cend() && e->hash == hash; ++e) {
            if (!sameKey(*e, number, message, day))
                continue;
            qint32 shown = -1;
            if (row.delivery && !candidates.empty() && candidates.back().shown >= 0
                && result.shown_[size_t(candidates.back().shown)].state == row.delivery->state
                && result.shown_[size_t(candidates.back().shown)].text == row.delivery->text) {
                shown = candidates.back().shown; // most rows say what the one before said
            } else if (row.delivery) {
                const QString key = QString::number(int(row.delivery->state)) + u'\t' + row.delivery->text;
                const auto known = shownIds.constFind(key);
                if (known != shownIds.constEnd()) {
                    shown = *known;
                } else {
                    shown = qint32(result.shown_.size());
                    result.shown_.push_back({row.delivery->state, row.delivery->text});
                    shownIds.insert(key, shown);
                }
            }
            candidates.push_back({qint32(e - entries.cbegin()), shown, row.finishedMs, row.run, row.row});
            return;
        }
    };
    const CSent_Run_Filter savedSentItems = [](qint64, const CRun_Definition &definition) {
        // A run whose options cannot be read may have written records: it is taken, so
        // that its rows count against a pairing rather than being missed.
        const auto options = RunOptions(definition);
        return !options || options->saveSentItems;
    };
    const qint64 fromMs = QDate::fromJulianDay(firstDay).startOfDay().toMSecsSinceEpoch();
    const qint64 toMs = QDate::fromJulianDay(lastDay).addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
    if (CResult r = store.VisitSentRows(fromMs, toMs, savedSentItems, visit); !r.ok())
        return r;

    std::sort(candidates.begin(), candidates.end(), [](const CCandidate &a, const CCandidate &b) {
        return std::tie(a.group, a.finishedMs, a.run, a.row) < std::tie(b.group, b.finishedMs, b.run, b.row);
    });
    std::vector<qint32> records;
    for (size_t c = 0; c < candidates.size();) {
        const qint32 group = candidates[c].group;
        size_t end = c;
        while (end < candidates.size() && candidates[end].group == group)
            ++end;
        // The records of the key, in store order (entries of one hash are in item order).
        records.clear();
        const CEntry &first = entries[size_t(group)];
        const CSent_Item &key = items[size_t(first.item)];
        for (size_t e = size_t(group); e < entries.size() && entries[e].hash == first.hash; ++e)
            if (sameKey(entries[e], key.number, key.message, first.day))
                records.push_back(entries[e].item);
        const auto assign = [&](qint32 item, qint32 shown) {
            if (shown < 0)
                return;
            if (result.of_.empty())
                result.of_.assign(items.size(), -1);
            result.of_[size_t(item)] = shown;
        };
        if (records.size() == end - c) {
            for (size_t k = 0; k < records.size(); ++k)
                assign(records[k], candidates[c + k].shown);
        } else {
            const bool agree = std::all_of(candidates.begin() + qsizetype(c), candidates.begin() + qsizetype(end),
                                           [&](const CCandidate &other) { return other.shown == candidates[c].shown; });
            if (agree)
                for (const qint32 item : records)
                    assign(item, candidates[c].shown);
        }
        c = end;
    }
    return result;
}

QString CSent_Item_Deliveries::TextOf(size_t item) const
{
    if (item >= of_.size() || of_[item] < 0)
        return {};
    return shown_[size_t(of_[item])].text;
}

std::optional<EDelivery_State> CSent_Item_Deliveries::StateOf(size_t item) const
{
    if (item >= of_.size() || of_[item] < 0)
        return std::nullopt;
    return shown_[size_t(of_[item])].state;
}

void CSent_Item_Deliveries::Remove(const std::vector<quint8> &removed)
{
    if (of_.empty())
        return;
    size_t out = 0;
    bool any = false;
    for (size_t i = 0; i < of_.size(); ++i) {
        if (i < removed.size() && removed[i])
            continue;
        of_[out++] = of_[i];
        any = any || of_[i] >= 0;
    }
    of_.resize(out);
    if (!any)
        of_.clear();
}

CResult_Of<CSent_Item_Deliveries> CSent_Item_Deliveries::JoinRecorded(const std::vector<CSent_Item> &items)
{
    if (items.empty() || !QFileInfo::exists(AppPaths().runDatabase))
        return CSent_Item_Deliveries();
    auto store = OpenRunStore();
    if (!store.ok())
        return store.result;
    return Join(items, *store.value);
}
