// Our LV2 bundle against guitarix's gx_amp amplifiers (Debian's guitarix-lv2), side by side
// through the project's own lilv host, on the plucked test riff at 48 kHz in blocks of 64 and 256
// frames. Ours plays its default preset, and then each amplifier in it, mono and stereo; the peer
// plays its defaults, mono (gx_amp) and stereo (gx_amp_stereo). Each round plays the riff once
// through each of our instances and, right beside it, once through the peer, the order swapped
// every other round, so both meet the machine in the same state; the figures are medians over the
// rounds, the cost ratio the median of the pairs' ratios. A developer tool; never run in CI.
//
//   lv2_side_by_side [--rounds N] [--cpu K] [--blocks 64,256] [--before BUNDLE]
//
// The process pins itself to one core (the one it starts on, or K). It prints each instance's
// real-time factor (seconds of audio per second of processing) and the cost of ours over the
// peer's for the same channel count. --before adds the same instances of an earlier build of our
// bundle to every round, for a before-and-after comparison from one run.

#include "tests/host/HostState.h"
#include "tests/host/Lv2Host.h"
#include "tests/support/GuitarRiff.h"
#include "tests/support/TempHome.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 48000.0;

struct Options
{
    int rounds = 7;
    int cpu = -1;
    std::vector<uint32_t> blocks{64, 256};
    std::string before;
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--rounds")
            options.rounds = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--before")
            options.before = value;
        else if (flag == "--cpu")
            options.cpu = std::atoi(value.c_str());
        else if (flag == "--blocks")
        {
            options.blocks.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                options.blocks.push_back(static_cast<uint32_t>(std::max(1, std::atoi(item.c_str()))));
        }
        else
            throw std::invalid_argument("unknown option " + flag);
    }
    if (argc % 2 == 0)
        throw std::invalid_argument(std::string(argv[argc - 1]) + " needs a value");
    return options;
}

void pin(int cpu)
{
    if (cpu < 0)
        cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        throw std::runtime_error("cannot pin to cpu " + std::to_string(cpu));
    std::printf("pinned to cpu %d\n", cpu);
}

// The text after `"key" : "` up to its closing quote, replaced.
std::string replaceText(const std::string& json, const std::string& key, const std::string& value)
{
    const std::string marker = "\"" + key + "\" : \"";
    const size_t begin = json.find(marker);
    if (begin == std::string::npos)
        throw std::runtime_error("the state has no " + key);
    const size_t start = begin + marker.size();
    const size_t end = json.find('"', start);
    return json.substr(0, start) + value + json.substr(end);
}

struct Instance
{
    std::string name;
    bool ours;
    int channels;
    std::unique_ptr<Lv2Host> host;
    std::vector<double> factors;
};

Instance ours(const std::string& bundle, const std::string& name, uint32_t block, float ampModel, bool stereo)
{
    auto host = std::make_unique<Lv2Host>(bundle, PYRANE_LV2_URI, rate, block);
    if (stereo)
    {
        const std::string turtle = host->saveState();
        host->restoreState(
            HostState::encodeLv2State(turtle, replaceText(HostState::decodeLv2State(turtle), "Routing", "Stereo")));
    }
    if (ampModel >= 0.0f)
        host->setParameter("Amp A Model", ampModel);
    return {name, true, stereo ? 2 : 1, std::move(host), {}};
}

Instance peer(const std::string& name, uint32_t block, bool stereo)
{
    const std::string plugin = stereo ? "gx_amp_stereo" : "gx_amp";
    auto host = std::make_unique<Lv2Host>(
        std::string(PYRANE_PEER_LV2_DIR) + "/" + plugin + ".lv2",
        "http://guitarix.sourceforge.net/plugins/" + plugin + (stereo ? "#GUITARIX_ST" : "#GUITARIX"), rate, block);
    return {name, false, stereo ? 2 : 1, std::move(host), {}};
}

