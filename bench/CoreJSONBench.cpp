// Reading and writing a bank file of 40 programs x 157 parameters, ours beside juce::JSON.

#include "core/JSON.h"
#include "core/JuceStringConversions.h"

#include <benchmark/benchmark.h>

namespace
{

Pyrane::Variant makeBank()
{
    using Pyrane::String;
    using Pyrane::Variant;
    Variant bank(Variant::TypeObject);
    bank.setProperty(String("Name"), Variant("Factory Bank 1"));
    Variant application(Variant::TypeObject);
    application.setProperty(String("Name"), Variant("Corvanta"));
    application.setProperty(String("Version"), Variant("2.0.2"));
    bank.setProperty(String("Application"), application);
    Variant programs(Variant::TypeArray);
    for (int p = 0; p < 40; ++p)
    {
        Variant program(Variant::TypeObject);
        program.setProperty(String("Model"), Variant("Corvanta"));
        program.setProperty(String("Name"), Variant(String("Preset ") + p));
        Variant attributes(Variant::TypeObject);
        attributes.setProperty(String("Read Only"), Variant(true));
        attributes.setProperty(String("Version"), Variant(2020));
        program.setProperty(String("Attributes"), attributes);
        Variant parameters(Variant::TypeArray);
        for (int i = 0; i < 157; ++i)
        {
            Variant parameter(Variant::TypeObject);
            parameter.setProperty(String("Amp 1A Parameter ") + i, Variant(((p * 157 + i) % 1000) / 999.0));
            parameters.asArray().add(parameter);
        }
        program.setProperty(String("Parameters"), parameters);
        programs.asArray().add(program);
    }
    bank.setProperty(String("Programs"), programs);
    bank.setProperty(String("Default Program"), Variant(0));
    return bank;
}

const Pyrane::String& bankText()
{
    static const Pyrane::String text = Pyrane::JSON::toString(makeBank());
    return text;
}

void jsonParsePyrane(benchmark::State& state)
{
    const Pyrane::String& text = bankText();
    for (auto _ : state)
    {
        Pyrane::Variant value;
        benchmark::DoNotOptimize(Pyrane::JSON::parse(text, value).ok);
    }
    state.SetBytesProcessed(state.iterations() * text.getNumBytes(false));
}

void jsonParseJuce(benchmark::State& state)
{
    const juce::String text = bankText().toJuceString();
    for (auto _ : state)
    {
        juce::var value;
        benchmark::DoNotOptimize(juce::JSON::parse(text, value).wasOk());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.getNumBytesAsUTF8()));
}

void jsonWritePyrane(benchmark::State& state)
{
    const Pyrane::Variant bank = makeBank();
    for (auto _ : state)
        benchmark::DoNotOptimize(Pyrane::JSON::toString(bank).getNumBytes(false));
}

void jsonWriteJuce(benchmark::State& state)
{
    const juce::var bank = juce::JSON::parse(bankText().toJuceString());
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::JSON::toString(bank, true).length());
}

} // namespace

BENCHMARK(jsonParsePyrane)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonParseJuce)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonWritePyrane)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonWriteJuce)->Unit(benchmark::kMillisecond);
