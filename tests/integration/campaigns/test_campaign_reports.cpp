// Delivery reports and replies of a campaign worked on by two `bulksms campaign work`
// processes, each with simulated modems of the "reports" kind under the same port
// names (COM401, COM402) and the same IMEIs: every report is matched on the server to
// the row of its recipient, none to another, and a "STOP" read at either PC keeps its
// sender out of the next campaign any PC works on, as does a number of a PC's own
// Opt-out list.

#include "bulksms_test_paths.h"
#include "pg_server.h"
#include "test_data_root.h"

#include "core/app/data_folder.h"
#include "core/campaigns/campaign_store.h"
#include "core/runs/run_store.h"
#include "core/stores/exclusion_store.h"
#include "core/stores/opt_out.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace {

// The data folder of the second phase's worker, shared with this program so that the
// test can put a number on that PC's Opt-out list; set before anything asks for it.
const QString kDataRoot = MakeTestDataRoot("campaign-reports");

class CampaignReports : public ::testing::Test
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

    void Start(QProcess &process, const QString &name, const QString &dataDir, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_DATABASE"), server.Url());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), dataDir);
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(dir.filePath(name + QStringLiteral(".out")));
        process.setStandardErrorFile(dir.filePath(name + QStringLiteral(".err")));
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), QStringList{QStringLiteral("campaign")} + args);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QString Output(const QString &name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    int Finish(QProcess &process, const QString &name)
    {
        EXPECT_TRUE(process.waitForFinished(600000)) << name.toStdString();
        if (process.exitCode() != 0)
            std::cout << name.toStdString() << ":\n" << Output(name + QStringLiteral(".err")).toStdString() << std::endl;
        return process.exitCode();
    }

    std::map<QString, int> Delivered(const QString &log) const
    {
        std::map<QString, int> delivered;
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return delivered;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                ++delivered[QJsonDocument::fromJson(line).object().value(QLatin1String("destination")).toString()];
        }
        return delivered;
    }

    QTemporaryDir dir;
    CPg_Server server;
};

