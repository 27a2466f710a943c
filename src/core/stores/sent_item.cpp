#include "stores/sent_item.h"

#include "stores/line_marker.h"

namespace {

constexpr QChar kBel(0x0007);
constexpr QChar kVt(0x000B);

QString WithoutSeparators(QString field)
{
    field.remove(kBel);
    field.remove(kVt);
    return field;
}

} // namespace

CSent_Item MakeSentItem(const QString &number, const QString &message, const QString &status, const QDate &date)
{
    return CSent_Item{number, message, SentItemDateText(date), status};
}

QString SentItemDateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<QDate> ParseSentItemDate(QStringView text)
{
    const QDate date = QDate::fromString(text.trimmed().toString(), QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString FormatSentItemLine(const CSent_Item &item)
{
    QString line;
    line.reserve(item.number.size() + item.message.size() + item.date.size() + item.status.size() + 8);
    line += kBel;
    line += WithoutSeparators(item.number);
    line += kVt;
    line += WithoutSeparators(item.message);
    line += kBel;
    line += WithoutSeparators(item.date);
    line += kVt;
    line += WithoutSeparators(item.status);
    return EncodeLineBreaks(std::move(line)) + QStringLiteral("\r\n");
}

std::optional<CSent_Item> ParseSentItemLine(QStringView raw)
{
    QString line = raw.toString();
    if (line.contains(kLineBreakMarker))
        line = DecodeLineBreaks(std::move(line));
    const QStringView text = QStringView(line).trimmed();

    qsizetype vt = text.indexOf(kVt);
    if (vt < 0)
        vt = text.size();
    QString number = text.left(vt).trimmed().toString();
    if (number.startsWith(kBel))
        number.remove(0, 1);
    number = WithoutSeparators(std::move(number));
    if (number.isEmpty())
        return std::nullopt;

    // The message runs to the last BEL, so a message holding BEL shifts nothing here;
    // the date is the next 12 characters at most, the status all that follows.
    const QStringView rest = text.mid(vt);
    const qsizetype bel = rest.lastIndexOf(kBel);
    const QStringView message = bel < 0 ? QStringView() : rest.left(bel);
    const QStringView tail = bel < 0 ? rest : rest.mid(bel);
    QStringView date = tail.left(12);
    if (date.startsWith(kBel))
        date = date.mid(1);
    if (date.endsWith(kVt))
        date.chop(1);

    CSent_Item item;
    item.number = std::move(number);
    item.message = WithoutSeparators(message.toString());
    item.date = date.toString().remove(kBel);
    item.status = tail.mid(std::min<qsizetype>(12, tail.size())).toString();
    return item;
}

QString SentItemDetails(const CSent_Item &item)
{
    return QStringLiteral("Number\t:  ") + item.number + QStringLiteral("\r\n\r\nMessage\t:  ") + item.message +
           QStringLiteral("\r\n\r\nDate\t:  ") + item.date + QStringLiteral("\r\n\r\nStatus\t:  ") + item.status;
}

std::optional<EStatus_Class> ParseStatusClass(QStringView code)
{
    if (code == u"ALL")
        return EStatus_Class::All;
    if (code == u"SUC")
        return EStatus_Class::Success;
    if (code == u"FAL")
        return EStatus_Class::Failure;
    return std::nullopt;
}

bool IsInStatusClass(const QString &status, EStatus_Class statusClass)
{
    switch (statusClass) {
    case EStatus_Class::All:
        return true;
    case EStatus_Class::Success:
        return status == kStatusSent || status == kStatusSentToDevice;
    case EStatus_Class::Failure:
        return status.contains(QLatin1String("Error"));
    }
    return false;
}

bool CSent_Items_Filter::Accepts(const CSent_Item &item) const
{
    if (!IsInStatusClass(item.status, statusClass))
        return false;
    if (!from && !to)
        return true;
    const auto date = ParseSentItemDate(item.date);
    if (!date)
        return false;
    return (!from || *date >= *from) && (!to || *date <= *to);
}
