/*
 * Checks that CPacing::WithPausesAtMost clamps every pause field of the product pacing to a cap,
 * while copying each time-out field unchanged.
 */
#include "core/app/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

// Cutting the pauses for simulated modems must never shorten a wait for an answer:
// a loaded machine needs the product's time-outs whatever the pauses are.
TEST(PacingWithPausesAtMost, CutsPausesOnlyAndKeepsEveryTimeOut)
{
    const CPacing product = CPacing::Product();
    // The caps range from zero to well above typical values. Each pause must become the smaller of
    // its product value and the cap, so a pause of 700 becomes 50 under cap 50 and stays 700 under
    // cap 5000.
    for (const int cap : {0, 50, 700, 5000}) {
        const CPacing cut = product.WithPausesAtMost(cap);
        // Both arrays list the same nine pause fields in the same order, so index i compares like
        // with like. A pause added to CPacing must be added to both.
        const int pauses[] = {cut.afterPromptPauseMs, cut.afterBodyPauseMs, cut.discoveryPauseMs, cut.testStepPauseMs,
                              cut.afterSubmitPauseMs,  cut.senderStartGapMs, cut.closeWaitMs,      cut.stopStepPauseMs,
                              cut.exportReportWaitMs};
        const int productPauses[] = {product.afterPromptPauseMs, product.afterBodyPauseMs, product.discoveryPauseMs,
                                     product.testStepPauseMs,    product.afterSubmitPauseMs, product.senderStartGapMs,
                                     product.closeWaitMs,        product.stopStepPauseMs, product.exportReportWaitMs};
        for (size_t i = 0; i < std::size(pauses); ++i)
            EXPECT_EQ(pauses[i], std::min(productPauses[i], cap)) << "pause " << i << " at most " << cap;
        EXPECT_EQ(cut.closedTimeoutMs, product.closedTimeoutMs);
        EXPECT_EQ(cut.scanTimeoutMs, product.scanTimeoutMs);
        EXPECT_EQ(cut.channelTimeoutMs, product.channelTimeoutMs);
        EXPECT_EQ(cut.resultSilenceMs, product.resultSilenceMs);
        EXPECT_EQ(cut.pausingPollMs, product.pausingPollMs);
        EXPECT_EQ(cut.pauseTickMs, product.pauseTickMs);
        EXPECT_EQ(cut.activityTimerMs, product.activityTimerMs);
        EXPECT_EQ(cut.pleaseWaitRefreshMs, product.pleaseWaitRefreshMs);
    }
    // A negative cap yields a pause of zero rather than a negative one.
    EXPECT_EQ(product.WithPausesAtMost(-5).afterBodyPauseMs, 0);
}
