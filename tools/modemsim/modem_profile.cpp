/*
 * Builds modem profiles, either from a table of named built-ins or from JSON. Each built-in is a
 * change applied to a default-constructed profile; "generic" changes nothing. ProfileFromJson
 * starts from the built-in named by "base", then passes each other key to its reader in
 * FieldReaders, which writes one field or merges one nested object. Once every key is read, it
 * checks the rules that span fields. Errors come back through a QString out-parameter: a reader
 * may write a detailed message, or leave it empty and get a generic one. LoadProfileFile applies
 * this to a file holding one object or an array of them, and IncomingFromJson checks a scripted
 * incoming message the same way.
 */
#include "modem_profile.h"

#include "sms_encoder.h"


#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <functional>

using namespace network_pdu;

namespace {

// One entry of the built-in table. FindBuiltIn matches name without regard to case,
// BuiltInProfileSummary returns summary, and BuiltInProfile runs apply.
struct CBuilt_In
{
    // Copied into the profile's name before apply runs, so a profile reports the table's spelling
    // even when looked up in another case.
    const char *name;
    const char *summary;
    // Receives a default-constructed profile that already carries its name; it only sets the
    // fields it differs in.
    std::function<void(CModem_Profile &)> apply; // changes to the generic profile
};

// Huawei sticks: vendor commands that other programs send them, and the ^RSSI/^MODE/^BOOT
// lines that arrive between replies until AT^CURC=0 turns them off (E173, E1550).
void ApplyHuawei(CModem_Profile &p)
{
    p.manufacturer = QStringLiteral("huawei");
    p.model = QStringLiteral("E173");
    p.revision = QStringLiteral("11.126.85.00.209");
    p.imei = QStringLiteral("861234567890123");
    // Equals the value in the ^RSSI line below, so AT+CSQ (DoSignal prints profile.signal) and the
    // unsolicited line agree.
    p.signal = 17;
    p.defaultCharset = QStringLiteral("IRA");
    p.charsets = {QStringLiteral("IRA"), QStringLiteral("GSM"), QStringLiteral("UCS2")};
    // Vendor commands answered from the replies table; an empty list adds the command with no
    // information lines.
    p.replies.insert(QStringLiteral("^CURC=*"), {});
    p.replies.insert(QStringLiteral("^CURC?"), {QStringLiteral("^CURC: 1")});
    p.replies.insert(QStringLiteral("^PORTSEL=*"), {});
    p.replies.insert(QStringLiteral("^PORTSEL?"), {QStringLiteral("^PORTSEL: 0")});
    p.replies.insert(QStringLiteral("^HWVER"), {QStringLiteral("^HWVER:\"CD1E173M\"")});
    p.replies.insert(QStringLiteral("^SYSINFO"), {QStringLiteral("^SYSINFO:2,3,0,5,1,,4")});
    p.unsolicitedOff = {QStringLiteral("^CURC=0")};
    p.unsolicitedOn = {QStringLiteral("^CURC=1")};
    // Each entry gives the line and two counts, which ReadUnsolicited requires to be zero or more
    // when they come from JSON.
    p.unsolicited = {
        {QStringLiteral("^RSSI:17"), 2, 0},
        {QStringLiteral("^MODE:5,4"), 5, 0},
        {QStringLiteral("^BOOT:12345678,0,0,0,72"), 7, 0},
    };
}

// A modem on a network that answers: status reports for submissions that ask for them,
// kept in an "SR" store, and recipients that sometimes reply.
void ApplyReports(CModem_Profile &p)
{
    // Enabling reports brings in the ProfileFromJson rule that the report store must be one of the
    // storageCapacity keys.
    p.statusReports.enabled = true;
    // 300 to 1500 ms, the 0.3-1.5 s of the table summary.
    p.statusReports.minDelayMs = 300;
    p.statusReports.maxDelayMs = 1500;
    // Pairs of status value and weight. With weights 8, 1 and 1, the first status makes up 8 of
    // the 10 weight units.
    p.statusReports.statusMix = {{0x00, 8}, {0x30, 1}, {0x45, 1}};
    // Adds an "SR" store of 20 without dropping the stores already in the map; "quectel" replaces
    // the whole map afterwards.
    p.storageCapacity.insert(QStringLiteral("SR"), 20);
    // 0.2 is the "one recipient in five" of the table summary.
    p.recipientReplies.rate = 0.2;
}

// Built once, on the first call. FindBuiltIn hands out pointers into this static vector, which
// stay valid for the rest of the program, and BuiltInProfileNames lists the names in table order.
const std::vector<CBuilt_In> &BuiltIns()
{
    static const std::vector<CBuilt_In> table = {
        {"generic", "a plain 27.005 modem: PDU and text mode, echo on, plain service centre",
         [](CModem_Profile &) {}},
        {"huawei", "Huawei E173: vendor commands (^CURC, ^PORTSEL), ^RSSI/^MODE/^BOOT between replies",
         ApplyHuawei},
        {"wavecom", "identity lines with \"+CGMI: \"-style prefixes and +CGMM in the MODEL= form",
         [](CModem_Profile &p) {
             // With identityPrefix set, IdentityLine prefixes each identity answer with the
             // command's name, as in "+CGMI: " followed by the manufacturer.
             p.manufacturer = QStringLiteral("WAVECOM MODEM");
             p.model = QStringLiteral("MULTIBAND  900E  1800");
             p.identityPrefix = true;
             // Entries keyed by command text give +GMM and +CGMM the MODEL= answer that the
             // summary describes, in place of the model field.
             p.replies.insert(QStringLiteral("+GMM"), {QStringLiteral("MODEL=FASTRACK M1306B")});
             p.replies.insert(QStringLiteral("+CGMM"), {QStringLiteral("MODEL=FASTRACK M1306B")});
         }},
        {"undefined-ids", "answers \"Undefined\" to AT+GMI, AT+GMM and AT+GSN (forces the +CGMI/+CGMM fall-backs)",
         [](CModem_Profile &p) {
             // Still set because only +GMI, +GMM and +GSN get "Undefined" below. The 27.007
             // spellings (+CGMI, +CGMM) stay with DoIdentity and answer these values.
             p.manufacturer = QStringLiteral("Siemens");
             p.model = QStringLiteral("MC35i");
             for (const char *c : {"+GMI", "+GMM", "+GSN"})
                 p.replies.insert(QLatin1String(c), {QStringLiteral("Undefined")});
         }},
        {"ucs2-smsc", "service centre reported as UCS-2 hexadecimal",
         [](CModem_Profile &p) { p.serviceCentreForm = EService_Centre_Form::Ucs2Hex; }},
        {"gsm-smsc", "service centre reported as packed GSM septets in hexadecimal",
         [](CModem_Profile &p) { p.serviceCentreForm = EService_Centre_Form::GsmPacked; }},
        {"no-smsc", "no service centre stored",
         [](CModem_Profile &p) { p.serviceCentreForm = EService_Centre_Form::None; }},
        {"pdu-only", "AT+CMGF=? answers (0)", [](CModem_Profile &p) { p.formats = {0}; }},
        {"text-only", "AT+CMGF=? answers (1)",
         [](CModem_Profile &p) {
             // The only format offered, so AT+CMGF=? shows (1).
             p.formats = {1};
             // Moved to 1 as well, so the format after a reset is the one offered; nothing else
             // ties defaultFormat to formats.
             p.defaultFormat = 1;
         }},
        {"echo-off", "does not echo after reset", [](CModem_Profile &p) { p.echo = false; }},
        {"silent", "never answers", [](CModem_Profile &p) { p.silent = true; }},
        {"echo-only", "echoes commands but never answers them", [](CModem_Profile &p) { p.echoOnly = true; }},
        {"error-queries", "answers ERROR to AT+CSCA?, AT+COPS? and AT+CSQ",
         [](CModem_Profile &p) {
             // Keys spell the command form: "?" marks the read forms, and +CSQ is the bare execute
             // form.
             p.errorCommands = {QStringLiteral("+CSCA?"), QStringLiteral("+COPS?"), QStringLiteral("+CSQ")};
         }},
        {"noisy", "RING and +CMTI lines between replies",
         [](CModem_Profile &p) {
             p.unsolicited = {{QStringLiteral("RING"), 3, 0}, {QStringLiteral("+CMTI: \"SM\",3"), 4, 0}};
         }},
        {"slow", "200 ms before each reply, 1500 ms before a submission's result",
         [](CModem_Profile &p) {
             // Milliseconds added before every reply.
             p.commandLatencyMs = 200;
             p.submitLatencyMs = 1500;
         }},
        {"flaky", "every third submission fails with +CMS ERROR: 500",
         [](CModem_Profile &p) { p.failures = {{QStringLiteral("+CMS ERROR: 500"), QString(), 3, 1.0}}; }},
        {"mute-after-body", "takes every message (the network delivers it) and never answers the body",
         [](CModem_Profile &p) { p.failures = {{QString(), QString(), 0, 1.0, true, false}}; }},
        {"unplugged-after-3", "goes away 200 ms after confirming its third submission",
         [](CModem_Profile &p) { p.hangupAfterSubmissions = 3; }},
        {"wire-9600", "paces every byte at 9600 baud", [](CModem_Profile &p) { p.baud = 9600; }},
        {"pin", "SIM locked with PIN 1234 (PUK 12345678): AT+CPIN? answers SIM PIN, AT+CMGS=? needs the PIN",
         [](CModem_Profile &p) { p.pin = QStringLiteral("1234"); }},
        {"reports", "status reports after 0.3-1.5 s (mostly delivered, some still trying or failed), "
                    "an \"SR\" store of 20, one recipient in five answers STOP",
         ApplyReports},
        {"quectel", "Quectel EC25: status reports kept in SIM storage (+CDSI: \"SM\",n), SM store of 10",
         [](CModem_Profile &p) {
             // The report settings are applied first, so the lines below override the parts that
             // differ.
             ApplyReports(p);
             p.manufacturer = QStringLiteral("Quectel");
             p.model = QStringLiteral("EC25");
             p.revision = QStringLiteral("EC25EFAR06A06M4G");
             p.imei = QStringLiteral("866758042543217");
             // Replaces the whole map, dropping the "SR" store that ApplyReports added, so the
             // reports must go to "SM".
             p.storageCapacity = {{QStringLiteral("SM"), 10}, {QStringLiteral("ME"), 255}};
             // Points reports at "SM", which keeps the reportStore rule in ProfileFromJson
             // satisfied for JSON profiles based on this one.
             p.reportStore = QStringLiteral("SM");
         }},
        {"stored-reports", "refuses AT+CNMI with <ds>=1: status reports only through the \"SR\" store (+CDSI)",
         [](CModem_Profile &p) {
             ApplyReports(p);
             // The <ds> values AT+CNMI accepts; 1 is left out, as the summary says.
             p.cnmiDs = {0, 2};
         }},
    };
    return table;
}

// Linear search over the table without regard to case, so "Generic" finds "generic". Returns
// nullptr when no name matches.
const CBuilt_In *FindBuiltIn(const QString &name)
{
    for (const CBuilt_In &b : BuiltIns())
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

// Accepts only an array whose items are all strings. The list is cleared first and filled item by
// item, so a bad item leaves it partly filled. ProfileFromJson then throws the whole profile away.
bool ReadStringList(const QJsonValue &v, QStringList *out)
{
    if (!v.isArray())
        return false;
    out->clear();
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
        out->append(item.toString());
    }
    return true;
}

// Each JSON field: a name and how it is stored. Kept as one table so that the accepted
// names, their types and their errors cannot drift apart.
using CField_Reader = std::function<bool(const QJsonValue &, CModem_Profile &, QString *)>;

// Reader for a QString member, given as a pointer to member. It writes no message, so
// ProfileFromJson uses its generic "wrong value" text.
template <typename T>
CField_Reader StringField(T CModem_Profile::*member)
{
    return [member](const QJsonValue &v, CModem_Profile &p, QString *) {
        if (!v.isString())
            return false;
        p.*member = v.toString();
        return true;
    };
}

// Only JSON true or false is accepted; 0 and 1 are rejected.
CField_Reader BoolField(bool CModem_Profile::*member)
{
    return [member](const QJsonValue &v, CModem_Profile &p, QString *) {
        if (!v.isBool())
            return false;
        p.*member = v.toBool();
        return true;
    };
}

// JSON numbers arrive as doubles, so the value must be whole and lie within low..high inclusive.
// For baud (-1..4000000), 9600 is stored, while 9600.5 and -2 return false.
CField_Reader IntField(int CModem_Profile::*member, int low, int high)
{
    return [member, low, high](const QJsonValue &v, CModem_Profile &p, QString *) {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        if (d != static_cast<int>(d) || d < low || d > high)
            return false;
        p.*member = static_cast<int>(d);
        return true;
    };
}

// Items that are not objects read as empty objects, and then fail for lack of a "line". A missing
// count defaults to 0.
bool ReadUnsolicited(const QJsonValue &v, CModem_Profile &p, QString *error)
{
    if (!v.isArray())
        return false;
    // Clearing makes a JSON list replace the base profile's lines: "unsolicited": [] on a "huawei"
    // base removes its ^RSSI, ^MODE and ^BOOT lines.
    p.unsolicited.clear();
    for (const QJsonValue &item : v.toArray()) {
        const QJsonObject o = item.toObject();
        CUnsolicited_Line u;
        u.line = o.value(QLatin1String("line")).toString();
        u.afterReplies = o.value(QLatin1String("afterReplies")).toInt(0);
        u.periodMs = o.value(QLatin1String("periodMs")).toInt(0);
        if (u.line.isEmpty() || u.afterReplies < 0 || u.periodMs < 0) {
            *error = QStringLiteral("each unsolicited entry needs a \"line\" and non-negative counts");
            return false;
        }
        p.unsolicited.append(u);
    }
    return true;
}

// A missing probability defaults to 1.0 (every match), a missing everyNth to 0, and missing
// deliver and hangup to false.
bool ReadFailures(const QJsonValue &v, CModem_Profile &p, QString *error)
{
    if (!v.isArray())
        return false;
    p.failures.clear();
    for (const QJsonValue &item : v.toArray()) {
        const QJsonObject o = item.toObject();
        CSubmission_Failure f;
        f.reply = o.value(QLatin1String("reply")).toString();
        f.destination = o.value(QLatin1String("destination")).toString();
        f.everyNth = o.value(QLatin1String("everyNth")).toInt(0);
        f.probability = o.value(QLatin1String("probability")).toDouble(1.0);
        f.deliver = o.value(QLatin1String("deliver")).toBool(false);
        f.hangup = o.value(QLatin1String("hangup")).toBool(false);
        // The probability is bounded to 0..1 on both sides; everyNth only from below.
        if (f.everyNth < 0 || f.probability < 0 || f.probability > 1) {
            *error = QStringLiteral("a failure needs everyNth >= 0 and 0 <= probability <= 1");
            return false;
        }
        // Compiled only to prove the pattern is valid; the string is stored, not the compiled
        // expression.
        const QRegularExpression pattern(f.destination);
        // failures.size() counts the entries accepted so far, so it is this entry's index: a bad
        // third entry reports "failures[2]".
        if (!pattern.isValid()) {
            *error = QStringLiteral("failures[%1].destination: invalid regular expression \"%2\": %3")
                         .arg(p.failures.size())
                         .arg(f.destination, pattern.errorString());
            return false;
        }
        p.failures.append(f);
    }
    return true;
}

// A nested object whose keys must all be known.
bool CheckKeys(const QJsonObject &o, const QStringList &known, const QString &where, QString *error)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key())) {
            *error = QStringLiteral("unknown field \"%1\" in %2").arg(it.key(), where);
            return false;
        }
    return true;
}

