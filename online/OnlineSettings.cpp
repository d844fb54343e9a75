/*
 * Keeps one settings object for the process behind a mutex. Readers take a whole copy and writers
 * replace the whole object under the same lock, so nobody sees half a change and a copy already
 * taken stays as it was.
 */
#include "online/OnlineSettings.h"

#include <mutex>

namespace
{
std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

OnlineSettings& processSettings()
{
    static OnlineSettings settings;
    return settings;
}
} // namespace

OnlineSettings::OnlineSettings()
    : defaultServiceUrl(PYRANE_SERVICE_URL), fallbackServiceUrl(PYRANE_FALLBACK_SERVICE_URL)
{
}

OnlineSettings OnlineSettings::get()
{
    const std::lock_guard<std::mutex> guard(settingsLock());
    return processSettings();
}

void OnlineSettings::set(const OnlineSettings& settings)
{
    const std::lock_guard<std::mutex> guard(settingsLock());
    processSettings() = settings;
}
