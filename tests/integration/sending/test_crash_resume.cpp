// Sending runs killed with SIGKILL at random moments and taken up again from the run
// database, over and over: the delivery logs of the simulated modems are the truth. No
// number may go out twice, no row may be lost (each ends sent, failed, unconfirmed or
// screened out), and the sent-items store never holds a torn line. The same with the
// modem process killed instead, and with the data folder on a file system that fills.
//
// BULKSMS_CRASH_KILLS, BULKSMS_CRASH_ROWS, BULKSMS_CRASH_MODEMS and BULKSMS_CRASH_SEED
// make the long version (tests/soak/crash_resume.sh); BULKSMS_CRASH_BIN names another
// folder of the programs (a copy, so that a soak is not disturbed by a rebuild).

#include "bulksms_test_paths.h"
#include "sim_fixture.h"

#include "core/runs/sqlite_run_store.h"
#include "core/stores/sent_item.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sys/mount.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <random>

namespace {

int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

QString Program(const char *name)
{
    const QString folder = qEnvironmentVariable("BULKSMS_CRASH_BIN", QStringLiteral(BULKSMS_BINARY_DIR "/bin"));
    return folder + u'/' + QLatin1String(name);
}

// Everything the runs of one list did, as the run database has it.
struct CChain_Record
{
    std::map<QString, std::vector<ERun_Row_State>> statesOf; // number -> its state in each run
    int runs = 0;
    bool lastFinished = false;
};

class CrashResume : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString DataDir() const { return dataDir.isEmpty() ? dir.path() : dataDir; }
    QString Database() const { return DataDir() + QStringLiteral("/BULK_SMS_DATA/Runs.sqlite"); }

    QString WriteNumbers(int rows)
    {
        QByteArray list;
        for (int i = 0; i < rows; ++i) {
            const QString number = QStringLiteral("+4477009%1").arg(10000 + i);
            numbers << number;
            list += number.toUtf8() + '\n';
        }
        QFile file(dir.filePath(QStringLiteral("numbers.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list);
        return file.fileName();
    }

    void StartProcess(QProcess &process, const QString &ports, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_PORTS"), ports);
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), DataDir());
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Program("bulksms"), args);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // The newest run, when it left rows not sent (interrupted, stopped, or ended with
    // every device lost). 0 when nothing was recorded yet; -1 when the list is done.
    qint64 RunToTakeUp()
    {
        if (!QFile::exists(Database()))
            return 0;
        auto store = CSqlite_Run_Store::Open(Database());
        EXPECT_TRUE(store.ok()) << store.result.text.toStdString();
        if (!store.ok())
            return -1;
        auto runs = store.value->ListRuns();
        EXPECT_TRUE(runs.ok());
        if (!runs.ok() || runs.value.empty())
            return 0;
        const CRun_Summary &newest = runs.value.front();
        if (newest.counts.NotSentTotal() == 0)
            return -1;
        return newest.id;
    }

    // The arguments of the next process: a new run of the list, or the newest run taken up.
    QStringList NextArgs(const QString &numbersFile, const QStringList &devices, const QStringList &newRunOptions)
    {
        const qint64 takeUp = RunToTakeUp();
        QStringList args{QStringLiteral("send"), QStringLiteral("--quiet")};
        if (takeUp > 0)
            return args << QStringLiteral("--resume") << QString::number(takeUp);
        args << QStringLiteral("--numbers") << numbersFile << QStringLiteral("--text") << QStringLiteral("Hi")
             << newRunOptions;
        for (const QString &device : devices)
            args << QStringLiteral("--port") << device;
        return args;
    }

    CChain_Record ReadChain()
    {
        CChain_Record chain;
        auto store = CSqlite_Run_Store::Open(Database());
        EXPECT_TRUE(store.ok()) << store.result.text.toStdString();
        if (!store.ok())
            return chain;
        auto runs = store.value->ListRuns();
        EXPECT_TRUE(runs.ok());
        chain.runs = int(runs.value.size());
        chain.lastFinished = !runs.value.empty() && runs.value.front().state == ERun_State::Finished;
        for (const CRun_Summary &run : runs.value) {
            auto rows = store.value->Rows(run.id);
            EXPECT_TRUE(rows.ok());
            for (const CRun_Row_Record &row : rows.value)
                chain.statesOf[row.number].push_back(row.state);
        }
        return chain;
    }

    // The truth against the record. Returns "doubles lost unconfirmed" for the figures.
    std::array<int, 3> ExpectTruth(const std::vector<CDelivery_Record> &deliveries)
    {
        std::map<QString, int> delivered;
        for (const CDelivery_Record &record : deliveries)
            ++delivered[record.destination];
        const CChain_Record chain = ReadChain();
        EXPECT_TRUE(chain.lastFinished) << "the last run of the list finished";
        int doubles = 0, lost = 0, unconfirmed = 0;
        for (const QString &number : numbers) {
            const int times = delivered.count(number) ? delivered.at(number) : 0;
            const auto found = chain.statesOf.find(number);
            const std::vector<ERun_Row_State> states = found == chain.statesOf.end() ? std::vector<ERun_Row_State>{}
                                                                                     : found->second;
            const auto has = [&](ERun_Row_State s) { return std::find(states.begin(), states.end(), s) != states.end(); };
            if (times > 1)
                ++doubles;
            if (has(ERun_Row_State::Unconfirmed))
                ++unconfirmed;
            EXPECT_LE(times, 1) << number.toStdString() << " was delivered " << times << " times";
            EXPECT_FALSE(has(ERun_Row_State::Sent) && times == 0) << number.toStdString() << " is recorded sent";
            // Ended: sent, or refused, or possibly on a phone and said so.
            const bool ended = has(ERun_Row_State::Sent) || has(ERun_Row_State::Failed)
                               || has(ERun_Row_State::Unconfirmed) || has(ERun_Row_State::Excluded)
                               || has(ERun_Row_State::Skipped);
            if (!ended || (times == 0 && !has(ERun_Row_State::Unconfirmed) && !has(ERun_Row_State::Failed))) {
                ++lost;
                ADD_FAILURE() << number.toStdString() << " was lost: delivered " << times << ", "
                              << states.size() << " records";
            }
        }
        return {doubles, lost, unconfirmed};
    }

    // Every line of the sent-items store reads back as a whole record.
    void ExpectSentItemsWhole(const std::vector<CDelivery_Record> &deliveries)
    {
        QFile file(DataDir() + QStringLiteral("/BULK_SMS_DATA/SentItem.zenq"));
        if (!file.open(QIODevice::ReadOnly))
            return; // nothing was sent before the first kill
        const QByteArray bytes = file.readAll();
        ASSERT_EQ(bytes.size() % 2, 0) << "a torn UTF-16 character";
        if (bytes.isEmpty())
            return;
        ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                                (bytes.size() - 2) / 2);
        std::map<QString, int> delivered;
        for (const CDelivery_Record &record : deliveries)
            ++delivered[record.destination];
        for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const auto item = ParseSentItemLine(line);
            ASSERT_TRUE(item.has_value()) << "torn line: " << line.toStdString();
            if (item->status == kStatusSent) {
                EXPECT_TRUE(delivered.count(item->number)) << item->number.toStdString();
            }
        }
    }

    QTemporaryDir dir;
    QString dataDir; // empty: the temporary folder
    QStringList numbers;
};

