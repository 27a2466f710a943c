// The queue and claims of a run, and its screening: which row a device gets next,
// when a device waits and when the pass is over for it, and which rows never go out.

#include "param_names.h"
#include "qstring_printer.h"

#include "core/sending/run_queue.h"
#include "core/sending/run_screening.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <string>

namespace {

struct CQueue_Case
{
    const char *name;
    int rows;          // rows 0..rows-1 are queued, in order
    const char *steps; // T take, S settle, P<n> put row n back, C clear
    const char *taken; // the rows each T gave, "-" for none
    int inFlight;
    bool drained;
};

class RunQueue : public ::testing::TestWithParam<CQueue_Case>
{
};

TEST_P(RunQueue, HandsOutRowsAndKnowsWhenThePassIsOver)
{
    const CQueue_Case &c = GetParam();
    CRun_Queue queue;
    std::vector<int> rows;
    for (int i = 0; i < c.rows; ++i)
        rows.push_back(i);
    queue.Refill(rows);
    std::string taken;
    for (const char *step = c.steps; *step != '\0'; ++step) {
        switch (*step) {
        case 'T': {
            const int row = queue.Take();
            taken += row < 0 ? std::string("-") : std::to_string(row);
            break;
        }
        case 'S': queue.Settle(); break;
        case 'P': queue.PutBack(*++step - '0'); break;
        case 'C': queue.Clear(); break;
        default: break;
        }
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(queue.InFlight(), c.inFlight);
    EXPECT_EQ(queue.Drained(), c.drained);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunQueue,
    ::testing::Values(CQueue_Case{"in row order, then none", 3, "TTTT", "012-", 3, false},
                      CQueue_Case{"settled rows leave the pass over", 2, "TSTS", "01", 0, true},
                      // A device with nothing to take waits while a row is out: it may come back.
                      CQueue_Case{"nothing waits but a row is out", 1, "TT", "0-", 1, false},
                      CQueue_Case{"a row put back is the next taken", 3, "TTP0T", "010", 2, false},
                      CQueue_Case{"a row put back after the queue ran dry", 1, "TP0TS", "00", 0, true},
                      CQueue_Case{"screened rows settle without an attempt", 3, "TSTSTS", "012", 0, true},
                      CQueue_Case{"a cleared queue keeps its rows in flight", 3, "TCT", "0-", 1, false}),
    RowName<CQueue_Case>);

struct CScreen_Case
{
    const char *name;
    QStringList numbers;
    bool useExclusion;
    bool skipDuplicates;
    QStringList excluded; // empty: no look-up at all
    const char *screened; // per row: - goes out, E excluded, S skipped
};

class RunScreening : public ::testing::TestWithParam<CScreen_Case>
{
};

// Rows are taken in any order (a row put back goes first), so each case is screened
// front to back and back to front: the first row of a number goes either way.
TEST_P(RunScreening, KeepsBackExcludedNumbersAndLaterDuplicates)
{
    const CScreen_Case &c = GetParam();
    CSend_Options options;
    options.useExclusion = c.useExclusion;
    options.skipDuplicates = c.skipDuplicates;
    std::function<bool(const QString &)> isExcluded;
    if (!c.excluded.isEmpty()) {
        const QSet<QString> excluded(c.excluded.begin(), c.excluded.end());
        isExcluded = [excluded](const QString &number) { return excluded.contains(number); };
    }
    std::vector<CProgress_Row> rows;
    for (const QString &number : c.numbers) {
        CProgress_Row row;
        row.number = number;
        rows.push_back(row);
    }
    const CRun_Screening screening(options, isExcluded, rows);
    const auto judge = [&](int row) {
        const std::optional<ERow_State> state = screening.Screen(row, rows[size_t(row)].number);
        return !state ? '-' : *state == ERow_State::Excluded ? 'E' : *state == ERow_State::Skipped ? 'S' : '?';
    };
    std::string forward, backward(rows.size(), ' ');
    for (int row = 0; row < int(rows.size()); ++row)
        forward += judge(row);
    for (int row = int(rows.size()) - 1; row >= 0; --row)
        backward[size_t(row)] = judge(row);
    EXPECT_EQ(forward, c.screened);
    EXPECT_EQ(backward, c.screened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunScreening,
    ::testing::Values(
        CScreen_Case{"switches off", {"0711", "0711", "0722"}, false, false, {"0711"}, "---"},
        CScreen_Case{"later duplicates skipped", {"0711", "0722", "0711", "0711"}, false, true, {}, "--SS"},
        CScreen_Case{"duplicates told apart without case", {"abc", "ABC", "abd"}, false, true, {}, "-S-"},
        CScreen_Case{"every excluded row", {"0711", "0722", "0722"}, true, false, {"0722"}, "-EE"},
        CScreen_Case{"exact look-up", {"0722", "+0722"}, true, false, {"0722"}, "E-"},
        // Exclusion first: an excluded first row still makes its copies duplicates.
        CScreen_Case{"exclusion before duplicates", {"0722", "0722", "0733", "0733"}, true, true, {"0722"}, "EE-S"},
        CScreen_Case{"exclusion without a list", {"0711", "0722"}, true, false, {}, "--"}),
    RowName<CScreen_Case>);

} // namespace
