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
    CCli_Result Send(QStringList args) { return Run(QStringLiteral("send"), std::move(args)); }
    CCli_Result Run(const QString &command, QStringList args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_PORTS"), fx.sim.PortsSetting());
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), fx.dir.path());
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        args.prepend(command);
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
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--quota"), QStringLiteral("COM401=-1")},
        {QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--port"),
         QStringLiteral("COM401"), QStringLiteral("--quota"), QStringLiteral("COM401=2,COM401=auto")},
    };
    for (const QStringList &args : cases)
        EXPECT_EQ(Send(args).exitCode, 2) << args.join(u' ').toStdString();
}

// Ten numbers, COM401 may send 3 and COM402 4: the "lesser than" question is
// answered by --continue-without-failed, each modem sends exactly its share, and the
// summary shows each share and its use.
TEST_F(SendCli, QuotasHoldAndTheQuestionNeedsAnAnswer)
{
    QByteArray list;
    for (int i = 0; i < 10; ++i)
        list += QByteArray("+44770090010") + QByteArray::number(i) + '\n';
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), list);
    const QStringList args{QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                           QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--port"),
                           QStringLiteral("COM402"), QStringLiteral("--quota"), QStringLiteral("COM401=3,com402=4"),
                           QStringLiteral("--quiet")};
    const CCli_Result refused = Send(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The Total number of SMS in list is 10\nBut only 7 messages")))
        << refused.err.toStdString();
    EXPECT_TRUE(fx.sim.Deliveries().empty());

    const CCli_Result r = Send(args + QStringList{QStringLiteral("--continue-without-failed")});
    EXPECT_EQ(r.exitCode, 1) << "three rows stay unsent";
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sent 7, Failed 0, Unconfirmed 0, Skipped 0, Excluded 0, Stopped 3")))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(": quota 3, used 3")));
    EXPECT_TRUE(r.out.contains(QStringLiteral(": quota 4, used 4")));
    const QStringList paths = fx.sim.PortPaths();
    int first = 0, second = 0;
    for (const CDelivery_Record &record : fx.sim.Deliveries())
        (record.port == paths[0] ? first : second) += 1;
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 4);
}

TEST_F(SendCli, QuotaRefusalsNameTheirReason)
{
    const QString numbers = WriteFile(QStringLiteral("numbers.txt"), "+447700900001\n+447700900002\n");
    const QStringList base{QStringLiteral("--numbers"), numbers, QStringLiteral("--text"), QStringLiteral("Hi"),
                           QStringLiteral("--port"), QStringLiteral("COM401"), QStringLiteral("--quota")};
    const CCli_Result tooMuch = Send(base + QStringList{QStringLiteral("COM401=3")});
    EXPECT_EQ(tooMuch.exitCode, 1);
    EXPECT_TRUE(tooMuch.err.contains(QStringLiteral("should not be greater than"))) << tooMuch.err.toStdString();
    const CCli_Result none = Send(base + QStringList{QStringLiteral("COM401=0"), QStringLiteral("--continue-without-failed")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Please check your Quota Management settings."))) << none.err.toStdString();
    const CCli_Result stranger = Send(base + QStringList{QStringLiteral("COM402=1")});
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_TRUE(stranger.err.contains(QStringLiteral("not a device of the run")));
    const CCli_Result automatic = Send(base + QStringList{QStringLiteral("COM401=auto")});
    EXPECT_EQ(automatic.exitCode, 0) << automatic.err.toStdString();
    EXPECT_TRUE(automatic.out.contains(QStringLiteral(": quota auto, used 2")));
    EXPECT_TRUE(fx.sim.Deliveries().size() == 2u);
}

// Characters 7-bit SMS cannot carry: both sending commands refuse them (naming one)
// unless told to send Unicode or question marks; what the phone gets follows the choice.
struct CNon_Gsm_Row
{
    const char *command;
    const char *flag; // "" for none
    int exitCode;
    const char16_t *received; // nullptr: nothing sent
};

class SendCliNonGsm : public SendCli, public ::testing::WithParamInterface<CNon_Gsm_Row> {};

TEST_P(SendCliNonGsm, RefusesOrSendsAsChosen)
{
    const CNon_Gsm_Row row = GetParam();
    const QString text = QString::fromUtf16(u"Γειά σου!");
    const QString command = QString::fromLatin1(row.command);
    QStringList args{QStringLiteral("--text"), text};
    if (command == u"send")
        args << QStringLiteral("--numbers") << WriteFile(QStringLiteral("n.txt"), "+447700900001\n")
             << QStringLiteral("--port") << QStringLiteral("COM401") << QStringLiteral("--quiet");
    else
        args << QStringLiteral("--to") << QStringLiteral("+447700900001") << QStringLiteral("--port")
             << QStringLiteral("COM401");
    if (*row.flag)
        args << QString::fromLatin1(row.flag);
    const CCli_Result r = Run(command, args);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err.toStdString();
    if (!row.received) {
        EXPECT_TRUE(r.err.contains(QString::fromUtf16(u"\"ε\" (U+03B5)"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--allow-question-marks")));
        EXPECT_TRUE(fx.sim.Deliveries().empty());
        return;
    }
    ASSERT_EQ(fx.sim.Deliveries().size(), 1u);
    EXPECT_EQ(fx.sim.Deliveries().front().text, QString::fromUtf16(row.received));
}

INSTANTIATE_TEST_SUITE_P(Commands, SendCliNonGsm, ::testing::Values(
    CNon_Gsm_Row{"send", "", 2, nullptr},
    CNon_Gsm_Row{"send", "--unicode", 0, u"Γειά σου!"},
    CNon_Gsm_Row{"send", "--allow-question-marks", 0, u"Γ??? ??\?!"},
    CNon_Gsm_Row{"send-one", "", 2, nullptr},
    CNon_Gsm_Row{"send-one", "--unicode", 0, u"Γειά σου!"},
    CNon_Gsm_Row{"send-one", "--allow-question-marks", 0, u"Γ??? ??\?!"}));

} // namespace
