// The texts a run shows: totals, pause countdown, row cells per state, sent-item line.

#include "param_names.h"

#include "core/sending/progress_row.h"
#include "core/sending/run_texts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A pause length in milliseconds and the countdown text it must give.
struct CPause_Case
{
    qint64 ms;
    const char *text;
};

class PauseTexts : public ::testing::TestWithParam<CPause_Case>
{
};

// The milliseconds split into hours, minutes and seconds. Hours show only when above 0, minutes
// when hours or minutes are, seconds always. A unit is singular for 0 or 1 and plural above.
TEST_P(PauseTexts, ReadAsTheCountdownShowsThem)
{
    EXPECT_EQ(PauseText(GetParam().ms).toStdString(), GetParam().text);
}

// For example, 3723000 ms is 3723 s: 1 hour, 2 minutes and 3 seconds.
INSTANTIATE_TEST_SUITE_P(Cases, PauseTexts,
                         ::testing::Values(CPause_Case{120000, "Pausing the process for 2 Minutes 0 Second."},
                                           CPause_Case{5000, "Pausing the process for 5 Seconds."},
                                           CPause_Case{1000, "Pausing the process for 1 Second."},
                                           CPause_Case{0, "Pausing the process for 0 Second."},
                                           CPause_Case{61000, "Pausing the process for 1 Minute 1 Second."},
                                           CPause_Case{7200000, "Pausing the process for 2 Hours 0 Minute 0 Second."},
                                           CPause_Case{3723000, "Pausing the process for 1 Hour 2 Minutes 3 Seconds."}));

// The count shown is clamped between 1 and the total: 0 of 3 reads 1 / 3 and 33.33%, and 9 of 3
// reads 3 / 3. The percentage always has two decimals.
TEST(TotalsText, NeverBelowOneAndTwoDecimals)
{
    EXPECT_EQ(TotalsText(0, 3), QStringLiteral("1 / 3 Message or 33.33%"));
    EXPECT_EQ(TotalsText(3, 3), QStringLiteral("3 / 3 Message or 100.00%"));
    EXPECT_EQ(TotalsText(9, 3), QStringLiteral("3 / 3 Message or 100.00%"));
}

// A row state and the texts expected in the Use Port, Use Status, Current Status and Status cells.
struct CCells_Case
{
    ERow_State state;
    const char *usePort, *useStatus, *currentStatus, *status;
};

class RowCellTexts : public ::testing::TestWithParam<CCells_Case>
{
};

// Every case uses the same row with port 7 and a refused result; only the state changes. The
// device text passed in is what Current Status shows while sending or done.
TEST_P(RowCellTexts, FollowTheRowState)
{
    CProgress_Row row;
    row.number = QStringLiteral("+4477");
    row.message = QStringLiteral("Hi");
    row.port = 7;
    row.result = CRow_Result::Refused(QStringLiteral("+CMS ERROR: 500"));
    row.state = GetParam().state;
    const QStringList cells = RowCells(row, QStringLiteral("COM7 - Modem"));
    // Asserted first so that the cell indexing below stays in range.
    ASSERT_EQ(cells.size(), kColumnCount);
    EXPECT_EQ(cells[kColUsePort].toStdString(), GetParam().usePort);
    EXPECT_EQ(cells[kColUseStatus].toStdString(), GetParam().useStatus);
    EXPECT_EQ(cells[kColCurrentStatus].toStdString(), GetParam().currentStatus);
    EXPECT_EQ(cells[kColStatus].toStdString(), GetParam().status);
}

// The Status text of the refused result every case row carries.
const char *const kErr = "Error : +CMS ERROR: 500";
// RetryDue keeps "Done" as its use status while Current Status waits for the retry. QueuedRetry
// and SavedAtStop show no port. Stopped replaces the Status with "Stopped", but
// StoppedAfterFailure keeps the error.
INSTANTIATE_TEST_SUITE_P(
    States, RowCellTexts,
    ::testing::Values(CCells_Case{ERow_State::Sending, "7", "Sending...", "Sending (COM7 - Modem)", kErr},
                      CCells_Case{ERow_State::Done, "7", "Done", "Done (COM7 - Modem)", kErr},
                      CCells_Case{ERow_State::RetryDue, "7", "Done", "Wait to dispatch...(Retry)", kErr},
                      CCells_Case{ERow_State::QueuedRetry, "", "Wait to dispatch...(Retry)", "Wait to dispatch...(Retry)", kErr},
                      CCells_Case{ERow_State::Stopped, "7", "Stopped", "Stopped", "Stopped"},
                      CCells_Case{ERow_State::StoppedAfterFailure, "7", "Stopped", "Stopped", kErr},
                      CCells_Case{ERow_State::SavedAtStop, "", "Save", "Stopped", kErr}));

