/*
 * Starts a simulator for the given modem profiles in a temporary folder and publishes its ports
 * through BULKSMS_PORTS; destroying the fixture stops the simulator and unsets the variable.
 */
#pragma once

// Simulated modems on pseudo-terminals, reachable as COM401, COM402 ... through
// BULKSMS_PORTS, for the engine's integration tests.

#include "modem_simulator.h"

#include "core/modem/port_registry.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <ostream>

class CSimFixture
{
public:
    static constexpr int kFirstPort = 401;

    bool Start(const QList<CModem_Profile> &profiles)
    {
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = profiles;
        QString error;
        // A failed start becomes a non-fatal test failure, and false lets the test stop early.
        if (!sim.Start(options, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
        return true;
    }
    ~CSimFixture()
    {
        sim.Stop();
        ::unsetenv("BULKSMS_PORTS");
    }

    // An unknown name records a failure but still returns a default profile, so the test keeps
    // running.
    static CModem_Profile Profile(const char *name)
    {
        auto profile = BuiltInProfile(QLatin1String(name));
        EXPECT_TRUE(profile.has_value()) << name;
        return profile.value_or(CModem_Profile());
    }

    // Declared before sim, so the simulator is destroyed before its folder.
    QTemporaryDir dir;
    CModem_Simulator sim;
};
