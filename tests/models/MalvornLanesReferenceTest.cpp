#include "circuits/PedalDeviceConstants.h"
#include "models/Malvorn.h"
#include "tests/circuits/PlainJFETLanes.h"
#include "tests/support/GuitarRiff.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

using namespace PyraneLib;

namespace
{

using Stage = Malvorn::LaneStage;
using Vector = Stage::Vector;

// The pedal's lanes with the networks that chain them, as the pedal builds them, the boost off:
// the input network, the lanes, the gain network and the two fixed interstage networks.
// The stage as the pedal loads it.
std::unique_ptr<Stage> pedalStage(float rate)
{
    auto stage = std::make_unique<Stage>(pedalDevices().fourLaneA, rate);
    for (int lane = 0; lane < laneCount; ++lane)
        stage->setLane(lane, Malvorn::stageCircuits()[static_cast<std::size_t>(lane)]);
    const auto& points = Malvorn::laneOperatingPoints();
    stage->operatingGate = points[0];
    stage->operatingSource = points[1];
    stage->operatingDrain = points[2];
    stage->operatingOutput = points[3];
    stage->reset();
    return stage;
}

class LaneChain
{
public:
    LaneChain(float rate, float gain)
        : inputFilter(rate),
          gainNetwork(std::make_unique<MalvornInterstage12>(Malvorn::laneInputResistances[1], rate), 0.001f, 0.01f),
          interstage23(Malvorn::laneInputResistances[2], rate), interstage34(Malvorn::laneInputResistances[3], rate)
    {
        gainNetwork.setTarget(0, 0.5f); // a new pedal's knob, then the case's
        gainNetwork.setTarget(0, gain);
    }

    // One sample through lanes that solve(x, inputs) runs and whose output nodes outputs() gives.
    template <typename Solve, typename Outputs> double processSample(double x, Solve&& solve, Outputs&& outputs)
    {
        inputFilter.processBlock(&x, &x, 1);
        solve(x, inputs);
        const std::array<double, laneCount> node = outputs();
        inputs[1] = gainNetwork.processSample(node[0]);
        inputs[2] = interstage23.processSample(node[1]);
        inputs[3] = interstage34.processSample(node[2]);
        return node[3];
    }

private:
    MalvornInputFilter inputFilter;
    Malvorn::GainNetwork gainNetwork;
    MalvornInterstage23 interstage23;
    MalvornInterstage34 interstage34;
    std::array<double, laneCount> inputs{};
};

// The pedal's own stage, or the plain solve in a formulation, through the chain.
class PedalLanes
{
public:
    PedalLanes(float rate, float gain) : stage(pedalStage(rate)), chain(rate, gain) {}

    double processSample(double x)
    {
        return chain.processSample(
            x,
            [this](double v, const std::array<double, laneCount>& inputs)
            {
                for (int lane = 1; lane < laneCount; ++lane)
                    stage->input[lane] = inputs[static_cast<std::size_t>(lane)];
                stage->processSample(v);
            },
            [this]
            {
                const Vector& node = stage->outputs[3];
                return std::array<double, laneCount>{node[0], node[1], node[2], node[3]};
            });
    }

private:
    std::unique_ptr<Stage> stage;
    LaneChain chain;
};

class PlainLanes
{
public:
    PlainLanes(float rate, float gain, PlainJFETLanes::Formulation formulation)
        : plain(pedalDevices().fourLaneA, rate, Malvorn::stageCircuits(), Malvorn::laneOperatingPoints(), formulation),
          chain(rate, gain)
    {
    }

    double processSample(double x)
    {
        return chain.processSample(
            x, [this](double v, const std::array<double, laneCount>& inputs) { plain.processSample(v, inputs); },
            [this] {
                return std::array<double, laneCount>{plain.output(0), plain.output(1), plain.output(2),
                                                     plain.output(3)};
            });
    }

private:
    PlainJFETLanes plain;
    LaneChain chain;
};

struct Case
{
    float hostRate;
    int factor; // the amplifier chain's oversampling at that rate
    float gain;
};

std::vector<double> riffAt(const Case& c)
{
    const float rate = c.hostRate * static_cast<float>(c.factor);
    const std::vector<float> riff = GuitarRiff::make(rate, 2.0);
    return {riff.begin(), riff.end()};
}

} // namespace

// The chain above is the pedal's: with the pedal's own stage it gives the pedal's last lane sample
// for sample, bit for bit, so the comparisons below meet the lanes as the pedal plays them; the
// plain solve in the stage's formulation gives the same samples.
TEST(MalvornLanesReference, TheChainIsThePedalsAndThePlainSolveIsTheStages)
{
    const Case c{44100.0f, 4, 1.0f};
    const float rate = c.hostRate * static_cast<float>(c.factor);
    const auto pedal = std::make_unique<Malvorn>(rate);
    pedal->setParameter(Malvorn::gain, c.gain);
    PedalLanes lanes(rate, c.gain);
    PlainLanes plain(rate, c.gain, PlainJFETLanes::Formulation::current);
    const std::vector<double> x = riffAt(c);
    std::size_t differing = 0, differingPlain = 0;
    for (std::size_t i = 0; i < 20000; ++i)
    {
        double in = x[i], out = 0.0;
        pedal->process(&in, &out, 1);
        const double played = lanes.processSample(x[i]);
        differing += played != pedal->getLaneStage().outputs[3][3] ? 1 : 0;
        differingPlain += plain.processSample(x[i]) != played ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(differingPlain, 0u);
}

// A riff through the lanes at low and full gain, at the rates the pedal runs at behind 44.1 and
// 96 kHz: the error against the solve as first written stays 50 dB under its render.
TEST(MalvornLanesReference, RendersStayWithinFiftyDecibelsOfTheFirstWrittenSolve)
{
    const Case cases[] = {{44100.0f, 4, 0.0f}, {44100.0f, 4, 1.0f}, {96000.0f, 2, 0.0f}, {96000.0f, 2, 1.0f}};
    for (const Case& c : cases)
    {
        const float rate = c.hostRate * static_cast<float>(c.factor);
        SCOPED_TRACE(testing::Message() << c.hostRate << " Hz, gain " << c.gain);
        PedalLanes played(rate, c.gain);
        PlainLanes held(rate, c.gain, PlainJFETLanes::Formulation::firstWritten);
        double signal = 0.0, error = 0.0;
        for (const double v : riffAt(c))
        {
            const double want = held.processSample(v), got = played.processSample(v);
            signal += want * want;
            error += (got - want) * (got - want);
        }
        ASSERT_GT(signal, 0.0);
        const double ratioDb = 10.0 * std::log10(error / signal);
        EXPECT_LT(ratioDb, -50.0);
    }
}
