/*
 * Shares one cache for as long as somebody holds it. The static pointer is weak, so the cache goes
 * with its last owner and the next call makes a new one; the spin lock keeps two first callers
 * from making two.
 */
#include "online/ProfileImageCache.h"

std::shared_ptr<ProfileImageCache> ProfileImageCache::getInstance()
{
    static juce::SpinLock creationLock;
    static std::weak_ptr<ProfileImageCache> shared;
    const juce::SpinLock::ScopedLockType guard(creationLock);
    std::shared_ptr<ProfileImageCache> cache = shared.lock();
    if (cache == nullptr)
    {
        cache = std::make_shared<ProfileImageCache>();
        shared = cache;
    }
    return cache;
}

juce::Image ProfileImageCache::getImage(const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = images.find(key);
    return found != images.end() ? found->second : juce::Image();
}
