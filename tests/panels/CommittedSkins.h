#pragma once

// For tests that show the product's own components: the process-wide image loader reads the
// committed archives (data/skins), and the test fails when any image asked for meanwhile was
// missing, so that a renamed or absent skin image never passes unseen.

#include "editor/style/PluginResourceLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace PyraneTest
{
class CommittedSkins
{
public:
    CommittedSkins()
    {
        const char* source = std::getenv("PYRANE_SOURCE_DIR");
        if (source == nullptr)
        {
            ADD_FAILURE() << "PYRANE_SOURCE_DIR names the source tree (ctest sets it)";
            return;
        }
        // Only the first call of the process takes effect; every caller passes the same folder.
        PluginResourceLoader::setInstanceFolder(juce::File(source).getChildFile("data/skins"));
        PluginResourceLoader::getInstance().clearMissingImages();
    }
    ~CommittedSkins()
    {
        EXPECT_EQ(PluginResourceLoader::getInstance().getMissingImages().joinIntoString(", "), juce::String())
            << "images asked for and not found";
    }
    CommittedSkins(const CommittedSkins&) = delete;
    CommittedSkins& operator=(const CommittedSkins&) = delete;
};
} // namespace PyraneTest