// The list is cleared, then each item must be a whole number within low..high. The -1e9 default
// keeps a non-number from passing before isDouble is tested. For cnmiDs (0..2), [0, 2] is kept and
// [3] fails.
bool ReadIntList(const QJsonValue &v, QList<int> *out, int low, int high)
{
    if (!v.isArray())
        return false;
    out->clear();
    for (const QJsonValue &item : v.toArray()) {
        const double d = item.toDouble(-1e9);
        if (!item.isDouble() || d != static_cast<int>(d) || d < low || d > high)
            return false;
        out->append(static_cast<int>(d));
    }
    return true;
}

// Fields left out keep the base profile's values, except "enabled", which defaults to true: giving
// the object at all turns reports on.
bool ReadStatusReports(const QJsonValue &v, CModem_Profile &p, QString *error)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    if (!CheckKeys(o, {QStringLiteral("enabled"), QStringLiteral("minDelayMs"), QStringLiteral("maxDelayMs"),
                       QStringLiteral("statusMix"), QStringLiteral("lostRate"), QStringLiteral("duplicateRate")},
                   QStringLiteral("statusReports"), error))
        return false;
    CStatus_Report_Settings &r = p.statusReports;
    r.enabled = o.value(QLatin1String("enabled")).toBool(true);
    r.minDelayMs = o.value(QLatin1String("minDelayMs")).toInt(r.minDelayMs);
    r.maxDelayMs = o.value(QLatin1String("maxDelayMs")).toInt(r.maxDelayMs);
    r.lostRate = o.value(QLatin1String("lostRate")).toDouble(r.lostRate);
    r.duplicateRate = o.value(QLatin1String("duplicateRate")).toDouble(r.duplicateRate);
    // The mix is replaced only when "statusMix" is given. An entry without "status" reads as -1
    // and is rejected; one without "weight" counts 1.
    if (o.contains(QLatin1String("statusMix"))) {
        r.statusMix.clear();
        for (const QJsonValue &item : o.value(QLatin1String("statusMix")).toArray()) {
            const QJsonObject m = item.toObject();
            const CReport_Status status{m.value(QLatin1String("status")).toInt(-1), m.value(QLatin1String("weight")).toInt(1)};
            if (status.status < 0 || status.status > 255 || status.weight < 0) {
                *error = QStringLiteral("statusReports.statusMix: each entry needs a \"status\" 0-255 and a weight >= 0");
                return false;
            }
            r.statusMix.append(status);
        }
    }
    // Checked after merging, so it applies to the result and not only to the given keys. On a
    // "reports" base (300..1500), setting just minDelayMs to 2000 fails because max is now below
    // min. The mix must end up non-empty, whether it came from the base or from the JSON.
    if (r.minDelayMs < 0 || r.maxDelayMs < r.minDelayMs || r.lostRate < 0 || r.lostRate > 1 || r.duplicateRate < 0
        || r.duplicateRate > 1 || r.statusMix.isEmpty()) {
        *error = QStringLiteral("statusReports needs 0 <= minDelayMs <= maxDelayMs, rates within 0..1 and a status mix");
        return false;
    }
    return true;
}

