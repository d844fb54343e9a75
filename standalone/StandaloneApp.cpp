/*
 * Runs the program from start to quit on the message thread. A 50 ms timer polls the termination
 * flag and turns it into the same quit request that closing the window makes. Shutdown then saves
 * the plugin state, destroys the window and writes the settings file, in that order.
 */
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "standalone/TerminationSignal.h"

// Minimal application object of the standalone program: JUCE's standalone window around the
// processor, its settings in the user's application-data folder, and a clean quit on SIGTERM.
class StandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise(const juce::String&) override
    {
        // Installed before the window is built, so a signal during start-up is not missed; the
        // first timer tick acts on it.
        TerminationSignal::install();

        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName();
        options.osxLibrarySubFolder = "Application Support";
        // Has to precede getUserSettings(), which needs these options to locate the file.
        settings.setStorageParameters(options);

        // The final false leaves ownership of the settings with the member below, which must
        // therefore outlive the window.
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(), false);
        window->setVisible(true);
        startTimer(50);
    }

    void shutdown() override
    {
        stopTimer();
        // The plugin state lives in the window's holder, so it is saved before the window goes.
        // The file is written last, to include what the window stores while closing.
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        quit();
    }

    // A second launch is turned away by JUCE, and the running program does not react to it.
    void anotherInstanceStarted(const juce::String&) override {}

private:
    void timerCallback() override
    {
        if (TerminationSignal::wasRaised())
        {
            // Stopped first, so the quit is requested once and not again at every tick.
            stopTimer();
            systemRequestedQuit();
        }
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

JUCE_CREATE_APPLICATION_DEFINE(StandaloneApp)
