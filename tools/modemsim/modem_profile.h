#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What one simulated modem is: its identity, what it supports, how fast it answers,
// its quirks and the failures it injects. Every difference between modem models is a
// field here; the engine (modem_engine.h) holds no model-specific branch.
//
// A profile is read from JSON (see ProfileFromJson for the field names) or taken from
// the built-in table (BuiltInProfile / BuiltInProfileNames).

// How AT+CSCA? shows the stored service centre number.
enum class EService_Centre_Form {
    Plain,     // +CSCA: "+447785016005",145
    Ucs2Hex,   // the number as UCS-2 hexadecimal (modems whose character set is UCS2)
    GsmPacked, // the number packed into septets, as hexadecimal
    None,      // +CSCA: "",129 (no number stored)
};

// An unsolicited line that appears between replies.
struct CUnsolicited_Line
{
    QString line;          // "^RSSI:17", "RING", "+CMTI: \"SM\",3"
    int afterReplies = 0;  // after the final result of every n-th command (0: never)
    int periodMs = 0;      // also every periodMs while the modem is idle (0: never)
};

// A failure injected into accepted submissions (AT+CMGS bodies that decoded).
// The conditions that are set must all hold; a rule without conditions hits every one.
struct CSubmission_Failure
{
    QString reply;           // final result, "+CMS ERROR: 500" or "+CME ERROR: 10"; empty: never answer
    QString destination;     // regular expression searched in the destination; empty: any
    int everyNth = 0;        // the k-th, 2k-th ... submission of this modem (0: any)
    double probability = 1;  // drawn from the profile's seeded generator
    bool deliver = false;    // the network delivers the message anyway (logged), then the reply
    bool hangup = false;     // instead of the reply the modem goes away (a pulled-out USB modem)
};

struct CModem_Profile
{
    QString name = QStringLiteral("generic");

    // Identity.
    QString manufacturer = QStringLiteral("SIMULATED");
    QString model = QStringLiteral("MODEMSIM-1");
    QString revision = QStringLiteral("1.0.0");
    QString imei = QStringLiteral("356938035643809");
    bool imeiFixed = false;      // set by a profile file's "imei": the simulator keeps it as is;
                                 // otherwise every modem of a simulator gets its own IMEI
    QString imsi = QStringLiteral("234150123456789");
    bool identityPrefix = false; // "+CGMI: X" instead of a bare "X" (also +CGMM, +CGMR, +CGSN)

    // Network and SIM.
    QString serviceCentre = QStringLiteral("+447785016005");
    EService_Centre_Form serviceCentreForm = EService_Centre_Form::Plain;
    QString operatorName = QStringLiteral("SIMNET");
    int signal = 20;  // +CSQ rssi, 0..31 or 99
    // SIM PIN: empty for a SIM without one. With a PIN, AT+CPIN? answers "SIM PIN" until
    // AT+CPIN="<pin>"; three wrong PINs lock the SIM ("SIM PUK") until AT+CPIN="<puk>","<new pin>".
    // AT+CPINR gives the attempts left. The state survives AT&F, not power-on.
    QString pin;
    QString puk = QStringLiteral("12345678");
    int bitErrors = 99;

    // SMS.
    QList<int> formats{0, 1};  // AT+CMGF=? lists these
    QStringList charsets{QStringLiteral("GSM"), QStringLiteral("IRA"), QStringLiteral("UCS2"),
                         QStringLiteral("HEX")};
    QString defaultCharset = QStringLiteral("GSM");
    int defaultFormat = 0;

    // Behaviour after reset (AT&F, ATZ) and at power-on.
    bool echo = true;       // real modems echo by default
    bool echoBody = true;   // with echo on, also echo the text typed after the "> " prompt
    int errorMode = 0;      // AT+CMEE default
    bool silent = false;    // never answers anything
    bool echoOnly = false;  // echoes commands but never answers them

    // Quirks as data. Keys are command texts without the leading "AT", compared without
    // regard to case; a key ending in "*" matches every command that begins with the rest.
    // The value is the list of information lines; when its last line is a final result
    // ("OK", "ERROR", "+CME ERROR: n", "+CMS ERROR: n") that ends the reply, else "OK" does.
    QMap<QString, QStringList> replies;
    QStringList errorCommands;  // commands answered with a plain "ERROR"
    QList<CUnsolicited_Line> unsolicited;
    QStringList unsolicitedOff; // commands that stop the unsolicited lines until power-on ("^CURC=0")
    QStringList unsolicitedOn;  // commands that start them again ("^CURC=1")

    // Timing.
    int commandLatencyMs = 0;  // before each reply
    int submitLatencyMs = 0;   // before the result of an AT+CMGS body
    int baud = 0;              // wire-speed mode: bytes paced at 10 bits each; 0: unpaced;
                               // -1: at the rate the client set on the port
    int bodyTimeoutMs = 60000; // a body without Ctrl-Z or ESC is dropped after this silence

    // Failure injection.
    QList<CSubmission_Failure> failures;
    int hangupAfterSubmissions = 0; // after confirming its n-th submission the modem goes away (0: never)
    quint64 seed = 1;
};

// Names of the built-in profiles, in the order --list-profiles shows them.
QStringList BuiltInProfileNames();
// One line describing a built-in profile.
QString BuiltInProfileSummary(const QString &name);
// A built-in profile by name (case-insensitive); nullopt when there is none.
std::optional<CModem_Profile> BuiltInProfile(const QString &name);

// Reads a profile from JSON. A "base" field names the built-in profile to start from
// (default "generic"); every other field present overrides it. Field names are those of
// CModem_Profile ("serviceCentreForm": "plain" | "ucs2" | "gsm" | "none", "formats": [0,1],
// "replies": {"^CURC=0": []}, "unsolicited": [{"line": "^RSSI:17", "afterReplies": 2}],
// "failures": [{"reply": "+CMS ERROR: 500", "everyNth": 3}], ...). Unknown fields are
// errors, so a typing mistake in a profile file is reported instead of ignored.
std::optional<CModem_Profile> ProfileFromJson(const QJsonObject &object, QString *error);

// Reads a profile file: one JSON object, or an array of objects (one per modem, reused
// in turn when there are more modems than profiles).
std::optional<QList<CModem_Profile>> LoadProfileFile(const QString &path, QString *error);