// Merges into the base settings as ReadStatusReports does: keys left out keep their values, and
// the checks below run on the merged result.
bool ReadRecipientReplies(const QJsonValue &v, CModem_Profile &p, QString *error)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    if (!CheckKeys(o, {QStringLiteral("rate"), QStringLiteral("text"), QStringLiteral("minDelayMs"),
                       QStringLiteral("maxDelayMs"), QStringLiteral("alphabet"), QStringLiteral("reference16"),
                       QStringLiteral("shuffleParts"), QStringLiteral("partGapMs")},
                   QStringLiteral("recipientReplies"), error))
        return false;
    CRecipient_Replies &r = p.recipientReplies;
    r.rate = o.value(QLatin1String("rate")).toDouble(r.rate);
    r.text = o.value(QLatin1String("text")).toString(r.text);
    r.minDelayMs = o.value(QLatin1String("minDelayMs")).toInt(r.minDelayMs);
    r.maxDelayMs = o.value(QLatin1String("maxDelayMs")).toInt(r.maxDelayMs);
    r.alphabet = o.value(QLatin1String("alphabet")).toString(r.alphabet);
    r.reference16 = o.value(QLatin1String("reference16")).toBool(r.reference16);
    r.shuffleParts = o.value(QLatin1String("shuffleParts")).toBool(r.shuffleParts);
    r.partGapMs = o.value(QLatin1String("partGapMs")).toInt(r.partGapMs);
    static const QStringList alphabets{QStringLiteral("auto"), QStringLiteral("gsm7"), QStringLiteral("ucs2")};
    // The alphabet must be one of the three names listed.
    if (r.rate < 0 || r.rate > 1 || r.partGapMs < 0 || r.minDelayMs < 0 || r.maxDelayMs < r.minDelayMs || r.text.isEmpty()
        || !alphabets.contains(r.alphabet)) {
        *error = QStringLiteral("recipientReplies needs 0 <= rate <= 1, a text, 0 <= minDelayMs <= maxDelayMs "
                                "and an alphabet auto, gsm7 or ucs2");
        return false;
    }
    return true;
}

