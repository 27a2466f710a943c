// Joining delivery records into what the recipient's phone shows.

#include "delivery_log.h"

#include <gtest/gtest.h>

namespace {

// Builds one part of a PDU-mode GSM 7-bit submission with no text, so the join has to read the
// text from the septets; these are stored as lower-case hexadecimal of the raw bytes, so "hi"
// becomes "6869".
CDelivery_Record Part(const QString &imei, const QString &destination, int reference, int part, int total,
                      const QByteArray &septets)
{
    CDelivery_Record r;
    r.mode = QStringLiteral("pdu");
    r.imei = imei;
    r.destination = destination;
    r.alphabet = QStringLiteral("gsm7");
    r.reference = reference;
    r.part = part;
    r.total = total;
    r.septets = QString::fromLatin1(septets.toHex());
    return r;
}

TEST(DeliveryJoin, JoinsPartsInOrderAndKeepsMessagesApart)
{
    const QString a = QStringLiteral("111"), b = QStringLiteral("222"), to = QStringLiteral("+4470");
    CDelivery_Record single;
    single.mode = QStringLiteral("text");
    single.destination = to;
    single.text = QStringLiteral("alone");
    single.alphabet = QStringLiteral("gsm7");
    // The order is shuffled on purpose: part 2 of reference 7 comes before its part 1, and records
    // of other messages sit between them.
    const std::vector<CDelivery_Record> records = {
        Part(a, to, 7, 2, 2, "world"),
        single,
        Part(b, to, 7, 1, 2, "other "), // same reference from another modem
        // An escape left at the end of part 1 is read with the first septet of part 2.
        Part(a, to, 9, 1, 2, "x\x1B"),
        Part(a, to, 7, 1, 2, "hello "),
        Part(a, to, 9, 2, 2, "\x3Cy"),
    };
    const std::vector<CJoined_Message> joined = JoinDeliveries(records);
    // Two records share reference 7 and the destination but carry different IMEIs, and they stay
    // two messages; the expected order is that of each message's first record, not of its parts.
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_EQ(joined[0].text, QLatin1String("hello world"));
    EXPECT_TRUE(joined[0].complete);
    EXPECT_EQ(joined[0].partsReceived, 2);
    EXPECT_EQ(joined[1].text, QLatin1String("alone"));
    EXPECT_EQ(joined[2].text, QLatin1String("other "));
    // Only part 1 of 2 came from b, so that message is incomplete and its text is just what did
    // arrive.
    EXPECT_FALSE(joined[2].complete);
    EXPECT_EQ(joined[3].text, QLatin1String("x[y"));
}

TEST(DeliveryJoin, DuplicateOrStrayPartsMakeAMessageIncomplete)
{
    const QString a = QStringLiteral("1"), to = QStringLiteral("+1");
    // Three records arrive for a total of two; all three are counted, and the message is not
    // complete even though parts 1 and 2 are both there.
    const auto joined = JoinDeliveries({Part(a, to, 1, 1, 2, "a"), Part(a, to, 1, 1, 2, "a"), Part(a, to, 1, 2, 2, "b")});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_FALSE(joined[0].complete);
    EXPECT_EQ(joined[0].partsReceived, 3);
    // A part numbered beyond the total likewise keeps the message from being complete.
    const auto stray = JoinDeliveries({Part(a, to, 2, 1, 2, "a"), Part(a, to, 2, 2, 2, "b"), Part(a, to, 2, 3, 2, "c")});
    EXPECT_FALSE(stray[0].complete);
}

TEST(DeliveryJoin, Ucs2PartsJoinSplitSurrogates)
{
    const QString emoji = QStringLiteral("\U0001F600");
    CDelivery_Record one, two;
    for (CDelivery_Record *r : {&one, &two}) {
        r->mode = QStringLiteral("pdu");
        r->destination = QStringLiteral("+1");
        r->alphabet = QStringLiteral("ucs2");
        r->reference = 3;
        r->total = 2;
    }
    one.part = 1;
    one.text = QStringLiteral("a") + emoji.at(0);
    two.part = 2;
    two.text = QString(emoji.at(1)) + QStringLiteral("b");
    // Part 2 is given first, and each part carries one half of a single surrogate pair, so the
    // parts have to be put in order before their UTF-16 text is joined.
    const auto joined = JoinDeliveries({two, one});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].text, QStringLiteral("a") + emoji + QStringLiteral("b"));
}

} // namespace