// The Status text of each result, made only here from the typed result.
TEST(RowResultTexts, AreMadeFromTheTypedResult)
{
    // An empty result gives an empty text, and a refusal prefixes its modem reply with "Error : ".
    const struct
    {
        CRow_Result result;
        QString text;
    } cases[] = {
        {CRow_Result(), QString()},
        {CRow_Result::Sent(), QStringLiteral("Message sent successfully.")},
        {CRow_Result::Refused(QStringLiteral("+CME ERROR: 10")), QStringLiteral("Error : +CME ERROR: 10")},
        {CRow_Result::Unconfirmed(), QStringLiteral("Unconfirmed: the modem took the message but did not confirm it.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RowResultText(c.result), c.text);
    // Screened and stopped rows say so whatever an earlier attempt left.
    CProgress_Row row;
    row.result = CRow_Result::Refused(QStringLiteral("+CMS ERROR: 38"));
    row.state = ERow_State::Excluded;
    // The Excluded state wins over the refusal stored in the row.
    EXPECT_EQ(row.StatusText(), QStringLiteral("Excluded."));
}

} // namespace

#include "core/sending/device_check.h"
#include "core/sending/send_checks.h"

namespace {

// A change applied to an accepted base request, with the refusal text and field to focus it should
// cause; an empty text means no refusal.
struct CRefusal_Case
{
    const char *name;
    std::function<void(CSend_Request &)> change;
    QString text; // empty: no refusal
    ESend_Field field;
};

class SendRefusals : public ::testing::TestWithParam<CRefusal_Case>
{
};

// The base request passes every check: one selector entry, a selected device, 2 rows and a first
// number. Each case breaks one thing, and FirstSendRefusal reports only the first check that
// fails.
TEST_P(SendRefusals, ComeInTheCommandsOrder)
{
    CSend_Request r;
    r.selectedDeviceText = QStringLiteral("COM3 - Modem");
    r.selectorText = QStringLiteral("COM3 - Modem");
    r.selectorEntries = 1;
    r.rowCount = 2;
    r.firstNumber = QStringLiteral("+4477");
    GetParam().change(r);
    const auto refusal = FirstSendRefusal(r);
    if (GetParam().text.isEmpty()) {
        EXPECT_FALSE(refusal.has_value());
        return;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, GetParam().text);
    EXPECT_EQ(refusal->field, GetParam().field);
}

// A typed number with an empty list reports the pending number, not the empty list, so that check
// comes first. With delayed delivery and no values, the pause count is named first; with a count
// of 15 but no length, the length is.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendRefusals,
    ::testing::Values(
        CRefusal_Case{"Accepted", [](CSend_Request &) {}, QString(), ESend_Field::None},
        CRefusal_Case{"NoWizardSelection", [](CSend_Request &r) { r.selectedDeviceText.clear(); }, NoDeviceText(), ESend_Field::None},
        CRefusal_Case{"EmptySelector", [](CSend_Request &r) { r.selectorEntries = 0; }, NoDeviceText(), ESend_Field::None},
        CRefusal_Case{"TypedNumberBeforeEmptyList",
                      [](CSend_Request &r) {
                          r.numberEntry = QStringLiteral("123");
                          r.rowCount = 0;
                      },
                      kMsgPendingNumber, ESend_Field::NumberEntry},
        CRefusal_Case{"EmptyList", [](CSend_Request &r) { r.rowCount = 0; }, kMsgListEmpty, ESend_Field::NumberEntry},
        CRefusal_Case{"BlankFirstNumber", [](CSend_Request &r) { r.firstNumber = QStringLiteral(" "); }, kMsgValidNumber, ESend_Field::NumberEntry},
        CRefusal_Case{"NoPauseLength",
                      [](CSend_Request &r) {
                          r.delayedDelivery = true;
                          r.pauseEveryText = QStringLiteral("15");
                      },
                      kMsgNoPauseValues, ESend_Field::PauseLength},
        CRefusal_Case{"NoPauseCount", [](CSend_Request &r) { r.delayedDelivery = true; }, kMsgNoPauseValues, ESend_Field::PauseCount}),
    [](const auto &info) { return std::string(info.param.name); });

// A default request asks the blank question until some row has a message. The apply dialog is
// needed while the composer holds "Hi" and no message has been applied, and not once "Hi" has been
// applied.
TEST(SendQuestions, BlankAndApplyFollowTheComposer)
{
    CSend_Request r;
    EXPECT_TRUE(NeedsBlankQuestion(r));
    r.anyRowMessage = true;
    EXPECT_FALSE(NeedsBlankQuestion(r));
    r.composerText = QStringLiteral("Hi");
    EXPECT_TRUE(NeedsApplyDialog(r));
    r.appliedMessage = QStringLiteral("Hi");
    EXPECT_FALSE(NeedsApplyDialog(r));
}

} // namespace
