#pragma once

#include "core/devices/device_record.h"
#include "core/modem/outgoing_sms.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// How a message goes out through one device of a run: the SMS mode and service
// centres the confirmation settled for it, and its quota.
enum class ESms_Mode { Pdu = 1, Text = 2 };

struct CRun_Device
{
    int portNumber = 0;        // n of "COMn": runs key everything by this number
    QString portName;          // "COMn"
    QString displayText;       // the run-device list entry ("COMn - <model>")
    ESms_Mode mode = ESms_Mode::Pdu;
    QString customSmsc;        // empty: the message carries no service centre of its own
    QString defaultSmsc;       // the modem's own, to put back after a custom one
    // Quota, read only when the run is in quota mode: quotaAuto = no fixed share;
    // otherwise `quota` is the device's manual amount for the whole run (retry passes
    // included), and an amount of 0 or below takes no row. kNoQuota is what a device
    // carries outside quota mode.
    static constexpr int kNoQuota = -1;
    int quota = kNoQuota;
    bool quotaAuto = false;
};

// One entry of the delivery pause drop-downs: the text shown and its value.
struct CPause_Choice
{
    const char *text;
    int value; // a row count, or a length in milliseconds
};

// The pause drop-downs' entries, in their order. The form fills its drop-downs
// from these tables, and the options read values from them, so a caption and
// its meaning can never drift apart.
inline constexpr std::array<CPause_Choice, 19> kPauseCountChoices{{
    {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"10", 10}, {"15", 15},
    {"20", 20}, {"25", 25}, {"50", 50}, {"75", 75}, {"100", 100}, {"150", 150},
    {"200", 200}, {"250", 250}, {"300", 300}, {"400", 400}, {"500", 500}, {"1000", 1000}}};

inline constexpr int kSecondMs = 1000;
inline constexpr int kMinuteMs = 60 * kSecondMs;
inline constexpr int kHourMs = 60 * kMinuteMs;

inline constexpr std::array<CPause_Choice, 32> kPauseLengthChoices{{
    {" 5  Seconds", 5 * kSecondMs},  {"10 Seconds", 10 * kSecondMs}, {"15 Seconds", 15 * kSecondMs},
    {"20 Seconds", 20 * kSecondMs},  {"25 Seconds", 25 * kSecondMs}, {"30 Seconds", 30 * kSecondMs},
    {"35 Seconds", 35 * kSecondMs},  {"40 Seconds", 40 * kSecondMs}, {"45 Seconds", 45 * kSecondMs},
    {"50 Seconds", 50 * kSecondMs},  {"55 Seconds", 55 * kSecondMs}, {" 1  Minute", 1 * kMinuteMs},
    {" 2  Minutes", 2 * kMinuteMs},  {" 3  Minutes", 3 * kMinuteMs}, {" 4  Minutes", 4 * kMinuteMs},
    {" 5  Minutes", 5 * kMinuteMs},  {" 6  Minutes", 6 * kMinuteMs}, {" 7  Minutes", 7 * kMinuteMs},
    {" 8  Minutes", 8 * kMinuteMs},  {" 9  Minutes", 9 * kMinuteMs}, {"10 Minutes", 10 * kMinuteMs},
    {"20 Minutes", 20 * kMinuteMs},  {"30 Minutes", 30 * kMinuteMs}, {"40 Minutes", 40 * kMinuteMs},
    {"50 Minutes", 50 * kMinuteMs},  {" 1  Hour", 1 * kHourMs},      {" 2  Hours", 2 * kHourMs},
    {" 4  Hours", 4 * kHourMs},      {" 5  Hours", 5 * kHourMs},     {" 8  Hours", 8 * kHourMs},
    {"10 Hours", 10 * kHourMs},      {"12 Hours", 12 * kHourMs}}};

inline constexpr int kPauseCountOnCheck = 6;  // "15"
inline constexpr int kPauseLengthOnCheck = 12; // " 2  Minutes"

// Everything a command reads from the main window's options, captured once when
// the command starts, so that a run never reads a widget and a change of an option
// during a run cannot reach it.
struct CSend_Options
{
    CSms_Format_Choice format;     // "Notification" = flash; the Unicode switch
    bool skipDuplicates = false;   // "Skip Duplicate Numbers"
    bool useExclusion = false;     // "Use Exclusion Rules"
    int pauseEvery = 0;            // rows between delivery pauses; 0: no pauses
    int pauseLengthMs = 0;         // length of one delivery pause
    int retries = 0;               // retry passes after the first; 0: none
    bool saveSentItems = false;    // "Save Sent Items"
    bool saveTemplates = false;    // "Save sent message to Templates"
    bool quotaMode = false;        // the quota switch
    bool requestReports = false;   // "Request delivery reports": TP-SRR on every part
    std::vector<CRun_Device> devices; // the chosen devices, in run-device list order (kMaxChosenDevices at most)

    bool PausesOn() const { return pauseEvery > 0 && pauseLengthMs > 0; }
};