// Replaces the base's scripted messages. Each entry goes through IncomingFromJson, and its index
// is put in front of the error message.
bool ReadIncoming(const QJsonValue &v, CModem_Profile &p, QString *error)
{
    if (!v.isArray())
        return false;
    p.incoming.clear();
    for (const QJsonValue &item : v.toArray()) {
        // Taken before the append, so the size is this entry's index.
        const QString where = QStringLiteral("incoming[%1]").arg(p.incoming.size());
        std::optional<CNetwork_Message> m = IncomingFromJson(item.toObject(), error);
        if (!m) {
            *error = where + QStringLiteral(": ") + *error;
            return false;
        }
        p.incoming.append(*m);
    }
    return true;
}

// The accepted top-level keys, besides "base", are exactly the keys of this map. Built once and
// shared by every call.
const std::map<QString, CField_Reader> &FieldReaders()
{
    static const std::map<QString, CField_Reader> readers = {
        {QStringLiteral("name"), StringField(&CModem_Profile::name)},
        {QStringLiteral("manufacturer"), StringField(&CModem_Profile::manufacturer)},
        {QStringLiteral("model"), StringField(&CModem_Profile::model)},
        {QStringLiteral("revision"), StringField(&CModem_Profile::revision)},
        {QStringLiteral("imei"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) {
             if (!v.isString())
                 return false;
             p.imei = v.toString();
             p.imeiFixed = true;
             return true;
         }},
        {QStringLiteral("pin"), StringField(&CModem_Profile::pin)},
        {QStringLiteral("puk"), StringField(&CModem_Profile::puk)},
        {QStringLiteral("hangupAfterSubmissions"), IntField(&CModem_Profile::hangupAfterSubmissions, 0, 1000000)},
        {QStringLiteral("imsi"), StringField(&CModem_Profile::imsi)},
        {QStringLiteral("identityPrefix"), BoolField(&CModem_Profile::identityPrefix)},
        {QStringLiteral("serviceCentre"), StringField(&CModem_Profile::serviceCentre)},
        {QStringLiteral("serviceCentreForm"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) {
             // A value that is not a string reads as an empty string, which is not a key here, so
             // it is rejected.
             static const QMap<QString, EService_Centre_Form> forms = {
                 {QStringLiteral("plain"), EService_Centre_Form::Plain},
                 {QStringLiteral("ucs2"), EService_Centre_Form::Ucs2Hex},
                 {QStringLiteral("gsm"), EService_Centre_Form::GsmPacked},
                 {QStringLiteral("none"), EService_Centre_Form::None}};
             if (!forms.contains(v.toString()))
                 return false;
             p.serviceCentreForm = forms.value(v.toString());
             return true;
         }},
        {QStringLiteral("operator"), StringField(&CModem_Profile::operatorName)},
        {QStringLiteral("signal"), IntField(&CModem_Profile::signal, 0, 99)},
        {QStringLiteral("bitErrors"), IntField(&CModem_Profile::bitErrors, 0, 99)},
        {QStringLiteral("formats"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) {
             // Each item must be the number 0 or 1. toInt(-1) turns anything else into -1, which
             // fails. An empty array is accepted.
             if (!v.isArray())
                 return false;
             p.formats.clear();
             for (const QJsonValue &f : v.toArray()) {
                 if (f.toInt(-1) != 0 && f.toInt(-1) != 1)
                     return false;
                 p.formats.append(f.toInt());
             }
             return true;
         }},
        {QStringLiteral("charsets"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadStringList(v, &p.charsets); }},
        {QStringLiteral("defaultCharset"), StringField(&CModem_Profile::defaultCharset)},
        {QStringLiteral("defaultFormat"), IntField(&CModem_Profile::defaultFormat, 0, 1)},
        {QStringLiteral("echo"), BoolField(&CModem_Profile::echo)},
        {QStringLiteral("echoBody"), BoolField(&CModem_Profile::echoBody)},
        {QStringLiteral("errorMode"), IntField(&CModem_Profile::errorMode, 0, 2)},
        {QStringLiteral("silent"), BoolField(&CModem_Profile::silent)},
        {QStringLiteral("echoOnly"), BoolField(&CModem_Profile::echoOnly)},
        {QStringLiteral("replies"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) {
             // Adds each key with its lines to the base's replies without clearing them, unlike
             // the list fields. Every value must be an array of strings.
             if (!v.isObject())
                 return false;
             const QJsonObject o = v.toObject();
             for (auto it = o.begin(); it != o.end(); ++it) {
                 QStringList lines;
                 if (!ReadStringList(it.value(), &lines))
                     return false;
                 p.replies.insert(it.key(), lines);
             }
             return true;
         }},
        {QStringLiteral("errorCommands"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadStringList(v, &p.errorCommands); }},
        {QStringLiteral("unsolicited"), ReadUnsolicited},
        {QStringLiteral("unsolicitedOff"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadStringList(v, &p.unsolicitedOff); }},
        {QStringLiteral("unsolicitedOn"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadStringList(v, &p.unsolicitedOn); }},
        {QStringLiteral("commandLatencyMs"), IntField(&CModem_Profile::commandLatencyMs, 0, 600000)},
        {QStringLiteral("submitLatencyMs"), IntField(&CModem_Profile::submitLatencyMs, 0, 600000)},
        {QStringLiteral("promptLatencyMs"), IntField(&CModem_Profile::promptLatencyMs, -1, 600000)},
        {QStringLiteral("baud"), IntField(&CModem_Profile::baud, -1, 4000000)},
        {QStringLiteral("bodyTimeoutMs"), IntField(&CModem_Profile::bodyTimeoutMs, 0, 3600000)},
        {QStringLiteral("failures"), ReadFailures},
        {QStringLiteral("statusReports"), ReadStatusReports},
        {QStringLiteral("recipientReplies"), ReadRecipientReplies},
        {QStringLiteral("incoming"), ReadIncoming},
        {QStringLiteral("storageCapacity"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) {
             // An empty or non-object value fails. Otherwise the map replaces the base's stores
             // entirely, so the result must still contain "SM" for ProfileFromJson.
             if (!v.isObject() || v.toObject().isEmpty())
                 return false;
             p.storageCapacity.clear();
             const QJsonObject o = v.toObject();
             for (auto it = o.begin(); it != o.end(); ++it) {
                 const int capacity = it.value().toInt(-1);
                 if (capacity < 0 || capacity > 1000 || it.key().isEmpty())
                     return false;
                 // Upper-cased, so "sm" and "SM" name the same store; reportStore is upper-cased
                 // the same way so the two can be compared.
                 p.storageCapacity.insert(it.key().toUpper(), capacity);
             }
             return true;
         }},
        {QStringLiteral("reportStore"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) {
             if (!v.isString() || v.toString().isEmpty())
                 return false;
             p.reportStore = v.toString().toUpper();
             return true;
         }},
        {QStringLiteral("cnmiModes"), [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadIntList(v, &p.cnmiModes, 0, 3); }},
        {QStringLiteral("cnmiMt"), [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadIntList(v, &p.cnmiMt, 0, 3); }},
        {QStringLiteral("cnmiBm"), [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadIntList(v, &p.cnmiBm, 0, 3); }},
        {QStringLiteral("cnmiDs"), [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadIntList(v, &p.cnmiDs, 0, 2); }},
        {QStringLiteral("cnmiBfr"), [](const QJsonValue &v, CModem_Profile &p, QString *) { return ReadIntList(v, &p.cnmiBfr, 0, 1); }},
        {QStringLiteral("ackTimeoutMs"), IntField(&CModem_Profile::ackTimeoutMs, 1, 600000)},
        {QStringLiteral("smsService"), IntField(&CModem_Profile::smsService, 0, 1)},
        {QStringLiteral("reportAddressInText"), BoolField(&CModem_Profile::reportAddressInText)},
        {QStringLiteral("refuseSubmitWhenFull"), BoolField(&CModem_Profile::refuseSubmitWhenFull)},
        {QStringLiteral("memoryFullIndication"), StringField(&CModem_Profile::memoryFullIndication)},
        {QStringLiteral("firstMessageReference"), IntField(&CModem_Profile::firstMessageReference, 0, 255)},
        {QStringLiteral("seed"),
         [](const QJsonValue &v, CModem_Profile &p, QString *) {
             // Any non-negative number; a fractional part is dropped by the conversion to quint64.
             if (!v.isDouble() || v.toDouble() < 0)
                 return false;
             p.seed = static_cast<quint64>(v.toDouble());
             return true;
         }},
    };
    return readers;
}

} // namespace

