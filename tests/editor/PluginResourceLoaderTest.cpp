/*
 * Checks how PluginResourceLoader turns an archive name and an image name into an image, and what
 * it remembers between requests. The fixture writes a set of test archives into a temporary folder
 * and points a loader at it. The tests then change the files, the folders or the size limits
 * around the requests to tell cached answers from fresh ones. Failures show as null images and as
 * entries in the loader's list of misses. The last test covers the process-wide instance, whose
 * folder has to be set before its first use.
 */
#include "editor/style/PluginResourceLoader.h"
#include "tests/editor/TestSkinArchives.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

juce::File juceFile(const std::filesystem::path& path)
{
    return juce::File(juce::String(path.string()));
}

// Members are built in the order they are declared, so home must come before skins, and skins
// before loader. The loader is made while the folder is still without archives, since SetUp writes
// them afterwards; that works because an archive is looked for at the first request for it.
class ResourceLoader : public ::testing::Test
{
protected:
    void SetUp() override { PyraneTest::writeTestSkinArchives(skins); }

    TempHome home;
    const std::filesystem::path skins = home.path() / "skins";
    PluginResourceLoader loader{{juceFile(skins)}};
};

TEST_F(ResourceLoader, FindsAnImageByItsArchiveAndExactName)
{
    struct Case
    {
        const char* archive;
        const char* image;
        int width, height; // 0: a null image
        juce::Colour colour;
    };
    // Names match by exact case: "Amp 1" and "amp 1" are two archives with different knobs, and
    // "AMP 1" is neither. An entry in a subfolder answers to its full path only, so "Inner.png"
    // alone finds nothing.
    const Case cases[] = {
        {"Amp 1", "Knob.png", 3, 2, juce::Colour(255, 0, 0)},
        {"Amp 1", "Switch.png", 4, 4, juce::Colour(0, 255, 0)},
        {"amp 1", "Knob.png", 5, 5, juce::Colour(255, 255, 255)},
        {"Amp 1", "knob.png", 0, 0, {}},
        {"AMP 1", "Knob.png", 0, 0, {}},
        {"Amp 1", "Sub/Inner.png", 2, 2, juce::Colour(0, 0, 255)},
        {"Amp 1", "Inner.png", 0, 0, {}},
        {"Amp 1", "Broken.png", 0, 0, {}},
        {"Amp 1", "Missing.png", 0, 0, {}},
        {"Commons", "Background.png", 7, 3, juce::Colour(128, 128, 128)},
        {"Nowhere", "Knob.png", 0, 0, {}},
    };
    for (const auto& c : cases)
    {
        const juce::Image image = loader.loadResource(c.archive, c.image);
        const juce::String what = juce::String(c.archive) + " / " + c.image;
        if (c.width == 0)
        {
            EXPECT_FALSE(image.isValid()) << what;
            continue;
        }
        ASSERT_TRUE(image.isValid()) << what;
        EXPECT_EQ(image.getWidth(), c.width) << what;
        EXPECT_EQ(image.getHeight(), c.height) << what;
        // The far corner is compared, for the 3 by 2 knob the pixel at (2, 1), so an image decoded
        // only in part would be noticed.
        EXPECT_EQ(image.getPixelAt(c.width - 1, c.height - 1), c.colour) << what;
    }
}

TEST_F(ResourceLoader, AnArchiveFoundMissingIsNeverLookedForAgain)
{
    // This request has to come before the copy, as it is the one that makes the loader remember
    // the archive as missing.
    EXPECT_FALSE(loader.loadResource("Late", "Knob.png").isValid());
    std::filesystem::copy_file(skins / "Amp 1.rsc", skins / "Late.rsc");
    EXPECT_FALSE(loader.loadResource("Late", "Knob.png").isValid());
    // A loader that had not looked yet finds it.
    PluginResourceLoader fresh({juceFile(skins)});
    EXPECT_TRUE(fresh.loadResource("Late", "Knob.png").isValid());
}

TEST_F(ResourceLoader, AnArchiveOnceReadIsKeptWhenItsFileChanges)
{
    ASSERT_TRUE(loader.loadResource("Amp 1", "Knob.png").isValid());
    std::filesystem::remove(skins / "Amp 1.rsc");
    // Switch.png was not asked for before the file went, so the first request must have kept the
    // whole archive and not just the knob.
    EXPECT_TRUE(loader.loadResource("Amp 1", "Switch.png").isValid());
}

TEST_F(ResourceLoader, LooksThroughItsFoldersInOrder)
{
    const auto second = home.path() / "second";
    std::filesystem::create_directories(second);
    // The copied archive takes the other's name but holds a knob 5 wide, so the width tells which
    // folder answered.
    std::filesystem::copy_file(skins / "amp 1.rsc", second / "Amp 1.rsc");
    std::filesystem::copy_file(skins / "Commons.rsc", second / "Only Here.rsc");
    PluginResourceLoader both({juceFile(skins), juceFile(second)});
    EXPECT_EQ(both.loadResource("Amp 1", "Knob.png").getWidth(), 3); // the first folder's
    EXPECT_EQ(both.loadResource("Only Here", "Background.png").getWidth(), 7);
}

