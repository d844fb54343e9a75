#pragma once

#include "standalone/StandalonePluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The standalone program's application object: one copy at a time, the settings file, the
// main window, and the quit prompt that decides whether the processor state is saved.
// SIGTERM quits through the same path without prompting. Without an X display it prints why
// and ends with status 1, having built and written nothing. A settings file that cannot be
// written is reported: in an alert after "Save" (the program keeps running), on standard error
// at shutdown (the program ends with status 1).
class StandalonePluginWrapper : public juce::JUCEApplication, private juce::Timer
{
public:
    static constexpr const char* applicationName = "QZV Corvanta - Orsk Talvo";
    static constexpr const char* applicationVersion = "2.0.2";

    StandalonePluginWrapper();

    // Where the settings live: <user application data>/<name>/<name>.settings.
    static juce::PropertiesFile::Options getSettingsOptions();

    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return applicationVersion; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void anotherInstanceStarted(const juce::String&) override {}

    virtual StandalonePluginEditor* createWindow();

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    juce::ApplicationProperties& getApplicationProperties() { return appProperties; }

    // The main window, or none before initialise and after shutdown.
    StandalonePluginEditor* getMainWindow() const { return mainWindow.get(); }

private:
    void timerCallback() override;
    void onQuitPromptAnswer(int result);
    // "Save" in the quit prompt: the processor state goes under "filterState" and the settings
    // file is written at once. When it cannot be, an asynchronous "Error" alert names the file
    // and the result is false.
    bool saveProcessorState();
    juce::String saveFailureMessage();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandalonePluginEditor> mainWindow;
    bool promptShowing = false;
};
