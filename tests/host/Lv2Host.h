#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/TestSignal.h"

// A minimal LV2 host on lilv for the host tests and the side-by-side benchmark: loads one bundle,
// instantiates one plug-in by its URI with the features JUCE plug-ins require (urid map/unmap,
// options, bounded block length) and a worker, feeds its audio and atom ports, sends parameter
// changes as patch:Set messages, reads the parameter values the plug-in reports back, and saves
// and restores its state as Turtle text. Everything runs on the calling thread, the scheduled
// work included (after the run that scheduled it); errors throw std::runtime_error.
class Lv2Host
{
public:
    Lv2Host(const std::filesystem::path& bundle, const std::string& pluginUri, double sampleRate,
            uint32_t maxBlockLength);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    int audioInputs() const;
    int audioOutputs() const;

    // Processes `frames` (at most the maximum block length) from one buffer per input port into
    // one buffer per output port. Activates the instance on first use.
    void run(const float* const* inputs, float* const* outputs, uint32_t frames);

    // Runs all of `input` (one channel per input port) through the plug-in in blocks of
    // `blockLength` frames, the last one possibly shorter; returns one channel per output port.
    Signal process(const Signal& input, uint32_t blockLength);

    // Scheduled work requests done so far.
    long workDone() const;

    // Queues a patch:Set of the parameter whose rdfs:label is `label`; sent with the next run().
    void setParameter(const std::string& label, float value);

    // The same by the parameter's name in its URI (the part after the plug-in URI and ":").
    void setParameterByName(const std::string& name, float value);

    // Parameter values (by label) the plug-in has reported on its output port so far.
    const std::map<std::string, float>& reportedParameters() const;
    // The same by the parameter's name in its URI.
    const std::map<std::string, float>& reportedParametersByName() const;
    // Every parameter's label by its name in its URI.
    std::map<std::string, std::string> parameterLabelsByName() const;

    std::string saveState();
    void restoreState(const std::string& turtle);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
