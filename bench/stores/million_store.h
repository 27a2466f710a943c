#pragma once

#include "bench_common.h"

#include "core/stores/sent_items_store.h"

#include <QFile>

// A sent-items store of `records` records of one campaign: distinct numbers, one
// 160-character message, a few dates and two statuses.
inline bool WriteMillionStore(const QString &path, int records)
{
    std::vector<CSent_Item> items;
    items.reserve(size_t(records));
    const QString message(160, QLatin1Char('m'));
    for (int i = 0; i < records; ++i) {
        items.push_back({BenchNumber(i), message, QStringLiteral("%1/07/2024").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                         i % 10 ? kStatusSent : QStringLiteral("Error : +CMS ERROR: 500")});
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("\xFF\xFE");
    return file.write(EncodeSentItems(items)) > 0;
}