// In table order, with the table's spelling.
QStringList BuiltInProfileNames()
{
    QStringList names;
    for (const CBuilt_In &b : BuiltIns())
        names.append(QLatin1String(b.name));
    return names;
}

// Returns a null QString when the name is unknown.
QString BuiltInProfileSummary(const QString &name)
{
    const CBuilt_In *b = FindBuiltIn(name);
    return b ? QString::fromUtf8(b->summary) : QString();
}

// The name is looked up without regard to case but stored as the table spells it: "HUAWEI" gives a
// profile named "huawei".
std::optional<CModem_Profile> BuiltInProfile(const QString &name)
{
    const CBuilt_In *b = FindBuiltIn(name);
    if (!b)
        return std::nullopt;
    CModem_Profile p;
    p.name = QLatin1String(b->name);
    b->apply(p);
    return p;
}

// error may be null; it is pointed at a local string so the code below can always write to it.
std::optional<CModem_Profile> ProfileFromJson(const QJsonObject &object, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // "base" names a built-in only, never another JSON profile, and defaults to "generic".
    const QString base = object.value(QLatin1String("base")).toString(QStringLiteral("generic"));
    std::optional<CModem_Profile> profile = BuiltInProfile(base);
    if (!profile) {
        *error = QStringLiteral("unknown base profile \"%1\"").arg(base);
        return std::nullopt;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("base"))
            continue;
        const auto reader = FieldReaders().find(it.key());
        if (reader == FieldReaders().end()) {
            *error = QStringLiteral("unknown profile field \"%1\"").arg(it.key());
            return std::nullopt;
        }
        // Cleared before each reader, so an empty message afterwards means the reader wrote none
        // and the generic text is used.
        error->clear();
        if (!reader->second(it.value(), *profile, error)) {
            if (error->isEmpty())
                *error = QStringLiteral("profile field \"%1\" has a wrong value").arg(it.key());
            return std::nullopt;
        }
    }
    // Runs after all fields, because reports, storageCapacity and reportStore may come in any
    // order. Example: based on "quectel" (reportStore "SM"), a storageCapacity of {"ME": 50} fails
    // here.
    if (profile->statusReports.enabled && !profile->storageCapacity.contains(profile->reportStore)) {
        *error = QStringLiteral("reportStore \"%1\" is not one of the stores of storageCapacity").arg(profile->reportStore);
        return std::nullopt;
    }
    // Required of every JSON profile, whether or not reports are enabled. Built-in profiles do not
    // pass through this check.
    if (!profile->storageCapacity.contains(QStringLiteral("SM"))) {
        *error = QStringLiteral("storageCapacity needs an \"SM\" store");
        return std::nullopt;
    }
    return profile;
}

