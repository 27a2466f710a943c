// Golden transcripts: a recorded modem conversation per file (transcripts/*.txt),
// replayed on a pseudo-terminal. The engine must write exactly the recorded
// commands, in order, and nothing more.
//
// File format: "#" comment; "= key=value ..." the message (mode pdu|text, to,
// text, smsc, unicode, flash, default = the device's own centre, timeout ms);
// "> bytes" what the engine writes; "< bytes" what the modem answers;
// "! sent" or "! error <text>" the outcome. Escapes: \r \n \xHH \\.
#include "bulksms_test_paths.h"
#include "pseudo_terminal.h"
#include "qstring_printer.h"
#include "transcript.h"

#include "core/modem/modem_identification.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"
#include "core/modem/sms_submission.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include <thread>

namespace {

QStringList TranscriptFiles()
{
    const QDir dir(QStringLiteral(BULKSMS_SOURCE_DIR "/tests/unit/modem/transcripts"));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// Plays the modem: checks each write of the engine, sends each answer.
QString Replay(const CPtyPair &pty, const std::vector<CTranscript_Step> &steps)
{
    QByteArray pending;
    for (size_t i = 0; i < steps.size(); ++i) {
        const CTranscript_Step &step = steps[i];
        if (!step.toModem) {
            pty.Send(step.bytes);
            continue;
        }
        while (pending.size() < step.bytes.size()) {
            const QByteArray more = pty.Receive(2000);
            if (more.isEmpty())
                break;
            pending += more;
        }
        if (!pending.startsWith(step.bytes))
            return QStringLiteral("step %1: expected \"%2\", engine wrote \"%3\"")
                .arg(i + 1)
                .arg(QString::fromLatin1(step.bytes.toPercentEncoding(" +=,\"?")),
                     QString::fromLatin1(pending.toPercentEncoding(" +=,\"?")));
        pending.remove(0, step.bytes.size());
    }
    if (!pending.isEmpty())
        return QStringLiteral("engine wrote more: \"%1\"").arg(QString::fromLatin1(pending.toPercentEncoding()));
    return QString();
}

class Transcripts : public ::testing::TestWithParam<QString>
{
};

TEST_P(Transcripts, EngineWritesExactlyTheRecordedCommands)
{
    const CTranscript t = LoadTranscript(GetParam());
    ASSERT_TRUE(t.loaded) << GetParam().toStdString();
    ASSERT_FALSE(t.steps.empty());
    CPtyPair pty;
    CSMSSerialPort port;
    const int timeoutMs = t.message.value(QStringLiteral("timeout"), QStringLiteral("1000")).toInt();
    ASSERT_TRUE(port.OpenDevice(pty.Path(), 7, std::uint32_t(timeoutMs), 9600));

    QString replayError;
    std::jthread modem([&] { replayError = Replay(pty, t.steps); });
    OutgoingSms sms{t.message.value(QStringLiteral("text")), t.message.value(QStringLiteral("smsc")),
                    t.message.value(QStringLiteral("to")), 0};
    CSubmit_Options options;
    options.pacing = CPacing::Zero();
    options.defaultSmsc = t.message.value(QStringLiteral("default"));
    options.format = {t.message.value(QStringLiteral("flash")) == u"1", t.message.value(QStringLiteral("unicode")) == u"1"};
    QString outcome = QStringLiteral("sent");
    try {
        const ESubmit_Outcome result = t.message.value(QStringLiteral("mode")) == u"text" ? SubmitText(port, sms, options)
                                                                                          : SubmitPdu(port, sms, options);
        if (result == ESubmit_Outcome::Unconfirmed)
            outcome = QStringLiteral("unconfirmed");
    } catch (const CSMSException &e) {
        outcome = QStringLiteral("error ") + e.Message();
    }
    modem.join();
    EXPECT_EQ(replayError, QString());
    EXPECT_EQ(outcome, t.outcome);
    EXPECT_EQ(pty.Receive(100), QByteArray()) << "written after the recorded conversation";
}

INSTANTIATE_TEST_SUITE_P(Recorded, Transcripts, ::testing::ValuesIn(TranscriptFiles()),
                         [](const auto &info) { return QFileInfo(info.param).completeBaseName().toStdString(); });

} // namespace
