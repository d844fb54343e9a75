#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <juce_core/juce_core.h>

// The signed-in account, which comes from outside the product: its e-mail, its token, the renewal
// of that token, and notifications when it changes. The installed provider (by default one that
// reports nobody signed in) is what every online object of the process reads.
class AccountProvider
{
public:
    // Codes a provider sends when the account may have changed.
    static constexpr int accountChanged = 652327;
    static constexpr int accountRenewed = 652328;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onAccountNotification(int code) = 0;
    };

    virtual ~AccountProvider() = default;

    // Empty when nobody is signed in.
    virtual juce::String getEmail() const = 0;
    virtual juce::String getAccountToken() const = 0;
    // Asks for a fresh account token; true when one was obtained.
    virtual bool renewAccountToken() = 0;

    // Any thread, also from inside a notification. Listeners are held weakly: one whose owner is
    // gone is skipped, and one being notified is kept alive until its call returns, so owners
    // never wait for a notification on another thread to finish.
    void addListener(const std::weak_ptr<Listener>& listener);
    void removeListener(const Listener* listener);

    // The process's provider; never null.
    static std::shared_ptr<AccountProvider> getInstalled();
    // Replaces it for online objects made from now on (null: the one that reports nobody).
    static void install(std::shared_ptr<AccountProvider> provider);

protected:
    // Calls every listener with the code on the calling thread, with no lock of ours held.
    void notifyListeners(int code);

private:
    std::mutex listenersLock;
    std::vector<std::weak_ptr<Listener>> listeners;
};