// The sending process dies at random moments: while it opens the devices, commits a row,
// waits for a result, pauses, or winds up; each time the newest run is taken up again.
TEST_F(CrashResume, KilledSendersNeverSendTwiceOrLoseARow)
{
    const int kills = EnvInt("BULKSMS_CRASH_KILLS", 20);
    const int rows = EnvInt("BULKSMS_CRASH_ROWS", 120);
    const int modems = EnvInt("BULKSMS_CRASH_MODEMS", 4);
    const unsigned seed = unsigned(EnvInt("BULKSMS_CRASH_SEED", 20261214));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(300, 6000);

    CSimFixture fx;
    CModem_Profile profile;
    profile.submitLatencyMs = 200;
    ASSERT_TRUE(fx.Start(QList<CModem_Profile>(modems, profile)));
    QStringList devices;
    for (int i = 0; i < modems; ++i)
        devices << QStringLiteral("COM%1").arg(CSimFixture::kFirstPort + i);
    const QString numbersFile = WriteNumbers(rows);
    const QStringList newRun{QStringLiteral("--save-sent-items"), QStringLiteral("--pause-every"),
                             QStringLiteral("25"), QStringLiteral("--pause-for"), QStringLiteral("2s")};

    int killed = 0, processes = 0;
    for (; RunToTakeUp() >= 0; ++processes) {
        ASSERT_LT(processes, kills + 20) << "the list never finished";
        QProcess process;
        StartProcess(process, fx.sim.PortsSetting(), NextArgs(numbersFile, devices, newRun));
        if (killed < kills && !process.waitForFinished(moment(random))) {
            ::kill(pid_t(process.processId()), SIGKILL);
            ASSERT_TRUE(process.waitForFinished(10000));
            ++killed;
            continue;
        }
        // Product pacing: about 2.2 s a message per modem, and the whole list may be left.
        ASSERT_TRUE(process.waitForFinished(std::max(600000, rows * 3000 / modems)));
        const QString output = QString::fromUtf8(process.readAll());
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
        ASSERT_TRUE(process.exitCode() == 0 || process.exitCode() == 1) << output.toStdString();
    }
    const auto deliveries = fx.sim.Deliveries();
    const auto [doubles, lost, unconfirmed] = ExpectTruth(deliveries);
    ExpectSentItemsWhole(deliveries);
    std::cout << "crash-resume: seed " << seed << ", " << modems << " modems, " << rows << " rows, " << killed
              << " kills, " << processes << " processes, " << deliveries.size() << " delivered, " << doubles
              << " doubles, " << lost << " lost, " << unconfirmed << " unconfirmed" << std::endl;
}

