#pragma once

#include "circuits/InstructionSet.h"

namespace PyraneTest
{

// Allows every instruction-set build again however a test that turned some off ends, so that the
// tests after it run the builds a processor would.
struct BuildsAllowedAfterwards
{
    BuildsAllowedAfterwards() = default;
    BuildsAllowedAfterwards(const BuildsAllowedAfterwards&) = delete;
    BuildsAllowedAfterwards& operator=(const BuildsAllowedAfterwards&) = delete;
    ~BuildsAllowedAfterwards()
    {
        PyraneLib::allowAvx(true);
        PyraneLib::allowFma(true);
    }
};

} // namespace PyraneTest
