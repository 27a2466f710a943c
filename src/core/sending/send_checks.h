#pragma once

#include "core/recipients/recipient_rules.h"

#include <QString>

#include <optional>

// What the Send command reads from the main window before it starts anything.
struct CSend_Request
{
    bool busy = false;               // a list worker runs
    bool runOpen = false;            // a progress window is open or a device check runs
    bool quotaMode = false;
    QString selectedDeviceText;      // the wizard's published selection
    QString selectorText;            // the device selector's current text
    int selectorEntries = 0;
    QString numberEntry;
    qint64 rowCount = 0;
    QString firstNumber;             // row 0's number
    bool delayedDelivery = false;
    QString pauseEveryText;
    QString pauseLengthText;
    bool anyRowMessage = false;      // some row has a message of its own
    QString composerText;
    QString appliedMessage;
};

// The field of the main window that a refusal of Send points at; the window
// gives its control the focus.
enum class ESend_Field
{
    None,
    NumberEntry,
    PauseCount,
    PauseLength,
};

// A refusal of Send: the message (caption "Message", information icon) and the
// field whose control gets the focus.
struct CSend_Refusal
{
    QString text;
    ESend_Field field = ESend_Field::None;
};

inline const QString kMsgValidNumber = QStringLiteral("Please enter a valid phone number.");
inline const QString kMsgNoPauseValues =
    QStringLiteral("No values have been selected in 'Delayed Delivery Options'.");
inline const QString kMsgBlankMessages = QStringLiteral(
    "You have composed no text message yet for any of the contacts in the entire list. This action will send "
    "blank message to all the contacts in list.\n\nAre you sure you want to continue?");

// Send does nothing at all (a worker or a run is busy).
inline bool SendIgnored(const CSend_Request &r) { return r.busy || r.runOpen; }

// The first check of Send that refuses, in the command's order: device, typed
// number, empty list, row 0's number, delayed delivery values.
std::optional<CSend_Refusal> FirstSendRefusal(const CSend_Request &request);

// No row has a message and the composer is empty: the blank-message question.
inline bool NeedsBlankQuestion(const CSend_Request &r) { return !r.anyRowMessage && r.composerText.isEmpty(); }

// The composer holds a text not yet applied to the list: the message-apply dialog.
inline bool NeedsApplyDialog(const CSend_Request &r)
{
    return !r.composerText.isEmpty() && r.composerText != r.appliedMessage;
}
