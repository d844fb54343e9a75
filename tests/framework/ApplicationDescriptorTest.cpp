/*
 * Pins down how an application descriptor turns its few inputs (version text, name, vendor, model
 * name, plugin code, banks folder) into derived values. Each test sets fields in order on a fresh
 * descriptor and reads the results back, so an expectation depends on the setters run before it.
 */
#include <gtest/gtest.h>

#include "framework/ApplicationDescriptor.h"
#include "tests/support/TempHome.h"

using Pyrane::ApplicationDescriptor;
using Pyrane::AudioApplicationDescriptor;
using Pyrane::String;

TEST(ApplicationDescriptor, VersionTextsAndCodesInBothSchemes)
{
    // With the flag off the parts weigh 1000, 100, 10 and 1, so 1.10.0 gives 1000 + 1000 = 2000.
    // With it on they weigh 10000, 100 and 1, so 1.12.3 gives 11203, and the full text ends in 0.
    const struct
    {
        bool scheme;
        const char* text;
        int code;
        const char* version;
        const char* full;
    } cases[] = {
        {false, "2.0.2", 2020, "2.0.2", "2.0.2.0"},
        {false, "1.2.3.4", 1234, "1.2.3", "1.2.3.4"},
        {false, "1.2.3.4.5", 1234, "1.2.3", "1.2.3.4"},
        {false, "1.10.0", 2000, "2.0.0", "2.0.0.0"}, // a part of 10 spills into the next digit
        {false, "0.6.0", 600, "0.6.0", "0.6.0.0"},   // the factory banks' application version
        {true, "2.0.2", 20002, "2.0.2", "2.0.2.0"},
        {true, "1.12.3", 11203, "1.12.3", "1.12.3.0"},
    };
    for (const auto& c : cases)
    {
        ApplicationDescriptor descriptor(c.scheme);
        descriptor.setVersion(c.text);
        EXPECT_EQ(descriptor.getVersionCode(), c.code) << c.text;
        EXPECT_EQ(descriptor.getVersionString(false).toStdString(), c.version) << c.text;
        EXPECT_EQ(descriptor.getVersionString(true).toStdString(), c.full) << c.text;
    }
}

TEST(ApplicationDescriptor, NewDescriptorDefaultsAndRebuiltTitle)
{
    ApplicationDescriptor descriptor(true);
    // Version 0.1.0 in the wide scheme: 0 * 10000 + 1 * 100 + 0.
    EXPECT_EQ(descriptor.getVersionCode(), 100);
    EXPECT_EQ(descriptor.getTitle().toStdString(), "My Application v0.1.0");
    EXPECT_EQ(descriptor.getModelName().toStdString(), "My Application");
    descriptor.setModelName("");
    EXPECT_EQ(descriptor.getModelName().toStdString(), "My Application");
    // Setting the name rebuilds the title and appends the architecture, which the initial title
    // lacks; the expected text holds for x86_64 builds.
    descriptor.setName("Amp Sim");
    EXPECT_EQ(descriptor.getTitle().toStdString(), "Amp Sim v0.1.0 x86_64");
    descriptor.setVendor("QZV Tones");
    // Vendor and name go in lower-cased with their spaces removed.
    EXPECT_EQ(descriptor.getBundleIdentifier().toStdString(), "com.qzvtones.ampsim");
    descriptor.setModelName("Model X");
    EXPECT_EQ(descriptor.getModelName().toStdString(), "Model X");
}

TEST(ApplicationDescriptor, EqualityIsCodeAndExactName)
{
    ApplicationDescriptor a(false), b(false);
    a.setName("Amp");
    b.setName("amp");
    EXPECT_FALSE(a.equals(b));
    b.setName("Amp");
    EXPECT_TRUE(a.equals(b));
    // The names match by now, so the code alone makes the two unequal.
    b.setPluginCode(0x515a4f54);
    EXPECT_FALSE(a.equals(b));
}

TEST(AudioApplicationDescriptor, BanksFolderOverrideOnlyWhenItExists)
{
    TempHome home;
    AudioApplicationDescriptor descriptor(false);
    descriptor.setVendor("QZV");
    descriptor.setName("Corvanta");
    // Read before any override, to compare with after the missing folder is refused.
    const Pyrane::File defaultFolder = descriptor.getBanksFolder();
    EXPECT_TRUE(defaultFolder.getPath().endsWith(String("/QZV/Corvanta/Banks")));

    const Pyrane::File missing(String((home.path() / "nowhere").c_str()));
    descriptor.setBanksFolder(missing);
    EXPECT_EQ(descriptor.getBanksFolder().getPath().toStdString(), defaultFolder.getPath().toStdString());

    const Pyrane::File present(String(home.path().c_str()));
    descriptor.setBanksFolder(present);
    EXPECT_EQ(descriptor.getBanksFolder().getPath().toStdString(), home.path().string());
    EXPECT_EQ(descriptor.getProgramFileExtension().toStdString(), "json");
    EXPECT_EQ(descriptor.getNumInputChannels(), 2);

    // Another application of the process has a default of its own, whichever asked first.
    AudioApplicationDescriptor other(false);
    other.setVendor("Other");
    other.setName("Tool");
    EXPECT_TRUE(other.getBanksFolder().getPath().endsWith(String("/Other/Tool/Banks")));
}
