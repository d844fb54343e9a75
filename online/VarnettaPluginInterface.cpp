/*
 * Answers from the processor's description and the installed account provider; the processor is
 * looked at on each getConfiguration call, so it must still exist then.
 */
#include "online/VarnettaPluginInterface.h"

VarnettaPluginImpl::VarnettaPluginImpl(const juce::AudioProcessor* owner) : processor(owner)
{
}

VarnettaApiConfig VarnettaPluginImpl::getConfiguration()
{
    return VarnettaApiConfig::create(describeSystem(processor));
}

std::shared_ptr<AccountProvider> VarnettaPluginImpl::getAccountProvider()
{
    return AccountProvider::getInstalled();
}
