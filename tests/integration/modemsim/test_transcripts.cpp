// Golden transcripts: conversations with a simulated modem captured once, one file each
// under transcripts/, replayed byte for byte. A "> " line is written to the modem, the
// "< " line after it is everything the modem must answer (C escapes \r \n \xHH \\).

#include "bulksms_test_paths.h"
#include "modem_profile.h"
#include "modem_simulator.h"
#include "pseudo_terminal.h"
#include "qstring_printer.h"
#include "transcript.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString transcriptDir = QStringLiteral(BULKSMS_SOURCE_DIR "/tests/integration/modemsim/transcripts");

class Transcript : public ::testing::TestWithParam<QString>
{
};

TEST_P(Transcript, ReplaysByteForByte)
{
    const CTranscript t = LoadTranscript(QDir(transcriptDir).filePath(GetParam()));
    ASSERT_TRUE(t.loaded) << GetParam().toStdString();
    const QString profileName = t.headers.value(QStringLiteral("profile"));
    // Each "> " step, with the answer recorded after it.
    struct CExchange
    {
        QByteArray send;
        QByteArray expect;
        int line = 0;
    };
    std::vector<CExchange> steps;
    for (const CTranscript_Step &step : t.steps) {
        if (step.toModem) {
            steps.push_back({step.bytes, {}, step.line});
        } else {
            ASSERT_FALSE(steps.empty()) << "line " << step.line;
            steps.back().expect = step.bytes;
        }
    }
    const auto profile = BuiltInProfile(profileName);
    ASSERT_TRUE(profile.has_value()) << profileName.toStdString();

    CModem_Simulator sim;
    CModem_Simulator::COptions options;
    options.profiles = {*profile};
    ASSERT_TRUE(sim.Start(options));
    CPty_Client client(sim.PortPaths().first());
    for (const CExchange &step : steps) {
        client.Write(step.send);
        QByteArray got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (got.size() < step.expect.size() && std::chrono::steady_clock::now() < deadline)
            got += client.ReadFor(20);
        got += client.ReadFor(30); // nothing more may follow
        EXPECT_EQ(got, step.expect) << GetParam().toStdString() << " line " << step.line;
    }
}

std::vector<QString> TranscriptFiles()
{
    std::vector<QString> files;
    for (const QString &name : QDir(transcriptDir).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        files.push_back(name);
    return files;
}

INSTANTIATE_TEST_SUITE_P(Files, Transcript, ::testing::ValuesIn(TranscriptFiles()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             return info.param.section(QLatin1Char('.'), 0, 0).toStdString();
                         });

} // namespace

