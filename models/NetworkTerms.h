#pragma once

#include <array>
#include <cstddef>

namespace PyraneLib
{

// One coefficient of a generated tone-stack network: the sum of its terms, each a factor times
// the parts its bits name (bit i standing for parts[i]).
template <typename Term, std::size_t Count, std::size_t PartCount>
double sumOfTerms(const std::array<Term, Count>& terms, const std::array<double, PartCount>& parts)
{
    double sum = 0.0;
    for (const Term& term : terms)
    {
        double product = term.factor;
        for (std::size_t i = 0; i < PartCount; ++i)
            if ((term.parts >> i) & 1u)
                product *= parts[i];
        sum += product;
    }
    return sum;
}

} // namespace PyraneLib
