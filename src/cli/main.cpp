/*
 * Entry point and shared output helpers for the `bulksms` command line. main ignores SIGPIPE,
 * builds the Qt core application and passes the arguments after the program name to Dispatch,
 * which prints help or the version, or runs the registered command of that name. FinishOutput then
 * flushes stdout and turns a failed write into a failing exit code. CliOut and CliOutNow write
 * lines to stdout, and CliErr writes them to stderr. Once a stdout write fails with EPIPE, the
 * file-level flag stdoutClosed silences every later stdout write so the command goes on without
 * it. The file also holds the option parser CCli_Options and the parsers for port arguments.
 */
#include "cli_command.h"

#include "core/modem/pdu_encoder.h"
#include "core/modem/port_registry.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <stdio_ext.h>

// A function-local static, so the registry exists from its first use and is shared by every
// caller; commands are pushed onto it, and PrintHelp sorts a copy so the registration order stays
// as it is.
std::vector<CCli_Command> &CliCommands()
{
    static std::vector<CCli_Command> commands;
    return commands;
}

namespace {

// Set only by NoteOutputFailure and never cleared; CliOut, CliOutNow and FinishOutput all test it
// before touching stdout.
bool stdoutClosed = false; // its reader went away: nothing more is written to it

// After a failed write or flush of stdout (errno from it).
void NoteOutputFailure()
{
    // Only EPIPE counts as the reader having gone; any other error, such as a full disk, leaves
    // the flag unset so FinishOutput reports it as a failure. The early return also keeps the
    // notice to a single line.
    if (stdoutClosed || errno != EPIPE)
        return;
    stdoutClosed = true;
    // Discarding the unwritten buffer means nothing is left for a later flush to fail on, and
    // clearing the error indicator keeps ferror from flagging the stream again.
    __fpurge(stdout);
    std::clearerr(stdout);
    CliErr(QStringLiteral("bulksms: the standard output was closed; going on without it"));
}

} // namespace

void CliOut(const QString &line)
{
    if (stdoutClosed)
        return;
    const QByteArray bytes = line.toUtf8() + '\n';
    // errno is cleared first so that NoteOutputFailure judges the error of this write and not a
    // value left over from an earlier call.
    errno = 0;
    // A short write, or an error indicator left set by an earlier buffered flush, both count as a
    // failed write.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::ferror(stdout))
        NoteOutputFailure();
}

void CliOutNow(const QString &line)
{
    CliOut(line);
    errno = 0;
    // The flush pushes the line out at once so a reader on a pipe sees it while a run is still
    // going; it is skipped once the reader has gone.
    if (!stdoutClosed && std::fflush(stdout) != 0)
        NoteOutputFailure();
}

// Replaces C0 control characters other than newline and tab, plus DEL and the C1 range 0x7F–0x9F,
// with '?'. For example, "a\x1b[31m" becomes "a?[31m"; characters from 0xA0 up are kept.
QString CliPrintable(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u < 0xA0))
            c = u'?';
    }
    return out;
}

void CliErr(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // The result of the write is not checked, because there is nowhere left to report a failure of
    // stderr.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Returns the port number, or 0 for text that is not a port. For example "com7" gives 7, while
// "COM", "COM40l", "COM+5" and "0" all give 0.
int CliPortArgument(const QString &text)
{
    // Digits and nothing else after the optional "COM": "COM40l" is no port, not COM40.
    const QString digits = text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? text.mid(3) : text;
    // At most nine digits keeps toInt inside the int range (999,999,999 is below INT_MAX) before
    // the kMaxPortNumber bound is applied.
    if (digits.isEmpty() || digits.size() > 9)
        return 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    const int n = digits.toInt();
    return n <= kMaxPortNumber ? n : 0;
}

// Parses a colon-separated port choice. For example "COM3:text:smsc=+123" gives port 3, text mode
// and SMSC "+123". When the modes are repeated the last one wins. When the port itself is bad the
// function fails and badPart receives that first part; empty text therefore fails with an empty
// badPart.
std::optional<CCli_Port_Choice> CliPortChoice(const QString &text, QString *badPart)
{
    const QStringList parts = text.split(u':');
    CCli_Port_Choice choice;
    choice.portNumber = CliPortArgument(parts.front());
    // Without a valid port the loop starts at part 0, so the port text itself falls into the
    // failing branch.
    for (qsizetype i = choice.portNumber > 0 ? 1 : 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (choice.portNumber > 0 && (part == u"pdu" || part == u"text")) {
            choice.textMode = part == u"text";
        } else if (choice.portNumber > 0 && part.startsWith(QLatin1String("smsc="))) {
            choice.smsc = part.mid(5);
        } else {
            if (badPart)
                *badPart = part;
            return std::nullopt;
        }
    }
    return choice;
}

// True when the message fits 7-bit SMS or the caller allows otherwise; an empty result from
// FirstNonGsmCharacter is taken as a fit. Only the first character that does not fit is named in
// the error.
bool CliAcceptsMessageCharacters(const QString &command, const QString &message, const QString &recipient,
                                 bool unicode, bool allowQuestionMarks)
{
    if (unicode || allowQuestionMarks)
        return true;
    const QString character = FirstNonGsmCharacter(message);
    if (character.isEmpty())
        return true;
    CliErr(QStringLiteral("bulksms %1: the message to %2 holds characters that 7-bit SMS cannot carry, for example %3; "
                          "give --unicode to send it as Unicode, or --allow-question-marks to send such characters as \"?\"")
               .arg(command, recipient, NonGsmCharacterName(character)));
    return false;
}

int CliUsageError(const CCli_Command &command, const QString &message)
{
    CliErr(QStringLiteral("bulksms %1: %2").arg(command.name, message));
    CliErr(QStringLiteral("usage: bulksms %1").arg(command.synopsis));
    // 2 is the usage-error exit status that the help text lists.
    return 2;
}

// An argument starting with "--" is an option and everything else is positional, including "-x"
// and "-". Parsing stops at the first error, leaving error_ set and the remaining arguments
// unread.
CCli_Options::CCli_Options(const QStringList &args, const QStringList &valueOptions,
                         const QStringList &flagOptions)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a.startsWith(u"--")) {
            const QString name = a.mid(2);
            if (flagOptions.contains(name)) {
                flags_ << name;
            } else if (valueOptions.contains(name)) {
                if (i + 1 >= args.size()) {
                    error_ = QStringLiteral("option %1 needs a value").arg(a);
                    return;
                }
                // The next argument is taken as the value whatever it looks like, so with "--out
                // --quiet" the value of out is "--quiet".
                values_.append({name, args[++i]});
            } else {
                error_ = QStringLiteral("unknown option %1").arg(a);
                return;
            }
        } else {
            positional_ << a;
        }
    }
}

