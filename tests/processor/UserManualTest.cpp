/*
 * Checks that the PDF manual built into the plugin equals the one in the source tree, and that it
 * is written to disk only where nothing stands at its path. The UserManual tests call that class
 * directly with paths of their own; the UserManualFirstStart tests build a processor and then look
 * at the path PluginProperties gives. The expected bytes are read through PYRANE_SOURCE_DIR, which
 * must be set for the comparisons to pass. In the first-start tests a TempHome has to exist before
 * the manual's path is first asked for.
 */
#include <gtest/gtest.h>

#include "processor/PluginProperties.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "processor/UserManual.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using namespace Pyrane;
namespace fs = std::filesystem;

namespace
{

// The file in the source tree, read independently of what the build compiled in.
std::string committedManual()
{
    const char* root = std::getenv("PYRANE_SOURCE_DIR");
    // ADD_FAILURE records the failure without leaving the function, which gtest's fatal assertions
    // cannot do here because they need a void return type.
    if (root == nullptr)
    {
        ADD_FAILURE() << "PYRANE_SOURCE_DIR names the source tree (ctest sets it)";
        return {};
    }
    return readBytes(fs::path(root) / "data/manual/QZV Corvanta - Orsk Talvo - User Manual.pdf");
}

std::string builtInManual()
{
    // The size goes along with the pointer because a PDF may hold zero bytes, where a plain C
    // string would end.
    const auto bytes = UserManual::getBytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

File fileAt(const fs::path& path)
{
    return File(String(path.string()));
}

// The manual's path is fixed at its first use in the process. Each test runs in a process of its
// own (as ctest runs them), so it lies in that test's home; the tests touch it only then.
bool isUnder(const fs::path& path, const TempHome& home)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The added slash keeps siblings out: /tmp/ab/x does not lie under /tmp/a.
    return path.string().rfind(home.path().string() + "/", 0) == 0;
}

fs::path manualPath()
{
    return fs::path(PluginProperties::getUserManualFile().getPath().toStdString());
}

std::unique_ptr<QZVCorvantaOTAudioProcessor> makeProcessor()
{
    return std::make_unique<QZVCorvantaOTAudioProcessor>();
}

} // namespace

TEST(UserManual, TheBuiltInManualIsTheCommittedPdf)
{
    const std::string committed = committedManual();
    // Two empty strings would compare equal, so the size and the PDF mark are checked before the
    // contents.
    ASSERT_GT(committed.size(), 10000u);
    EXPECT_EQ(committed.rfind("%PDF-", 0), 0u);
    // EXPECT_TRUE rather than EXPECT_EQ, which would print both files in full on failure.
    EXPECT_TRUE(builtInManual() == committed)
        << "built in " << builtInManual().size() << " bytes, committed " << committed.size();
}

TEST(UserManual, WrittenByteForByteWhereMissingAndNothingElseLeftBehind)
{
    TempHome home;
    const fs::path folder = home.path() / "Documents/QZV/Corvanta/Orsk Talvo/Manual";
    const fs::path target = folder / "QZV Corvanta - Orsk Talvo - User Manual.pdf";
    ASSERT_TRUE(UserManual::writeIfMissing(fileAt(target)));
    EXPECT_TRUE(readBytes(target) == committedManual());
    // No temporary file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(UserManual, WhateverStandsAtThePathAlreadyIsLeftAlone)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path& target)> prepare;
        // Also the result expected of writeIfMissing: true where a regular file stands at the
        // path, even an empty one.
        bool fileAfterwards;
        std::function<void(const fs::path& target)> unchanged;
    };
    const std::string edited = "%PDF-1.4 the user's own notes";
    const Case cases[] = {
        {"a copy the user changed", [&](const fs::path& t) { writeBytes(t, edited); }, true,
         [&](const fs::path& t) { EXPECT_EQ(readBytes(t), edited); }},
        {"an empty file", [](const fs::path& t) { writeBytes(t, ""); }, true,
         [](const fs::path& t) { EXPECT_EQ(fs::file_size(t), 0u); }},
        {"a folder where the file should be",
         [](const fs::path& t)
         {
             // The file inside shows up a folder that was emptied or replaced, which is_directory
             // alone would miss.
             fs::create_directories(t);
             writeBytes(t / "kept.txt", "kept");
         },
         false,
         [](const fs::path& t)
         {
             EXPECT_TRUE(fs::is_directory(t));
             EXPECT_EQ(readBytes(t / "kept.txt"), "kept");
         }},
        {"a regular file where its folder should be",
         [](const fs::path& t)
         {
             // The loop has already made this folder; it must go before a file can take its name.
             fs::remove_all(t.parent_path());
             writeBytes(t.parent_path(), "a file named like the folder");
         },
         false, [](const fs::path& t) { EXPECT_EQ(readBytes(t.parent_path()), "a file named like the folder"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempHome home;
        const fs::path target = home.path() / "Manual/QZV Corvanta - Orsk Talvo - User Manual.pdf";
        fs::create_directories(target.parent_path());
        c.prepare(target);
        EXPECT_EQ(UserManual::writeIfMissing(fileAt(target)), c.fileAfterwards);
        c.unchanged(target);
        // Nothing but what was there before.
        if (fs::is_directory(target.parent_path()))
        {
            // Skipped in the last case, whose parent is a regular file and cannot be iterated.
            EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
        }
    }
}

TEST(UserManualFirstStart, TheProcessorWritesTheManualWhereItIsMissing)
{
    TempHome home;
    // Fatal, so that no processor is built, and no file written, outside the temporary home.
    ASSERT_TRUE(isUnder(manualPath(), home)) << manualPath();
    auto processor = makeProcessor();
    ASSERT_TRUE(fs::is_regular_file(manualPath()));
    EXPECT_TRUE(readBytes(manualPath()) == committedManual());
}

TEST(UserManualFirstStart, AManualTheUserChangedSurvivesTheNextStart)
{
    TempHome home;
    ASSERT_TRUE(isUnder(manualPath(), home)) << manualPath();
    fs::create_directories(manualPath().parent_path());
    // Must come before the processor is built, since its construction is what writes a missing
    // manual.
    writeBytes(manualPath(), "annotated by the user");
    auto processor = makeProcessor();
    EXPECT_EQ(readBytes(manualPath()), "annotated by the user");
}

TEST(UserManualFirstStart, AFolderWhereTheManualShouldBeLeavesTheProcessorBuildingAndPlaying)
{
    TempHome home;
    ASSERT_TRUE(isUnder(manualPath(), home)) << manualPath();
    fs::create_directories(manualPath());
    auto processor = makeProcessor();
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(fs::is_directory(manualPath()));

    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        // The buffer still holds the previous block's output. Clearing it also leaves channel 1
        // silent, as the sine goes into channel 0 only.
        buffer.clear();
        for (int i = 0; i < 256; ++i)
            buffer.setSample(
                0, i, 0.25f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(block * 256 + i) / 48000.0f));
        processor->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
            {
                // An infinite sample would satisfy the energy check below, so each sample is
                // checked by itself.
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i))) << block << ":" << i;
                energy += static_cast<double>(buffer.getSample(c, i)) * buffer.getSample(c, i);
            }
    }
    EXPECT_GT(energy, 0.0) << "the chain let nothing through";
    processor->releaseResources();
}
