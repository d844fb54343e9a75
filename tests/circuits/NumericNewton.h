/*
 * Finds a root of N equations from nothing but a callable that returns their residuals. Each pass
 * builds the matrix with the residuals as an extra column, reduces it and subtracts the resulting
 * step from x. The last x is returned even if the iterations run out, so callers must judge
 * convergence themselves.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

// A plain Newton solver with a finite-difference Jacobian and Gaussian elimination, independent of
// the circuit code it checks: tests use it to find DC operating points from the node equations.
template <std::size_t N, typename F>
std::array<double, N> solveNumerically(F&& residuals, std::array<double, N> x, int iterations = 200)
{
    for (int it = 0; it < iterations; ++it)
    {
        const std::array<double, N> f = residuals(x);
        std::array<std::array<double, N + 1>, N> a{};
        for (std::size_t c = 0; c < N; ++c)
        {
            const double h = 1e-7 * std::max(1.0, std::abs(x[c]));
            std::array<double, N> up = x, down = x;
            up[c] += h;
            down[c] -= h;
            const std::array<double, N> fu = residuals(up), fd = residuals(down);
            for (std::size_t r = 0; r < N; ++r)
                a[r][c] = (fu[r] - fd[r]) / (2.0 * h);
        }
        for (std::size_t r = 0; r < N; ++r)
            a[r][N] = f[r];
        for (std::size_t c = 0; c < N; ++c)
        {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < N; ++r)
                if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                    pivot = r;
            std::swap(a[c], a[pivot]);
            for (std::size_t r = 0; r < N; ++r)
                if (r != c)
                {
                    // Rows above the pivot are cleared too, which leaves a diagonal matrix and
                    // makes back substitution unnecessary. The Jacobian must be nonsingular, or
                    // this divides by zero.
                    const double m = a[r][c] / a[c][c];
                    for (std::size_t k = c; k <= N; ++k)
                        a[r][k] -= m * a[c][k];
                }
        }
        double largest = 0.0;
        for (std::size_t r = 0; r < N; ++r)
        {
            const double d = a[r][N] / a[r][r];
            x[r] -= d;
            largest = std::max(largest, std::abs(d));
        }
        if (largest < 1e-12)
            break;
    }
    return x;
}
