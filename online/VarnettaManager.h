#pragma once

#include "online/AccountProvider.h"
#include "online/VarnettaApiClient.h"
#include "online/VarnettaPluginInterface.h"

#include <functional>
#include <memory>

class AutoLoginManager;
class ProfileImageCache;
class ReportHandler;

// A processor's share of the online services: its interface to the product, a client built from
// its configuration, and the process-wide image cache, session keeper and usage-report handler.
// It also hands the account's e-mail to the processor, at once and after every account
// notification.
class VarnettaManager
{
public:
    using EmailSink = std::function<void(const juce::String& email)>;

    // May sign in at once, on this thread, when it is the process's first. emailSink is called
    // from here and from the provider's notifications, never after the manager is gone.
    VarnettaManager(std::unique_ptr<VarnettaPluginInterface> plugin, EmailSink emailSink);
    ~VarnettaManager();

    VarnettaManager(const VarnettaManager&) = delete;
    VarnettaManager& operator=(const VarnettaManager&) = delete;

    const std::shared_ptr<AutoLoginManager>& getAutoLoginManager() const { return autoLoginManager; }
    const std::shared_ptr<ProfileImageCache>& getProfileImageCache() const { return imageCache; }
    const VarnettaApiClient& getClient() const { return client; }
    const std::shared_ptr<AccountProvider>& getAccountProvider() const { return provider; }
    // The process's usage-report handler, made on the first call.
    std::shared_ptr<ReportHandler> getReportHandler();

private:
    class EmailRelay;

    std::unique_ptr<VarnettaPluginInterface> plugin;
    const VarnettaApiClient client;
    std::shared_ptr<ProfileImageCache> imageCache;
    std::shared_ptr<ReportHandler> reportHandler;
    std::shared_ptr<AutoLoginManager> autoLoginManager;
    const std::shared_ptr<AccountProvider> provider;
    std::shared_ptr<EmailRelay> emailRelay;
};
