/*
 * Compares the adapters in Pyrane with the circuit models in PyraneLib that they wrap. An adapter
 * keeps its own parameter records, forwards changes to its model and passes audio through, so
 * adapter and bare model given the same rate, settings and samples must agree exactly. The lo-fi
 * adapter takes float samples while its model works in double, so it converts through buffers of
 * limited capacity, which the later tests probe.
 */
#include "models/CircuitModelAdapters.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A decaying sine, long enough for a model's internal state to matter to the result.
std::vector<double> riff(int n, double amplitude)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * std::sin(0.031 * i) * std::exp(-0.0005 * i);
    return x;
}

// Sets up an adapter and a separate model alike and requires identical output. Rate and prepare
// come before the parameters on both sides, so that the two go through the same sequence.
template <typename Adapter, typename Model> void expectSameAsTheModel(float rate)
{
    Adapter adapter(rate);
    Model model(rate);
    adapter.sampleRate = rate;
    adapter.prepare(rate);
    model.prepare(rate);
    for (int index : {1, 2, 3})
    {
        adapter.setParameter(index, 0.8f);
        // The bare model has its record written as well as its setParameter called. For the
        // adapter one setParameter call must achieve the same.
        model.parameters[static_cast<std::size_t>(index)].value = 0.8f;
        model.setParameter(index, 0.8f);
    }
    const std::vector<double> in = riff(2048, 0.5);
    std::vector<double> a(in.size()), m(in.size());
    adapter.process(in.data(), a.data(), static_cast<int>(in.size()));
    model.process(in.data(), m.data(), static_cast<int>(in.size()));
    // Equality without tolerance: the adapter may not add any arithmetic of its own.
    EXPECT_EQ(a, m);
    EXPECT_EQ(adapter.getModel().sampleRate, rate);
}
} // namespace

TEST(CircuitModelAdapters, AmplifiersProcessExactlyAsTheirModels)
{
    expectSameAsTheModel<Pyrane::EVH5150III, PyraneLib::EVH5150III>(176400.0f);
    expectSameAsTheModel<Pyrane::Peavey5150, PyraneLib::Peavey5150>(176400.0f);
    expectSameAsTheModel<Pyrane::VoxAC30, PyraneLib::VoxAC30>(96000.0f);
    expectSameAsTheModel<Pyrane::MaxonOD808, PyraneLib::MaxonOD808Lite>(96000.0f);
    expectSameAsTheModel<Pyrane::PyraneMalvorn, PyraneLib::Malvorn>(96000.0f);
}

// The adapter has 23 records but its model only 14, so indices 14 to 22 have nowhere to go.
// Watching record 13, the model's last, would reveal an index clamped to the end of the range.
TEST(CircuitModelAdapters, VoxRecordsBeyondTheModelAreNeverForwarded)
{
    Pyrane::VoxAC30 vox(96000.0f);
    EXPECT_EQ(vox.parameterCount, 23);
    EXPECT_EQ(vox.getModel().parameterCount, 14);
    const float before = vox.getModel().parameters[13].value;
    for (int index = 14; index < 23; ++index)
        vox.setParameter(index, 0.9f);
    EXPECT_EQ(vox.getModel().parameters[13].value, before);
}

