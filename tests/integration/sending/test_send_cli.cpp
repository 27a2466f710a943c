// bulksms send against simulated modems: output lines, exit status, rows file,
// sent-items store.

#include "sim_fixture.h"

#include "app/text_file.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct CCli_Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

class SendCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CModem_Profile failing;
        failing.failures = {{QStringLiteral("+CMS ERROR: 38"), QStringLiteral("999$"), 0, 1.0}};
        ASSERT_TRUE(fx.Start({CModem_Profile(), failing}));
    }
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(fx.dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    CCli_Result Send(QStringList args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_PORTS"), fx.sim.PortsSetting());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), fx.dir.path());
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        args.prepend(QStringLiteral("send"));
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    CSimFixture fx;
};

TEST_F(SendCli, SendsEveryRowOnceAndWritesRowsAndSentItems)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n+447700900002\tOwn text\n"
                                                                     "447700900003\n+447700900002\n");
    const QString rowsOut = fx.dir.filePath(QStringLiteral("rows.tsv"));
    const CCli_Result r = Send({QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                                QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--port"),
                                QStringLiteral("COM402:text"), QStringLiteral("--skip-duplicates"),
                                QStringLiteral("--save-sent-items"), QStringLiteral("--rows-out"), rowsOut});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Skipped due to user settings = 1"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 / 3 Message or 100.00%")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sent 3, Failed 0, Unconfirmed 0, Skipped 0, Excluded 0, Stopped 0")));
    EXPECT_EQ(r.out.split(u'\n').filter(QStringLiteral("\tMessage sent successfully.")).size(), 3);

    QStringList destinations;
    for (const CDelivery_Record &record : fx.sim.Deliveries())
        destinations << record.destination;
    destinations.sort();
    EXPECT_EQ(destinations, (QStringList{QStringLiteral("+447700900001"), QStringLiteral("+447700900002"),
                                         QStringLiteral("447700900003")}));
    QFile rows(rowsOut);
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(rows.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].split(u'\t').size(), 8);
    EXPECT_EQ(lines[1].split(u'\t')[1], QStringLiteral("Own text"));
    const auto items = CStdioFileEx::ReadAllLines(fx.dir.filePath(QStringLiteral("BULK_SMS_DATA/SentItem.zenq")));
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->size(), 3);
}

TEST_F(SendCli, AFailedRowMakesExitOne)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900999\n");
    const CCli_Result r = Send({QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                                QStringLiteral("--port"), QStringLiteral("COM402"), QStringLiteral("--quiet")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sent 0, Failed 1,"))) << r.out.toStdString();
}

TEST_F(SendCli, DryRunPlansWithoutSending)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n+447700900002\n");
    const CCli_Result r = Send({QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QString(200, u'a'),
                                QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--dry-run")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("SMS per message: 2"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Total SMS: 4")));
    EXPECT_TRUE(fx.sim.Deliveries().empty());
}

TEST_F(SendCli, UsageErrorsExitTwo)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n");
    const QList<QStringList> cases{
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--port"), QStringLiteral("COM401")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401:fast")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--pause-every"), QStringLiteral("5")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--port"), QStringLiteral("401")},
    };
    for (const QStringList &args : cases)
        EXPECT_EQ(Send(args).exitCode, 2) << args.join(u' ').toStdString();
}

} // namespace
