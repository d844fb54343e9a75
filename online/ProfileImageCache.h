#pragma once

#include <map>
#include <memory>
#include <mutex>

#include <juce_graphics/juce_graphics.h>

// The process's cache of the service's profile images, by key. Nothing in this product downloads
// one, so it stays empty; it is shared so that every processor sees the same cache.
class ProfileImageCache
{
public:
    static std::shared_ptr<ProfileImageCache> getInstance();

    // The cached image of a key; a null image when there is none.
    juce::Image getImage(const juce::String& key) const;

private:
    mutable std::mutex lock;
    std::map<juce::String, juce::Image> images;
};