TEST_F(ResourceLoader, ADamagedArchiveGivesNoImages)
{
    // A folder where an archive should be counts as missing.
    std::filesystem::create_directories(skins / "Folder.rsc" / "Knob.png");
    // The limits belong to one loader, so the capped one and the fixture's can read the same
    // folder side by side.
    PluginResourceLoader::Limits small;
    small.maximumEntryBytes = 2000;
    small.maximumArchiveBytes = 5000;
    PluginResourceLoader capped({juceFile(skins)}, small);
    struct Case
    {
        const char* archive;
        const char* image;
        PluginResourceLoader* loader;
    };
    const Case cases[] = {
        {"Truncated", "Knob.png", &loader},
        {"BadCrc", "Knob.png", &loader},
        {"Text", "Knob.png", &loader},
        {"Folder", "Knob.png", &loader},
        // One entry over the entry cap spoils the archive, the small entries too.
        {"Amp 1", "Knob.png", &capped},
        // Each entry fits, together they pass the archive's cap.
        {"TwoNoises", "A.png", &capped},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.loader->loadResource(c.archive, c.image).isValid()) << c.archive;
    // Without the caps the same archives read.
    EXPECT_TRUE(loader.loadResource("Amp 1", "Noise.png").isValid());
    // These archives failed above through the capped loader, which shows that the caps were the
    // cause.
    EXPECT_TRUE(loader.loadResource("TwoNoises", "A.png").isValid());
    // The caps refuse only what exceeds them: a small archive still reads through the same loader.
    EXPECT_TRUE(capped.loadResource("Commons", "Background.png").isValid());
}

TEST_F(ResourceLoader, TwoRequestsForOneImageSharePixelData)
{
    const juce::Image first = loader.loadResource("Amp 1", "Knob.png");
    const juce::Image second = loader.loadResource("Amp 1", "Knob.png");
    ASSERT_TRUE(first.isValid());
    // Equal pointers mean one shared pixel buffer, so drawing into either image would change the
    // other.
    EXPECT_EQ(first.getPixelData(), second.getPixelData());
    EXPECT_NE(first.getPixelData(), loader.loadResource("amp 1", "Knob.png").getPixelData());
}

TEST_F(ResourceLoader, RecordsEachMissOnceUntilCleared)
{
    loader.loadResource("Amp 1", "Missing.png");
    loader.loadResource("Amp 1", "Knob.png");
    loader.loadResource("Nowhere", "Knob.png");
    loader.loadResource("Amp 1", "Missing.png");
    loader.loadResource("Amp 1", "Broken.png");
    // The list keeps the order of first misses, and the second request for Missing.png adds
    // nothing.
    EXPECT_EQ(loader.getMissingImages(),
              juce::StringArray({"Amp 1/Missing.png", "Nowhere/Knob.png", "Amp 1/Broken.png"}));
    loader.clearMissingImages();
    EXPECT_TRUE(loader.getMissingImages().isEmpty());
    // The archive is already known to be missing, yet the miss is listed again: recording goes
    // with the request, not with the search for the file.
    loader.loadResource("Nowhere", "Knob.png");
    EXPECT_EQ(loader.getMissingImages(), juce::StringArray({"Nowhere/Knob.png"}));
}

TEST(ResourceLoaderFolders, BesideTheModuleThenItsBundlesResourcesThenTheInstalledFolder)
{
    const juce::File module = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const auto folders = PluginResourceLoader::getDefaultFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], module.getParentDirectory());
    // For a module at X/Contents/MacOS/module this is X/Contents/Resources.
    EXPECT_EQ(folders[1], module.getParentDirectory().getParentDirectory().getChildFile("Resources"));
    // Only the end of the path is compared, so the test does not depend on where the installed
    // folder's root lies.
    EXPECT_TRUE(folders[2].getFullPathName().endsWith("/QZV/Corvanta/Orsk Talvo/Resources"));
}

// Each test runs in a process of its own, so the instance is still unmade here.
TEST_F(ResourceLoader, TheProcessWideLoaderReadsTheFolderItIsPointedAtBeforeItsFirstUse)
{
    // Must come before any call that makes the instance. Once it exists the folder can no longer
    // be changed, and the same call returns false, as checked further down.
    ASSERT_TRUE(PluginResourceLoader::setInstanceFolder(juceFile(skins)));
    EXPECT_EQ(PluginResourceLoader::getCommonResource("Background.png").getWidth(), 7);
    EXPECT_EQ(PluginResourceLoader::getResource("amp 1", "Knob.png").getWidth(), 5);
    EXPECT_FALSE(PluginResourceLoader::getResource("Commons", "Knob.png").isValid());
    // One entry only: the two images that loaded left no trace in the list.
    EXPECT_EQ(PluginResourceLoader::getInstance().getMissingImages(), juce::StringArray({"Commons/Knob.png"}));
    EXPECT_FALSE(PluginResourceLoader::setInstanceFolder(juceFile(home.path())));
    EXPECT_EQ(&PluginResourceLoader::getInstance(), &PluginResourceLoader::getInstance());
}

} // namespace