// True for a flag that was given and also for a value option that was given.
bool CCli_Options::has(const QString &name) const
{
    if (flags_.contains(name))
        return true;
    return std::any_of(values_.begin(), values_.end(), [&](const auto &v) { return v.first == name; });
}

QString CCli_Options::value(const QString &name) const
{
    // The search runs backwards, so the last occurrence wins: "--wait 5 --wait 9" gives "9". An
    // option never given yields an empty string.
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return {};
}

namespace {

void PrintHelp()
{
    CliOut(QStringLiteral("usage: bulksms <command> [options]"));
    CliOut(QString());
    CliOut(QStringLiteral("Sends SMS in bulk through GSM modems on serial ports; this is the command-line front end."));
    CliOut(QString());
    CliOut(QStringLiteral("Commands:"));
    auto commands = CliCommands();
    std::sort(commands.begin(), commands.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (const auto &c : commands) {
        CliOut(QStringLiteral("  bulksms %1").arg(c.synopsis));
        CliOut(QStringLiteral("      %1").arg(c.summary));
    }
    CliOut(QString());
    CliOut(QStringLiteral("Settings (environment):"));
    CliOut(QStringLiteral("  BULKSMS_DATA_DIR  folder that holds BULK_SMS_DATA (default: the program's folder"));
    CliOut(QStringLiteral("                    when writable, else $XDG_DATA_HOME/zenq-bulk-sms)"));
    CliOut(QStringLiteral("  BULKSMS_PORTS     extra serial device paths, colon-separated, listed after the"));
    CliOut(QStringLiteral("                    USB, ACM, Bluetooth and real serial ports"));
    CliOut(QStringLiteral("  BULKSMS_TRACE     set to 1 to print the diagnostic trace on stderr"));
    CliOut(QString());
    CliOut(QStringLiteral("Exit status: 0 success, 1 failure, 2 usage error."));
}

// Output that did not reach its file (a full disk, a closed pipe) fails the command,
// whatever it did before.
// A reader that went away was said already and is no failure of the command.
int FinishOutput(int exitCode)
{
    if (stdoutClosed)
        return exitCode;
    errno = 0;
    // The final flush catches failures of lines that CliOut only buffered and so could not see
    // fail.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return exitCode;
    NoteOutputFailure();
    // If the flush failed with EPIPE, the notice has already been printed and the exit code is
    // kept as it is.
    if (stdoutClosed)
        return exitCode;
    CliErr(QStringLiteral("bulksms: cannot write the output: %1")
               .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
    // A success becomes 1; an existing failure code, such as 2 for a usage error, is kept.
    return exitCode == 0 ? 1 : exitCode;
}

// The exit code of one invocation (arguments after the program name).
int Dispatch(QStringList args)
{
    // No command at all prints the help and exits with the usage status.
    if (args.isEmpty()) {
        PrintHelp();
        return 2;
    }
    const QString name = args.takeFirst();
    if (name == u"--help" || name == u"-h" || name == u"help") {
        PrintHelp();
        return 0;
    }
    if (name == u"--version") {
        CliOut(QStringLiteral("bulksms " BULKSMS_VERSION));
        return 0;
    }
    for (const auto &c : CliCommands()) {
        if (c.name != name)
            continue;
        // "--help" anywhere among the command's arguments prints its usage instead of running it,
        // even where it would have been an option's value.
        if (args.contains(u"--help")) {
            CliOut(QStringLiteral("usage: bulksms %1").arg(c.synopsis));
            CliOut(c.summary);
            return 0;
        }
        // The command receives its own entry and the arguments that follow its name.
        return c.run(c, args);
    }
    CliErr(QStringLiteral("bulksms: unknown command '%1' (see bulksms --help)").arg(name));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // A closed output pipe is an error of the write (EPIPE), not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bulksms"));
    // Every exit code passes through FinishOutput, so a failed final flush of stdout can still
    // change it.
    return FinishOutput(Dispatch(app.arguments().mid(1)));
}
