// Encoder and decoder checked against each other: whatever the planner sends must come
// back, once the recipient's phone joins the parts, as exactly the text that was given.
#include "core/modem/pdu_decoder.h"
#include "core/modem/pdu_encoder.h"
#include "core/modem/sms_planner.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct CJoined
{
    QString text;
    int parts = 0;
};

// Decodes every PDU, checks the per-part invariants and joins the parts as a phone does.
CJoined DecodeAndJoin(const std::vector<CEncoded_Pdu> &pdus, const QString &destination, bool flash,
                      bool unicode, quint16 reference)
{
    CJoined joined;
    QByteArray septets;
    for (size_t i = 0; i < pdus.size(); ++i) {
        const CPdu_Decode_Result r = DecodeSmsSubmitPdu(pdus[i].hex);
        EXPECT_TRUE(r.ok()) << r.error.text.toStdString() << " in " << pdus[i].hex.constData();
        if (!r.ok())
            return joined;
        const CSms_Submit &sms = r.sms;
        EXPECT_EQ(sms.tpduLength, pdus[i].tpduLength);
        EXPECT_LE(sms.tpduLength, 140 + 14); // header octets around at most 140 octets of user data
        EXPECT_EQ(sms.destination.number, destination);
        EXPECT_EQ(sms.dataCoding.alphabet, unicode ? EAlphabet::Ucs2 : EAlphabet::Gsm7);
        EXPECT_EQ(sms.dataCoding.messageClass, flash ? 0 : -1);
        if (pdus.size() == 1) {
            EXPECT_FALSE(sms.concatenation.has_value());
        } else {
            EXPECT_TRUE(sms.concatenation.has_value());
            if (!sms.concatenation)
                return joined;
            EXPECT_EQ(sms.concatenation->reference, reference);
            EXPECT_TRUE(sms.concatenation->reference16);
            EXPECT_EQ(sms.concatenation->total, int(pdus.size()));
            EXPECT_EQ(sms.concatenation->sequence, int(i) + 1);
            // No empty part is ever sent.
            EXPECT_GT(unicode ? sms.payload.size() : sms.septets.size(), 0);
        }
        if (unicode)
            joined.text += sms.text;
        else
            septets += sms.septets;
    }
    if (!unicode)
        joined.text = GsmSeptetsToText(septets);
    joined.parts = int(pdus.size());
    return joined;
}

QString RandomText(std::mt19937 &rng, const std::vector<QString> &pool, int length)
{
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    QString text;
    while (text.size() < length)
        text += pool[pick(rng)];
    return text;
}

} // namespace

TEST(PduRoundTrip, SevenBitTextsComeBackWhole)
{
    // The GSM repertoire, with extension characters (two septets each) over-represented
    // so that escape pairs land on part boundaries often.
    const std::vector<QString> pool = {
        QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("5"), QStringLiteral(" "),
        QStringLiteral("@"), QStringLiteral("£"), QStringLiteral("é"), QStringLiteral("Ñ"),
        QStringLiteral("\n"), QStringLiteral("Δ"), QStringLiteral("€"), QStringLiteral("{"),
        QStringLiteral("}"), QStringLiteral("["), QStringLiteral("~"), QStringLiteral("\\"),
        QStringLiteral("^"), QStringLiteral("|"), QStringLiteral("]")};
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> lengths(0, 1400);
    for (int round = 0; round < 400; ++round) {
        const QString text = RandomText(rng, pool, lengths(rng));
        ASSERT_FALSE(NeedsUnicode(text)) << text.toStdString();
        const bool flash = round % 3 == 0;
        const quint16 reference = quint16(round * 7919);
        const auto pdus = PlanPduMessage(text, QStringLiteral("+447700900123"), QStringLiteral("+4477000001"),
                                         flash, false, reference);
        ASSERT_FALSE(pdus.empty()) << "length " << text.size();
        const CJoined joined = DecodeAndJoin(pdus, QStringLiteral("+447700900123"), flash, false, reference);
        ASSERT_EQ(joined.text, text) << "round " << round << ", " << joined.parts << " parts";
    }
}

TEST(PduRoundTrip, UnicodeTextsComeBackWhole)
{
    // Emoji are surrogate pairs: a part boundary must never cut one.
    const std::vector<QString> pool = {
        QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("Ж"), QStringLiteral("中"),
        QStringLiteral("é"), QStringLiteral("\n"), QString::fromUcs4(U"\U0001F600"),
        QString::fromUcs4(U"\U0001F44D"), QStringLiteral("€")};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> lengths(0, 700);
    for (int round = 0; round < 400; ++round) {
        const QString text = RandomText(rng, pool, lengths(rng));
        const bool flash = round % 4 == 1;
        const quint16 reference = quint16(0xFFFF - round);
        const auto pdus = PlanPduMessage(text, QStringLiteral("0123456789"), QString(), flash, true, reference);
        ASSERT_FALSE(pdus.empty());
        const CJoined joined = DecodeAndJoin(pdus, QStringLiteral("0123456789"), flash, true, reference);
        ASSERT_EQ(joined.text, text) << "round " << round << ", " << joined.parts << " parts";
        for (qsizetype i = 0; i + 1 < joined.text.size(); ++i) {
            // Every high surrogate still has its low half next to it.
            if (joined.text[i].isHighSurrogate()) {
                ASSERT_TRUE(joined.text[i + 1].isLowSurrogate());
            }
        }
    }
}
