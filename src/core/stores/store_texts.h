#pragma once

#include <QString>

// Refusals shared by the windows of the stored lists.
inline const QString kMsgStoreListEmpty = QStringLiteral("List is empty.");
inline const QString kMsgStoreSelectRecord = QStringLiteral("Please select a record to continue.");
