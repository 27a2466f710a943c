// modemsim: simulated AT modems on pseudo-terminals.
//
//   modemsim --dir DIR [--count N] [--profile NAME[,NAME...] | --profile-file FILE]
//            [--log FILE] [--network-log FILE] [--baud N|client]
//   modemsim --list-profiles
//   modemsim --join LOG

#include "delivery_log.h"
#include "modem_profile.h"
#include "modem_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <csignal>
#include <optional>
#include <cstdio>

namespace {

// Flushed at once so that a script reading the pipe sees each line, such as the port listing, as
// soon as it is printed.
void Print(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Error lines go to standard error with the program name in front, which keeps them out of the
// output a script parses.
void PrintError(const QString &line)
{
    std::fputs(("modemsim: " + line).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

int ListProfiles()
{
    // A negative field width left-aligns, so the name is padded to 14 columns and the summaries
    // line up.
    for (const QString &name : BuiltInProfileNames())
        Print(QStringLiteral("%1  %2").arg(name, -14).arg(BuiltInProfileSummary(name)));
    return 0;
}

// Reads the whole delivery log, joins the parts of concatenated messages and prints each message
// as one compact JSON line. Unreadable lines are only reported and leave the exit status 0; only a
// missing file gives 1.
int Join(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        PrintError(QStringLiteral("%1 does not exist").arg(path));
        return 1;
    }
    int bad = 0;
    for (const CJoined_Message &m : JoinDeliveries(ReadDeliveryLog(path, &bad)))
        Print(QString::fromUtf8(QJsonDocument(m.ToJson()).toJson(QJsonDocument::Compact)));
    if (bad > 0)
        PrintError(QStringLiteral("%1 lines of %2 are not delivery records").arg(bad).arg(path));
    return 0;
}

// The options of one simulator run, or the exit status of a run that ends early
// (a listing, a join, a usage error).
struct CParsed
{
    // Set only when the simulator should run; when empty, main returns exitCode without starting
    // anything.
    std::optional<CModem_Simulator::COptions> options;
    int exitCode = 0;
};

// The modems' profiles: from --profile-file, or the built-in names of --profile
// used in turn; --baud applied to each.
std::optional<QList<CModem_Profile>> ChooseProfiles(const QCommandLineParser &parser, const QCommandLineOption &profileOption,
                                                    const QCommandLineOption &profileFileOption,
                                                    const QCommandLineOption &baudOption)
{
    QList<CModem_Profile> choices;
    QString error;
    if (parser.isSet(profileFileOption)) {
        const auto loaded = LoadProfileFile(parser.value(profileFileOption), &error);
        if (!loaded) {
            PrintError(error);
            return std::nullopt;
        }
        choices = *loaded;
    } else {
        // Without either option, the generic profile is used. Blank entries, as in "a,,b", are
        // skipped, and names are trimmed before the lookup.
        const QString names = parser.isSet(profileOption) ? parser.value(profileOption) : QStringLiteral("generic");
        for (const QString &name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto profile = BuiltInProfile(name.trimmed());
            if (!profile) {
                PrintError(QStringLiteral("unknown profile \"%1\" (see --list-profiles)").arg(name));
                return std::nullopt;
            }
            choices.append(*profile);
        }
    }
    if (parser.isSet(baudOption)) {
        bool ok = false;
        const QString value = parser.value(baudOption);
        // "client" is stored as -1, which the engine reads as following the speed the client sets.
        // Any other value must parse as a non-negative integer, and 0 means no pacing at all.
        const int baud = value == QLatin1String("client") ? -1 : value.toInt(&ok);
        if (value != QLatin1String("client") && (!ok || baud < 0)) {
            PrintError(QStringLiteral("--baud must be a number of bits per second, or \"client\""));
            return std::nullopt;
        }
        // The override replaces the baud of every chosen profile, including profiles loaded from a
        // file.
        for (CModem_Profile &p : choices)
            p.baud = baud;
    }
    return choices;
}

CParsed ParseArguments(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated AT modems on pseudo-terminals."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder for the ttySIM<n> symlinks."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Number of modems (default 1)."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption profileOption(
        QStringLiteral("profile"),
        QStringLiteral("Built-in profile(s), comma separated, used in turn (default generic)."), QStringLiteral("NAME"));
    const QCommandLineOption profileFileOption(QStringLiteral("profile-file"),
                                               QStringLiteral("JSON profile file (an object or an array)."),
                                               QStringLiteral("FILE"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Delivery log (default DIR/delivered.jsonl)."), QStringLiteral("FILE"));
    const QCommandLineOption networkLogOption(
        QStringLiteral("network-log"),
        QStringLiteral("Status reports and incoming messages the network sent (default DIR/network.jsonl)."),
        QStringLiteral("FILE"));
    const QCommandLineOption baudOption(QStringLiteral("baud"),
                                        QStringLiteral("Wire-speed mode for every modem: pace bytes at this rate (\"client\": at the rate the client sets)."),
                                        QStringLiteral("N"));
    const QCommandLineOption listOption(QStringLiteral("list-profiles"), QStringLiteral("Names the built-in profiles."));
    const QCommandLineOption joinOption(QStringLiteral("join"),
                                        QStringLiteral("Prints the messages of a delivery log with their parts joined."),
                                        QStringLiteral("LOG"));
    parser.addOptions({dirOption, countOption, profileOption, profileFileOption, logOption, networkLogOption, baudOption, listOption,
                       joinOption});
    // process() handles --help itself and ends the program on unknown options.
    parser.process(app);

    // --list-profiles and --join win over every other option and end the run with their own
    // status; usage errors below return 2.
    if (parser.isSet(listOption))
        return {std::nullopt, ListProfiles()};
    if (parser.isSet(joinOption))
        return {std::nullopt, Join(parser.value(joinOption))};
    if (!parser.isSet(dirOption)) {
        PrintError(QStringLiteral("--dir is required (see --help)"));
        return {std::nullopt, 2};
    }
    if (parser.isSet(profileOption) && parser.isSet(profileFileOption)) {
        PrintError(QStringLiteral("give --profile or --profile-file, not both"));
        return {std::nullopt, 2};
    }
    bool ok = false;
    // The option has a default of "1", so an unset --count still parses.
    const int count = parser.value(countOption).toInt(&ok);
    if (!ok || count < 1 || count > 256) {
        PrintError(QStringLiteral("--count must be between 1 and 256"));
        return {std::nullopt, 2};
    }
    const auto choices = ChooseProfiles(parser, profileOption, profileFileOption, baudOption);
    if (!choices)
        return {std::nullopt, 2};

    CModem_Simulator::COptions options;
    // Made absolute so that the symlink folder and the default log paths below do not depend on
    // the working directory.
    options.directory = QDir(parser.value(dirOption)).absolutePath();
    options.logPath = parser.isSet(logOption) ? parser.value(logOption)
                                              : QDir(options.directory).filePath(QStringLiteral("delivered.jsonl"));
    options.networkLogPath = parser.isSet(networkLogOption) ? parser.value(networkLogOption)
                                                            : QDir(options.directory).filePath(QStringLiteral("network.jsonl"));
    options.profiles.clear();
    for (int i = 0; i < count; ++i) {
        // Profiles are reused in turn: with choices A,B and --count 5, the modems get A,B,A,B,A.
        CModem_Profile p = (*choices)[i % choices->size()];
        // From the second round on, the last three IMEI digits are raised by i modulo 1000. For
        // example, an IMEI ending in 998 used for modem 2 ends in 000.
        if (i >= choices->size()) // each modem its own IMEI, so their messages stay apart
            p.imei = p.imei.left(p.imei.size() - 3) + QStringLiteral("%1").arg((p.imei.right(3).toInt() + i) % 1000, 3, 10, QLatin1Char('0'));
        options.profiles.append(p);
    }
    return {options, 0};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("modemsim"));
    const CParsed parsed = ParseArguments(app);
    if (!parsed.options)
        return parsed.exitCode;
    const CModem_Simulator::COptions &options = *parsed.options;

    // The simulator's thread inherits the blocked stopSignals; this thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before Start(), since threads created later copy this mask. Without it, a
    // SIGINT could end the process by its default action before Stop() runs.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CModem_Simulator simulator;
    QString error;
    if (!simulator.Start(options, &error)) {
        PrintError(error);
        return 1;
    }
    const QStringList links = simulator.PortPaths();
    const QStringList terminals = simulator.TerminalPaths();
    // The listing pairs the i-th symlink, terminal and profile.
    for (int i = 0; i < links.size(); ++i)
        Print(QStringLiteral("%1 -> %2 (%3)").arg(links[i], terminals[i], options.profiles[i].name));
    Print(QStringLiteral("delivery log: %1").arg(options.logPath));
    Print(QStringLiteral("network log: %1").arg(options.networkLogPath));
    Print(QStringLiteral("BULKSMS_PORTS=%1").arg(simulator.PortsSetting()));

    int signal = 0;
    // The main thread only blocks here; it never runs a Qt event loop. Either signal leads to
    // Stop() and exit status 0.
    sigwait(&stopSignals, &signal);
    simulator.Stop();
    return 0;
}
