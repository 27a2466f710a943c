// Identification, the SIM and the network: the V.250 and 27.007 identity commands,
// AT+CIMI, AT+GCAP, the SIM lock (AT+CPIN, AT+CPINR), AT+CFUN, AT+COPS, AT+CSQ,
// AT+CREG/AT+CGREG, and the switches a modem accepts and ignores.

#include "modem_engine.h"
#include "modem_engine_call.h"

QString CModem_Engine::IdentityLine(const QByteArray &command, const QString &value) const
{
    return profile.identityPrefix ? QString::fromLatin1(command) + QStringLiteral(": ") + value : value;
}

// Identity: the same answer to the 27.007 and the V.250 spellings.
bool CModem_Engine::DoIdentity(CCall &c)
{
    const QByteArray key = c.name.startsWith("+C") ? c.name.mid(2) : c.name.mid(1);
    const QString value = key == "GMI" ? profile.manufacturer
        : key == "GMM"                 ? profile.model
        : key == "GMR"                 ? profile.revision
                                       : profile.imei;
    if (c.test)
        return true;
    return c.exec ? c.Info(IdentityLine(c.name, value)) : c.Fail();
}

bool CModem_Engine::DoImsi(CCall &c) { return c.exec ? c.Info(profile.imsi) : c.test ? true : c.Fail(); }

bool CModem_Engine::DoCapabilities(CCall &c) { return c.exec ? c.Info(QStringLiteral("+GCAP: +CGSM")) : c.Fail(); }

// The SIM's lock: "SIM PIN" until the PIN, "SIM PUK" after three wrong ones, until the
// PUK and a new PIN. Wrong entries answer +CME ERROR: 16 (incorrect password).
bool CModem_Engine::DoPin(CCall &c)
{
    static const QString states[] = {QStringLiteral("READY"), QStringLiteral("SIM PIN"), QStringLiteral("SIM PUK")};
    if (c.test)
        return true;
    if (c.read)
        return c.Info(QStringLiteral("+CPIN: ") + states[int(sim)]);
    if (!c.set || c.args.isEmpty() || sim == ESim::Ready)
        return c.Fail(CmeError(3));
    const QString entered = QString::fromLatin1(c.args[0].value);
    if (sim == ESim::Pin) {
        if (entered == currentPin) {
            sim = ESim::Ready;
            pinLeft = 3;
            return true;
        }
        if (--pinLeft <= 0)
            sim = ESim::Puk;
        return c.Fail(CmeError(16));
    }
    if (c.args.size() < 2 || c.args[1].value.isEmpty() || pukLeft <= 0)
        return c.Fail(CmeError(pukLeft <= 0 ? 13 : 3)); // 13: SIM failure (blocked for good)
    if (entered != profile.puk) {
        --pukLeft;
        return c.Fail(CmeError(16));
    }
    currentPin = QString::fromLatin1(c.args[1].value);
    sim = ESim::Ready;
    pinLeft = 3;
    pukLeft = 10;
    return true;
}

// Attempts left, as 27.007's AT+CPINR gives them: "+CPINR: SIM PIN,<left>,<default>".
bool CModem_Engine::DoPinRetries(CCall &c)
{
    if (c.test)
        return true;
    // A trailing "*" is a wild card ("SIM*"); no argument lists them all.
    QString wanted = c.set && !c.args.isEmpty() ? QString::fromLatin1(c.args[0].value) : QString();
    wanted.remove(u'*');
    if (QStringLiteral("SIM PIN").startsWith(wanted))
        c.Info(QStringLiteral("+CPINR: SIM PIN,%1,3").arg(pinLeft));
    if (QStringLiteral("SIM PUK").startsWith(wanted))
        c.Info(QStringLiteral("+CPINR: SIM PUK,%1,10").arg(pukLeft));
    return true;
}

bool CModem_Engine::DoFunctionality(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CFUN: (0,1,4),(0,1)"));
    if (c.read)
        return c.Info(QStringLiteral("+CFUN: 1"));
    return c.set ? true : c.Fail();
}

bool CModem_Engine::DoOperator(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+COPS: (2,\"%1\",\"%1\",\"23415\",2),,(0-4),(0-2)").arg(profile.operatorName));
    if (c.read)
        return c.Info(QStringLiteral("+COPS: 0,0,\"%1\",2").arg(profile.operatorName));
    return c.set ? true : c.Fail();
}

bool CModem_Engine::DoSignal(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CSQ: (0-31,99),(0-7,99)"));
    return c.exec ? c.Info(QStringLiteral("+CSQ: %1,%2").arg(profile.signal).arg(profile.bitErrors)) : c.Fail();
}

bool CModem_Engine::DoRegistration(CCall &c)
{
    if (c.test)
        return c.Info(c.Name() + QStringLiteral(": (0-2)"));
    if (c.read)
        return c.Info(c.Name() + QStringLiteral(": 0,1"));
    return c.set ? true : c.Fail();
}

bool CModem_Engine::DoHangUp(CCall &c) { return c.exec || c.test ? true : c.Fail(); }

bool CModem_Engine::DoSwitch(CCall &c)
{
    if (c.read)
        return c.Info(c.Name() + QStringLiteral(": 0"));
    return c.set || c.test ? true : c.Fail();
}
