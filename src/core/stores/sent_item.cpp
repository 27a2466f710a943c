/*
 * Converts sent-items records to and from their one-line form, BEL number VT message BEL date VT
 * status, with line feeds written as the marker and CR LF at the end. FormatSentItemLine builds
 * that line as text and AppendSentItemBytes writes it straight into UTF-16LE bytes;
 * ParseSentItemLine reads it back, sharing repeated texts through a CText_Pool. SentItemAsRead
 * gives what a write and a read return, and the status-class and date functions serve the viewer's
 * filters and counts.
 */
#include "core/stores/sent_item.h"

#include "core/stores/line_marker.h"

namespace {

// These are the field separators: the reader finds the fields by locating these two characters, so
// no field may hold them.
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
    // The reservation covers the separators and CR LF; line feeds turned into the eight-character
    // marker may still grow the line.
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

// A text is looked up by its hash only. An equal stored text is returned shared. A different text
// under the same hash, or any new text once 65536 entries are held, is returned as a fresh copy
// and not stored, so an entry is never replaced.
QString CText_Pool::Share(QStringView text)
{
    constexpr qsizetype kBound = 1 << 16;
    const size_t hash = qHash(text);
    const auto it = pool.constFind(hash);
    if (it != pool.constEnd() && *it == text)
        return *it;
    QString copy = text.toString();
    if (it == pool.constEnd() && pool.size() < kBound)
        pool.insert(hash, copy);
    return copy;
}

namespace {

// A field as the record keeps it: the separators dropped (a line of an older writer
// may hold them), repeated texts shared.
QString FieldText(QStringView field, CText_Pool *pool, bool dropVt)
{
    if (field.contains(kBel) || (dropVt && field.contains(kVt))) {
        QString text = field.toString();
        text.remove(kBel);
        if (dropVt)
            text.remove(kVt);
        return pool ? pool->Share(text) : text;
    }
    return pool ? pool->Share(field) : field.toString();
}

} // namespace

std::optional<CSent_Item> ParseSentItemLine(QStringView raw, CText_Pool *pool)
{
    // Lines are read in place; only one holding the marker is copied to decode it.
    QString decoded;
    QStringView text = raw;
    if (raw.contains(QStringView(kLineBreakMarker))) {
        decoded = DecodeLineBreaks(raw.toString());
        text = decoded;
    }
    text = text.trimmed();

    // The number runs to the first VT, and a line with no VT is taken whole as the number, with a
    // leading BEL dropped.
    qsizetype vt = text.indexOf(kVt);
    if (vt < 0)
        vt = text.size();
    QStringView numberText = text.left(vt).trimmed();
    if (numberText.startsWith(kBel))
        numberText = numberText.mid(1);
    QString number = WithoutSeparators(numberText.toString());
    if (number.isEmpty())
        return std::nullopt;

    // The message runs to the last BEL, so a message holding BEL shifts nothing here;
    // the date is the next 12 characters at most, the status all that follows.
    const QStringView rest = text.mid(vt);
    const qsizetype bel = rest.lastIndexOf(kBel);
    const QStringView message = bel < 0 ? QStringView() : rest.left(bel);
    const QStringView tail = bel < 0 ? rest : rest.mid(bel);
    // Twelve characters are BEL, a ten-character dd/MM/yyyy date and VT. For a tail of BEL
    // "05/07/2024" VT "Sent", the date is 05/07/2024 and the status is Sent.
    QStringView date = tail.left(12);
    if (date.startsWith(kBel))
        date = date.mid(1);
    if (date.endsWith(kVt))
        date.chop(1);

    CSent_Item item;
    item.number = std::move(number);
    item.message = FieldText(message, pool, true);
    item.date = FieldText(date, pool, false);
    const QStringView status = tail.mid(std::min<qsizetype>(12, tail.size()));
    item.status = pool ? pool->Share(status) : status.toString();
    return item;
}

namespace {

// Characters the writer or the reader may change: separators, line feeds (the marker),
// a '|' that may begin a marker.
bool MayChange(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c == u'|')
            return true;
    return false;
}

} // namespace

bool SentItemTextsKeptAsWritten(QStringView number, QStringView message)
{
    // The reader trims trailing blanks from the number and drops an empty one, and control
    // characters or '|' may be separators or part of a written marker. Only texts free of all
    // these are known to come back unchanged.
    return !number.isEmpty() && !number.back().isSpace() && !MayChange(number) && !MayChange(message);
}

CSent_Item SentItemAsRead(const CSent_Item &item)
{
    if (SentItemTextsKeptAsWritten(item.number, item.message))
        return item;
    // Otherwise the record is written and parsed for real; a number that reads back empty gives an
    // empty record.
    QString line = FormatSentItemLine(item);
    line.chop(2); // the line's CR LF
    return ParseSentItemLine(line).value_or(CSent_Item{});
}

void AppendSentItemBytes(QByteArray &bytes, const CSent_Item &item)
{
    const QStringView fields[] = {item.number, item.message, item.date, item.status};
    // Each line feed becomes the eight-unit marker, which adds seven. The count is an upper bound,
    // since separator characters inside fields are skipped, so the buffer is truncated to what was
    // written.
    qsizetype units = 6; // four separators, CR, LF
    for (const QStringView f : fields)
        units += f.size() + 7 * f.count(u'\n');
    const qsizetype start = bytes.size();
    bytes.resize(start + 2 * units);
    char *out = bytes.data() + start;
    auto put = [&out](char16_t c) {
        *out++ = char(c & 0xFF);
        *out++ = char(c >> 8);
    };
    const char16_t separators[] = {0x07, 0x0B, 0x07, 0x0B};
    for (int i = 0; i < 4; ++i) {
        put(separators[i]);
        for (const QChar c : fields[i]) {
            const char16_t u = c.unicode();
            if (u == 0x07 || u == 0x0B)
                continue; // the reader finds the fields by them
            if (u == u'\n') {
                for (const QChar m : kLineBreakMarker)
                    put(m.unicode());
            } else {
                put(u);
            }
        }
    }
    put(u'\r');
    put(u'\n');
    bytes.truncate(out - bytes.constData());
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
    if (code == u"UNC")
        return EStatus_Class::Unconfirmed;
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
        // Any status containing "Error" is a failure, whatever else it says.
        return status.contains(QLatin1String("Error"));
    case EStatus_Class::Unconfirmed:
        return status == kStatusUnconfirmed;
    }
    return false;
}

CStatus_Class_Counts CountStatusClasses(const std::vector<CSent_Item> &items)
{
    CStatus_Class_Counts counts;
    for (const CSent_Item &item : items) {
        // The classes are tried in this order, so a record counts once, in the first class that
        // takes it.
        if (IsInStatusClass(item.status, EStatus_Class::Success))
            ++counts.success;
        else if (IsInStatusClass(item.status, EStatus_Class::Failure))
            ++counts.failure;
        else if (IsInStatusClass(item.status, EStatus_Class::Unconfirmed))
            ++counts.unconfirmed;
    }
    return counts;
}

bool CSent_Items_Filter::Accepts(const CSent_Item &item) const
{
    if (!IsInStatusClass(item.status, statusClass))
        return false;
    if (!from && !to)
        return true;
    // The date is parsed only when a bound is set, so an unreadable date fails only a ranged
    // filter.
    const auto date = ParseSentItemDate(item.date);
    if (!date)
        return false;
    return (!from || *date >= *from) && (!to || *date <= *to);
}
