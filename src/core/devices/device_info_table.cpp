/*
 * Keeps the scan's device information as "port||text" entries behind a mutex and reads labelled
 * values from it. Entries are keyed by the text before the first "||": Store replaces an entry by
 * that key, Append adds without checking for duplicates, and EntryOf returns the first match.
 * ReadDeviceValue prefers the device tables for a port they hold as scanned and falls back to this
 * table.
 */
#include "devices/device_info_table.h"

#include "devices/device_tables.h"

namespace {

const QString kSeparator = QStringLiteral("||");

QString PortOfEntry(const QString &entry)
{
    const qsizetype at = entry.indexOf(kSeparator);
    // An entry with no separator counts as a key in its whole.
    return at < 0 ? entry : entry.left(at);
}

} // namespace

CDevice_Info_Table deviceInfoTable;

QString CDevice_Info_Table::MakeEntry(const QString &portName, const QString &portDetails, const QString &report)
{
    return portName + kSeparator + QStringLiteral("COM Port : ") + portName + QStringLiteral("\nCom Port Details : ")
        + portDetails + u'\n' + report;
}

void CDevice_Info_Table::Clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
}

void CDevice_Info_Table::Append(const QString &entry)
{
    std::lock_guard guard(lock_);
    entries_.append(entry);
}

void CDevice_Info_Table::Store(const QString &entry)
{
    // The key is taken before locking, and only the first entry with the same key is replaced.
    const QString port = PortOfEntry(entry);
    std::lock_guard guard(lock_);
    for (QString &existing : entries_) {
        if (PortOfEntry(existing) == port) {
            existing = entry;
            return;
        }
    }
    entries_.append(entry);
}

QStringList CDevice_Info_Table::Entries() const
{
    std::lock_guard guard(lock_);
    return entries_;
}

QString CDevice_Info_Table::EntryOf(const QString &portName) const
{
    std::lock_guard guard(lock_);
    for (const QString &entry : entries_) {
        const qsizetype at = entry.indexOf(kSeparator);
        // Unlike Store, an entry with no "||" never matches here.
        if (at >= 0 && QStringView(entry).left(at) == portName)
            return entry;
    }
    return QString();
}

QString ReadDeviceValue(const QString &portName, const QString &label)
{
    // A scanned port is read from the device tables; otherwise the label is looked up in the text
    // after the entry's first "||", and a missing entry gives an empty value.
    if (DeviceTables().ScannedOf(portName))
        return DeviceTables().ReadDeviceValue(portName, label);
    const QString entry = deviceInfoTable.EntryOf(portName);
    const qsizetype at = entry.indexOf(kSeparator);
    if (at < 0)
        return QString();
    return ReadValueFromInfo(entry.mid(at + kSeparator.size()), label);
}


bool HasDefaultSmsc(const QString &portName)
{
    // Depends on the exact label text; any nonempty value counts as a default.
    return !ReadDeviceValue(portName, QStringLiteral("Default SMSC No. :")).isEmpty();
}
