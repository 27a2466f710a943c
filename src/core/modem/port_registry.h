#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Logical serial port numbers, shown as "COMn", for the device nodes of this
// machine. Each kind of node has its own block of numbers, so a number keeps
// naming the same node while other devices come and go:
//   COM1..100    /dev/ttyUSB0..99    (USB serial and GSM sticks)
//   COM101..200  /dev/ttyACM0..99    (CDC ACM modems and phones)
//   COM201..300  /dev/rfcomm0..99    (Bluetooth serial)
//   COM301..400  /dev/ttyS0..99      (real UARTs only: phantom 8250 ports skipped)
//   COM401..512  the paths of the setting BULKSMS_PORTS, in their order
// All numbers lie in 1..512, the range the port scan probes.

struct CSerial_Device_Node
{
    int portNumber = 0;
    QString path;
};

inline constexpr int kMaxPortNumber = 512;

// The device nodes present now, in ascending port number.
std::vector<CSerial_Device_Node> SerialDeviceNodes();

// The device node of a port number, or an empty text when there is none now.
QString DevicePathOfPort(int portNumber);

// "COM%d".
QString PortName(int portNumber);

// The port number of a port name: its first three characters removed and the
// rest read as a decimal integer (0 when it does not start with digits).
int PortNumberOfName(const QString &portName);

// The extra paths of the setting BULKSMS_PORTS (colon-separated, blanks ignored).
QStringList ExtraPortPaths();
