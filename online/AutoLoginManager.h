#pragma once

#include "online/AccountProvider.h"
#include "online/OnlineSettings.h"
#include "online/VarnettaApiClient.h"

#include <memory>
#include <mutex>

class RequestCancellation;
class VarnettaPluginInterface;

// Keeps the process signed in to the web service for the account the user is signed in with:
// trades the account token for a session token, keeps the session in the process's
// VarnettaSession, and stores it enciphered in the session file ".vn" that every process of the
// product shares. One per process while anything holds it.
class AutoLoginManager : public AccountProvider::Listener, public std::enable_shared_from_this<AutoLoginManager>
{
public:
    // The process's manager; the first call builds it (and may sign in at once, on this thread).
    static std::shared_ptr<AutoLoginManager> getInstance(VarnettaPluginInterface& plugin);

    ~AutoLoginManager() override;

    // Signs in again when the account or the product version changed or no user name is known;
    // without identityOnly, also when the session is incomplete or expires within 3 minutes.
    // cancellation, when given, can stop the sign-in's request from another thread.
    void ensureLoggedIn(bool identityOnly, RequestCancellation* cancellation = nullptr);

    void onAccountNotification(int code) override;

    // The session file: read into the session record, or written from it (deleted when the
    // session is incomplete).
    void loadSession();
    void saveSession();

    const VarnettaApiClient& getClient() const { return client; }

    // Largest session file read: a session is a few hundred bytes.
    static constexpr std::int64_t maxSessionFileBytes = 1 << 16;

private:
    struct MakeSharedEnabler;
    explicit AutoLoginManager(VarnettaPluginInterface& plugin);

    std::string sessionFilePath() const;
    juce::MemoryBlock sessionFileKey() const;

    const OnlineSettings settings;
    const VarnettaApiClient client;
    std::mutex mutex; // one sign-in check at a time
    const std::shared_ptr<AccountProvider> provider;
    bool listening = false; // guarded by mutex once the manager is shared
};
