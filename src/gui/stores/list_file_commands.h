#pragma once

#include "gui/import/list_import_command.h"
#include "core/sending/sent_item_deliveries.h"
#include "core/stores/sent_item.h"

#include <QStringList>

#include <vector>

class QWidget;

// The viewers' file commands: imports through the machine of "Load Contacts From
// File" with the viewer's list as the target, exports through the export writers
// with a copy of the viewer's rows. Each returns when its work has ended (the
// owner is disabled meanwhile, its events handled).

// "Import Templates": Excel files only, every cell a template unless blank or
// listed already (exact text).
CList_Import_Outcome ImportTemplateFile(QWidget *owner, const QStringList &templates);
// "Export Templates": .xlsx, .xls, .txt or .html.
void ExportTemplateList(QWidget *owner, const QStringList &templates);

// "Browse File" (empty `path`: the file dialog) and "Load" (the path in the box):
// numbers by the recipient rules, refused when the list holds them already, also
// when typed there another way ("98765 43210").
CList_Import_Outcome ImportExclusionFile(QWidget *owner, const QStringList &numbers, const QString &path);
// "Export Number": .xlsx, .xls or .txt.
void ExportExclusionNumbers(QWidget *owner, const QStringList &numbers);

// "Export" of the sent items: the status choice, the date range and format, then
// the writer of that format. A Delivery column is written when some record has one.
void ExportSentItemList(QWidget *owner, const std::vector<CSent_Item> &items,
                        const CSent_Item_Deliveries &deliveries = {});
