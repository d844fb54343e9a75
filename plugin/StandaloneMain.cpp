#include "standalone/StandalonePluginWrapper.h"

// The standalone program's application factory; JUCE's standalone client provides main().
juce::JUCEApplicationBase* juce_CreateApplication()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    return new StandalonePluginWrapper();
}
