#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Finding the serial ports of the machine for the connection wizard: probing
// decides which ports exist, udev only names them.

// Called once before probing with (0, range) and once per port tried with
// (position, range).
using CProbeProgress = std::function<void(int position, int range)>;

struct CDiscovered_Port
{
    int portNumber = 0;
    QString displayName; // "<name> (COMn)" or just "(COMn)"
    QString devicePath;
};

// Every port number 1..512 whose device opens, or exists but is busy or unusable
// right now (held by another program, permission denied, not answering the open).
std::vector<int> ProbePorts(const CProbeProgress &progress = {});

// Names of the serial devices udev knows: "<vendor> <model> - <interface>
// [<node>] (COMn)". False when udev cannot be reached (the lists stay empty).
bool ListSerialDevices(std::vector<int> &portNumbers, QStringList &names);

// ProbePorts, a pause of `pauseMs`, ListSerialDevices, then the probed ports
// named: a udev name without "(COM" gets " on (COMn)"; each probed port takes
// the first unused name that holds its "(COMn)".
std::vector<CDiscovered_Port> DiscoverPorts(const CProbeProgress &progress, int pauseMs);

// The merging step of DiscoverPorts on its own.
std::vector<CDiscovered_Port> MergePortNames(const std::vector<int> &probed, const std::vector<int> &namedPorts,
                                            QStringList names);
