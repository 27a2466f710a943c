#pragma once

#include "core/devices/device_record.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// One row of the wizard's device list: the device, its connection test History,
// the custom service centre last applied to it, and its check box.
struct CDevice_Row
{
    CDevice_Record device;
    QString history;  // "CASE_NAME||status||" per case of the last test
    QString lastSmsc; // the custom number last applied
    bool checked = true;

    // The text of column 0..12 as the list holds it.
    QString Column(int column) const;
    // The 13 columns joined by tabs.
    QString Line() const;
};

struct CColumn_Spec
{
    const char *header;
    int width; // 0: the column exists but is not shown
};

inline constexpr int kDeviceColumnCount = 13;
inline constexpr std::array<CColumn_Spec, kDeviceColumnCount> kDeviceColumns{{
    {"Port", 80}, {"Port Details", 160}, {"Device Details", 120}, {"SMSC No.", 120}, {"IMEI No.", 0},
    {"SMS Mode", 80}, {"Default SMSC No.", 0}, {"SUP SMS Mode", 0}, {"USE CUS SMSC", 0}, {"Operator", 80},
    {"Signal", 80}, {"History", 0}, {"LAST_SMSC", 0}}};

// Column 8 "Y" with the number in columns 3 and 12, or "N" with the number in column 3.
void SetRowSmsc(CDevice_Row &row, bool useCustom, const QString &number);

// The first row whose port name is portName, or -1.
int FindRowOfPort(const std::vector<CDevice_Row> &rows, const QString &portName);
// The first row whose port name + " - " starts the run-device entry text, or -1:
// COM1 must not take the entry of COM11.
int FindRowOfEntry(const std::vector<CDevice_Row> &rows, const QString &entryText);

// The mode choices a device offers, from its "Supported SMS Mode :" value:
// one mode when it supports only that one, else both, PDU first.
QStringList ModeChoices(const QString &supportedSmsMode);