// The modems' process dies instead (a modem pulled out, a hub that loses power): the run
// loses its devices and stops; once the modems are back, the run is taken up again.
TEST_F(CrashResume, KilledModemsNeverMakeASendTwice)
{
    const int kills = EnvInt("BULKSMS_CRASH_MODEM_KILLS", 3);
    std::mt19937 random(unsigned(EnvInt("BULKSMS_CRASH_SEED", 20261214)));
    std::uniform_int_distribution<int> moment(1500, 5000);
    const QString simDir = dir.filePath(QStringLiteral("modems"));
    const QString log = dir.filePath(QStringLiteral("delivered.jsonl"));
    ASSERT_TRUE(QDir().mkpath(simDir));
    const QString ports = simDir + QStringLiteral("/ttySIM0:") + simDir + QStringLiteral("/ttySIM1");
    const int rows = EnvInt("BULKSMS_CRASH_MODEM_ROWS", 40);
    const QString numbersFile = WriteNumbers(rows);

    int killed = 0;
    for (int processes = 0; RunToTakeUp() >= 0; ++processes) {
        ASSERT_LT(processes, kills + 10) << "the list never finished";
        QProcess modems;
        modems.start(Program("modemsim"),
                     {QStringLiteral("--dir"), simDir, QStringLiteral("--count"), QStringLiteral("2"),
                      QStringLiteral("--log"), log});
        ASSERT_TRUE(modems.waitForReadyRead(10000)) << "the modems did not start";
        QProcess sender;
        StartProcess(sender, ports, NextArgs(numbersFile, {QStringLiteral("COM401"), QStringLiteral("COM402")}, {}));
        if (killed < kills && !sender.waitForFinished(moment(random))) {
            ::kill(pid_t(modems.processId()), SIGKILL);
            ++killed;
        }
        ASSERT_TRUE(sender.waitForFinished(std::max(180000, rows * 3000 / 2)));
        const QString output = QString::fromUtf8(sender.readAll());
        EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit) << output.toStdString();
        modems.kill();
        modems.waitForFinished(5000);
    }
    const auto deliveries = ReadDeliveryLog(log);
    const auto [doubles, lost, unconfirmed] = ExpectTruth(deliveries);
    std::cout << "modem kills: " << killed << ", " << deliveries.size() << " delivered, " << doubles << " doubles, "
              << lost << " lost, " << unconfirmed << " unconfirmed" << std::endl;
}

