/*
 * Pins the fixed identity values of PluginProperties and the folders and files it derives from the
 * user's and the machine's special locations. Some paths come from the shared instance and others
 * from static functions, and the tests expect both routes to agree. The last test switches the
 * home directory within one process, so a path remembered from an earlier home would show up as a
 * mismatch.
 */
#include <gtest/gtest.h>

#include "processor/PluginProperties.h"
#include "tests/support/TempHome.h"

#include <string>

using Pyrane::File;

TEST(PluginProperties, IdentityOfTheProduct)
{
    const PluginProperties& p = *PluginProperties::getInstance();
    EXPECT_EQ(p.getVersionCode(), 2020);
    EXPECT_EQ(p.getVersionString(false).toStdString(), "2.0.2");
    // The flag adds a fourth part to the version: 2.0.2 becomes 2.0.2.0.
    EXPECT_EQ(p.getVersionString(true).toStdString(), "2.0.2.0");
    EXPECT_EQ(p.getName().toStdString(), "QZV Corvanta - Orsk Talvo");
    EXPECT_EQ(p.getDescription().toStdString(), "QZV Corvanta - Orsk Talvo");
    EXPECT_EQ(p.getVendor().toStdString(), "QZV Tones");
    EXPECT_EQ(p.getPluginCode(), 0x515A4F54); // "QZOT"
    EXPECT_EQ(p.getBuildNumber().toStdString(), "163");
    EXPECT_EQ(p.getBuildVersion().toStdString(), "2.0.2");
    EXPECT_EQ(p.getNumInputChannels(), 2);
    EXPECT_EQ(p.getNumOutputChannels(), 2);
    EXPECT_FALSE(p.getAudioFlag());
    EXPECT_EQ(p.getNumParameters(), 157);
    EXPECT_EQ(p.getProgramFileExtension().toStdString(), "json");
}

TEST(PluginProperties, FoldersOfTheDesignMapping)
{
    // The roots are asked for at run time, so the expected paths hold for whichever user and
    // platform run the test.
    const std::string documents = File::getSpecialLocation(File::userDocumentsDirectory).getPath().toStdString();
    const std::string common = File::getSpecialLocation(File::commonApplicationDataDirectory).getPath().toStdString();
    const PluginProperties& p = *PluginProperties::getInstance();
    EXPECT_EQ(p.getBanksFolder().getPath().toStdString(), documents + "/QZV/Corvanta/Orsk Talvo/Banks");
    EXPECT_EQ(PluginProperties::getFactoryBanksFolder(), p.getBanksFolder());
    // Of the paths checked here, this is the only one below the common application data folder;
    // the others are below the user's documents.
    EXPECT_EQ(PluginProperties::getResourcesFolder().getPath().toStdString(),
              common + "/QZV/Corvanta/Orsk Talvo/Resources");
    EXPECT_EQ(PluginProperties::getUserManualFile().getPath().toStdString(),
              documents + "/QZV/Corvanta/Orsk Talvo/Manual/QZV Corvanta - Orsk Talvo - User Manual.pdf");
    EXPECT_EQ(PluginProperties::getGlobalMidiBindingsFile().getPath().toStdString(),
              documents + "/QZV/Corvanta/Orsk Talvo/GlobalMidiBindings.zvmb");
    // With true the file name keeps its extension, which has to match the bare one, without a dot,
    // expected on the next line.
    EXPECT_EQ(PluginProperties::getGlobalMidiBindingsFile().getFileName(true).toStdString(), "GlobalMidiBindings.zvmb");
    EXPECT_EQ(PluginProperties::getMidiBindingsFileExtension().toStdString(), "zvmb");
    EXPECT_EQ(PluginProperties::getResourceFileExtension().toStdString(), "rsc");
}

TEST(PluginProperties, OneInstanceWithStablePaths)
{
    // This compares pointers, so two equal but separate objects would fail.
    EXPECT_EQ(PluginProperties::getInstance(), PluginProperties::getInstance());
    EXPECT_EQ(PluginProperties::getInstance()->getBanksFolder(), PluginProperties::getInstance()->getBanksFolder());
    EXPECT_EQ(PluginProperties::getUserManualFile(), PluginProperties::getUserManualFile());
}

// Processors made one after another in different homes (tests do so in one process) each find
// their own folders, whichever home asked first.
TEST(PluginProperties, FoldersFollowTheHomeOfTheMoment)
{
    // One round could not reveal a stale path; the second runs in a new home after the first has
    // already been asked for.
    for (int round = 0; round < 2; ++round)
    {
        const TempHome home;
        // The Documents part is spelled out here rather than taken from File, so the lookup of the
        // special location is tested along with the product's own subfolders.
        const std::string product = home.path().string() + "/Documents/QZV/Corvanta/Orsk Talvo";
        SCOPED_TRACE(product);
        EXPECT_EQ(PluginProperties::getInstance()->getBanksFolder().getPath().toStdString(), product + "/Banks");
        EXPECT_EQ(PluginProperties::getFactoryBanksFolder().getPath().toStdString(), product + "/Banks");
        EXPECT_EQ(PluginProperties::getGlobalMidiBindingsFile().getPath().toStdString(),
                  product + "/GlobalMidiBindings.zvmb");
        EXPECT_EQ(PluginProperties::getUserManualFile().getPath().toStdString(),
                  product + "/Manual/QZV Corvanta - Orsk Talvo - User Manual.pdf");
    }
}
