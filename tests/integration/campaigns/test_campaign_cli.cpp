// bulksms campaign from the outside: loading, opt-outs, stop and resume, status while
// the server is away, and what is never printed.

#include "bulksms_test_paths.h"
#include "pg_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// Exit code (-1 until Finish fills it in) and the child's stdout and stderr, decoded as UTF-8.
struct CRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test gets a fresh data directory, a started PostgreSQL server and a numbers.txt file
// holding eight numbers.
class CampaignCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests are skipped rather than failed on machines without the server programs.
        if (!CPg_Server::Available())
            GTEST_SKIP() << "no PostgreSQL 15 server programs";
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
        QByteArray list;
        for (int i = 0; i < 8; ++i) {
            // The numbers run from +447700110000 to +447700110007: for i = 3, "+4477001" followed
            // by 10003.
            numbers << QStringLiteral("+4477001%1").arg(10000 + i);
            list += numbers.back().toUtf8() + '\n';
        }
        QFile file(dir.filePath(QStringLiteral("numbers.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list);
    }

    // The environment is copied from this process, but BULKSMS_DATABASE is removed and set again
    // only when `withDatabase` is true, so a value in the caller's shell never reaches the child;
    // BULKSMS_TRACE is always removed.
    void Start(QProcess &process, const QStringList &args, bool withDatabase = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("BULKSMS_DATABASE"));
        if (withDatabase)
            env.insert(QStringLiteral("BULKSMS_DATABASE"), server.Url());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), dir.path());
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), QStringList{QStringLiteral("campaign")} + args);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    static CRun Finish(QProcess &process)
    {
        // EXPECT rather than ASSERT, so a child that overruns 300 s still has whatever output it
        // wrote returned.
        EXPECT_TRUE(process.waitForFinished(300000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    CRun Bulksms(const QStringList &args, bool withDatabase = true)
    {
        QProcess process;
        Start(process, args, withDatabase);
        return Finish(process);
    }

    CRun Create(const QString &name)
    {
        return Bulksms({QStringLiteral("create"), QStringLiteral("--name"), name, QStringLiteral("--numbers"),
                        dir.filePath(QStringLiteral("numbers.txt")), QStringLiteral("--text"), QStringLiteral("Hi")});
    }

    // Works the campaign with `--simulate 4`, writing each delivery to `log`; the tests count
    // numbers in that file.
    CRun Work(const QString &name, const QString &log)
    {
        return Bulksms({QStringLiteral("work"), name, QStringLiteral("--simulate"), QStringLiteral("4"),
                        QStringLiteral("--delivery-log"), log, QStringLiteral("--quiet")});
    }

    QString Read(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, which the stopped-campaign test relies on
        // when no log was written.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    CPg_Server server;
    QStringList numbers;
};

TEST_F(CampaignCli, RefusesWhatItCannotDoWithTheExitCodesOfSend)
{
    // Without a database URL the child must stop with exit code 2 and name BULKSMS_DATABASE in its
    // error.
    const CRun noDatabase = Bulksms({QStringLiteral("list")}, false);
    EXPECT_EQ(noDatabase.exitCode, 2);
    EXPECT_TRUE(noDatabase.err.contains(QStringLiteral("BULKSMS_DATABASE"))) << noDatabase.err.toStdString();
    EXPECT_EQ(Bulksms({QStringLiteral("create"), QStringLiteral("--numbers"), dir.filePath(QStringLiteral("numbers.txt")),
                       QStringLiteral("--text"), QStringLiteral("Hi")})
                  .exitCode,
              2)
        << "--name is missing";
    EXPECT_EQ(Create(QStringLiteral("one")).exitCode, 0);
    const CRun twice = Create(QStringLiteral("one"));
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("a campaign named one exists already"))) << twice.err.toStdString();
    EXPECT_EQ(Bulksms({QStringLiteral("status"), QStringLiteral("nothing")}).exitCode, 1);
    // A server that cannot be reached is named without the password of its URL.
    const CRun unreachable = Bulksms({QStringLiteral("list"), QStringLiteral("--database"),
                                      QStringLiteral("postgresql://me:pw-never-shown@/db?host=%1/none").arg(dir.path())},
                                     false);
    EXPECT_EQ(unreachable.exitCode, 4);
    EXPECT_FALSE((unreachable.out + unreachable.err).contains(QStringLiteral("pw-never-shown")));
}

TEST_F(CampaignCli, AStoppedCampaignIsNotWorkedOnAndOptOutsAreLeftOutOnceResumed)
{
    ASSERT_EQ(Create(QStringLiteral("spring")).exitCode, 0);
    const QString optOuts = dir.filePath(QStringLiteral("optout.txt"));
    {
        QFile file(optOuts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // numbers[2] and numbers[5] are opted out, so 8 rows become 6 sent and 2 excluded.
        file.write((numbers[2] + u'\n' + numbers[5] + u'\n').toUtf8());
    }
    ASSERT_EQ(Bulksms({QStringLiteral("exclude"), QStringLiteral("--file"), optOuts}).exitCode, 0);
    ASSERT_EQ(Bulksms({QStringLiteral("stop"), QStringLiteral("spring")}).exitCode, 0);
    const QString log = dir.filePath(QStringLiteral("delivered.jsonl"));
    const CRun stopped = Work(QStringLiteral("spring"), log);
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_TRUE(stopped.err.contains(QStringLiteral("campaign spring is stopped"))) << stopped.err.toStdString();
    // A stopped campaign exits with code 1 before any delivery is logged.
    EXPECT_TRUE(Read(log).isEmpty());

    ASSERT_EQ(Bulksms({QStringLiteral("resume"), QStringLiteral("spring")}).exitCode, 0);
    const CRun worked = Work(QStringLiteral("spring"), log);
    EXPECT_EQ(worked.exitCode, 0) << worked.err.toStdString();
    EXPECT_TRUE(worked.out.contains(QStringLiteral("Sent 6, Failed 0, Unconfirmed 0, Excluded 2"))) << worked.out.toStdString();
    const QString delivered = Read(log);
    for (int i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(delivered.count(numbers[i]), i == 2 || i == 5 ? 0 : 1) << numbers[i].toStdString();
    const CRun status = Bulksms({QStringLiteral("status"), QStringLiteral("spring")});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(status.out.contains(QStringLiteral("Rows 8: sent 6, excluded 2"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral(" COM401: sent "))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral(": done, heard from "))) << status.out.toStdString();
    EXPECT_TRUE(Bulksms({QStringLiteral("list")}).out.contains(QStringLiteral("spring\trunning")));
}

TEST_F(CampaignCli, StatusWaitsForTheDatabaseAndSaysSo)
{
    ASSERT_EQ(Create(QStringLiteral("autumn")).exitCode, 0);
    QString error;
    // The server is down when status starts and comes back after 2.5 s; status must wait through
    // this and succeed rather than fail.
    ASSERT_TRUE(server.StopServer(&error)) << error.toStdString();
    QProcess status;
    Start(status, {QStringLiteral("status"), QStringLiteral("autumn")});
    QThread::msleep(2500);
    ASSERT_TRUE(server.StartServer(&error)) << error.toStdString();
    const CRun shown = Finish(status);
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.err.contains(QStringLiteral("waiting for the database"))) << shown.err.toStdString();
    // Nothing was worked, so all 8 rows are still waiting.
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Rows 8: waiting 8"))) << shown.out.toStdString();
}

} // namespace