// The data folder on a small file system that fills during the run: the run stops with
// the database's own words, and nothing is recorded as sent that did not go out.
TEST_F(CrashResume, AFullFileSystemStopsTheRunCleanly)
{
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // Room for a new database of 16 KiB pages and its log; the filler takes the rest.
    if (::mount("tmpfs", mountPoint.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    struct CUnmount
    {
        QString path;
        ~CUnmount() { ::umount2(path.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{mountPoint};
    dataDir = mountPoint;

    CSimFixture fx;
    ASSERT_TRUE(fx.Start({CModem_Profile()}));
    const QString numbersFile = WriteNumbers(400);
    QProcess process;
    StartProcess(process, fx.sim.PortsSetting(),
                 {QStringLiteral("send"), QStringLiteral("--quiet"), QStringLiteral("--numbers"), numbersFile,
                  QStringLiteral("--text"), QStringLiteral("A message long enough to fill the folder soon"),
                  QStringLiteral("--port"), QStringLiteral("COM401")});
    // The folder holds the database and its log; filling the rest makes the run meet a
    // full disk within its first messages.
    QThread::msleep(3000);
    {
        QFile filler(mountPoint + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    ASSERT_TRUE(process.waitForFinished(300000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 4) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("could not be written"))) << output.toStdString();
    const auto deliveries = fx.sim.Deliveries();
    EXPECT_LT(deliveries.size(), 400u) << "the run stopped";
    QFile::remove(mountPoint + QStringLiteral("/filler"));

    auto store = CSqlite_Run_Store::Open(Database());
    ASSERT_TRUE(store.ok()) << store.result.text.toStdString();
    auto runs = store.value->ListRuns();
    ASSERT_TRUE(runs.ok() && runs.value.size() == 1);
    auto rows = store.value->Rows(runs.value.front().id);
    ASSERT_TRUE(rows.ok());
    std::map<QString, int> delivered;
    for (const CDelivery_Record &record : deliveries)
        ++delivered[record.destination];
    for (const CRun_Row_Record &row : rows.value) {
        const bool wentOut = delivered.count(row.number) != 0;
        if (row.state == ERun_Row_State::Sent) {
            EXPECT_TRUE(wentOut) << row.number.toStdString() << " is recorded sent";
        }
        if (wentOut) {
            EXPECT_TRUE(row.state == ERun_Row_State::Sent || row.state == ERun_Row_State::Committing
                        || row.state == ERun_Row_State::Unconfirmed)
                << row.number.toStdString() << " went out but is recorded " << RowStateKey(row.state).toStdString();
        }
    }
}

// Stopped, then taken up: exactly the rest goes out, once; the command's refusals.
TEST_F(CrashResume, AStoppedRunIsTakenUpOnceForTheRestOnly)
{
    CSimFixture fx;
    CModem_Profile slow;
    slow.submitLatencyMs = 100;
    ASSERT_TRUE(fx.Start({slow}));
    const QString numbersFile = WriteNumbers(8);
    const auto run = [&](const QStringList &args, int stopAfterMs = 0) {
        QProcess process;
        StartProcess(process, fx.sim.PortsSetting(), args);
        if (stopAfterMs > 0 && !process.waitForFinished(stopAfterMs))
            ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(120000));
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAll()));
    };
    const QStringList newRun{QStringLiteral("send"), QStringLiteral("--numbers"), numbersFile, QStringLiteral("--text"),
                             QStringLiteral("Hi"), QStringLiteral("--port"), QStringLiteral("COM401")};
    const auto [stoppedCode, stoppedOut] = run(newRun, 5000);
    ASSERT_EQ(stoppedCode, 1) << stoppedOut.toStdString();
    const size_t before = fx.sim.Deliveries().size();
    ASSERT_GT(before, 0u);
    ASSERT_LT(before, 8u) << "the run stopped before its end";

    struct Refusal
    {
        QStringList args;
        int code;
        QString text;
    };
    const std::vector<Refusal> refusals{
        {{QStringLiteral("--resume"), QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("Other")}, 2,
         QStringLiteral("--text cannot be given with --resume: the run's own is used")},
        {{QStringLiteral("--include-unconfirmed")}, 2, QStringLiteral("--include-unconfirmed goes with --resume")},
        {{QStringLiteral("--resume"), QStringLiteral("x")}, 2, QStringLiteral("--resume needs a run id")},
        {{QStringLiteral("--resume"), QStringLiteral("99")}, 1, QStringLiteral("There is no run 99.")},
    };
    for (const Refusal &refusal : refusals) {
        const auto [code, output] = run(QStringList{QStringLiteral("send")} + refusal.args);
        EXPECT_EQ(code, refusal.code) << output.toStdString();
        EXPECT_TRUE(output.contains(refusal.text)) << output.toStdString();
    }

    const auto [againCode, againOut] = run(newRun + QStringList{QStringLiteral("--dry-run")});
    EXPECT_TRUE(againOut.contains(QStringLiteral("note: run 1 over this same list ended stopped with %1 rows not sent")
                                      .arg(8 - before)))
        << againOut.toStdString();

    const auto [code, output] = run({QStringLiteral("send"), QStringLiteral("--resume"), QStringLiteral("1")});
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("resuming run 1: %1 rows to send, 0 unconfirmed left out").arg(8 - before)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nrun 2\n"))) << output.toStdString();
    std::map<QString, int> delivered;
    for (const CDelivery_Record &record : fx.sim.Deliveries())
        ++delivered[record.destination];
    EXPECT_EQ(delivered.size(), 8u);
    for (const auto &[number, times] : delivered)
        EXPECT_EQ(times, 1) << number.toStdString();

    const auto [twiceCode, twiceOut] = run({QStringLiteral("send"), QStringLiteral("--resume"), QStringLiteral("1")});
    EXPECT_EQ(twiceCode, 1);
    EXPECT_TRUE(twiceOut.contains(QStringLiteral("Run 1 was already resumed by run 2."))) << twiceOut.toStdString();
}

} // namespace
