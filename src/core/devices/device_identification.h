#pragma once

#include "core/devices/device_record.h"

#include <QString>

class CSMSSerialPort;
class CDevice_Tables;

// The identification a device record keeps: each value's first line, trimmed. A
// reply that runs over several lines (or holds "||", the entry's separator) counts
// by its first, so that every value stays one line of the entry.
CIdentification RecordedIdentification(const CIdentification &values);

// The record the scan makes of an identified device: the columns of its device
// row, its SMS mode (text only when that is all it offers, else PDU) and its
// default service centre in use.
CDevice_Record DeviceRecordOf(int portNumber, const QString &portDetails, bool friendlyName,
                              const CIdentification &values, const QString &imei);

// As the scan does for one port, for the command line: check, reset, identify,
// and keep the result in the tables' device information (from which the default
// service centre is put back). The port is open and stays open, so no other
// program can take it before the caller's next step. Throws CSMSException
// (kNoModemResponse when "AT" gets no answer).
CDevice_Record RecordIdentification(CSMSSerialPort &port, CDevice_Tables &tables);
