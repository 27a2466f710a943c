#include "cli_command.h"

#include "modem/port_registry.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

std::vector<CCli_Command> &CliCommands()
{
    static std::vector<CCli_Command> commands;
    return commands;
}

void CliOut(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void CliErr(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int CliPortArgument(const QString &text)
{
    if (text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return PortNumberOfName(text);
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

int CliUsageError(const CCli_Command &command, const QString &message)
{
    CliErr(QStringLiteral("bulksms %1: %2").arg(command.name, message));
    CliErr(QStringLiteral("usage: bulksms %1").arg(command.synopsis));
    return 2;
}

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

bool CCli_Options::has(const QString &name) const
{
    if (flags_.contains(name))
        return true;
    return std::any_of(values_.begin(), values_.end(), [&](const auto &v) { return v.first == name; });
}

QString CCli_Options::value(const QString &name) const
{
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bulksms"));
    QStringList args = app.arguments().mid(1);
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
        if (args.contains(u"--help")) {
            CliOut(QStringLiteral("usage: bulksms %1").arg(c.synopsis));
            CliOut(c.summary);
            return 0;
        }
        return c.run(c, args);
    }
    CliErr(QStringLiteral("bulksms: unknown command '%1' (see bulksms --help)").arg(name));
    return 2;
}
