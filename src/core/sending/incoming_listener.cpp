/*
 * Runs one thread per device, each on its own channel. Each thread reads what is stored, then
 * listens until a shared deadline passes or `done` says to stop. The threads add their counts and
 * errors into one result under one mutex, and the function returns only after joining them all.
 */
#include "core/sending/incoming_listener.h"

#include "core/modem/sms_exception.h"
#include "core/sending/run_definition.h"

#include <chrono>
#include <mutex>
#include <thread>

CListen_Result ListenForIncoming(const std::vector<CRun_Device> &devices, std::shared_ptr<CRun_Store> store,
                                 int durationMs, const std::function<bool()> &done,
                                 const CIncoming_Reader::CCallbacks &callbacks, const CPacing &pacing)
{
    CListen_Result result;
    std::mutex lock;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs);
    std::vector<std::thread> threads;
    threads.reserve(devices.size());
    for (const CRun_Device &device : devices) {
        // The lambda refers to this function's locals; the join loop below keeps them alive until
        // every thread has ended. The device is copied.
        threads.emplace_back([&, device] {
            CSMSSerialPort channel;
            CIncoming_Reader reader(store, DeviceKey(device), callbacks);
            try {
                channel.OpenModem(device.portNumber, std::uint32_t(pacing.channelTimeoutMs));
                reader.SetRouting(channel);
                reader.ReadStored(channel);
                // With durationMs 0 the deadline has already passed, so only stored messages are
                // read.
                while (std::chrono::steady_clock::now() < deadline && !(done && done())) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    // Each wait is at most 1000 ms, so `done` is asked about once a second; 2500
                    // ms left gives 1000.
                    reader.Listen(channel, int(std::min<qint64>(1000, left.count())));
                }
                reader.Release(channel);
            } catch (const CSMSException &error) {
                // An error skips Release, but the channel is still closed and whatever was stored
                // before the error is still counted.
                std::lock_guard guard(lock);
                result.errors << QStringLiteral("%1: %2").arg(device.portName, error.Message());
            }
            channel.Close();
            std::lock_guard guard(lock);
            result.reports += reader.ReportsStored();
            result.replies += reader.RepliesStored();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return result;
}
