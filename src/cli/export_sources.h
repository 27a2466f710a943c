#pragma once

#include "core/app/result.h"
#include "core/export/export_table.h"
#include "core/sending/sent_item_deliveries.h"

#include <QString>

// The lists `bulksms export` reads, as export tables. Each fails when its file
// cannot be read; a missing store file is an empty list.

// A numbers file as `bulksms send` takes it: one number a line, or number TAB
// message; numbers are validated as the recipient list does, invalid lines skipped.
// `skipped` counts the lines without a valid number.
CResult_Of<CExport_Table> ReadNumbersFile(const QString &path, int &skipped);

// What the run database knows of the records' deliveries; none (and a line on stderr)
// when it cannot be read: the records are still listed.
CSent_Item_Deliveries SentItemDeliveries(const std::vector<CSent_Item> &items);

// The data folder's stores: sent items (Number, Message, Date, Status, and Delivery
// once any record has one), templates
// (newest first, as the templates window lists them), one exclusion list.
CResult_Of<CExport_Table> ReadSentItemsStore(const QString &path);
CResult_Of<CExport_Table> ReadTemplatesStore(const QString &path);
CResult_Of<CExport_Table> ReadExclusionList(const QString &path);
