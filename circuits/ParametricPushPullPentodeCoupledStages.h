#pragma once

#include "circuits/PentodeTypes.h"
#include "circuits/PushPullPentodeCoupledStages.h"

#include <array>
#include <atomic>
#include <memory>

namespace PyraneLib
{

// The power amplifier of every amplifier model: a push-pull pentode pair for each of the seven tube
// types, built up front so that switching the type costs nothing, one of them selected, with three
// bias controls. The pull tube is driven with pullGain times the input. Per sample: two table
// lookups and the pair's high-pass; all solving happens while building.
//
// Building: construct, load each used type's curve tables into getStages(type).push() and .pull(),
// then setStageValues (or setSupply) to prime the output high-pass. setParameter and setPentodeType
// may run on another thread than processSample; each stores one atomic field.
class ParametricPushPullPentodeCoupledStages
{
public:
    static constexpr int typeCount = pentodeTypeCount;

    // sweep: every stage builds its own tables from its node equations (slow; the amplifiers load
    // precomputed ones). singleType: only `type` is built.
    ParametricPushPullPentodeCoupledStages(const PushPullPentodeComponents& components, int type, double biasMain,
                                           double pullGain, double fs, bool sweep, bool singleType);
    virtual ~ParametricPushPullPentodeCoupledStages() = default;
    ParametricPushPullPentodeCoupledStages(const ParametricPushPullPentodeCoupledStages&) = delete;
    ParametricPushPullPentodeCoupledStages& operator=(const ParametricPushPullPentodeCoupledStages&) = delete;

    // Gives 0 while the selected type has no output tables.
    double processSample(double x) noexcept
    {
        const int t = type.load(std::memory_order_relaxed);
        PushPullPentodeCoupledStages* pair = slots[static_cast<std::size_t>(t)].pair.get();
        if (pair == nullptr || !pair->hasOutputTables())
            return 0.0;
        const double o = typeBiasOffsets[static_cast<std::size_t>(t)] + inputOffset;
        const double main = biasMain.load(std::memory_order_relaxed);
        const double pull = biasPull.load(std::memory_order_relaxed);
        const double p = pair->pull().outputVoltage(tubeInput(pullGain * x, main, pull, o));
        const double q = pair->push().outputVoltage(tubeInput(x, main, biasPush.load(std::memory_order_relaxed), o));
        return pair->highPass().processSample(q - p);
    }

    // processSample over a block, in == out allowed, with the type and biases read once at its
    // start: a control change lands at the next block.
    void processBlock(const double* in, double* out, int n) noexcept;

    // 0: main bias 30 v - 60 V; 1 and 2: push and pull bias 20 v - 10 V; 3: type trunc(7 v), 6 at
    // v = 1. Other indices are ignored. Nothing is re-primed.
    void setParameter(int index, double value) noexcept;
    // n for 0..6; 6 above; 0 below.
    void setPentodeType(int n) noexcept;
    // Shifts every type's inputs by v and primes the output high-passes for that bias.
    void setSupply(double v) noexcept;
    // Primes `type`'s output high-pass at its output for these tube inputs and returns that output.
    // Throws std::out_of_range for a type not built and std::logic_error before its output tables.
    double setStageValues(int type, double pushInput, double pullInput);
    // Throws std::out_of_range for a type not built.
    PushPullPentodeCoupledStages& getStages(int type);
    const PushPullPentodeCoupledStages& getStages(int type) const;
    bool isBuilt(int t) const noexcept;

    void reset() noexcept;
    void setSampleRate(double fs) noexcept;

    int getPentodeType() const noexcept { return type.load(std::memory_order_relaxed); }
    double getBiasMain() const noexcept { return biasMain.load(std::memory_order_relaxed); }
    double getBiasPush() const noexcept { return biasPush.load(std::memory_order_relaxed); }
    double getBiasPull() const noexcept { return biasPull.load(std::memory_order_relaxed); }
    double getInputOffset() const noexcept { return inputOffset; }
    // The tubes' inputs for an input of 0 with the current bias.
    double pushRestInput(int t) const noexcept;
    double pullRestInput(int t) const noexcept;

    // Per-type shift of both tubes' inputs, volts.
    static constexpr std::array<double, typeCount> typeBiasOffsets{0.0, 0.0, -12.0, 8.0, 0.0, 0.0, 0.0};

private:
    struct Slot
    {
        std::unique_ptr<PentodeTube> pushTube, pullTube;
        std::unique_ptr<PushPullPentodeCoupledStages> pair;
    };

    void prime() noexcept;
    // processBlock as it runs, two samples at a time in one AVX register or one at a time;
    // processBlock picks the instruction set.
    template <bool InPairs> void runBlock(const double* in, double* out, int n) noexcept;
    // A tube's input from its share of the signal, the main and its own bias and the offset o.
    static double tubeInput(double x, double main, double bias, double o) noexcept { return x + main + bias + o; }

    double fs;
    std::atomic<double> biasMain;
    std::atomic<double> biasPush{0.0};
    std::atomic<double> biasPull{0.0};
    double inputOffset = 0.0;
    double pullGain;
    std::atomic<int> type;
    std::array<Slot, typeCount> slots;
};

} // namespace PyraneLib
