#pragma once

// Seeded white noise in [-1, 1) for tests: the same seed gives the same samples on every run.

#include <cstddef>
#include <random>
#include <vector>

namespace PyraneTest
{

template <typename T> std::vector<T> uniformNoise(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<T> value(T(-1), T(1));
    std::vector<T> x(n);
    for (auto& v : x)
        v = value(generator);
    return x;
}

} // namespace PyraneTest
