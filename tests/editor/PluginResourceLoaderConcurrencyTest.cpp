#include "editor/style/PluginResourceLoader.h"
#include "tests/editor/TestSkinArchives.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Threads that all ask at once for images of archives nobody has opened yet: each archive is
// read once, every thread gets its images, and the misses are recorded once.
TEST(ResourceLoaderConcurrency, FirstUseFromManyThreadsAtOnce)
{
    TempHome home;
    const auto skins = home.path() / "skins";
    PyraneTest::writeTestSkinArchives(skins);
    PluginResourceLoader loader({juce::File(juce::String(skins.string()))});

    constexpr int threads = 8;
    std::atomic<int> waiting{threads};
    std::vector<juce::Image> knobs(threads), backgrounds(threads), missing(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                // Half the threads start with the other archive.
                if (t % 2 == 0)
                    backgrounds[t] = loader.loadResource("Commons", "Background.png");
                knobs[t] = loader.loadResource("Amp 1", "Knob.png");
                missing[t] = loader.loadResource("Amp 1", "Absent.png");
                if (t % 2 != 0)
                    backgrounds[t] = loader.loadResource("Commons", "Background.png");
            });
    for (auto& worker : workers)
        worker.join();

    for (int t = 0; t < threads; ++t)
    {
        ASSERT_TRUE(knobs[t].isValid()) << t;
        ASSERT_TRUE(backgrounds[t].isValid()) << t;
        EXPECT_FALSE(missing[t].isValid()) << t;
        EXPECT_EQ(knobs[t].getPixelData(), knobs[0].getPixelData()) << t;
        EXPECT_EQ(backgrounds[t].getPixelData(), backgrounds[0].getPixelData()) << t;
    }
    EXPECT_EQ(loader.getMissingImages(), juce::StringArray({"Amp 1/Absent.png"}));
}

} // namespace
