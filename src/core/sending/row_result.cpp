#include "sending/row_result.h"

QString RowResultText(const CSMSException *error)
{
    if (error == nullptr)
        return kRowSentText;
    const QString text = ErrorMessageOf(*error).trimmed();
    if (text.isEmpty())
        return kRowSentText;
    const QString result = QStringLiteral("Error : ") + text;
    if (result.contains(QLatin1String("+CMS ERROR")) || result.contains(QLatin1String("+CME ERROR")))
        return result;
    return QStringLiteral("Error : +CMS ERROR: 500");
}