// Plays the riff once through an instance in blocks; returns seconds of audio per second spent in
// the plug-in's run (with the host's small share of each call).
double play(Lv2Host& host, const std::vector<float>& riff, uint32_t block)
{
    const int inputs = host.audioInputs(), outputs = host.audioOutputs();
    std::vector<std::vector<float>> in(static_cast<size_t>(inputs), std::vector<float>(block)),
        out(static_cast<size_t>(outputs), std::vector<float>(block));
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    for (auto& channel : in)
        inPointers.push_back(channel.data());
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    double spent = 0.0;
    const size_t blocks = riff.size() / block;
    for (size_t b = 0; b < blocks; ++b)
    {
        for (auto& channel : in)
            std::copy_n(riff.begin() + static_cast<std::ptrdiff_t>(b * block), block, channel.begin());
        const auto start = std::chrono::steady_clock::now();
        host.run(inPointers.data(), outPointers.data(), block);
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return static_cast<double>(blocks * block) / rate / spent;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void compare(uint32_t block, int rounds, const std::vector<float>& riff, const std::string& before)
{
    std::vector<Instance> instances;
    for (const bool earlier : {false, true})
    {
        if (earlier && before.empty())
            continue;
        const std::string bundle = earlier ? before : PYRANE_LV2_BUNDLE;
        const std::string who = earlier ? "before: " : "ours: ";
        instances.push_back(ours(bundle, who + "default preset (EVH), mono", block, -1.0f, false));
        instances.push_back(ours(bundle, who + "default preset (EVH), stereo", block, -1.0f, true));
        instances.push_back(ours(bundle, who + "Peavey 5150, mono", block, 0.5f, false));
        instances.push_back(ours(bundle, who + "Peavey 5150, stereo", block, 0.5f, true));
        instances.push_back(ours(bundle, who + "Vox AC30, mono", block, 1.0f, false));
        instances.push_back(ours(bundle, who + "Vox AC30, stereo", block, 1.0f, true));
    }
    instances.push_back(peer("gx_amp, mono", block, false));
    instances.push_back(peer("gx_amp_stereo, stereo", block, true));

    // A first round, not counted, takes every instance past its start-up.
    for (Instance& instance : instances)
        play(*instance.host, riff, block);
    // Every round plays each of our instances right beside the peer of its channel count, ours
    // first in one round and the peer first in the next, and takes the cost ratio of that pair.
    Instance* peers[3] = {nullptr, nullptr, nullptr};
    for (Instance& instance : instances)
        if (!instance.ours)
            peers[instance.channels] = &instance;
    std::vector<std::vector<double>> ratios(instances.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < instances.size(); ++k)
        {
            Instance& instance = instances[k];
            if (!instance.ours)
                continue;
            Instance& peer = *peers[instance.channels];
            const bool oursFirst = round % 2 == 0;
            const double first = play(*(oursFirst ? instance : peer).host, riff, block);
            const double second = play(*(oursFirst ? peer : instance).host, riff, block);
            const double mine = oursFirst ? first : second, theirs = oursFirst ? second : first;
            instance.factors.push_back(mine);
            peer.factors.push_back(theirs);
            ratios[k].push_back(theirs / mine);
        }

    std::printf("\n%u frames, %d rounds (medians)\n", block, rounds);
    std::printf("%-42s %10s %14s\n", "instance", "realtime_x", "cost vs peer");
    for (size_t k = 0; k < instances.size(); ++k)
    {
        const Instance& instance = instances[k];
        const double factor = median(instance.factors);
        if (instance.ours)
            std::printf("%-42s %10.1f %13.2fx\n", instance.name.c_str(), factor, median(ratios[k]));
        else
            std::printf("%-42s %10.1f\n", instance.name.c_str(), factor);
    }
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        const Options options = parse(argc, argv);
        pin(options.cpu);
        // Our plug-in writes its factory banks and usage records into a home of its own.
        TempHome home;
        const std::vector<float> riff = GuitarRiff::make(rate);
        for (const uint32_t block : options.blocks)
            compare(block, options.rounds, riff, options.before);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
