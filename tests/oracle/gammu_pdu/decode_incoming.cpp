// Prints what our decoders read from each hexadecimal PDU given on the command line (an
// SMS-STATUS-REPORT or SMS-DELIVER, service centre information first), one JSON object
// a line, for check_gammu_incoming.py to hold against python-gammu.
#include "core/modem/sms_lines.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Formats the timestamp's time with no zone suffix, or returns an empty string when the timestamp
// is invalid, so the field is still present in the JSON.
QString LocalTime(const CSms_Timestamp &stamp)
{
    return stamp.isValid() ? stamp.time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// Decodes one hexadecimal PDU and describes it as a JSON object. A status report is checked before
// a deliver. When the decoder fills neither, the object has type "Error" and the name of the
// decode status.
QJsonObject Describe(const QByteArray &hex)
{
    CModem_Sms sms;
    DecodeAnySmsPdu(hex, true, sms);
    QJsonObject o;
    o[QStringLiteral("pdu")] = QString::fromLatin1(hex);
    if (sms.report) {
        const CSms_Status_Report &r = *sms.report;
        o[QStringLiteral("type")] = QStringLiteral("Status_Report");
        o[QStringLiteral("number")] = r.recipient.number;
        o[QStringLiteral("smsc")] = r.serviceCentre.number;
        o[QStringLiteral("reference")] = r.messageReference;
        o[QStringLiteral("status")] = r.status;
        const EDelivery_State state = r.Status().state;
        // Any state other than Delivered or Pending is written as "Failed".
        o[QStringLiteral("state")] = state == EDelivery_State::Delivered ? QStringLiteral("Delivered")
                                     : state == EDelivery_State::Pending ? QStringLiteral("Pending")
                                                                         : QStringLiteral("Failed");
        o[QStringLiteral("statusText")] = r.Status().text;
        o[QStringLiteral("scts")] = LocalTime(r.serviceCentreTime);
        o[QStringLiteral("dt")] = LocalTime(r.dischargeTime);
        // Empty when the report carries no user data.
        o[QStringLiteral("text")] = r.userData ? r.userData->text : QString();
    } else if (sms.deliver) {
        const CSms_Deliver &d = *sms.deliver;
        o[QStringLiteral("type")] = QStringLiteral("Deliver");
        o[QStringLiteral("number")] = d.originator.number;
        o[QStringLiteral("smsc")] = d.serviceCentre.number;
        o[QStringLiteral("scts")] = LocalTime(d.serviceCentreTime);
        o[QStringLiteral("text")] = d.userData.text;
        o[QStringLiteral("payload")] = QString::fromLatin1(d.userData.payload.toHex());
        o[QStringLiteral("class")] = d.dataCoding.messageClass;
        // The concatenation fields appear only for a concatenated part, so objects for single
        // messages lack these keys.
        if (d.userData.concatenation) {
            const CConcatenation &c = *d.userData.concatenation;
            o[QStringLiteral("reference")] = c.reference;
            o[QStringLiteral("reference16")] = c.reference16;
            o[QStringLiteral("total")] = c.total;
            o[QStringLiteral("part")] = c.sequence;
        }
    } else {
        o[QStringLiteral("type")] = QStringLiteral("Error");
        o[QStringLiteral("error")] = QString::fromLatin1(PduDecodeStatusName(sms.pduError.code));
    }
    return o;
}

} // namespace

// Treats each argument as one PDU and writes one compact JSON line per PDU in argument order. It
// always exits 0, because decode failures are reported as "Error" objects.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray line = QJsonDocument(Describe(QByteArray(argv[i]))).toJson(QJsonDocument::Compact);
        // Writes the bytes straight to stdout, so the UTF-8 JSON passes through unchanged.
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
