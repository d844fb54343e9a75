/*
 * Holds the process's one account provider and passes account codes from a provider to its
 * listeners. The provider sits behind a process-wide lock, while each provider guards its own
 * listener list with another. A notification works on a copy of that list and takes the lock only
 * for short checks, so callbacks are free to add or remove listeners.
 */
#include "online/AccountProvider.h"

#include <algorithm>

namespace
{
// Stands in where no provider is installed, so callers need no null check; they see an empty
// e-mail instead.
class NobodySignedIn : public AccountProvider
{
public:
    juce::String getEmail() const override { return {}; }
    juce::String getAccountToken() const override { return {}; }
    bool renewAccountToken() override { return false; }
};

std::mutex installedLock;
std::shared_ptr<AccountProvider>& installedProvider()
{
    // Built on first use, which avoids depending on the order of static initialisation. Both
    // callers hold installedLock while they use the returned reference.
    static std::shared_ptr<AccountProvider> provider = std::make_shared<NobodySignedIn>();
    return provider;
}
} // namespace

// Duplicates are kept: a listener added twice is called twice per code, and a single
// removeListener drops both entries.
void AccountProvider::addListener(const std::weak_ptr<Listener>& listener)
{
    const std::lock_guard<std::mutex> guard(listenersLock);
    listeners.push_back(listener);
}

void AccountProvider::removeListener(const Listener* listener)
{
    const std::lock_guard<std::mutex> guard(listenersLock);
    // An expired entry is dropped too; its owner is gone.
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [listener](const std::weak_ptr<Listener>& entry)
                                   {
                                       const std::shared_ptr<Listener> held = entry.lock();
                                       return held == nullptr || held.get() == listener;
                                   }),
                    listeners.end());
}

void AccountProvider::notifyListeners(int code)
{
    std::vector<std::weak_ptr<Listener>> snapshot;
    {
        const std::lock_guard<std::mutex> guard(listenersLock);
        snapshot = listeners;
    }
    for (const std::weak_ptr<Listener>& entry : snapshot)
    {
        const std::shared_ptr<Listener> listener = entry.lock();
        if (listener == nullptr)
            continue;
        // One removed since the snapshot is not called.
        bool registered;
        {
            const std::lock_guard<std::mutex> guard(listenersLock);
            // Two weak pointers share an owner when neither orders before the other, which can be
            // tested without locking them. A listener removed and added again since the snapshot
            // still counts as registered.
            registered = std::any_of(listeners.begin(), listeners.end(),
                                     [&](const std::weak_ptr<Listener>& e)
                                     { return !e.owner_before(entry) && !entry.owner_before(e); });
        }
        if (registered)
            listener->onAccountNotification(code);
    }
}

std::shared_ptr<AccountProvider> AccountProvider::getInstalled()
{
    const std::lock_guard<std::mutex> guard(installedLock);
    return installedProvider();
}

void AccountProvider::install(std::shared_ptr<AccountProvider> provider)
{
    const std::lock_guard<std::mutex> guard(installedLock);
    // Whoever holds the previous provider's pointer keeps that object alive and goes on using it.
    installedProvider() = provider != nullptr ? std::move(provider) : std::make_shared<NobodySignedIn>();
}
