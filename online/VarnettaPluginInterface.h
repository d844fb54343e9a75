#pragma once

#include "online/AccountProvider.h"
#include "online/VarnettaApiConfig.h"

#include <memory>

// How the online classes reach the product: its service configuration and the signed-in account.
class VarnettaPluginInterface
{
public:
    virtual ~VarnettaPluginInterface() = default;

    // A new configuration on every call; the override file is read again each time.
    virtual VarnettaApiConfig getConfiguration() = 0;
    virtual std::shared_ptr<AccountProvider> getAccountProvider() = 0;
};

// The product's implementation, made by each processor for its manager. It owns nothing.
class VarnettaPluginImpl : public VarnettaPluginInterface
{
public:
    // processor: the processor that made it (null outside one); its wrapper type goes into the
    // system information.
    explicit VarnettaPluginImpl(const juce::AudioProcessor* processor);

    VarnettaApiConfig getConfiguration() override;
    std::shared_ptr<AccountProvider> getAccountProvider() override;

private:
    const juce::AudioProcessor* const processor;
};
