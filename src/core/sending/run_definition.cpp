/*
 * Serialises a run's send options and device list into two compact JSON texts for the run
 * database, and reads them back for a resumed run. MakeRunDefinition writes one object of options
 * and one array of devices; RunOptions parses both, fills the options field by field, and rejects
 * the whole record if either text fails to parse or any device entry is invalid. DeviceKey names
 * the device under which its sent parts and reports are stored.
 */
#include "core/sending/run_definition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject DeviceToJson(const CRun_Device &d)
{
    QJsonObject o;
    // Each key here is read back by DeviceFromJson under the same name; renaming one on either
    // side loses that field for stored runs.
    o.insert(QStringLiteral("port"), d.portNumber);
    o.insert(QStringLiteral("name"), d.portName);
    o.insert(QStringLiteral("display"), d.displayText);
    o.insert(QStringLiteral("mode"), d.mode == ESms_Mode::Text ? QStringLiteral("text") : QStringLiteral("pdu"));
    o.insert(QStringLiteral("customSmsc"), d.customSmsc);
    o.insert(QStringLiteral("defaultSmsc"), d.defaultSmsc);
    o.insert(QStringLiteral("quota"), d.quota);
    o.insert(QStringLiteral("quotaAuto"), d.quotaAuto);
    return o;
}

std::optional<CRun_Device> DeviceFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    CRun_Device d;
    d.portNumber = o.value(QStringLiteral("port")).toInt();
    // A missing or non-numeric port reads as 0, which, like any non-positive port, rejects the
    // entry and with it the whole run record.
    if (d.portNumber <= 0)
        return std::nullopt;
    d.portName = o.value(QStringLiteral("name")).toString();
    d.displayText = o.value(QStringLiteral("display")).toString();
    // Only the exact word "text" reads back as text mode; any other or missing value gives PDU.
    d.mode = o.value(QStringLiteral("mode")).toString() == u"text" ? ESms_Mode::Text : ESms_Mode::Pdu;
    d.customSmsc = o.value(QStringLiteral("customSmsc")).toString();
    d.defaultSmsc = o.value(QStringLiteral("defaultSmsc")).toString();
    // A stored device without a quota field gets the no-quota value rather than 0.
    d.quota = o.value(QStringLiteral("quota")).toInt(CRun_Device::kNoQuota);
    d.quotaAuto = o.value(QStringLiteral("quotaAuto")).toBool();
    return d;
}

} // namespace

CRun_Definition MakeRunDefinition(const QString &origin, const QString &message, const CSend_Options &options)
{
    QJsonObject o;
    // RunOptions reads these keys back with toBool or toInt, so a key absent from a stored record
    // yields false or 0.
    o.insert(QStringLiteral("flash"), options.format.flash);
    o.insert(QStringLiteral("unicode"), options.format.unicode);
    o.insert(QStringLiteral("skipDuplicates"), options.skipDuplicates);
    o.insert(QStringLiteral("useExclusion"), options.useExclusion);
    o.insert(QStringLiteral("pauseEvery"), options.pauseEvery);
    o.insert(QStringLiteral("pauseLengthMs"), options.pauseLengthMs);
    o.insert(QStringLiteral("retries"), options.retries);
    o.insert(QStringLiteral("saveSentItems"), options.saveSentItems);
    o.insert(QStringLiteral("saveTemplates"), options.saveTemplates);
    o.insert(QStringLiteral("quotaMode"), options.quotaMode);
    o.insert(QStringLiteral("requestReports"), options.requestReports);
    QJsonArray devices;
    for (const CRun_Device &d : options.devices)
        devices.append(DeviceToJson(d));

    CRun_Definition definition;
    definition.origin = origin;
    definition.message = message;
    definition.options = QJsonDocument(o).toJson(QJsonDocument::Compact);
    definition.devices = QJsonDocument(devices).toJson(QJsonDocument::Compact);
    return definition;
}

std::optional<CSend_Options> RunOptions(const CRun_Definition &definition)
{
    QJsonParseError error;
    const QJsonDocument options = QJsonDocument::fromJson(definition.options, &error);
    // The same error object serves both parses; each parse sets it anew, so the check after each
    // one sees only that parse.
    if (error.error != QJsonParseError::NoError || !options.isObject())
        return std::nullopt;
    const QJsonDocument devices = QJsonDocument::fromJson(definition.devices, &error);
    if (error.error != QJsonParseError::NoError || !devices.isArray())
        return std::nullopt;
    const QJsonObject o = options.object();
    CSend_Options result;
    result.format.flash = o.value(QStringLiteral("flash")).toBool();
    result.format.unicode = o.value(QStringLiteral("unicode")).toBool();
    result.skipDuplicates = o.value(QStringLiteral("skipDuplicates")).toBool();
    result.useExclusion = o.value(QStringLiteral("useExclusion")).toBool();
    result.pauseEvery = o.value(QStringLiteral("pauseEvery")).toInt();
    result.pauseLengthMs = o.value(QStringLiteral("pauseLengthMs")).toInt();
    result.retries = o.value(QStringLiteral("retries")).toInt();
    result.saveSentItems = o.value(QStringLiteral("saveSentItems")).toBool();
    result.saveTemplates = o.value(QStringLiteral("saveTemplates")).toBool();
    result.quotaMode = o.value(QStringLiteral("quotaMode")).toBool();
    result.requestReports = o.value(QStringLiteral("requestReports")).toBool();
    // An empty device array is accepted and gives options with no devices.
    for (const QJsonValue &value : devices.array()) {
        const auto device = DeviceFromJson(value);
        if (!device)
            return std::nullopt;
        result.devices.push_back(*device);
    }
    return result;
}

QString DeviceKey(const CRun_Device &device)
{
    // Without a port name the key falls back to COM and the port number, so port 3 gives "COM3".
    return device.portName.isEmpty() ? QStringLiteral("COM%1").arg(device.portNumber) : device.portName;
}
