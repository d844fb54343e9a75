#pragma once

#include <array>
#include <cstddef>

namespace PyraneLib
{

// Exact solutions of the small dense Newton systems of the stage solvers by Cramer's rule
// (determinants expanded by cofactors); a singular system gives non-finite values, which the
// solvers treat as a failed step.
inline double determinant3(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                           double a21, double a22) noexcept
{
    return a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
}

// Solves J d = f for a 3x3 J given by rows.
inline std::array<double, 3> cramerSolve(const std::array<std::array<double, 3>, 3>& j,
                                         const std::array<double, 3>& f) noexcept
{
    const double inverse =
        1.0 / determinant3(j[0][0], j[0][1], j[0][2], j[1][0], j[1][1], j[1][2], j[2][0], j[2][1], j[2][2]);
    return {determinant3(f[0], j[0][1], j[0][2], f[1], j[1][1], j[1][2], f[2], j[2][1], j[2][2]) * inverse,
            determinant3(j[0][0], f[0], j[0][2], j[1][0], f[1], j[1][2], j[2][0], f[2], j[2][2]) * inverse,
            determinant3(j[0][0], j[0][1], f[0], j[1][0], j[1][1], f[1], j[2][0], j[2][1], f[2]) * inverse};
}

// The adjugate of a 3x3 matrix given by rows: its cofactors, transposed.
inline std::array<std::array<double, 3>, 3> adjugate3(const std::array<std::array<double, 3>, 3>& j) noexcept
{
    return {{{j[1][1] * j[2][2] - j[1][2] * j[2][1], j[0][2] * j[2][1] - j[0][1] * j[2][2],
              j[0][1] * j[1][2] - j[0][2] * j[1][1]},
             {j[1][2] * j[2][0] - j[1][0] * j[2][2], j[0][0] * j[2][2] - j[0][2] * j[2][0],
              j[0][2] * j[1][0] - j[0][0] * j[1][2]},
             {j[1][0] * j[2][1] - j[1][1] * j[2][0], j[0][1] * j[2][0] - j[0][0] * j[2][1],
              j[0][0] * j[1][1] - j[0][1] * j[1][0]}}};
}

// The inverse of a 3x3 matrix given its adjugate and the reciprocal of its determinant.
inline void inverseFromAdjugate(const std::array<std::array<double, 3>, 3>& adjugate, double reciprocal,
                                std::array<std::array<double, 3>, 3>& inverse) noexcept
{
    for (std::size_t r = 0; r < 3; ++r)
        inverse[r] = {adjugate[r][0] * reciprocal, adjugate[r][1] * reciprocal, adjugate[r][2] * reciprocal};
}

// Solves J d = f for a 3x3 J given by rows and keeps J's inverse (its adjugate over one reciprocal
// of the determinant), for solvers that reuse it for later right-hand sides. The solution is the
// adjugate times f over the determinant, so it does not wait for the inverse's products.
inline std::array<double, 3> cramerSolveKeepingInverse(const std::array<std::array<double, 3>, 3>& j,
                                                       const std::array<double, 3>& f,
                                                       std::array<std::array<double, 3>, 3>& inverse) noexcept
{
    const std::array<std::array<double, 3>, 3> adjugate = adjugate3(j);
    const double reciprocal = 1.0 / (j[0][0] * adjugate[0][0] + j[0][1] * adjugate[1][0] + j[0][2] * adjugate[2][0]);
    std::array<double, 3> d{};
    for (std::size_t r = 0; r < 3; ++r)
    {
        const auto& a = adjugate[r];
        d[r] = (a[0] * f[0] + a[1] * f[1] + a[2] * f[2]) * reciprocal;
    }
    inverseFromAdjugate(adjugate, reciprocal, inverse);
    return d;
}

// Solves J d = f for a 4x4 J given by rows.
inline std::array<double, 4> cramerSolve(const std::array<std::array<double, 4>, 4>& j,
                                         const std::array<double, 4>& f) noexcept
{
    // Determinant of j with column c replaced by f (c = -1: none), expanded along the first row.
    const auto det = [&](int c)
    {
        const auto at = [&](int r, int k) {
            return k == c ? f[static_cast<std::size_t>(r)]
                          : j[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
        };
        const auto minor = [&](int skip)
        {
            int k[3], n = 0;
            for (int col = 0; col < 4; ++col)
                if (col != skip)
                    k[n++] = col;
            return determinant3(at(1, k[0]), at(1, k[1]), at(1, k[2]), at(2, k[0]), at(2, k[1]), at(2, k[2]),
                                at(3, k[0]), at(3, k[1]), at(3, k[2]));
        };
        return at(0, 0) * minor(0) - at(0, 1) * minor(1) + at(0, 2) * minor(2) - at(0, 3) * minor(3);
    };
    const double inverse = 1.0 / det(-1);
    return {det(0) * inverse, det(1) * inverse, det(2) * inverse, det(3) * inverse};
}

} // namespace PyraneLib
