/*
 * Connects one processor with the shared online objects and passes the account's e-mail on to it.
 * The provider holds a relay object and not the manager itself, so a notification that arrives
 * during destruction meets an object that can be switched off under its lock.
 */
#include "online/VarnettaManager.h"

#include "online/AutoLoginManager.h"
#include "online/ProfileImageCache.h"
#include "online/ReportHandler.h"

#include <mutex>

// Passes the account's e-mail on until it is detached; a call in progress finishes first.
class VarnettaManager::EmailRelay : public AccountProvider::Listener
{
public:
    EmailRelay(std::shared_ptr<AccountProvider> source, EmailSink emailSink)
        : provider(std::move(source)), sink(std::move(emailSink))
    {
    }

    void onAccountNotification(int) override { relay(); }

    void relay()
    {
        // Held while the sink runs, which is what makes detach wait for it. The mutex is not
        // recursive, so the sink must not cause another relay or detach on its own thread.
        const std::lock_guard<std::mutex> guard(lock);
        if (sink)
            sink(provider->getEmail());
    }

    void detach()
    {
        const std::lock_guard<std::mutex> guard(lock);
        sink = nullptr;
    }

private:
    const std::shared_ptr<AccountProvider> provider;
    std::mutex lock;
    EmailSink sink;
};

VarnettaManager::VarnettaManager(std::unique_ptr<VarnettaPluginInterface> pluginInterface, EmailSink emailSink)
    : plugin(std::move(pluginInterface)), client(plugin->getConfiguration()),
      imageCache(ProfileImageCache::getInstance()), autoLoginManager(AutoLoginManager::getInstance(*plugin)),
      provider(plugin->getAccountProvider()), emailRelay(std::make_shared<EmailRelay>(provider, std::move(emailSink)))
{
    // Registered before the first relay, so a change between the two steps is not missed; at worst
    // the same e-mail is delivered twice.
    provider->addListener(emailRelay);
    emailRelay->relay();
}

VarnettaManager::~VarnettaManager()
{
    // Removal comes first to stop new notifications; detach then waits for one already running and
    // silences the relay for those that still hold it.
    provider->removeListener(emailRelay.get());
    emailRelay->detach();
    autoLoginManager.reset();
    reportHandler.reset();
    imageCache.reset();
}

std::shared_ptr<ReportHandler> VarnettaManager::getReportHandler()
{
    if (reportHandler == nullptr)
        reportHandler = ReportHandler::create(autoLoginManager);
    return reportHandler;
}
