/*
 * Builds an application that is ready to use: the constructor fills a bank from the prototype,
 * hands it to the aggregator, creates the host parameters from the same prototype and applies the
 * current program. After that the overrides append to calls, changes and changeThreads, and each
 * audio block goes to onProcess if a test has set it. The records have no lock, so a test that
 * changes values on another thread must join it before reading them.
 */
#pragma once

// A small headless processor on the framework: one bank of three programs over a gain (0..1,
// two decimals), a delay time (0..1000 ms, two decimals) and a three-way choice, plus two
// metadata keys. It records every hook call so tests can check what ran, and in what order.

#include "framework/juce_ext/AudioApplication.h"
#include "tests/support/MessagePump.h"

#include <functional>
#include <string>
#include <vector>

namespace PyraneTest
{

using namespace Pyrane;

inline AudioApplicationDescriptor& testDescriptor()
{
    // The constructor and getDescriptor both hand out this object's address, so it is a static
    // that outlives the applications tests create. It is shared, and a change made by one test
    // would be seen by the next.
    static AudioApplicationDescriptor descriptor = []
    {
        AudioApplicationDescriptor d(false);
        d.setName("Test Amp");
        d.setVersion("2.0.2");
        d.setNumParameters(3);
        return d;
    }();
    return descriptor;
}

inline Program makeTestPrototype()
{
    Program program("Default", 3, "Test Amp");
    ParametricComponent::Parameter::Attributes gain(0.0f, 1.0f, 0, "", 2);
    gain.displayName = "Gain";
    program.addParameter(0, "Gain", 0.5f, gain, "Gain");
    ParametricComponent::Parameter::Attributes delay(0.0f, 1000.0f, 0, "ms", 2);
    // Differs from the other parameters on purpose of comparison: a test can tell that the hint
    // travels to the host parameter.
    delay.versionHint = 2;
    program.addParameter(1, "Delay Time", 0.25f, delay, "Delay Time", false, 2);
    ParametricComponent::Parameter::Attributes mode;
    mode.kind = 2;
    mode.choiceLabels = {"Clean", "Crunch", "Lead"};
    program.addParameter(2, "Mode", 0.0f, mode, "Mode");
    program.addMetadata("IRPath", Variant("cab-a.wav"));
    // A void value still declares the key, so a program selection reports it to
    // programMetadataChanged along with IRPath.
    program.addMetadata("MIDI Bindings", Variant());
    return program;
}

class TestApplication : public juce_ext::AudioApplication
{
public:
    // Programs "Alpha", "Bravo" and "Charlie" (gain 0.1, 0.2, 0.3) in bank "Factory"; Alpha
    // is current and applied.
    explicit TestApplication(const std::vector<std::string>& programNames = {"Alpha", "Bravo", "Charlie"})
        : AudioApplication(&testDescriptor())
    {
        const Program prototype = makeTestPrototype();
        ProgramBank bank("Factory", prototype, testDescriptor());
        bank.removeProgram(0); // the bank starts with a copy of the prototype
        float gain = 0.1f;
        for (const auto& name : programNames)
        {
            Program program(prototype);
            program.setName(name.c_str());
            program.setParameterValue(0, gain);
            // Follows the gain assignment so that the defaults take in the program's own gain, not
            // the prototype's 0.5.
            program.storeCurrentAsDefaults();
            bank.addProgram(program, false);
            gain += 0.1f;
        }
        bank.setCurrentProgramIndex(0);
        getProgramBankAggregator().addBank(bank, true);
        // The host parameters have to exist before applyCurrentProgram can give them the program's
        // values.
        createHostParameters(prototype);
        applyCurrentProgram();
        // Applying the program has already run hooks; dropping those records lets a test compare
        // against its own calls alone.
        calls.clear();
        changes.clear();
        changeThreads.clear();
    }

    AudioApplicationDescriptor* getDescriptor() override { return &testDescriptor(); }
    void processAudio(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // An empty std::function throws when called, so the callback is optional. It runs before
        // the loop, which means MIDI it adds to the buffer is dispatched too.
        if (onProcess)
            onProcess(buffer, midi);
        for (const auto metadata : midi)
            dispatchMidiMessage(metadata.getMessage());
    }
    void parameterChanged(int index, float value) override
    {
        // Runs on the thread that made the change. Both vectors grow together, so entry i of
        // changeThreads belongs to entry i of changes.
        changes.emplace_back(index, value);
        changeThreads.push_back(juce::Thread::getCurrentThreadId());
    }
    void afterSelection() override { calls.push_back("afterSelection"); }
    void prepareSampleRate(float rate) override { calls.push_back("prepareSampleRate " + std::to_string(rate)); }
    void prepareBlockSize(int size) override { calls.push_back("prepareBlockSize " + std::to_string(size)); }
    void release() override { calls.push_back("release"); }
    void resetAudio() override { calls.push_back("resetAudio"); }
    void programMetadataChanged(const String& key, const Variant&) override
    {
        calls.push_back("programMetadataChanged " + key.toStdString());
    }
    void sessionMetadataChanged(const String& key, const Variant&) override
    {
        calls.push_back("sessionMetadataChanged " + key.toStdString());
    }
    Result validateProgramMetadata(const String& key, const Variant& value) override
    {
        // A path must be a string.
        if (key.equals("IRPath") && !value.isString())
            return Result::failure("IRPath must be text");
        return Result::success();
    }
    Result validateSessionMetadata(const String& key, const Variant& value) override
    {
        if (key.equals("Input Level") && !value.isNumber())
            return Result::failure("Input Level must be a number");
        return Result::success();
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    float hostValue(int index) const { return getHostParameter(index)->getValue(); }
    // Needs a current bank and program, as neither pointer is checked. The reference is to the
    // program current at the time of the call, so fetch it again after a selection.
    Program& current() { return *getProgramBankAggregator().getCurrentBank()->getCurrentProgram(); }

    std::vector<std::pair<int, float>> changes;
    std::vector<juce::Thread::ThreadID> changeThreads;
    std::vector<std::string> calls;
    std::function<void(juce::AudioBuffer<float>&, juce::MidiBuffer&)> onProcess;
};

} // namespace PyraneTest
