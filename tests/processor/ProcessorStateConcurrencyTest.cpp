#include <gtest/gtest.h>

#include "core/JSON.h"
#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <string>
#include <thread>

using namespace Pyrane;

// A plug-in whose editor is closed runs a JUCE message thread of its own, apart from the host's
// thread that saves the state. Amplifier automation with the cabinet lock on leaves the program a
// cabinet to store, which the message thread's service does: each save sees the program before
// that or after it, never a half-stored one.
TEST(ProcessorStateConcurrency, ASaveWhileTheServiceStoresALockedCabinetSeesOneWholeProgram)
{
    const TempHome home;
    auto processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
    processor->prepareToPlay(48000.0, 256);
    ASSERT_TRUE(processor->setProgramMetadata("AmpCabinetALocked", Variant(true)).ok);
    juce::AudioProcessorParameter& amp = *processor->getHostParameter(HostParameter::ampAModel);
    std::string before = processor->getProgramMetadata("InternalCabinetA").getString().toStdString();
    for (int round = 0; round < 40; ++round)
    {
        const float model = round % 2 == 0 ? 0.9f : 0.1f;
        const std::string after = "Cab " + std::to_string(ParameterDispatcher::lockedCabinetFor(model));
        std::thread audio([&] { amp.setValueNotifyingHost(model); });
        audio.join();

        std::string saved;
        std::thread host(
            [&]
            {
                juce::MemoryBlock state;
                processor->getStateInformation(state);
                Variant root;
                if (JSON::parse(String(static_cast<const char*>(state.getData())), root).ok)
                    saved = root.getProperty("Metadata").getProperty("InternalCabinetA").getString().toStdString();
            });
        processor->serviceMessageThreadWork();
        host.join();
        processor->storePendingParameterValues();

        EXPECT_TRUE(saved == before || saved == after) << "round " << round << ": " << saved;
        EXPECT_EQ(processor->getProgramMetadata("InternalCabinetA").getString().toStdString(), after);
        before = after;
    }
}
