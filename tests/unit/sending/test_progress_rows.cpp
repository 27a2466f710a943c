// The progress rows of a run and its sink: where a row stands over passes and at the
// end, what the window is told changed, and which rows still owe a sent-item line.

#include "param_names.h"
#include "qstring_printer.h"

#include "core/sending/progress_rows.h"
#include "core/sending/run_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kPort = 3;

CRow_Result ResultOf(char c)
{
    switch (c) {
    case 'S': return CRow_Result::Sent();
    case 'F': return CRow_Result::Refused(QStringLiteral("+CMS ERROR: 38"));
    case 'U': return CRow_Result::Unconfirmed();
    default: return {};
    }
}

struct CLife_Case
{
    const char *name;
    int retries;
    const char *passes; // per pass, the one row's attempt: S, F, U; q queued but never claimed
    ERow_State end;     // after the run ends
    int retry;
    CRun_Counts counts;
};

class ProgressRows : public ::testing::TestWithParam<CLife_Case>
{
};

// One row through the passes a run would make: a pass queues it only while it waits
// or a retry is due, and the end settles what no pass finished.
TEST_P(ProgressRows, ARowGoesThroughThePassesAndEndsOnce)
{
    const CLife_Case &c = GetParam();
    CProgress_Row only;
    only.number = QStringLiteral("0711");
    CProgress_Rows rows({only}, c.retries);
    const std::string passes(c.passes);
    for (int pass = 0; pass < int(passes.size()); ++pass) {
        const std::vector<int> queued = rows.StartPass();
        ASSERT_EQ(queued, std::vector<int>{0}) << "pass " << pass;
        EXPECT_FALSE(rows.PassComplete());
        if (passes[size_t(pass)] == 'q')
            break;
        rows.Claim(0, kPort);
        EXPECT_EQ(rows[0].state, ERow_State::Sending);
        const bool retryDue = rows.Finish(0, ResultOf(passes[size_t(pass)]), pass);
        EXPECT_EQ(retryDue, rows[0].state == ERow_State::RetryDue);
        EXPECT_TRUE(rows.PassComplete());
        EXPECT_EQ(rows.AnyRetryDue(), retryDue);
    }
    rows.Finalise();
    EXPECT_EQ(rows[0].state, c.end);
    EXPECT_EQ(rows[0].retry, c.retry);
    const CRun_Counts counts = rows.Counts();
    EXPECT_EQ(counts.sent, c.counts.sent);
    EXPECT_EQ(counts.failed, c.counts.failed);
    EXPECT_EQ(counts.unconfirmed, c.counts.unconfirmed);
    EXPECT_EQ(counts.stopped, c.counts.stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressRows,
    ::testing::Values(
        CLife_Case{"never claimed", 0, "q", ERow_State::Stopped, 0, {.stopped = 1}},
        CLife_Case{"sent at once", 2, "S", ERow_State::Done, 0, {.sent = 1}},
        CLife_Case{"refused without retries", 0, "F", ERow_State::Done, 0, {.failed = 1}},
        CLife_Case{"sent on the second retry", 2, "FFS", ERow_State::Done, 2, {.sent = 1}},
        CLife_Case{"refused in every pass", 2, "FFF", ERow_State::Done, 2, {.failed = 1}},
        // A stop before the retry pass keeps the refusal.
        CLife_Case{"stopped with a retry due", 2, "F", ERow_State::StoppedAfterFailure, 0, {.failed = 1}},
        CLife_Case{"queued for a retry, never claimed", 1, "Fq", ERow_State::SavedAtStop, 1, {.failed = 1}},
        // Never sent again by itself: it may have gone out.
        CLife_Case{"unconfirmed is not retried", 2, "U", ERow_State::Done, 0, {.unconfirmed = 1}}),
    RowName<CLife_Case>);

TEST(ProgressRows, TellsEachChangedRowOnceInOrder)
{
    CProgress_Rows rows(std::vector<CProgress_Row>(4), 0);
    rows.StartPass();
    rows.Claim(2, kPort);
    rows.Claim(0, kPort);
    rows.Finish(2, CRow_Result::Sent(), 0);
    rows.Screen(3, ERow_State::Skipped, kPort);
    EXPECT_EQ(rows.TakeChanged(), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(rows.TakeChanged().empty());
    // A row given back waits again, or waits for its retry when it has a result.
    rows.GiveBack(0);
    rows.Finish(2, CRow_Result::Refused(QStringLiteral("+CMS ERROR: 38")), 0);
    rows.GiveBack(2);
    EXPECT_EQ(rows[0].state, ERow_State::Waiting);
    EXPECT_EQ(rows[2].state, ERow_State::QueuedRetry);
    EXPECT_EQ(rows[2].port, 0);
    EXPECT_EQ(rows[3].port, kPort);
    EXPECT_EQ(rows.TakeChanged(), (std::vector<int>{0, 2}));
    EXPECT_EQ(rows.Attempts(), 2);
    EXPECT_EQ(rows.Screened().size(), size_t(1));
}

class CCounting_Sink : public CSent_Item_Sink
{
public:
    CResult Append(const QString &, const QString &, const QString &) override
    {
        ++appends;
        return {};
    }
    int appends = 0;
};

struct CDue_Case
{
    const char *name;
    bool save;
    ERow_State state;
    char result; // S, F, U, or N for none
    bool attempted;
    bool written;
    bool due;
};

class RunSink : public ::testing::TestWithParam<CDue_Case>
{
};

TEST_P(RunSink, OwesALineForEveryAttemptedRowWithAResult)
{
    const CDue_Case &c = GetParam();
    CSend_Options options;
    options.saveSentItems = c.save;
    auto sentItems = std::make_shared<CCounting_Sink>();
    CRun_Sink sink(options, sentItems, nullptr);
    CProgress_Row row;
    row.state = c.state;
    row.result = ResultOf(c.result);
    row.attempted = c.attempted;
    row.sentItem = c.written;
    EXPECT_EQ(sink.Due(row), c.due);
    EXPECT_EQ(sink.CountDue({row, row}), c.due ? 2 : 0);
    EXPECT_FALSE(CRun_Sink(options, nullptr, nullptr).Due(row)); // no store, nothing owed
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSink,
    ::testing::Values(CDue_Case{"sent", true, ERow_State::Done, 'S', true, false, true},
                      CDue_Case{"not saved", false, ERow_State::Done, 'S', true, false, false},
                      CDue_Case{"written already", true, ERow_State::Done, 'S', true, true, false},
                      CDue_Case{"refused, stopped before its retry", true, ERow_State::StoppedAfterFailure, 'F',
                                true, false, true},
                      CDue_Case{"unconfirmed", true, ERow_State::Done, 'U', true, false, true},
                      CDue_Case{"excluded", true, ERow_State::Excluded, 'N', false, false, false},
                      CDue_Case{"skipped", true, ERow_State::Skipped, 'N', false, false, false},
                      // Claimed, then put back before a body went: nothing to record.
                      CDue_Case{"stopped without a result", true, ERow_State::Stopped, 'N', true, false, false}),
    RowName<CDue_Case>);

TEST(RunSink, MeetsEachMessageOnceWhateverItsCase)
{
    CSend_Options options;
    options.saveTemplates = true;
    class CNo_Templates : public CTemplate_Sink
    {
    public:
        CResult AddIfAbsent(const QString &) override { return {}; }
    };
    CRun_Sink sink(options, nullptr, std::make_shared<CNo_Templates>());
    EXPECT_TRUE(sink.TemplateIsNew(QStringLiteral("Meeting at 5")));
    EXPECT_FALSE(sink.TemplateIsNew(QStringLiteral("MEETING AT 5")));
    EXPECT_TRUE(sink.TemplateIsNew(QStringLiteral("Meeting at 6")));
    EXPECT_FALSE(sink.TemplateIsNew(QString()));
    options.saveTemplates = false;
    EXPECT_FALSE(CRun_Sink(options, nullptr, std::make_shared<CNo_Templates>()).TemplateIsNew(QStringLiteral("x")));
}

} // namespace
