/*
 * Builds a row's Status text from its typed result, and the error line a refusal keeps from a
 * modem exception.
 */
#include "core/sending/row_result.h"

QString RowResultText(const CRow_Result &result)
{
    switch (result.kind) {
    case ERow_Result::None: return QString();
    case ERow_Result::Sent: return kStatusSent;
    case ERow_Result::Refused: return QStringLiteral("Error : ") + result.refusal;
    case ERow_Result::Unconfirmed: return kStatusUnconfirmed;
    }
    return QString();
}

QString RefusalLine(const CSMSException &error)
{
    const QString text = ErrorMessageOf(error).trimmed();
    // A modem's own error line is kept as given, trimmed; anything else, even empty text, becomes
    // the fixed line below.
    if (text.contains(QLatin1String("+CMS ERROR")) || text.contains(QLatin1String("+CME ERROR")))
        return text;
    return QStringLiteral("+CMS ERROR: 500");
}
