#pragma once

#include "core/app/product.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// One record of the sent-items store: what was sent to whom, when, and how it went.
struct CSent_Item
{
    QString number;
    QString message;
    QString date;   // "dd/mm/yyyy", as stored
    QString status; // the result text of the attempt
    bool operator==(const CSent_Item &) const = default;
};

// A message the modem took (a body went out) without confirming it: it may have
// been delivered, so it is neither a success nor a failure to send again.
inline const QString kStatusUnconfirmed =
    QStringLiteral("Unconfirmed: the modem took the message but did not confirm it.");

// A record of an attempt made today.
CSent_Item MakeSentItem(const QString &number, const QString &message, const QString &status,
                        const QDate &date = QDate::currentDate());

// The store's date text ("05/07/2024") and its reading with that fixed format,
// whatever the user's locale.
QString SentItemDateText(const QDate &date);
std::optional<QDate> ParseSentItemDate(QStringView text);

// The line the store gets for a record, "\r\n" included: BEL number VT message BEL
// date VT status, line feeds as the marker. BEL and VT are dropped from the fields,
// since the reader finds the fields by them.
QString FormatSentItemLine(const CSent_Item &item);

// Texts that repeat across records (a campaign's message, dates, statuses) as one
// shared copy each. The table stops growing at a bound, so a store of all-different
// messages costs no more than it would without it.
class CText_Pool
{
public:
    QString Share(QStringView text);

private:
    QHash<size_t, QString> pool; // by the text's hash; a colliding text is not shared
};

// The record of one line (its line feed removed; a carriage return may remain), or
// nothing for a line without a number. Reads lines of older writers as they were.
// With a pool, the message, date and status come from it.
std::optional<CSent_Item> ParseSentItemLine(QStringView line, CText_Pool *pool = nullptr);

// The number and message a record gives back once written and read again: separators
// dropped, the number without trailing blanks, a written line-break marker read as a
// line feed. SentItemTextsKeptAsWritten tells, without a copy, whether they come back
// exactly as given (nearly always).
bool SentItemTextsKeptAsWritten(QStringView number, QStringView message);
CSent_Item SentItemAsRead(const CSent_Item &item);

// Appends the UTF-16LE bytes of the record's line (as FormatSentItemLine makes it)
// to `bytes`, without building the line as text first.
void AppendSentItemBytes(QByteArray &bytes, const CSent_Item &item);

// The details field of the viewer.
QString SentItemDetails(const CSent_Item &item);

// The status classes of the viewer's and the exports' filters.
enum class EStatus_Class { All, Success, Failure, Unconfirmed };
std::optional<EStatus_Class> ParseStatusClass(QStringView code); // "ALL", "SUC", "FAL", "UNC"
bool IsInStatusClass(const QString &status, EStatus_Class statusClass);

// The records of each class (a record of none, such as "Stopped", is in no count).
struct CStatus_Class_Counts
{
    qsizetype success = 0;
    qsizetype failure = 0;
    qsizetype unconfirmed = 0;
};
CStatus_Class_Counts CountStatusClasses(const std::vector<CSent_Item> &items);

// A status class and an optional date range (both ends included). A record whose
// date cannot be read passes only when no range is set.
struct CSent_Items_Filter
{
    EStatus_Class statusClass = EStatus_Class::All;
    std::optional<QDate> from;
    std::optional<QDate> to;

    bool Accepts(const CSent_Item &item) const;
};