// Checks one scripted message and returns it with its fields as given; the error pointer may be
// null.
std::optional<CNetwork_Message> IncomingFromJson(const QJsonObject &o, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!CheckKeys(o, {QStringLiteral("sender"), QStringLiteral("text"), QStringLiteral("time"), QStringLiteral("atMs"),
                       QStringLiteral("parts"), QStringLiteral("order"), QStringLiteral("partGapMs"),
                       QStringLiteral("alphabet"), QStringLiteral("reference16"), QStringLiteral("reference"),
                       QStringLiteral("shuffle")},
                   QStringLiteral("an incoming message"), error))
        return std::nullopt;
    CNetwork_Message m;
    m.sender = o.value(QLatin1String("sender")).toString();
    m.text = o.value(QLatin1String("text")).toString();
    m.time = o.value(QLatin1String("time")).toString();
    // Counts missing from the JSON read as 0, and a missing reference as -1, which the checks
    // below only bound from above.
    m.atMs = o.value(QLatin1String("atMs")).toInt(0);
    m.parts = o.value(QLatin1String("parts")).toInt(0);
    m.partGapMs = o.value(QLatin1String("partGapMs")).toInt(0);
    m.alphabet = o.value(QLatin1String("alphabet")).toString(m.alphabet);
    m.reference16 = o.value(QLatin1String("reference16")).toBool(false);
    m.reference = o.value(QLatin1String("reference")).toInt(-1);
    m.shuffle = o.value(QLatin1String("shuffle")).toBool(false);
    // Read only when present; each item must be a whole part number from 1 to 255.
    if (o.contains(QLatin1String("order")) && !ReadIntList(o.value(QLatin1String("order")), &m.order, 1, 255)) {
        *error = QStringLiteral("\"order\" lists part numbers");
        return std::nullopt;
    }
    // An optional leading "+" then 1 to 20 digits: "+123" passes, "12 34" does not.
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{1,20}$"));
    static const QStringList alphabets{QStringLiteral("auto"), QStringLiteral("gsm7"), QStringLiteral("ucs2")};
    // The reference must fit in one octet, or in 16 bits with reference16 (at most 255 or 65535).
    // A time is optional, but when given it must parse as ISO 8601.
    if (!number.match(m.sender).hasMatch() || m.atMs < 0 || m.parts < 0 || m.parts > 255 || m.partGapMs < 0
        || !alphabets.contains(m.alphabet) || m.reference > (m.reference16 ? 65535 : 255)
        || (!m.time.isEmpty() && !QDateTime::fromString(m.time, Qt::ISODate).isValid())) {
        *error = QStringLiteral("needs a \"sender\" number, an ISO 8601 \"time\" if any, counts >= 0, "
                                "an alphabet auto, gsm7 or ucs2 and a reference that fits");
        return std::nullopt;
    }
    // A trial split to prove the text fits the requested number of parts. It is discarded; the
    // message keeps its alphabet name as given.
    CDeliver_Message split;
    split.text = m.text;
    split.parts = m.parts;
    split.reference16 = m.reference16;
    // "ucs2" forces UCS-2, and "auto" picks it only when FitsGsmAlphabet rejects the text;
    // otherwise GSM 7-bit is used.
    split.alphabet = m.alphabet == QLatin1String("ucs2") || (m.alphabet == QLatin1String("auto") && !FitsGsmAlphabet(m.text))
                         ? ESim_Alphabet::Ucs2
                         : ESim_Alphabet::Gsm7;
    // An empty result from SplitDeliver is taken as failure to split.
    if (SplitDeliver(split).isEmpty()) {
        *error = QStringLiteral("the text does not make %1 part(s)").arg(m.parts);
        return std::nullopt;
    }
    return m;
}

// The file holds one profile object or an array of them. All profiles are returned, or none when
// any fails.
std::optional<QList<CModem_Profile>> LoadProfileFile(const QString &path, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A null document means the parse failed; parseError gives the reason and the offset in the
    // file.
    if (doc.isNull()) {
        *error = QStringLiteral("%1: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    QList<QJsonObject> objects;
    if (doc.isObject())
        objects.append(doc.object());
    else
        for (const QJsonValue &v : doc.array())
            objects.append(v.toObject());
    // An empty array is an error, so a success always returns at least one profile.
    if (objects.isEmpty()) {
        *error = QStringLiteral("%1 holds no profile").arg(path);
        return std::nullopt;
    }
    QList<CModem_Profile> profiles;
    for (const QJsonObject &o : objects) {
        // The first failing profile ends the load, and its error is prefixed with the file's path.
        std::optional<CModem_Profile> p = ProfileFromJson(o, error);
        if (!p) {
            *error = QStringLiteral("%1: %2").arg(path, *error);
            return std::nullopt;
        }
        profiles.append(*p);
    }
    return profiles;
}