TEST(CircuitModelAdapters, RecordsCarryNoNamesAndBoundsAreChecked)
{
    Pyrane::EVH5150III evh(96000.0f);
    Pyrane::Peavey5150 peavey(96000.0f);
    Pyrane::PyraneLoFi lofi(44100.0f);
    EXPECT_EQ(evh.parameterCount, 13);
    EXPECT_EQ(peavey.parameterCount, 14);
    EXPECT_EQ(lofi.parameterCount, 3);
    for (int i = 0; i < evh.parameterCount; ++i)
    {
        EXPECT_EQ(evh.parameters[static_cast<std::size_t>(i)].index, -1);
        EXPECT_EQ(evh.parameters[static_cast<std::size_t>(i)].name, nullptr);
        EXPECT_EQ(evh.parameters[static_cast<std::size_t>(i)].value, 0.5f);
    }

    // Takes a snapshot of all the model's record values, so a stray write to any of them shows up,
    // not just one near the rejected index.
    auto values = [](const auto& model)
    {
        std::vector<float> v;
        for (int i = 0; i < model.parameterCount; ++i)
            v.push_back(model.parameters[static_cast<std::size_t>(i)].value);
        return v;
    };
    const auto before = values(evh.getModel());
    evh.setParameter(-1, 0.9f);
    // The parameter count itself is the first index past the end.
    evh.setParameter(evh.getModel().parameterCount, 0.9f);
    EXPECT_EQ(values(evh.getModel()), before);
    const auto lofiBefore = values(lofi.getModel());
    lofi.setParameter(3, 0.1f);
    lofi.setParameter(-1, 0.1f);
    EXPECT_EQ(values(lofi.getModel()), lofiBefore);
    lofi.setParameter(2, 0.1f);
    EXPECT_EQ(lofi.getModel().parameters[2].value, 0.1f);
}

// Capacity starts at 512 and only goes up: announcing 256 keeps it, announcing 1024 raises it.
TEST(CircuitModelAdapters, LoFiBuffersGrowOnlyForLargerBlocks)
{
    Pyrane::PyraneLoFi lofi(44100.0f);
    EXPECT_EQ(lofi.getBufferCapacity(), 512);
    lofi.setMaximumBlockSize(256);
    EXPECT_EQ(lofi.getBufferCapacity(), 512);
    lofi.setMaximumBlockSize(1024);
    EXPECT_EQ(lofi.getBufferCapacity(), 1024);
}

TEST(CircuitModelAdapters, LoFiConvertsWholeBlocksEvenBeyondItsBuffers)
{
    // The adapter in float against the model in double on the same samples, for a block that
    // fits and for one three times the buffers' capacity.
    for (int n : {1024, 3 * 512 + 17})
    {
        Pyrane::PyraneLoFi lofi(48000.0f);
        PyraneLib::LoFi model(48000.0f);
        lofi.prepare(48000.0f);
        model.prepare(48000.0f);
        if (n == 1024)
            lofi.setMaximumBlockSize(1024);
        lofi.setParameter(1, 0.6f);
        model.setParameter(1, 0.6f);
        lofi.setParameter(2, 0.3f);
        model.setParameter(2, 0.3f);
        const std::vector<double> wide = riff(n, 0.9);
        std::vector<float> in(wide.begin(), wide.end()), out(in.size());
        // The model gets the samples after rounding to float, because that is what the adapter
        // sees. Feeding it the original doubles would compare two different inputs.
        std::vector<double> widened(in.begin(), in.end()), expected(widened.size());
        lofi.process(in.data(), out.data(), n);
        // The model takes the block in one call, so any splitting inside the adapter must leave no
        // trace in the output.
        model.process(widened.data(), expected.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(i)], static_cast<float>(expected[static_cast<std::size_t>(i)]))
                << n << " at " << i;
    }
}

TEST(CircuitModelAdapters, BypassedLoFiCopiesItsInputExactly)
{
    Pyrane::PyraneLoFi lofi(44100.0f);
    lofi.prepare(44100.0f);
    lofi.setState(11);
    // Includes a value above full scale and a tiny one, which clipping or flushing to zero would
    // change.
    std::vector<float> in{0.1f, -0.7f, 1.5f, 3e-30f}, out(4);
    // Created after both vectors, so their storage is not counted; it spans both process calls and
    // the state change between them.
    AllocationCounter counter;
    lofi.process(in.data(), out.data(), 4);
    EXPECT_EQ(out, in);
    lofi.setState(10);
    lofi.process(in.data(), out.data(), 4);
    // The output equalled the input just before, so a difference now proves that state 10 resumed
    // processing.
    EXPECT_NE(out, in);
    if (AllocationCounter::available())
    {
        EXPECT_EQ(counter.count(), 0);
    }
}
