#include "standalone/StandalonePluginWrapper.h"

#include "editor/style/ZorvikLookAndFeel.h"
#include "standalone/DisplayCheck.h"
#include "standalone/TerminationSignal.h"

#include <cstdio>

StandalonePluginWrapper::StandalonePluginWrapper()
{
    appProperties.setStorageParameters(getSettingsOptions());
}

juce::PropertiesFile::Options StandalonePluginWrapper::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    // JUCE would use ~/.<name> on Linux; the settings belong in the user's application data.
    options.folderName = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                             .getChildFile(applicationName)
                             .getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

StandalonePluginEditor* StandalonePluginWrapper::createWindow()
{
    using Configuration = StandalonePluginHolder::ChannelConfiguration;
    juce::Array<Configuration> configurations;
    configurations.add(Configuration{2, 2}, Configuration{1, 2}, Configuration{1, 1});
    return new StandalonePluginEditor(
        getApplicationName(), ZorvikLookAndFeel::getInstance().findColour(juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false, {}, nullptr, configurations);
}

void StandalonePluginWrapper::initialise(const juce::String&)
{
    // Nothing is built or written without a display: one line says why, and the program ends.
    if (!DisplayCheck::canOpenDisplay())
    {
        std::fprintf(stderr, "%s\n", DisplayCheck::noDisplayMessage(applicationName).c_str());
        setApplicationReturnValue(1);
        quit();
        return;
    }
    TerminationSignal::install();
    mainWindow.reset(createWindow());
    mainWindow->setVisible(true);
    startTimer(50);
}

void StandalonePluginWrapper::shutdown()
{
    stopTimer();
    mainWindow = nullptr;
    // The window and the device holder have just stored their position, device setup and mute
    // flag; with no window left to show an alert, a failure goes to standard error.
    if (!appProperties.saveIfNeeded())
    {
        std::fprintf(stderr, "%s\n", saveFailureMessage().toRawUTF8());
        setApplicationReturnValue(1);
    }
}

juce::String StandalonePluginWrapper::saveFailureMessage()
{
    return "The settings could not be saved to " + appProperties.getUserSettings()->getFile().getFullPathName() + ".";
}

bool StandalonePluginWrapper::saveProcessorState()
{
    auto* holder = mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr;
    if (holder == nullptr || holder->getSettings() == nullptr || holder->getProcessor() == nullptr)
        return true;
    auto* settings = holder->getSettings();
    const bool hadState = settings->containsKey("filterState");
    const juce::String previous = settings->getValue("filterState");
    juce::MemoryBlock state;
    holder->getProcessor()->getStateInformation(state);
    settings->setValue("filterState", state.toBase64Encoding());
    if (appProperties.getUserSettings()->save())
        return true;
    // "Don't Save" afterwards must not write this state after all.
    if (hadState)
        settings->setValue("filterState", previous);
    else
        settings->removeValue("filterState");
    juce::AlertWindow::showMessageBoxAsync(
        juce::MessageBoxIconType::WarningIcon, "Error",
        saveFailureMessage() + " Make that file writable and quit again, or quit without saving.", "OK");
    return false;
}

void StandalonePluginWrapper::systemRequestedQuit()
{
    if (promptShowing)
        return;
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
    {
        // Close whatever dialog is open first, then ask again.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        juce::Timer::callAfterDelay(100,
                                    []
                                    {
                                        if (auto* app = juce::JUCEApplicationBase::getInstance())
                                            app->systemRequestedQuit();
                                    });
        return;
    }
    promptShowing = true;
    juce::AlertWindow::showYesNoCancelBox(
        juce::MessageBoxIconType::NoIcon, TRANS("Do you want to save the current settings?"),
        TRANS("Your changes will be lost if you don't save them."), TRANS("Save"), TRANS("Don't Save"), TRANS("Cancel"),
        nullptr, juce::ModalCallbackFunction::create([this](int result) { onQuitPromptAnswer(result); }));
}

void StandalonePluginWrapper::onQuitPromptAnswer(int result)
{
    promptShowing = false;
    if (result == 0)
        return;
    // A state that could not be saved keeps the program running, so that nothing is lost.
    if (result == 1 && !saveProcessorState())
        return;
    quit();
}

void StandalonePluginWrapper::timerCallback()
{
    if (TerminationSignal::wasRaised())
    {
        // Asked to end by the system: no prompt, but the normal shutdown writes the settings.
        stopTimer();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        quit();
    }
}
