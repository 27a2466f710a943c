// One campaign worked on by several `bulksms campaign work` processes, each with its
// own simulated modems and delivery log, while one worker is killed with SIGKILL and
// the server is restarted under them. The delivery logs are the truth: no number may
// go out twice, no row may be lost, and the killed worker's claimed rows are sent by
// the others once its lease runs out.
//
// The simulated modems go without the product's pauses (about 2.2 s a message per
// modem: 2,000 rows on 12 modems would take six minutes): the workers run with
// BULKSMS_SIMULATE_PAUSES, which cuts the pauses only; every time-out, and so every
// device lost on a loaded PC, stays the product's.
//
// BULKSMS_CAMPAIGN_ROWS, BULKSMS_CAMPAIGN_WORKERS, BULKSMS_CAMPAIGN_MODEMS and
// BULKSMS_CAMPAIGN_BIN make the long version (tests/soak/campaign_fault.sh);
// BULKSMS_CAMPAIGN_PAUSES is the longest pause in milliseconds (0 by default;
// "product" keeps the product's); BULKSMS_CAMPAIGN_KEEP names a folder that keeps the
// workers' output and delivery logs.

#include "bulksms_test_paths.h"
#include "pg_server.h"

#include "core/campaigns/campaign_store.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// The longest pause of the workers' pacing in milliseconds; none: the product's.
std::optional<int> PausesAtMost()
{
    const QString value = qEnvironmentVariable("BULKSMS_CAMPAIGN_PAUSES", QStringLiteral("0"));
    if (value == u"product")
        return std::nullopt;
    bool ok = false;
    const int ms = value.toInt(&ok);
    return ok && ms >= 0 ? ms : 0;
}

QString Program()
{
    return qEnvironmentVariable("BULKSMS_CAMPAIGN_BIN", QStringLiteral(BULKSMS_BINARY_DIR "/bin")) +
           QStringLiteral("/bulksms");
}

class CampaignFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!CPg_Server::Available())
            GTEST_SKIP() << "no PostgreSQL 15 server programs";
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    }

    // Where the workers' output and delivery logs go: kept when asked for.
    QString FilePath(const QString &name) const
    {
        const QString keep = qEnvironmentVariable("BULKSMS_CAMPAIGN_KEEP");
        return keep.isEmpty() ? dir.filePath(name) : QDir(keep).filePath(name);
    }

    QProcessEnvironment Environment(int worker) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_DATABASE"), server.Url());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), dir.filePath(QStringLiteral("data%1").arg(worker)));
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        env.remove(QStringLiteral("BULKSMS_SIMULATE_PAUSES"));
        if (const std::optional<int> pauses = PausesAtMost())
            env.insert(QStringLiteral("BULKSMS_SIMULATE_PAUSES"), QString::number(*pauses));
        return env;
    }

    void Start(QProcess &process, int worker, const QStringList &args)
    {
        process.setProcessEnvironment(Environment(worker));
        process.setStandardOutputFile(FilePath(QStringLiteral("worker%1.out").arg(worker)));
        process.setStandardErrorFile(FilePath(QStringLiteral("worker%1.err").arg(worker)));
        process.start(Program(), args);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QString Log(int worker) const { return FilePath(QStringLiteral("delivered%1.jsonl").arg(worker)); }

    QString Output(int worker, const char *stream) const
    {
        QFile file(FilePath(QStringLiteral("worker%1.%2").arg(worker).arg(QLatin1String(stream))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Sent rows, as the server counts them (a broken connection reconnects).
    qint64 Sent(CCampaign_Store &store, qint64 campaign)
    {
        const auto status = store.Status(campaign);
        return status.ok() ? status.value.counts.Of(ECampaign_Row_State::Sent) : -1;
    }

    // The rows; a connection the restart cut is made again.
    CResult_Of<std::vector<CCampaign_Row_Record>> RowsOf(CCampaign_Store &store, qint64 campaign)
    {
        auto rows = store.Rows(campaign);
        for (int attempt = 0; attempt < 30 && !rows.ok(); ++attempt) {
            QThread::msleep(500);
            rows = store.Rows(campaign);
        }
        return rows;
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (int w = 0; w <= 3; ++w) {
                std::cout << "worker " << w << " stderr:\n" << Output(w, "err").toStdString() << std::endl;
                for (const QString &line : Output(w, "out").split(u'\n')) {
                    if (line.startsWith(QLatin1String("device ")))
                        std::cout << "worker " << w << ": " << line.toStdString() << std::endl;
                }
            }
        }
    }

    QTemporaryDir dir;
    CPg_Server server;
};

TEST_F(CampaignFault, KilledWorkerAndRestartedServerLoseNothingAndSendNothingTwice)
{
    const int rows = EnvInt("BULKSMS_CAMPAIGN_ROWS", 2000);
    const int workers = EnvInt("BULKSMS_CAMPAIGN_WORKERS", 3);
    const int modems = EnvInt("BULKSMS_CAMPAIGN_MODEMS", 4);
    QByteArray list;
    std::set<QString> numbers;
    for (int i = 0; i < rows; ++i) {
        const QString number = QStringLiteral("+447%1").arg(700000000 + i);
        numbers.insert(number);
        list += number.toUtf8() + '\n';
    }
    {
        QFile file(dir.filePath(QStringLiteral("numbers.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list);
    }
    QProcess create;
    Start(create, 0,
          {QStringLiteral("campaign"), QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("fault"),
           QStringLiteral("--numbers"), dir.filePath(QStringLiteral("numbers.txt")), QStringLiteral("--text"),
           QStringLiteral("Hi")});
    ASSERT_TRUE(create.waitForFinished(300000));
    ASSERT_EQ(create.exitCode(), 0) << Output(0, "err").toStdString();

    auto opened = CCampaign_Store::Open(server.Url());
    ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
    CCampaign_Store &store = *opened.value;
    const auto found = store.Find(QStringLiteral("fault"));
    ASSERT_TRUE(found.ok() && found.value);
    const qint64 campaign = found.value->id;

    constexpr int kLeaseSeconds = 10;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int w = 1; w <= workers; ++w) {
        processes.push_back(std::make_unique<QProcess>());
        Start(*processes.back(), w,
              {QStringLiteral("campaign"), QStringLiteral("work"), QStringLiteral("fault"), QStringLiteral("--simulate"),
               QString::number(modems), QStringLiteral("--delivery-log"), Log(w), QStringLiteral("--lease"),
               QString::number(kLeaseSeconds), QStringLiteral("--quiet")});
    }
    // A guard against a hang, not a speed goal: a message costs its two pauses (after the
    // body, after the submission) and, on a loaded PC, up to a second besides (product
    // pacing: about 20 messages a minute per modem); a loaded PC (whose simulated modems
    // go silent for a while) gets a sixth of that.
    const qint64 pauseMs = PausesAtMost().value_or(1000);
    const qint64 perMinute = qint64(workers) * modems * 60000 / (2 * std::min<qint64>(pauseMs, 1000) + 1000);
    QDeadlineTimer deadline(std::chrono::minutes(5 + qint64(rows) * 6 / std::max<qint64>(perMinute, 1)));

    // Kill the first worker a quarter of the way in, while it holds rows.
    QProcess &victim = *processes.front();
    const QString victimOwner = QStringLiteral("%1:%2").arg(QSysInfo::machineHostName()).arg(victim.processId());
    while (Sent(store, campaign) < rows / 4 && !deadline.hasExpired())
        QThread::msleep(200);
    ASSERT_FALSE(deadline.hasExpired()) << Output(1, "err").toStdString();
    std::set<qint64> heldByVictim;
    for (int attempt = 0; attempt < 50 && heldByVictim.empty(); ++attempt) {
        const auto held = RowsOf(store, campaign);
        ASSERT_TRUE(held.ok());
        for (const CCampaign_Row_Record &row : held.value) {
            if (row.owner == victimOwner && row.state == ECampaign_Row_State::Claimed)
                heldByVictim.insert(row.index);
        }
        if (heldByVictim.empty())
            QThread::msleep(20);
    }
    ::kill(pid_t(victim.processId()), SIGKILL);
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_TRUE(victim.waitForFinished(10000));
    // The rows it held when it died (a row may have gone committing in between).
    std::set<qint64> claimedAtDeath;
    {
        const auto after = RowsOf(store, campaign);
        ASSERT_TRUE(after.ok());
        for (const CCampaign_Row_Record &row : after.value) {
            if (row.owner == victimOwner && row.state == ECampaign_Row_State::Claimed)
                claimedAtDeath.insert(row.index);
        }
    }

    // Restart the server halfway: every connection is cut under the workers.
    while (Sent(store, campaign) < rows / 2 && !deadline.hasExpired())
        QThread::msleep(200);
    ASSERT_FALSE(deadline.hasExpired());
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    const int restarts = 1;

    for (size_t w = 1; w < processes.size(); ++w) {
        const qint64 left = std::max<qint64>(deadline.remainingTime(), 1000);
        ASSERT_TRUE(processes[w]->waitForFinished(int(std::min<qint64>(left, INT_MAX))))
            << "worker " << w + 1 << " did not finish\n" << Output(int(w) + 1, "err").toStdString();
        EXPECT_EQ(processes[w]->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(processes[w]->exitCode(), 0) << Output(int(w) + 1, "err").toStdString();
    }

    // The delivery logs of every worker, the killed one's too.
    std::map<QString, int> delivered;
    for (int w = 1; w <= workers; ++w) {
        QFile log(Log(w));
        if (!log.open(QIODevice::ReadOnly))
            continue;
        while (!log.atEnd()) {
            const QByteArray line = log.readLine().trimmed();
            if (line.isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            ++delivered[record.value(QLatin1String("destination")).toString()];
        }
    }
    int doubles = 0;
    for (const auto &[number, times] : delivered) {
        EXPECT_TRUE(numbers.count(number)) << number.toStdString() << " is not on the list";
        if (times > 1) {
            ++doubles;
            ADD_FAILURE() << number.toStdString() << " delivered " << times << " times";
        }
    }
    const auto final = RowsOf(store, campaign);
    ASSERT_TRUE(final.ok()) << final.result.text.toStdString();
    ASSERT_EQ(final.value.size(), size_t(rows));
    int lost = 0, sent = 0, unconfirmed = 0, unconfirmedOnAPhone = 0, finishedByOthers = 0;
    for (const CCampaign_Row_Record &row : final.value) {
        const bool onAPhone = delivered.count(row.number) != 0;
        switch (row.state) {
        case ECampaign_Row_State::Sent:
            ++sent;
            if (!onAPhone) {
                ++lost;
                ADD_FAILURE() << row.number.toStdString() << " is sent on the server but in no delivery log";
            }
            break;
        case ECampaign_Row_State::Unconfirmed:
            ++unconfirmed; // may or may not be on a phone; never sent again
            unconfirmedOnAPhone += onAPhone;
            break;
        default:
            ++lost;
            ADD_FAILURE() << row.number.toStdString() << " ended " << CampaignRowStateKey(row.state).toStdString();
        }
        if (claimedAtDeath.count(row.index)) {
            EXPECT_EQ(row.state, ECampaign_Row_State::Sent) << "row " << row.index << " held by the killed worker";
            EXPECT_NE(row.owner, victimOwner) << "row " << row.index << " was finished by another worker";
            finishedByOthers += row.owner != victimOwner && row.state == ECampaign_Row_State::Sent;
        }
    }
    // Every number delivered is accounted for by its row.
    std::map<QString, ECampaign_Row_State> stateOf;
    for (const CCampaign_Row_Record &row : final.value)
        stateOf[row.number] = row.state;
    for (const auto &[number, times] : delivered) {
        const auto row = stateOf.find(number);
        EXPECT_TRUE(row != stateOf.end() &&
                    (row->second == ECampaign_Row_State::Sent || row->second == ECampaign_Row_State::Unconfirmed))
            << number.toStdString();
    }
    // Status from any PC names the killed worker as not heard from, once its silence is
    // longer than a working PC's (a third of its lease, and ten seconds of grace): without
    // pauses the others may finish the list before that.
    const qint64 silentEnoughMs = (kLeaseSeconds / 3 + 12) * 1000;
    if (sinceKill.elapsed() < silentEnoughMs)
        QThread::msleep(static_cast<unsigned long>(silentEnoughMs - sinceKill.elapsed()));
    QProcess status;
    Start(status, 0, {QStringLiteral("campaign"), QStringLiteral("status"), QStringLiteral("fault")});
    ASSERT_TRUE(status.waitForFinished(60000));
    EXPECT_EQ(status.exitCode(), 0);
    const QString shown = Output(0, "out");
    EXPECT_TRUE(shown.contains(QStringLiteral("PC %1: not heard from for ").arg(victimOwner))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Rows %1: ").arg(rows))) << shown.toStdString();
    // How many surviving workers saw the restart cut their connection (said on stderr).
    int sawOutage = 0;
    for (int w = 2; w <= workers; ++w)
        sawOutage += Output(w, "err").contains(QStringLiteral("the database cannot be reached"));
    // Devices the workers lost and got back (a loaded PC can keep a modem silent past
    // its time-out); a worker that ran out of devices failed above.
    int devicesLost = 0, devicesBack = 0;
    for (int w = 1; w <= workers; ++w) {
        const QString out = Output(w, "out");
        devicesLost += int(out.count(QStringLiteral("\ndevice lost\t")) + out.startsWith(QLatin1String("device lost\t")));
        devicesBack += int(out.count(QStringLiteral("\ndevice back\t")) + out.startsWith(QLatin1String("device back\t")));
    }
    EXPECT_FALSE(claimedAtDeath.empty()) << "the killed worker held no claimed rows: the lease path went untested";
    std::cout << "campaign fault: rows " << rows << ", workers " << workers << " x " << modems << " modems, kills 1, restarts "
              << restarts << ", sent " << sent << ", unconfirmed " << unconfirmed << " (" << unconfirmedOnAPhone << " of them delivered)" << ", doubles " << doubles << ", lost "
              << lost << ", killed worker's claimed rows " << claimedAtDeath.size() << " finished by others "
              << finishedByOthers << ", workers that saw the restart " << sawOutage << ", devices lost " << devicesLost
              << " (back " << devicesBack << ")" << std::endl;
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(lost, 0);
}

} // namespace
