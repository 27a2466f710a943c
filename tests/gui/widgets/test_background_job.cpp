// The window's background jobs: where their end and a cancel arrive, what a window
// closed while its job runs leaves behind, and the modal wait.
#include "gui/widgets/background_job.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Spins until `flag` is set (the work's side of a hand-shake with the test).
void AwaitFlag(const std::atomic<bool> &flag)
{
    while (!flag)
        std::this_thread::sleep_for(1ms);
}

} // namespace

class CTest_Background_Job : public QObject
{
    Q_OBJECT

private slots:
    void endArrivesOnTheWindowsThreadAfterTheWork();
    void cancelReachesTheWorkAndIsSignalledOnTheWindowsThread();
    void reportsArriveInOrderBeforeTheEnd();
    void completeNowRunsTheReportsAndTheEndAtOnce();
    void aWindowClosedWhileItsJobRunsTakesTheThreadWithIt();
    void aOneShotJobGoesAfterItsEnd();
    void aSecondStartWhileRunningIsRefused();
    void askWaitsForTheAnswerFromTheWindowsThread();
    void runModalReturnsWithTheResult();
};

void CTest_Background_Job::endArrivesOnTheWindowsThreadAfterTheWork()
{
    QWidget window;
    CBackground_Job job(&window);
    QSignalSpy finished(&job, &CBackground_Job::finished);
    std::thread::id workThread;
    QThread *doneThread = nullptr;
    bool workEndedFirst = false;
    std::atomic<bool> workEnded{false};
    QVERIFY(job.Start(
        [&] {
            workThread = std::this_thread::get_id();
            workEnded = true;
        },
        [&] {
            doneThread = QThread::currentThread();
            workEndedFirst = workEnded;
            QVERIFY(!job.Running());
        }));
    QVERIFY(job.Running());
    QVERIFY(finished.wait(5000));
    QCOMPARE(doneThread, window.thread());
    QVERIFY(workThread != std::this_thread::get_id());
    QVERIFY(workEndedFirst);
    QVERIFY(!job.Running());
}

void CTest_Background_Job::cancelReachesTheWorkAndIsSignalledOnTheWindowsThread()
{
    QWidget window;
    CBackground_Job job(&window);
    std::atomic<bool> woken{false};
    job.SetCancelHook([&] { woken = true; });
    QThread *cancelledOn = nullptr;
    connect(&job, &CBackground_Job::cancelled, &window, [&] { cancelledOn = QThread::currentThread(); },
            Qt::DirectConnection);
    QSignalSpy finished(&job, &CBackground_Job::finished);
    bool sawCancel = false;
    bool doneRan = false;
    job.Start(
        [&] {
            while (!job.CancelRequested())
                std::this_thread::sleep_for(1ms);
            sawCancel = true;
        },
        [&] { doneRan = true; });
    job.Cancel();
    job.Cancel(); // a second request signals nothing more
    QCOMPARE(cancelledOn, window.thread());
    QVERIFY(woken);
    QVERIFY(finished.wait(5000));
    QVERIFY(sawCancel);
    QVERIFY(doneRan); // a cancelled work still ends through its done
    // Nothing runs: a cancel is no-op then.
    QSignalSpy cancelled(&job, &CBackground_Job::cancelled);
    job.Cancel();
    QCOMPARE(cancelled.count(), 0);
}

void CTest_Background_Job::reportsArriveInOrderBeforeTheEnd()
{
    QWidget window;
    CBackground_Job job(&window);
    QStringList seen;
    QSignalSpy finished(&job, &CBackground_Job::finished);
    job.Start(
        [&] {
            for (int i = 0; i < 50; ++i)
                job.Post([&seen, i] { seen << QString::number(i); });
        },
        [&] { seen << QStringLiteral("done"); });
    QVERIFY(finished.wait(5000));
    QCOMPARE(seen.size(), 51);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(seen[i], QString::number(i));
    QCOMPARE(seen.last(), QStringLiteral("done"));
}

void CTest_Background_Job::completeNowRunsTheReportsAndTheEndAtOnce()
{
    QWidget window;
    CBackground_Job job(&window);
    QStringList seen;
    job.Start(
        [&] {
            job.Post([&seen] { seen << QStringLiteral("report"); });
            while (!job.CancelRequested())
                std::this_thread::sleep_for(1ms);
        },
        [&] { seen << QStringLiteral("done"); });
    job.Cancel();
    job.CompleteNow();
    QCOMPARE(seen, QStringList({QStringLiteral("report"), QStringLiteral("done")}));
    QVERIFY(!job.Running());
    // The end the work posted is not run a second time by the event loop.
    QSignalSpy finished(&job, &CBackground_Job::finished);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(seen.size(), 2);
    // And the job starts again.
    job.Start([] {}, [&] { seen << QStringLiteral("again"); });
    QVERIFY(finished.wait(5000));
    QCOMPARE(seen.last(), QStringLiteral("again"));
}

