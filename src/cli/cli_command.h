#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One sub-command of the `bulksms` front end. Each command lives in its own file and
// registers itself with a static CCli_Registration, so adding a command touches no
// other file.
struct CCli_Command
{
    QString name;
    QString synopsis; // one usage line, without the program name
    QString summary;  // one sentence for --help
    // Gets the command itself (for its usage text) and the arguments after its name;
    // returns the exit code (0 success, 1 failure, 2 usage error).
    std::function<int(const CCli_Command &self, const QStringList &args)> run;
};

std::vector<CCli_Command> &CliCommands();

struct CCli_Registration
{
    explicit CCli_Registration(CCli_Command command) { CliCommands().push_back(std::move(command)); }
};

// Output helpers that write UTF-8 lines. A standard output whose reader went away
// (`| head`) is said once on stderr; the command goes on and writes no more to it.
void CliOut(const QString &line);
void CliErr(const QString &line);
// CliOut, and the line leaves the buffer at once: a killed command keeps what it printed.
void CliOutNow(const QString &line);

// Text from a device, fit for a terminal: control characters (but line feed and tab)
// become "?".
QString CliPrintable(const QString &text);

// The port number of "COM7", "com7" or "7" (1 to kMaxPortNumber); 0 when it is none
// of these.
int CliPortArgument(const QString &text);

// A --port choice "COMn[:pdu|:text][:smsc=NUMBER]" of `send` and `connect`: the port,
// and the mode and service centre when given (the number unchecked; each command
// judges it). Null, with the offending part in *badPart, when it is none.
struct CCli_Port_Choice
{
    int portNumber = 0;
    std::optional<bool> textMode;
    std::optional<QString> smsc;
};
std::optional<CCli_Port_Choice> CliPortChoice(const QString &text, QString *badPart = nullptr);

// True when a message may go as asked: it fits the GSM alphabet, or --unicode or
// --allow-question-marks was given. Otherwise prints why it is refused (naming the
// first such character and the recipient) and returns false; the command exits 2.
bool CliAcceptsMessageCharacters(const QString &command, const QString &message, const QString &recipient,
                                 bool unicode, bool allowQuestionMarks);

// Prints "bulksms <command>: <message>" and the command's usage; returns 2.
int CliUsageError(const CCli_Command &command, const QString &message);

// Small option reader: "--name value" and "--flag" forms.
class CCli_Options
{
public:
    CCli_Options(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions);
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    bool has(const QString &name) const;
    QString value(const QString &name) const;
    QStringList positional() const { return positional_; }

private:
    QStringList flags_;
    QList<QPair<QString, QString>> values_;
    QStringList positional_;
    QString error_;
};
