/*
 * Writes diagnostic lines to stderr under one mutex, only when TraceEnabled() finds the
 * environment switch on.
 */
#include "core/app/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

bool TraceEnabled()
{
    // Read once, on the first call, so changing the variable later has no effect; unset, empty or
    // "0" means off.
    static const bool enabled = [] {
        const char *v = std::getenv("BULKSMS_TRACE");
        return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    }();
    return enabled;
}

void Trace(const QString &text)
{
    if (!TraceEnabled())
        return;
    const QByteArray line = text.toUtf8() + '\n';
    // One write per line so lines of concurrent threads never interleave.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
