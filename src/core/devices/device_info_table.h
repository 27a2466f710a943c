#pragma once

#include <QString>
#include <QStringList>

#include "devices/device_texts.h"

#include <mutex>

// The device information of the last port scan: one entry per listed device,
// "COMn" + "||" + "COM Port : COMn\nCom Port Details : <details>\n" + the
// identification report. Written by the scan (and by `bulksms send-one`),
// read by port name from any thread.
class CDevice_Info_Table
{
public:
    static QString MakeEntry(const QString &portName, const QString &portDetails, const QString &report);

    void Clear();
    void Append(const QString &entry);
    // Replaces the entry of the entry's port, or appends it.
    void Store(const QString &entry);
    QStringList Entries() const;
    // The entry whose port name (the text before the first "||") equals portName.
    QString EntryOf(const QString &portName) const;

private:
    mutable std::mutex lock_;
    QStringList entries_;
};

// The program's one table.
extern CDevice_Info_Table deviceInfoTable;

// A value of a device's information: the line that holds the label ("Model :",
// "Default SMSC No. :", ...), without the label, trimmed. Empty when the entry,
// the label or the line end is missing.
QString ReadDeviceValue(const QString &portName, const QString &label);

// True when the device's information holds a default service centre.
bool HasDefaultSmsc(const QString &portName);
