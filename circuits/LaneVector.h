#pragma once

#include <array>
#include <cstddef>

namespace PyraneLib
{

// The four-lane value that the vectorised device models and stages work on: one value per lane,
// aligned so the compiler can load and store it whole (one SSE register of floats, two of doubles).
inline constexpr int laneCount = 4;

template <typename T> struct alignas(16) LaneVector
{
    std::array<T, laneCount> lane{};

    T& operator[](int i) noexcept { return lane[static_cast<std::size_t>(i)]; }
    const T& operator[](int i) const noexcept { return lane[static_cast<std::size_t>(i)]; }
};

} // namespace PyraneLib
