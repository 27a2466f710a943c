/*
 * Checks that one SMS-SUBMIT PDU given in hex decodes to the destination number, text and TPDU
 * length asserted below.
 */
#include "modem/pdu_decoder.h"

#include <gtest/gtest.h>

TEST(DecodeSmsSubmitPdu, Smoke)
{
    const auto r = DecodeSmsSubmitPdu("0011000B916407281553F80000AA0AE8329BFD4697D9EC37");
    ASSERT_TRUE(r.ok()) << r.error.text.toStdString();
    EXPECT_EQ(r.sms.destination.number, QStringLiteral("+46708251358"));
    EXPECT_EQ(r.sms.text, QStringLiteral("hellohello"));
    EXPECT_EQ(r.sms.tpduLength, 23);
}
