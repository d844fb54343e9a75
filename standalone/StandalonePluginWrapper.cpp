#include "standalone/StandalonePluginWrapper.h"

#include "editor/style/ZorvikLookAndFeel.h"
#include "standalone/TerminationSignal.h"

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
    TerminationSignal::install();
    mainWindow.reset(createWindow());
    mainWindow->setVisible(true);
    startTimer(50);
}

void StandalonePluginWrapper::shutdown()
{
    stopTimer();
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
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
    if (result == 1 && mainWindow != nullptr)
    {
        auto* holder = mainWindow->getPluginHolder();
        if (holder != nullptr && holder->getSettings() != nullptr && holder->getProcessor() != nullptr)
        {
            juce::MemoryBlock state;
            holder->getProcessor()->getStateInformation(state);
            holder->getSettings()->setValue("filterState", state.toBase64Encoding());
        }
    }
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
