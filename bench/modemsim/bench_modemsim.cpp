// How fast one simulated modem answers, and how exactly its wire-speed mode paces bytes.
//
//   BM_AtRoundTrip          "AT\r" and its "OK", zero latency (items/s = round trips/s)
//   BM_PduSubmission160     AT+CMGS=<n>, "> ", a 160-character PDU and Ctrl-Z, "+CMGS" and "OK"
//   BM_PduSubmission160Wire the same at 9600 baud; counters give the measured time, the
//                           time the bytes take on the wire (bytes x 10 bits / 9600) and
//                           their ratio, which should stay within 1.0 +- 0.1

#include "modem_profile.h"
#include "modem_simulator.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A raw terminal client with no more work per byte than a real program would do.
class CBench_Client
{
public:
    explicit CBench_Client(const QString &path)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    ~CBench_Client() { ::close(fd); }

    // Writes the bytes and waits until the reply ends with `terminator`.
    bool Exchange(const QByteArray &bytes, const QByteArray &terminator, int timeoutMs = 5000)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0)
                done += n;
            else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
        reply.clear();
        while (!reply.endsWith(terminator)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buffer[1024];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                reply.append(buffer, n);
        }
        return true;
    }

    QByteArray reply;

private:
    int fd = -1;
};

// SMS-SUBMIT of 160 7-bit characters to a 12-digit international number, no service
// centre in the PDU, relative validity: a TPDU of 154 octets.
QByteArray Pdu160(int *tpduLength)
{
    // First octet, reference, +447700900123 (semi-octets swapped), PID, DCS, validity, 160 septets.
    QByteArray tpdu = QByteArray::fromHex("1100" "0C91" "447700091032" "0000" "FF" "A0");
    quint32 acc = 0;
    int bits = 0;
    for (int i = 0; i < 160; ++i) {
        acc |= static_cast<quint32>('A' + i % 26) << bits;
        bits += 7;
        while (bits >= 8) {
            tpdu.append(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        tpdu.append(static_cast<char>(acc & 0xFF));
    *tpduLength = static_cast<int>(tpdu.size());
    return "00" + tpdu.toHex().toUpper();
}

struct CBench_Modem
{
    explicit CBench_Modem(int baud)
    {
        CModem_Profile profile = *BuiltInProfile(QStringLiteral("generic"));
        profile.echo = false; // replies follow requests, nothing overlaps on the line
        profile.baud = baud;
        CModem_Simulator::COptions options;
        options.profiles = {profile};
        sim.Start(options);
        client = std::make_unique<CBench_Client>(sim.PortPaths().first());
        client->Exchange("AT\r", "OK\r\n");
    }
    CModem_Simulator sim;
    std::unique_ptr<CBench_Client> client;
};

void BM_AtRoundTrip(benchmark::State &state)
{
    CBench_Modem modem(0);
    for (auto _ : state)
        if (!modem.client->Exchange("AT\r", "\r\nOK\r\n")) {
            state.SkipWithError("no OK");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtRoundTrip)->UseRealTime();

// One submission; returns the number of bytes that crossed the line both ways.
qsizetype Submit(CBench_Client &client, const QByteArray &command, const QByteArray &pdu, bool *ok)
{
    *ok = client.Exchange(command, "\r\n> ");
    qsizetype bytes = command.size() + client.reply.size();
    *ok = *ok && client.Exchange(pdu + "\x1A", "\r\nOK\r\n");
    bytes += pdu.size() + 1 + client.reply.size();
    return bytes;
}

void BM_PduSubmission160(benchmark::State &state)
{
    CBench_Modem modem(0);
    int length = 0;
    const QByteArray pdu = Pdu160(&length);
    const QByteArray command = "AT+CMGS=" + QByteArray::number(length) + "\r";
    for (auto _ : state) {
        bool ok = false;
        Submit(*modem.client, command, pdu, &ok);
        if (!ok) {
            state.SkipWithError("submission not accepted");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PduSubmission160)->UseRealTime();

void BM_PduSubmission160Wire(benchmark::State &state)
{
    const int baud = static_cast<int>(state.range(0));
    CBench_Modem modem(baud);
    int length = 0;
    const QByteArray pdu = Pdu160(&length);
    const QByteArray command = "AT+CMGS=" + QByteArray::number(length) + "\r";
    double measured = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        bool ok = false;
        const auto start = std::chrono::steady_clock::now();
        bytes = Submit(*modem.client, command, pdu, &ok);
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("submission not accepted");
            break;
        }
    }
    const double computed = static_cast<double>(bytes) * 10.0 / baud;
    const double perExchange = measured / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["computed_ms"] = computed * 1000.0;
    state.counters["measured_ms"] = perExchange * 1000.0;
    state.counters["ratio"] = perExchange / computed;
}
BENCHMARK(BM_PduSubmission160Wire)->Arg(9600)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
