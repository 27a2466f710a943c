#pragma once

#include "export/export_table.h"

#include <QString>

#include <optional>

// The lists `bulksms export` reads, as export tables. Each returns nothing with
// `error` set when its file cannot be read; a missing store file is an empty list.

// A numbers file as `bulksms send` takes it: one number a line, or number TAB
// message; numbers are validated as the recipient list does, invalid lines skipped.
std::optional<CExport_Table> ReadNumbersFile(const QString &path, QString *error, int *skipped);

// The data folder's stores: sent items (Number, Message, Date, Status), templates
// (newest first, as the templates window lists them), one exclusion list.
std::optional<CExport_Table> ReadSentItemsStore(const QString &path, QString *error);
std::optional<CExport_Table> ReadTemplatesStore(const QString &path, QString *error);
std::optional<CExport_Table> ReadExclusionList(const QString &path, QString *error);
