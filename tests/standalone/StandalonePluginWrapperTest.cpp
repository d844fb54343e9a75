#include <gtest/gtest.h>

#include "standalone/StandalonePluginWrapper.h"
#include "tests/standalone/Alerts.h"
#include "tests/support/TempHome.h"

#include <string>

namespace
{
const juce::String promptTitle("Do you want to save the current settings?");
} // namespace

// "Save" when the settings file cannot be written (a folder stands where it should be, which
// stops root too): an "Error" alert names the file, and once it is answered the program is
// still running with nothing lost. The settings written at shutdown fail the same way, which
// goes to standard error and into the exit status.
TEST(StandalonePluginWrapper, AFailedSaveIsReportedAndTheProgramKeepsRunning)
{
    TempHome home;
    const juce::File file = StandalonePluginWrapper::getSettingsOptions().getDefaultFile();
    ASSERT_TRUE(file.createDirectory().wasOk());
    {
        StandalonePluginWrapper application;
        application.initialise({});
        ASSERT_NE(application.getMainWindow(), nullptr);
        StandaloneTest::closeAlerts(); // a machine without audio devices says so first

        application.systemRequestedQuit();
        ASSERT_NE(StandaloneTest::waitForAlert(promptTitle), nullptr);
        ASSERT_TRUE(StandaloneTest::answer(promptTitle, "Save"));
        auto* error = StandaloneTest::waitForAlert("Error");
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->getDescription().contains("The settings could not be saved to " + file.getFullPathName()))
            << error->getDescription();
        ASSERT_TRUE(StandaloneTest::answer("Error", "OK"));

        EXPECT_NE(application.getMainWindow(), nullptr);
        EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        EXPECT_EQ(application.getApplicationReturnValue(), 0);
        // Nothing of the failed save is left to be written by a later "Don't Save".
        EXPECT_FALSE(application.getApplicationProperties().getUserSettings()->containsKey("filterState"));

        // The prompt can be asked again, and cancelled.
        application.systemRequestedQuit();
        ASSERT_NE(StandaloneTest::waitForAlert(promptTitle), nullptr);
        ASSERT_TRUE(StandaloneTest::answer(promptTitle, "Cancel"));
        EXPECT_NE(application.getMainWindow(), nullptr);

        testing::internal::CaptureStderr();
        application.shutdown();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(("The settings could not be saved to " + file.getFullPathName()).toStdString()),
                  std::string::npos)
            << printed;
        EXPECT_EQ(application.getApplicationReturnValue(), 1);
    }
    EXPECT_TRUE(file.isDirectory());
    EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

// With a file that can be written, shutdown saves what the window and the device holder stored,
// and says nothing.
TEST(StandalonePluginWrapper, ShutdownSavesTheDeviceSettingsQuietly)
{
    TempHome home;
    StandalonePluginWrapper application;
    application.initialise({});
    StandaloneTest::closeAlerts();
    testing::internal::CaptureStderr();
    application.shutdown();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("could not be saved"), std::string::npos) << printed;
    EXPECT_EQ(application.getApplicationReturnValue(), 0);
    const auto saved = juce::parseXML(StandalonePluginWrapper::getSettingsOptions().getDefaultFile());
    ASSERT_NE(saved, nullptr);
    for (const char* key : {"shouldMuteInput", "windowX", "windowY"})
    {
        bool found = false;
        for (auto* value : saved->getChildWithTagNameIterator("VALUE"))
            found = found || value->getStringAttribute("name") == key;
        EXPECT_TRUE(found) << key;
    }
}
