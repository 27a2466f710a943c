#include "core/workbook/cell_text.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Latest serial a workbook shows as a date: 9999-12-31.
constexpr double kMaxSerial = 2958465.0;

// Below this a fraction is written with an exponent: its fixed form would be all zeros.
constexpr double kSmallestFixed = 1e-10;

QString Latin1(const char *begin, const char *end) { return QString::fromLatin1(begin, qsizetype(end - begin)); }

// "[h]", "[mm]", "[ss]": elapsed-time sections are the one bracket that makes a date.
bool IsElapsedSection(QStringView inside)
{
    if (inside.isEmpty())
        return false;
    const QChar first = inside[0].toLower();
    if (first != u'h' && first != u'm' && first != u's')
        return false;
    for (const QChar c : inside) {
        if (c.toLower() != first)
            return false;
    }
    return true;
}

} // namespace

bool IsDateFormatId(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

bool ParseDouble(QStringView text, double &value)
{
    text = text.trimmed();
    // Numbers are short: converted on the stack, not in a new array per cell.
    char buffer[64] = {};
    QByteArray longText;
    const char *begin = buffer;
    if (text.isEmpty())
        return false;
    if (text.size() < qsizetype(sizeof buffer)) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            buffer[i] = c < 0x80 ? char(c) : '?'; // nothing beyond ASCII is part of a number
        }
    } else {
        longText = text.toLatin1();
        begin = longText.constData();
    }
    const char *end = begin + text.size();
    if (*begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end;
}

bool IsDateTimeFormatCode(QStringView code)
{
    // Quoted literals, escaped characters and [..] sections (colours, locales,
    // conditions) do not make a format a date; y, m, d, h, s outside them do, and
    // so does an elapsed-time section such as [h].
    bool inQuote = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (inQuote) {
            inQuote = c != u'"';
            continue;
        }
        if (c == u'"') {
            inQuote = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0)
                return false;
            if (IsElapsedSection(code.sliced(i + 1, close - i - 1)))
                return true;
            i = close;
        } else if (QStringView(u"yYmMdDhHsS").contains(c)) {
            return true;
        }
    }
    return false;
}

int EffectiveNumberFormat(int id, QStringView code)
{
    if (code.isEmpty())
        return IsDateFormatId(id) ? kFormatDate : kFormatGeneral;
    if (code.compare(u"General", Qt::CaseInsensitive) == 0) // LibreOffice writes "GENERAL"
        return kFormatGeneral;
    return IsDateTimeFormatCode(code) ? kFormatDate : kFormatGeneral;
}

QString ExcelSerialToText(const QString &value, bool date1904)
{
    double serial = 0;
    if (!ParseDouble(value, serial) || !std::isfinite(serial) || serial < 0 || serial > kMaxSerial)
        return value;
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QDate day = base.addDays(seconds / 86400);
    const qint64 inDay = seconds % 86400;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(), day.day(),
                  int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60));
    return QString::fromLatin1(text);
}

QString FormatNumericCell(const QString &value, int formatId, bool date1904)
{
    if (value.isEmpty())
        return {};
    if (IsDateFormatId(formatId))
        return ExcelSerialToText(value, date1904);
    double number = 0;
    if (!ParseDouble(value, number) || !std::isfinite(number))
        return value;
    const bool fractional = value.contains(u'.') || value.contains(u'e') || value.contains(u'E');
    if (!fractional) {
        // A whole number that fits 32 bits is written out again; a longer one (a
        // phone number) keeps its own digits rather than a saturated value.
        if (number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
            return QString::number(qint64(number));
        return value.trimmed();
    }
    // "%f" without the C library: a program's locale may write a decimal comma.
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 6);
    return ec == std::errc() ? Latin1(text, end) : value.trimmed();
}

QString BinaryNumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    char text[400];
    const double magnitude = std::fabs(value);
    const bool integral = value == std::trunc(value) && magnitude < 1e300;
    const auto [end, ec] = integral ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0)
                         : magnitude >= kSmallestFixed
                             ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                             : std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? Latin1(text, end) : QString();
}

QString BinaryNumberText(double value, int formatId, bool date1904)
{
    const QString text = BinaryNumberText(value);
    return IsDateFormatId(formatId) && !text.isEmpty() ? ExcelSerialToText(text, date1904) : text;
}

QString CellText(QStringView type, const QString &value, const QString &inlineText, int formatId,
                 bool date1904, const std::vector<QString> &sharedStrings)
{
    if (type == u"s") {
        bool ok = false;
        const qulonglong index = value.trimmed().toULongLong(&ok);
        return (ok && index < sharedStrings.size()) ? sharedStrings[size_t(index)] : QString();
    }
    if (type == u"b")
        return value.trimmed() == u"1" ? QStringLiteral("true") : QStringLiteral("false");
    if (type == u"inlineStr")
        return inlineText;
    if (type == u"str" || type == u"e" || type == u"d")
        return value;
    return FormatNumericCell(value, formatId, date1904);
}

QStringView CutCellText(QStringView text)
{
    if (text.size() <= kMaxCellUnits)
        return text;
    qsizetype length = kMaxCellUnits;
    if (text[length - 1].isHighSurrogate() && text[length].isLowSurrogate())
        --length;
    return text.first(length);
}

QString XlsxCellText(const QString &text)
{
    if (text.size() <= kMaxCellUnits && !text.contains(u'\r'))
        return text;
    // Replacing first can only shorten the text; the cut then sees the final units.
    QString joined = text;
    joined.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return CutCellText(joined).toString();
}