// The window goes while its work runs: the work is asked to stop and its thread is
// joined before the window's end returns (nothing runs on after it, which a detached
// thread would), what it reports and its done never run, and nothing leaks (the
// sanitizer build checks).
void CTest_Background_Job::aWindowClosedWhileItsJobRunsTakesTheThreadWithIt()
{
    struct CCase
    {
        const char *name;
        bool oneShot;
    };
    for (const CCase &c : {CCase{"member job", false}, CCase{"one-shot job", true}}) {
        auto *window = new QWidget;
        window->show();
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto rows = std::make_shared<std::vector<int>>(100000, 7); // held by the work and its done
        const std::weak_ptr<std::vector<int>> watchedRows = rows;
        bool reported = false;
        bool doneRan = false;
        auto work = [started, ended, stop, rows] {
            *started = true;
            while (!*stop)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms); // still running after the cancel
            *ended = rows->size() == 100000;
        };
        auto done = [&doneRan, rows] { doneRan = true; };
        rows.reset();
        CBackground_Job *job = nullptr;
        if (c.oneShot) {
            job = CBackground_Job::Run(window, std::move(work), std::move(done));
        } else {
            job = new CBackground_Job(window);
            job->Start(std::move(work), std::move(done));
        }
        job->SetCancelHook([stop] { *stop = true; });
        QPointer<CBackground_Job> watched(job);
        AwaitFlag(*started);
        job->Post([&reported] { reported = true; });
        delete window;
        QVERIFY2(watched.isNull(), c.name);
        QVERIFY2(*ended, c.name); // joined: the work had ended when the window's end returned
        QTest::qWait(30);
        QVERIFY2(!reported, c.name);
        QVERIFY2(!doneRan, c.name);
        QVERIFY2(watchedRows.expired(), c.name);
    }
}

void CTest_Background_Job::aOneShotJobGoesAfterItsEnd()
{
    QWidget window;
    int result = 0;
    auto value = std::make_shared<int>(0);
    QPointer<CBackground_Job> job = CBackground_Job::Run(&window, [value] { *value = 42; }, [&, value] { result = *value; });
    QTRY_VERIFY_WITH_TIMEOUT(job.isNull(), 5000);
    QCOMPARE(result, 42);
    QCOMPARE(value.use_count(), 1);
    QVERIFY(window.findChildren<CBackground_Job *>().isEmpty());
}

void CTest_Background_Job::aSecondStartWhileRunningIsRefused()
{
    CBackground_Job job(nullptr);
    std::atomic<bool> release{false};
    int ends = 0;
    QVERIFY(job.Start([&] { AwaitFlag(release); }, [&] { ++ends; }));
    QVERIFY(!job.Start([] {}, [&] { ends += 10; }));
    release = true;
    QSignalSpy finished(&job, &CBackground_Job::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(ends, 1);
}

void CTest_Background_Job::askWaitsForTheAnswerFromTheWindowsThread()
{
    QWidget window;
    CBackground_Job job(&window);
    QThread *askedOn = nullptr;
    int answer = 0;
    int seenByWork = 0;
    QSignalSpy finished(&job, &CBackground_Job::finished);
    job.Start([&] {
        job.Ask([&] {
            askedOn = QThread::currentThread();
            answer = 5;
        });
        seenByWork = answer;
    });
    QVERIFY(finished.wait(5000));
    QCOMPARE(askedOn, window.thread());
    QCOMPARE(seenByWork, 5);
}

void CTest_Background_Job::runModalReturnsWithTheResult()
{
    QWidget window;
    CBackground_Job job(&window);
    // The window's events are served during the wait: a timer set before fires.
    bool timerFired = false;
    QTimer::singleShot(0, &window, [&] { timerFired = true; });
    std::atomic<bool> release{false};
    QTimer::singleShot(20, &window, [&] { release = true; });
    int result = 0;
    bool doneRan = false;
    job.RunModal(
        [&] {
            AwaitFlag(release);
            result = 3;
        },
        [&] { doneRan = true; });
    QCOMPARE(result, 3);
    QVERIFY(doneRan);
    QVERIFY(timerFired);
    QVERIFY(!job.Running());
}

QTEST_MAIN(CTest_Background_Job)
#include "test_background_job.moc"
