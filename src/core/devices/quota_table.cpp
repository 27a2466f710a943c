/*
 * Parses amount cells and COMn port names, and answers look-ups over a quota table of per-port
 * lines. Every per-port look-up goes through LineOf, which compares ports with SamePort, so the
 * first matching line decides and later duplicates are ignored. HasChosenAutoDevice,
 * AssignedManualQuota and Text walk all lines in table order. Text writes each line as
 * semicolon-separated cells ending in a line feed.
 */
#include "core/devices/quota_table.h"

#include <limits>

int QuotaIntegerValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    // Accumulates in qint64 and stops at the first digit that takes the value past INT_MAX, so a
    // long run clamps instead of overflowing: "-99999999999" gives INT_MIN, " 12ab" gives 12,
    // "abc" gives 0.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -value : value);
}

int QuotaPortNumber(const QString &portName)
{
    const QString name = portName.trimmed();
    // A name shorter than four characters cannot hold "COM" plus a digit. "com11" gives 11, while
    // "COM0" and "COMx" give 0.
    if (name.size() < 4 || !name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int number = name.mid(3).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

bool SamePort(const QString &a, const QString &b)
{
    const int na = QuotaPortNumber(a);
    const int nb = QuotaPortNumber(b);
    // When either side is a COMn name, only the numbers decide, so "COM3" matches "com03" but
    // never matches a non-COM name (3 against 0). Two non-COM names compare as trimmed text.
    if (na > 0 || nb > 0)
        return na == nb;
    return a.trimmed() == b.trimmed();
}

QString CQuota_Line::TypeText() const
{
    return manual ? kQuotaManual : kQuotaAuto;
}

QString CQuota_Line::AmountText() const
{
    return manual ? QString::number(amount) : kQuotaAuto;
}

QString CQuota_Line::Text() const
{
    const QChar s = u';';
    // Port "COM3", details "x", manual 50, chosen gives ";COM3;x;Manual;50;Y;\n".
    return s + portName + s + portDetails + s + TypeText() + s + AmountText() + s + (chosen ? u'Y' : u'N') + s + u'\n';
}

const CQuota_Line *CQuota_Table::LineOf(const QString &portName) const
{
    for (const CQuota_Line &line : lines_) {
        if (SamePort(line.portName, portName))
            return &line;
    }
    return nullptr;
}

bool CQuota_Table::IsPortInQuota(const QString &portName) const
{
    return LineOf(portName) != nullptr;
}

bool CQuota_Table::IsPortChosen(const QString &portName) const
{
    const CQuota_Line *line = LineOf(portName);
    return line && line->IsChosen();
}

bool CQuota_Table::IsManual(const QString &portName) const
{
    const CQuota_Line *line = LineOf(portName);
    return line && line->manual;
}

qint64 CQuota_Table::QuotaAmountOf(const QString &portName, qint64 rowCount) const
{
    const CQuota_Line *line = LineOf(portName);
    // An auto line, or a port with no line at all, takes the whole row count.
    return line && !line->IsAuto() ? line->Amount() : rowCount;
}

bool CQuota_Table::HasChosenAutoDevice() const
{
    for (const CQuota_Line &line : lines_) {
        if (line.IsAuto() && line.IsChosen())
            return true;
    }
    return false;
}

qint64 CQuota_Table::AssignedManualQuota() const
{
    qint64 sum = 0;
    for (const CQuota_Line &line : lines_) {
        // Unchosen manual lines do not count toward the assigned sum.
        if (line.IsChosen() && !line.IsAuto())
            sum += line.Amount();
    }
    return sum;
}

QString CQuota_Table::Text() const
{
    QString text;
    for (const CQuota_Line &line : lines_)
        text += line.Text();
    return text;
}