TEST_F(CampaignReports, ReportsFindTheirRowsAcrossPcsAndAStopKeepsItsSenderOutOfTheNextClaims)
{
    constexpr int kRows = 64; // 16 a modem: the simulated network answers one message in five
    QStringList numbers;
    QByteArray list;
    for (int i = 0; i < kRows; ++i) {
        numbers << QStringLiteral("+447700%1").arg(900100 + i);
        list += numbers.back().toUtf8() + '\n';
    }
    {
        QFile file(dir.filePath(QStringLiteral("numbers.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list);
    }
    const QString numbersFile = dir.filePath(QStringLiteral("numbers.txt"));
    for (const char *name : {"first", "second"}) {
        QProcess create;
        Start(create, QStringLiteral("create"), kDataRoot,
              {QStringLiteral("create"), QStringLiteral("--name"), QLatin1String(name), QStringLiteral("--numbers"),
               numbersFile, QStringLiteral("--text"), QStringLiteral("Hi"), QStringLiteral("--reports")});
        ASSERT_EQ(Finish(create, QStringLiteral("create")), 0);
    }

    // Two PCs; the second's own data folder.
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 1; w <= 2; ++w) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data%1").arg(w))));
        workers.push_back(std::make_unique<QProcess>());
        Start(*workers.back(), QStringLiteral("worker%1").arg(w), dir.filePath(QStringLiteral("data%1").arg(w)),
              {QStringLiteral("work"), QStringLiteral("first"), QStringLiteral("--simulate"), QStringLiteral("2:reports"),
               QStringLiteral("--delivery-log"), dir.filePath(QStringLiteral("delivered%1.jsonl").arg(w)),
               QStringLiteral("--batch"), QStringLiteral("4"), QStringLiteral("--wait-reports"), QStringLiteral("20s"),
               QStringLiteral("--quiet")});
    }
    for (int w = 1; w <= 2; ++w)
        EXPECT_EQ(Finish(*workers[size_t(w - 1)], QStringLiteral("worker%1").arg(w)), 0);

    auto opened = CCampaign_Store::Open(server.Url());
    ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
    CCampaign_Store &store = *opened.value;
    const auto first = store.Find(QStringLiteral("first"));
    ASSERT_TRUE(first.ok() && first.value);
    const auto rows = store.Rows(first.value->id);
    ASSERT_TRUE(rows.ok());
    std::set<QString> owners;
    for (const CCampaign_Row_Record &row : rows.value) {
        EXPECT_EQ(row.state, ECampaign_Row_State::Sent) << row.number.toStdString();
        owners.insert(row.owner);
    }
    EXPECT_EQ(owners.size(), 2u) << "both PCs took part";

    // Every report matched went to the row of its recipient; both PCs' reports matched.
    const auto reports = store.Reports(first.value->id);
    ASSERT_TRUE(reports.ok());
    std::map<qint64, QString> numberOf;
    std::map<qint64, QString> ownerOf;
    for (const CCampaign_Row_Record &row : rows.value) {
        numberOf[row.index] = row.number;
        ownerOf[row.index] = row.owner;
    }
    int wrong = 0;
    std::set<QString> devices, matchedOwners;
    for (const CReport_Record &report : reports.value) {
        if (RecipientMatchKey(numberOf[report.row]) != RecipientMatchKey(report.report.recipient))
            ++wrong;
        devices.insert(report.report.device);
        matchedOwners.insert(ownerOf[report.row]);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(matchedOwners.size(), 2u) << "reports of both PCs matched";
    EXPECT_EQ(devices.size(), 4u) << "two PCs' COM401 and COM402 are four devices";
    const auto deliveries = store.Deliveries(first.value->id);
    ASSERT_TRUE(deliveries.ok());
    EXPECT_EQ(deliveries.value.delivered + deliveries.value.failed + deliveries.value.pending, kRows);
    EXPECT_GE(deliveries.value.delivered, kRows / 2);

    // The status of any PC shows the delivery counts.
    QProcess status;
    Start(status, QStringLiteral("status"), kDataRoot, {QStringLiteral("status"), QStringLiteral("first")});
    ASSERT_EQ(Finish(status, QStringLiteral("status")), 0);
    EXPECT_TRUE(Output(QStringLiteral("status.out"))
                    .contains(QStringLiteral("Delivered %1, Failed %2, Pending %3")
                                  .arg(deliveries.value.delivered)
                                  .arg(deliveries.value.failed)
                                  .arg(deliveries.value.pending)))
        << Output(QStringLiteral("status.out")).toStdString();

    // The STOP replies read at either PC, kept on the server with the row they answer.
    const auto replies = store.Replies();
    ASSERT_TRUE(replies.ok());
    std::set<QString> stopped;
    for (const CReply_Record &reply : replies.value) {
        EXPECT_EQ(reply.run, first.value->id);
        EXPECT_EQ(RecipientMatchKey(numberOf[reply.row]), RecipientMatchKey(reply.reply.sender));
        if (reply.reply.optOut)
            stopped.insert(reply.reply.sender);
    }
    ASSERT_FALSE(stopped.empty()) << "no STOP reply was read: one in five recipients sends one";

    // A third PC whose own Opt-out list holds a number nobody answered with STOP.
    QString localOptOut;
    for (const QString &number : numbers) {
        if (!stopped.count(number)) {
            localOptOut = number;
            break;
        }
    }
    ASSERT_TRUE(AddOptOut(CExclusion_Store::ForPaths(AppPaths()), localOptOut).ok());
    QProcess third;
    Start(third, QStringLiteral("worker3"), kDataRoot,
          {QStringLiteral("work"), QStringLiteral("second"), QStringLiteral("--simulate"), QStringLiteral("4"),
           QStringLiteral("--delivery-log"), dir.filePath(QStringLiteral("delivered3.jsonl")), QStringLiteral("--quiet")});
    EXPECT_EQ(Finish(third, QStringLiteral("worker3")), 0);
    const auto second = store.Find(QStringLiteral("second"));
    ASSERT_TRUE(second.ok() && second.value);
    const auto secondRows = store.Rows(second.value->id);
    ASSERT_TRUE(secondRows.ok());
    const std::map<QString, int> delivered = Delivered(dir.filePath(QStringLiteral("delivered3.jsonl")));
    for (const CCampaign_Row_Record &row : secondRows.value) {
        const bool out = stopped.count(row.number) || row.number == localOptOut;
        EXPECT_EQ(row.state, out ? ECampaign_Row_State::Excluded : ECampaign_Row_State::Sent) << row.number.toStdString();
        EXPECT_EQ(delivered.count(row.number) != 0, !out) << row.number.toStdString();
    }
    std::cout << "campaign reports: " << reports.value.size() << " matched, " << wrong << " wrong; delivered "
              << deliveries.value.delivered << ", failed " << deliveries.value.failed << ", pending "
              << deliveries.value.pending << "; STOP replies " << stopped.size() << std::endl;
}

} // namespace
