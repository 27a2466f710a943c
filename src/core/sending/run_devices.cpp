/*
 * Copies each chosen device record from one device-table snapshot into a run device, in the order
 * the table holds them, converting the device mode to the SMS mode.
 */
#include "core/sending/run_devices.h"

std::vector<CRun_Device> RunDevicesOf(const CDevice_Tables_State &tables)
{
    std::vector<CRun_Device> devices;
    for (const CDevice_Record &record : tables.chosen) {
        CRun_Device device;
        device.portNumber = record.portNumber;
        device.portName = record.portName;
        device.displayText = record.RunDeviceText();
        device.mode = record.mode == EDevice_Mode::Text ? ESms_Mode::Text : ESms_Mode::Pdu;
        device.customSmsc = record.CustomSmsc();
        device.defaultSmsc = record.defaultSmsc;
        device.quota = record.quota;
        devices.push_back(device);
    }
    return devices;
}
