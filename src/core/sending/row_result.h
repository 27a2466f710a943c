#pragma once

#include "modem/sms_exception.h"

#include <QString>

// The Status text a sending run writes for a row.
inline const QString kRowSentText = QStringLiteral("Message sent successfully.");

// The row's text for a submission that ended without an error (nullptr) or with one:
// the modem's own +CMS/+CME error stands; any other failure reads as
// "+CMS ERROR: 500"; an error without a message counts as sent.
QString RowResultText(const CSMSException *error);
