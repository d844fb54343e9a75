/*
 * Replaces the blocks and the processor around a ParameterDispatcher with recorders, so that its
 * calls can be compared as text. The ports and the context's two writing calls append to one log
 * owned by RecordedChain, which keeps the order of calls across different blocks visible. Reads
 * and metadata validation leave no entry. The program, host and metadata values and the permission
 * flags are plain public members, to be set before the dispatcher is called.
 */
#pragma once

#include "core/JSON.h"
#include "processor/BlockPort.h"
#include "processor/ParameterDispatcher.h"
#include "processor/ParameterTable.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A block port that writes every call into a shared log ("delayPost.set(0,1)").
class RecordingPort : public BlockPort
{
public:
    // The log is held by reference and must outlive the port. Values start at 0.5, and callers
    // must keep local indices below `parameterCount`: the default 46 allows 0 to 45.
    RecordingPort(std::string portName, std::vector<std::string>& sharedLog, int parameterCount = 46)
        : name(std::move(portName)), log(sharedLog), values(static_cast<std::size_t>(parameterCount), 0.5f)
    {
    }

    // %g keeps six significant digits and drops trailing zeros, so 1.0f is logged as "1" and 0.1f
    // as "0.1", although widening to double exposes its rounding error.
    static std::string number(float value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }

    void setParameterValue(int local, float value) override
    {
        values[static_cast<std::size_t>(local)] = value;
        log.push_back(name + ".set(" + std::to_string(local) + "," + number(value) + ")");
    }
    float getParameterValue(int local) const override { return values[static_cast<std::size_t>(local)]; }
    void setParameterRealValue(int local, float realValue) override
    {
        // The stored value stays as it was, because a real value is not on the 0 to 1 scale that
        // getParameterValue returns.
        log.push_back(name + ".real(" + std::to_string(local) + "," + number(realValue) + ")");
    }
    int getNumParameters() const override { return static_cast<int>(values.size()); }
    void setEnabledState(int state, bool force) override
    {
        log.push_back(name + ".enabled(" + std::to_string(state) + (force ? ",force)" : ")"));
    }
    void setProcessingState(int state) override { log.push_back(name + ".state(" + std::to_string(state) + ")"); }
    void requestReset() override { log.push_back(name + ".reset"); }
    Pyrane::Result validateMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override
    {
        // The message carries the key, as in "refused IRPathA". Neither outcome is logged, so a
        // ".meta" entry always means that the value was set and not merely checked.
        if (refuse)
            return Pyrane::Result::failure(Pyrane::String("refused ") + key);
        (void)value;
        return Pyrane::Result::success();
    }
    Pyrane::Result setMetadataValue(const Pyrane::String& key, const Pyrane::Variant& value) override
    {
        log.push_back(name + ".meta(" + key.toStdString() + "=" + Pyrane::JSON::toString(value).toStdString() + ")");
        return Pyrane::Result::success();
    }
    void setPedalsProcessingState(bool on) override { log.push_back(name + ".pedals(" + (on ? "on" : "off") + ")"); }

    bool refuse = false;

private:
    std::string name;
    std::vector<std::string>& log;
    std::vector<float> values;
};

// The blocks of a chain as recording ports, and a processor context of plain values.
struct RecordedChain : ParameterDispatcher::Context
{
    RecordedChain()
    {
        // Program and host start out equal, so a difference between them can only come from a
        // later change.
        for (int i = 0; i < ProductParameters::numParameters; ++i)
            program[static_cast<std::size_t>(i)] = host[static_cast<std::size_t>(i)] =
                ProductParameters::parameters[static_cast<std::size_t>(i)].defaultValue;
        // Both chains start with a locked cabinet. All other keys are absent and read as null.
        metadata["AmpCabinetALocked"] = Pyrane::Variant(true);
        metadata["AmpCabinetBLocked"] = Pyrane::Variant(true);
        ports.tuner = &tuner;
        ports.gates = {&gateL, &gateR};
        ports.delays = {&delayPreL, &delayPreR, &delayPost};
        ports.reverbs = {&reverbPreL, &reverbPreR, &reverbPost};
        ports.amps = {&ampAL, &ampAR, &ampBL, &ampBR};
        ports.cabinets = {&cabA, &cabB};
        ports.lofis = {&lofiL, &lofiR};
    }

    float getProgramValue(int index) const override { return program[static_cast<std::size_t>(index)]; }
    const Pyrane::Variant& getProgramMetadata(const Pyrane::String& key) const override
    {
        // The result is a reference, so a missing key must yield an object that outlives the call;
        // the shared null variant does.
        const auto found = metadata.find(key.toStdString());
        return found != metadata.end() ? found->second : Pyrane::Variant::nullVariant;
    }
    float getHostValue(int index) const override { return host[static_cast<std::size_t>(index)]; }
    bool canChangeCabinetsNow() const override { return cabinetsNow; }
    bool canChangeProgramNow() const override { return programNow; }
    void setHostValueNotifyingHost(int index, float value) override
    {
        // Only the host's copy changes; the program keeps its own value.
        host[static_cast<std::size_t>(index)] = value;
        log.push_back("host(" + std::to_string(index) + "," + RecordingPort::number(value) + ")");
    }
    void storeLockedCabinetNames(int chain, int cabinet) override
    {
        // Logged only: the names in `metadata` stay as they were.
        log.push_back("program.cabinet(" + std::to_string(chain) + "," + std::to_string(cabinet) + ")");
    }

    // Must stay above the ports: members are built in declaration order and each port binds a
    // reference to this log.
    std::vector<std::string> log;
    std::array<float, 157> program{};
    std::array<float, 157> host{};
    std::map<std::string, Pyrane::Variant> metadata;
    bool cabinetsNow = true;
    bool programNow = true; // on the message thread

    RecordingPort tuner{"tuner", log, 4};
    RecordingPort gateL{"gateL", log, 4}, gateR{"gateR", log, 4};
    RecordingPort delayPreL{"delayPreL", log, 14}, delayPreR{"delayPreR", log, 14}, delayPost{"delayPost", log, 14};
    RecordingPort reverbPreL{"reverbPreL", log, 15}, reverbPreR{"reverbPreR", log, 15},
        reverbPost{"reverbPost", log, 15};
    RecordingPort ampAL{"ampAL", log}, ampAR{"ampAR", log}, ampBL{"ampBL", log}, ampBR{"ampBR", log};
    RecordingPort cabA{"cabA", log, 22}, cabB{"cabB", log, 22};
    RecordingPort lofiL{"lofiL", log, 3}, lofiR{"lofiR", log, 3};
    // Holds pointers to this object's own ports, so a copy of the chain would still drive and log
    // into the original.
    ChainPorts ports;
};
