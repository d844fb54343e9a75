#pragma once

// Pictures that GUI tests leave for a person to look at, in build/artefacts/ (the folder that
// CTest names in PYRANE_ARTEFACTS_DIR; a program run by hand writes to ./artefacts).

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace PyraneTest
{
inline juce::File artefactsFolder()
{
    const char* folder = std::getenv("PYRANE_ARTEFACTS_DIR");
    return folder != nullptr ? juce::File(folder) : juce::File::getCurrentWorkingDirectory().getChildFile("artefacts");
}

// Writes the picture as <name>.png; fails the calling test when it cannot.
inline void saveScreenshot(const juce::Image& image, const juce::String& name)
{
    const juce::File folder = artefactsFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk()) << folder.getFullPathName();
    const juce::File file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream)) << file.getFullPathName();
}

inline void saveScreenshot(juce::Component& component, const juce::String& name)
{
    saveScreenshot(component.createComponentSnapshot(component.getLocalBounds()), name);
}
} // namespace PyraneTest
