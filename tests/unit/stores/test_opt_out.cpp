// Replies that opt out: the words, and the "Opt-out" list they fill, on a real data folder.
#include "core/app/data_folder.h"
#include "core/stores/opt_out.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// Without the variable, STOP, Unsubscribe and quit opt out. The whole reply must equal a word
// after trimming and case folding, so "stop please" and "STOPP" do not. A setting of
// comma-separated words replaces the defaults, so QUIT stops counting. Accents are not folded, so
// "arrêt" misses ARRET. A setting of only blanks and commas falls back to the defaults.
TEST(OptOut, TheWordsAreMatchedTrimmedAndCaseFolded)
{
    struct Case
    {
        const char *setting; // nullptr: unset
        const char *text;
        bool optOut;
    };
    const Case cases[] = {
        {nullptr, "STOP", true},          {nullptr, "  stop \n", true},      {nullptr, "Unsubscribe", true},
        {nullptr, "quit", true},          {nullptr, "stop please", false},   {nullptr, "STOPP", false},
        {nullptr, "", false},             {"ARRET, Stop ", "arrêt", false}, {"ARRET, Stop ", "arret", true},
        {"ARRET, Stop ", "STOP", true},   {"ARRET, Stop ", "QUIT", false},   {" , ", "STOP", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " / " + c.text);
        // The variable is set before each call, so OptOutWords must read it afresh each time for
        // the cases to hold.
        if (c.setting)
            ::setenv("BULKSMS_OPT_OUT_WORDS", c.setting, 1);
        else
            ::unsetenv("BULKSMS_OPT_OUT_WORDS");
        EXPECT_EQ(IsOptOutText(QString::fromUtf8(c.text), OptOutWords()), c.optOut);
    }
    ::unsetenv("BULKSMS_OPT_OUT_WORDS");
}

TEST(OptOut, ASenderGoesIntoTheOptOutListOnceAndTheListIsInForce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CData_Paths paths = CData_Paths::ForRoot(dir.path());
    CExclusion_Store store = CExclusion_Store::ForPaths(paths);
    ASSERT_TRUE(store.CreateList(QStringLiteral("Staff"), {QStringLiteral("+447700900001")}).ok());
    ASSERT_TRUE(store.SaveInForce({QStringLiteral("Staff")}).ok());

    // The first opt-out creates the list; adding the same sender again still succeeds but stores
    // nothing new.
    ASSERT_TRUE(AddOptOut(store, QStringLiteral("+447700900123")).ok());
    ASSERT_TRUE(AddOptOut(store, QStringLiteral("+447700900124")).ok());
    ASSERT_TRUE(AddOptOut(store, QStringLiteral("+447700900123")).ok()) << "a second STOP changes nothing";

    QStringList numbers, inForce, keys;
    ASSERT_TRUE(store.ReadList(kOptOutListName, numbers).ok());
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("+447700900123"), QStringLiteral("+447700900124")}));
    ASSERT_TRUE(store.ReadInForce(inForce).ok());
    EXPECT_EQ(inForce, (QStringList{QStringLiteral("Staff"), kOptOutListName}));
    ASSERT_TRUE(store.LoadExclusionSet(keys).ok());
    // 3 keys: Staff's one number plus the two opted-out senders, showing the list joined the
    // in-force set after Staff.
    EXPECT_EQ(keys.size(), 3) << "the next run screens the opted-out numbers";
}

// Numbers first .. first + count - 1 opted out one after the other; the failures.
int OptOutNumbers(const CExclusion_Store &store, int first, int count)
{
    int failures = 0;
    for (int i = first; i < first + count; ++i)
        failures += AddOptOut(store, QStringLiteral("+4477009%1").arg(i, 5, 10, QLatin1Char('0'))).ok() ? 0 : 1;
    return failures;
}

int OptOutCount(const CExclusion_Store &store)
{
    QStringList numbers;
    // EXPECT rather than ASSERT because the helper returns a count.
    EXPECT_TRUE(store.ReadList(kOptOutListName, numbers).ok());
    return int(numbers.size());
}

// The readers of many modems opt senders out at the same moment: none is lost.
TEST(OptOut, SendersOptedOutAtOnceAreAllKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CData_Paths paths = CData_Paths::ForRoot(dir.path());
    ASSERT_TRUE(PrepareDataFolder(paths)); // as the program does at start
    const CExclusion_Store store = CExclusion_Store::ForPaths(paths);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Eight threads share one store and add 15 numbers each from disjoint ranges (0–14,
        // 100–114, …), so exactly 120 must survive.
        threads.emplace_back([&store, t] { EXPECT_EQ(OptOutNumbers(store, t * 100, 15), 0); });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(OptOutCount(store), 120);
}

// The same from several programs at once (a run and `bulksms inbox`, say): the list's
// file lock, not a lock of one process, keeps every number.
TEST(OptOut, SendersOptedOutByProcessesAtOnceAreAllKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CData_Paths paths = CData_Paths::ForRoot(dir.path());
    ASSERT_TRUE(PrepareDataFolder(paths));
    const CExclusion_Store store = CExclusion_Store::ForPaths(paths);
    constexpr int kProcesses = 4, kEach = 30;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child forks with its own copy of the store and leaves through _exit, so the
        // parent's test framework does not run its teardown in the child; the exit code carries
        // success.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(OptOutNumbers(store, p * 100, kEach) == 0 ? 0 : 1);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process could not add its numbers";
    }
    // Four processes times 30 numbers from disjoint ranges: 120 entries if no write was lost.
    EXPECT_EQ(OptOutCount(store), kProcesses * kEach);
    QStringList inForce;
    ASSERT_TRUE(store.ReadInForce(inForce).ok());
    // Though every process may add the first number, the list must be put in force only once.
    EXPECT_EQ(inForce.count(kOptOutListName), 1);
}

} // namespace
