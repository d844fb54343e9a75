#include "models/MaxonOD808Lite.h"
#include "models/VoxAC30.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using PyraneLib::MaxonOD808Lite;
using PyraneLib::VoxAC30;

// Every knob moved (the circuit mode with them), processing in each mode, bypassed processing, a
// rate change and a reset: none of it may touch the heap once the model is built.
template <typename Model> long allocationsAfterConstruction(Model& model, int parameterCount)
{
    std::vector<double> x(512), y(512);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.05 * static_cast<double>(i));
    const AllocationCounter counter;
    for (const float value : {0.9f, 0.1f, 0.5f, 0.0f})
    {
        for (int index = 0; index < parameterCount; ++index)
            model.setParameter(index, index == 0 ? 1.0f : value);
        model.process(x.data(), y.data(), static_cast<int>(x.size()));
    }
    model.setParameter(0, 0.0f);
    model.process(x.data(), y.data(), static_cast<int>(x.size()));
    model.setParameter(0, 1.0f);
    model.prepare(176400.0f);
    model.process(x.data(), y.data(), static_cast<int>(x.size()));
    model.reset();
    model.process(x.data(), y.data(), static_cast<int>(x.size()));
    return counter.count();
}

TEST(VoxOverdriveAudioPath, AllocatesNothingAfterConstruction)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    auto pedal = std::make_unique<MaxonOD808Lite>(96000.0f);
    EXPECT_EQ(allocationsAfterConstruction(*pedal, MaxonOD808Lite::parameterTotal), 0);
    auto amplifier = std::make_unique<VoxAC30>(96000.0f);
    EXPECT_EQ(allocationsAfterConstruction(*amplifier, VoxAC30::parameterTotal), 0);
}

} // namespace
