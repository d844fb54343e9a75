// The core text and container types beside their standard-library counterparts, in one run.

#include "core/Array.h"
#include "core/HashMap.h"
#include "core/String.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// The letters cycle with i % 26, so 30 gives a to z and then a to d, and zero or less gives an
// empty text. The result depends on n alone, so two calls return equal texts in different buffers,
// which the equality benchmarks rely on.
std::string textOfLength(int64_t n)
{
    std::string s;
    for (int64_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// The trailing index makes every key distinct, so a map filled from this list ends up with n
// entries. The keys still share long prefixes: keys(4) ends with "Amp 0 Parameter 3", which parts
// from the first key, "Amp 0 Parameter 0", only in its last character.
std::vector<std::string> keys(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("Amp " + std::to_string(i % 3) + " Parameter " + std::to_string(i));
    return out;
}

void stringCopyPyrane(benchmark::State& state)
{
    const Pyrane::String source(textOfLength(state.range(0)));
    for (auto _ : state)
    {
        // The copy dies at the end of each pass, so its destruction is timed along with its
        // construction, while building the source stays outside the loop.
        Pyrane::String copy(source);
        // Nothing else reads the copy, so without this the compiler could drop it and the loop
        // would time nothing.
        benchmark::DoNotOptimize(copy);
    }
}

void stringCopyStd(benchmark::State& state)
{
    // Run at 8 and 64 characters: the first fits the inline buffer of the common std::string
    // implementations, the second needs a heap allocation for each copy.
    const std::string source = textOfLength(state.range(0));
    for (auto _ : state)
    {
        std::string copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

// Equal texts in separate buffers, so the bytes are really compared.
void stringEqualsPyrane(benchmark::State& state)
{
    const Pyrane::String a(textOfLength(state.range(0)));
    const Pyrane::String b(textOfLength(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(a.equals(b));
}

void stringEqualsStd(benchmark::State& state)
{
    const std::string a = textOfLength(state.range(0));
    const std::string b = textOfLength(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}

// Both texts have the same length and differ only in the final character, so the order is not
// settled until the whole shared prefix has been passed. At 8 that means "abcdefgha" against
// "abcdefghb".
void stringComparePyrane(benchmark::State& state)
{
    const Pyrane::String a(textOfLength(state.range(0)) + "a");
    const Pyrane::String b(textOfLength(state.range(0)) + "b");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compare(b));
}

void stringCompareStd(benchmark::State& state)
{
    const std::string a = textOfLength(state.range(0)) + "a";
    const std::string b = textOfLength(state.range(0)) + "b";
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compare(b));
}

// Every pass starts from an empty array with no capacity requested up front, so the time covers
// growth and the final release as well as the appends themselves.
void arrayAppendPyrane(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        Pyrane::Array<int> a;
        for (int i = 0; i < n; ++i)
            a.add(i);
        // Reading the last element needs n to be at least 1, which holds for the registered sizes
        // of 16 and 1000.
        benchmark::DoNotOptimize(a[n - 1]);
    }
    // One pass makes n appends, so the reported rate is appends per second and can be compared
    // between sizes.
    state.SetItemsProcessed(state.iterations() * n);
}

void arrayAppendStd(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<int> a;
        for (int i = 0; i < n; ++i)
            a.push_back(i);
        // The cast comes before the subtraction to keep the index unsigned; with n at 0 it would
        // wrap around to a huge index, so this too needs a size of at least 1.
        benchmark::DoNotOptimize(a[static_cast<size_t>(n) - 1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Unlike the int version, each append copies a 40-character text, so the element's copy cost joins
// the cost of growing the array. The text is built once, outside the timing.
void arrayAppendStringsPyrane(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Pyrane::String text(textOfLength(40));
    for (auto _ : state)
    {
        Pyrane::Array<Pyrane::String> a;
        for (int i = 0; i < n; ++i)
            a.add(text);
        benchmark::DoNotOptimize(a[n - 1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void arrayAppendStringsStd(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Forty characters exceed the inline buffer of the common std::string implementations, so each
    // push_back has to allocate for its element.
    const std::string text = textOfLength(40);
    for (auto _ : state)
    {
        std::vector<std::string> a;
        for (int i = 0; i < n; ++i)
            a.push_back(text);
        benchmark::DoNotOptimize(a[static_cast<size_t>(n) - 1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The names are converted to the map's key type before the loop, so only the insertions, the map's
// growth and its destruction are timed. A new map per pass means that put meets a key it has not
// yet seen, not an update of an existing one.
void hashMapInsertPyrane(benchmark::State& state)
{
    std::vector<Pyrane::String> names;
    for (const auto& k : keys(static_cast<int>(state.range(0))))
        names.emplace_back(k);
    for (auto _ : state)
    {
        Pyrane::HashMap<Pyrane::String, int> map;
        for (size_t i = 0; i < names.size(); ++i)
            map.put(names[i], static_cast<int>(i));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void hashMapInsertStd(benchmark::State& state)
{
    const std::vector<std::string> names = keys(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::unordered_map<std::string, int> map;
        // operator[] first inserts a zero for the absent key and the assignment then overwrites
        // it, so an insertion here includes that small extra store.
        for (size_t i = 0; i < names.size(); ++i)
            map[names[i]] = static_cast<int>(i);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The map is filled once and then only read inside the loop. Each probe has the text of a stored
// key, so the benchmark measures successful lookups and says nothing about misses.
void hashMapLookupPyrane(benchmark::State& state)
{
    std::vector<Pyrane::String> names;
    for (const auto& k : keys(static_cast<int>(state.range(0))))
        names.emplace_back(k);
    Pyrane::HashMap<Pyrane::String, int> map;
    for (size_t i = 0; i < names.size(); ++i)
        map.put(names[i], static_cast<int>(i));
    // Separate buffers, as a key arriving from a file or a host would be.
    std::vector<Pyrane::String> probes;
    for (const auto& k : keys(static_cast<int>(state.range(0))))
        probes.emplace_back(k);
    for (auto _ : state)
        for (const auto& probe : probes)
            benchmark::DoNotOptimize(map.findEntry(probe));
    // One pass looks up every probe, so the item count is passes times keys: 10 passes over 1000
    // keys count as 10000 lookups.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void hashMapLookupStd(benchmark::State& state)
{
    const std::vector<std::string> names = keys(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < names.size(); ++i)
        map[names[i]] = static_cast<int>(i);
    // A second call to keys gives equal texts at other addresses, matching the Pyrane variant, so
    // a hit has to be confirmed by comparing characters.
    const std::vector<std::string> probes = keys(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& probe : probes)
            benchmark::DoNotOptimize(map.find(probe));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Each Pyrane benchmark and its std partner are registered with the same arguments; change them in
// pairs, or the rows no longer compare like with like.
BENCHMARK(stringCopyPyrane)->Arg(8)->Arg(64);
BENCHMARK(stringCopyStd)->Arg(8)->Arg(64);
BENCHMARK(stringEqualsPyrane)->Arg(8)->Arg(64);
BENCHMARK(stringEqualsStd)->Arg(8)->Arg(64);
BENCHMARK(stringComparePyrane)->Arg(8)->Arg(64);
BENCHMARK(stringCompareStd)->Arg(8)->Arg(64);
BENCHMARK(arrayAppendPyrane)->Arg(16)->Arg(1000);
BENCHMARK(arrayAppendStd)->Arg(16)->Arg(1000);
BENCHMARK(arrayAppendStringsPyrane)->Arg(1000);
BENCHMARK(arrayAppendStringsStd)->Arg(1000);
BENCHMARK(hashMapInsertPyrane)->Arg(16)->Arg(1000);
BENCHMARK(hashMapInsertStd)->Arg(16)->Arg(1000);
BENCHMARK(hashMapLookupPyrane)->Arg(16)->Arg(1000);
BENCHMARK(hashMapLookupStd)->Arg(16)->Arg(1000);
