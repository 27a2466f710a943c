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

// What the network answers after a submission that asked for a status report (TP-SRR).
// A status of 0x20..0x3F (the service centre still trying) is followed by a final
// "delivered" report (0x00) after another delay.
struct CReport_Status
{
    int status = 0; // TP-ST: 0x00 delivered, 0x30 still trying, 0x41/0x45 failed ...
    int weight = 1;
};

struct CStatus_Report_Settings
{
    bool enabled = false;
    int minDelayMs = 500;  // after the submission was confirmed
    int maxDelayMs = 2000;
    QList<CReport_Status> statusMix{{0x00, 1}};
    double lostRate = 0;      // reports the network never sends
    double duplicateRate = 0; // reports that arrive twice
};

// Recipients who answer: after a message of ours was delivered, some send a reply back.
struct CRecipient_Replies
{
    double rate = 0;   // share of messages (first parts) answered
    QString text = QStringLiteral("STOP");
    int minDelayMs = 1000;
    int maxDelayMs = 3000;
    QString alphabet = QStringLiteral("auto"); // "gsm7", "ucs2" or "auto" (UCS-2 when the text needs it)
    bool reference16 = false;                  // 16-bit concatenation reference for long replies
    bool shuffleParts = false;                 // the parts of a long reply arrive in a random order
    int partGapMs = 0;                         // between two parts
};

// A message the network delivers to the modem (SMS-DELIVER), split into parts when long.
struct CNetwork_Message
{
    QString sender;
    QString text;
    QString time;      // service centre time stamp, ISO 8601; empty: when it arrives
    int atMs = 0;      // after power-on (a profile's script) or after the request (a test's)
    int parts = 0;     // parts to split it into; 0: as few as the text needs
    QList<int> order;  // the order the parts arrive in ([2,1,3]); empty: 1, 2, 3 ...
    int partGapMs = 0; // between two parts
    bool shuffle = false; // without an order: the parts arrive in a random order
    QString alphabet = QStringLiteral("auto");
    bool reference16 = false;
    int reference = -1; // concatenation reference; -1: the modem's next one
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
    int promptLatencyMs = -1;  // before the "> " prompt of AT+CMGS (-1: commandLatencyMs), as a
                               // modem on a loaded machine that shows it after the client's time-out
    int baud = 0;              // wire-speed mode: bytes paced at 10 bits each; 0: unpaced;
                               // -1: at the rate the client set on the port
    int bodyTimeoutMs = 60000; // a body without Ctrl-Z or ESC is dropped after this silence

    // What happens after a message: status reports, replies, incoming messages and the
    // stores they are kept in.
    CStatus_Report_Settings statusReports;
    CRecipient_Replies recipientReplies;
    QList<CNetwork_Message> incoming;
    // Message stores and their capacity (messages). "SR" takes status reports only.
    QMap<QString, int> storageCapacity{{QStringLiteral("SM"), 30}, {QStringLiteral("ME"), 30}};
    QString reportStore = QStringLiteral("SR"); // where <ds>=2 keeps reports, as +CDSI names it
    QList<int> cnmiModes{0, 1, 2};  // AT+CNMI values the modem accepts; others are ERROR
    QList<int> cnmiMt{0, 1, 2, 3};
    QList<int> cnmiBm{0, 2};
    QList<int> cnmiDs{0, 1, 2};     // [0, 2]: a modem that refuses to route reports directly
    QList<int> cnmiBfr{0, 1};
    int ackTimeoutMs = 15000;       // AT+CSMS=1: time a +CMT/+CDS has for its AT+CNMA
    int smsService = 0;             // the AT+CSMS service at power-on and after AT&F (1: phase 2+)
    bool reportAddressInText = true; // text-mode +CDS/+CMGR of a report show the recipient
    bool refuseSubmitWhenFull = false; // AT+CMGS asking for a report, report store full: +CMS ERROR: 322
    QString memoryFullIndication;   // line sent when a store fills up ("^SMMEMFULL: \"SM\""); empty: none
    int firstMessageReference = 0;  // TP-MR of the first submission (wraps at 256)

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

// One incoming message from JSON (the objects of a profile's "incoming" list).
std::optional<CNetwork_Message> IncomingFromJson(const QJsonObject &object, QString *error);

// Reads a profile file: one JSON object, or an array of objects (one per modem, reused
// in turn when there are more modems than profiles).
std::optional<QList<CModem_Profile>> LoadProfileFile(const QString &path, QString *error);
