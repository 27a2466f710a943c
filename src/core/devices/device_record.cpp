/*
 * Converts between the SMS mode enum and its display texts "PDU Mode" and "Text Mode": None gives
 * an empty text, and any other text, including other casing, maps back to None.
 */
#include "core/devices/device_record.h"

QString DeviceModeText(EDevice_Mode mode)
{
    switch (mode) {
    case EDevice_Mode::Pdu:
        return QStringLiteral("PDU Mode");
    case EDevice_Mode::Text:
        return QStringLiteral("Text Mode");
    case EDevice_Mode::None:
        break;
    }
    return QString();
}

EDevice_Mode DeviceModeOfText(const QString &text)
{
    if (text == u"PDU Mode")
        return EDevice_Mode::Pdu;
    if (text == u"Text Mode")
        return EDevice_Mode::Text;
    return EDevice_Mode::None;
}
