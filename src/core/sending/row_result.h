#pragma once

#include "core/modem/sms_exception.h"
#include "core/stores/sent_item.h"

#include <QString>

// How a row's last submission ended, typed from the modem to the stores: the
// texts are made from it only where a row is shown, printed or stored.
enum class ERow_Result : quint8 {
    None,        // no submission ended for the row yet
    Sent,        // the modem confirmed every part
    Refused,     // the modem or network refused it: `refusal` holds the error line
    Unconfirmed, // a body went to the modem and no result (or only part of one) came
};

struct CRow_Result
{
    ERow_Result kind = ERow_Result::None;
    QString refusal; // "+CMS ERROR: 38", "+CME ERROR: 10"; set for Refused only
    bool operator==(const CRow_Result &) const = default;

    static CRow_Result Sent() { return {ERow_Result::Sent, {}}; }
    static CRow_Result Unconfirmed() { return {ERow_Result::Unconfirmed, {}}; }
    static CRow_Result Refused(const QString &errorLine) { return {ERow_Result::Refused, errorLine}; }
};

// The row's Status text: "Message sent successfully.", "Error : " + the error line,
// the unconfirmed text, or nothing.
QString RowResultText(const CRow_Result &result);

// The error line of a refusal: the modem's own +CMS/+CME error stands; any other
// failure reads as "+CMS ERROR: 500".
QString RefusalLine(const CSMSException &error);
