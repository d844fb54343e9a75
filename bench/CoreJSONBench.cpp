// Reading and writing a bank file of 40 programs x 157 parameters, ours beside juce::JSON; and
// reading the two shapes a hostile file could use to make the reader slow: an object of many
// distinct members and a string of many escapes.

#include "core/JSON.h"
#include "core/JuceStringConversions.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Builds the tree from the inside out: each child is filled before it is attached to its parent,
// so the result is the same whether attaching copies the value or shares it. Both the writing
// benchmarks and the text used for reading start from this tree.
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
            // Each parameter is an object with a single member. The values step through 0 to 1 in
            // units of 1 / 999 and wrap: program 6 with i = 57 gives 999 / 999 = 1, and i = 58
            // gives 0. Most are not short decimals, so number conversion carries real weight in
            // the timings.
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

// The text is made on the first call and kept for the rest of the run, so later callers get the
// same text without writing it again. Callers fetch it before their timed loop, which keeps that
// first write out of the results.
const Pyrane::String& bankText()
{
    static const Pyrane::String text = Pyrane::JSON::toString(makeBank());
    return text;
}

// Shared by the Pyrane reading benchmarks. A new value per pass means that the time includes
// building the tree and tearing it down again, as in the JUCE version.
void parseRepeatedly(benchmark::State& state, const Pyrane::String& text)
{
    for (auto _ : state)
    {
        Pyrane::Variant value;
        benchmark::DoNotOptimize(Pyrane::JSON::parse(text, value).ok);
    }
    // The rate is in bytes of input, so texts of different lengths can be compared.
    state.SetBytesProcessed(state.iterations() * text.getNumBytes(false));
}

void jsonParsePyrane(benchmark::State& state)
{
    parseRepeatedly(state, bankText());
}

void jsonParseJuce(benchmark::State& state)
{
    // Converted once before the loop, so JUCE is timed on its own string type without the cost of
    // conversion.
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
    // JUCE gets its tree by reading the Pyrane text, so both writers work from the same content.
    const juce::var bank = juce::JSON::parse(bankText().toJuceString());
    // The second argument asks JUCE to put everything on one line.
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::JSON::toString(bank, true).length());
}

// {"k0" : 0, "k1" : 1, ...} with state.range(0) members.
void jsonParseManyMembers(benchmark::State& state)
{
    std::string text = "{";
    // Only members after the first get the comma. All names differ, so a reader that searched the
    // earlier members on each insertion would slow down with the square of the count: ten times
    // the members would take about a hundred times as long, not ten.
    for (int64_t i = 0; i < state.range(0); ++i)
        text += (i > 0 ? ", \"k" : "\"k") + std::to_string(i) + "\" : " + std::to_string(i);
    text += "}";
    parseRepeatedly(state, Pyrane::String::fromBytes(text.data(), 0, static_cast<int64_t>(text.size())));
}

// ["\\\\..."]: one string of state.range(0) escaped backslashes.
void jsonParseManyEscapes(benchmark::State& state)
{
    std::string text = "[\"";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "\\\\";
    text += "\"]";
    parseRepeatedly(state, Pyrane::String::fromBytes(text.data(), 0, static_cast<int64_t>(text.size())));
}

} // namespace

// Several sizes are needed here because the growth between them is the result of interest: from
// 10000 to 100000 members, linear reading takes about ten times as long.
BENCHMARK(jsonParseManyMembers)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonParseManyEscapes)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonParsePyrane)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonParseJuce)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonWritePyrane)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonWriteJuce)->Unit(benchmark::kMillisecond);
