/*
 * Translates knob positions into the analog transfer functions of four linear networks. Each
 * computeCoefficients goes the same way: parameters become resistances through a taper, the
 * resistances fill analogDenominator and analogNumerator with index k holding the power s^k, and
 * updateCoefficients then takes over. The constructors run the same path, so a filter has
 * coefficients before a knob is touched. The resistances that do not come from knobs
 * (sourceResistance, Rsrc, Rx) are read afresh on each computation, so a change to one shows only
 * after the next computeCoefficients.
 */
#include "models/VoxAC30Filters.h"

#include "models/PotTapers.h"

#include <array>
#include <cstddef>

namespace PyraneLib
{
namespace
{

// The sum must not be zero; the calls here pass at least one fixed positive value. 220 k with 500
// k gives about 152.8 k, and a zero on one side gives zero.
double parallel(double a, double b)
{
    return a * b / (a + b);
}

// The power section's coefficients: a_k = alpha (V1 + V2) + beta V1 V2 + gamma Rtc (V1 + V2)
// + delta V1 V2 Rtc, b_k = V1 (p + q Rtc).
struct PowerAmpTerm
{
    double alpha, beta, gamma, delta, p, q;
};
// The row number is the power of s. Rows 0 and 6 have no p or q, so the response falls to zero at
// DC and at very high frequency. alpha to delta are zero or negative throughout, hence so is each
// a_k; only the ratio to b_k counts, so a change of sign or scale has to cover p and q too.
constexpr std::array<PowerAmpTerm, 7> powerAmpTerms{{
    {-889878105951.997, 0.0, 0.0, 0.0, 0.0, 0.0},
    {-932272139155.857, -41824.2709797438, -4182.42709797438, 0.0, -795943260793.242, 0.0},
    {-43250331749.8996, -21943.2315139709, -4380.39196168688, -1.96574073604796e-4, -1089542792211.17,
     -3740.93332572824},
    {-61062609.8744425, -34.5337309868831, -201.928708761221, -1.03072694775418e-4, -1239352512.59747,
     -5121.2971180068},
    {-14704.1525687105, -0.0109195010146937, -0.225016360351526, -1.30596807442688e-7, 4887.01355285124,
     -5.84642901598896},
    {-0.0024060582636152, -4.92380976802114e-8, -5.44669213512901e-8, -1.49733515564777e-11, -0.00120272206951218,
     -9.73436493817806e-7},
    {0.0, -2.88638557692743e-15, -2.88638557692743e-15, -2.40926555676604e-18, 0.0, 0.0},
}};

} // namespace

VoxAC30InputFilterTopBoost::VoxAC30InputFilterTopBoost(float rate) : ParametricIIRFilter(rate)
{
    // In a constructor the virtual call reaches this class's own version. sourceResistance already
    // holds its default here, since member initialisers run before the body.
    computeCoefficients();
}

void VoxAC30InputFilterTopBoost::computeCoefficients()
{
    // High input: 34 k in series, 1 M to ground; low input: 68 k and 68 k (about 6 dB down).
    const bool high = parameters[0] >= 0.5f;
    const double rs = sourceResistance + (high ? 34000.0 : 68000.0);
    const double rg = high ? 1e6 : 68000.0;

    // The first grid's load: the triode (rp, mu = gm rp) with its bypassed cathode and plate load,
    // seen through the grid-to-plate capacitance.
    const double rp = 62500.0, mu = 0.0016 * rp, rk = 1500.0, ck = 25e-6;
    const double rl = parallel(220000.0, 500000.0), cm = 2.4e-12;
    // The load's admittance is s (m0 + m1 s) / (n0 + n1 s + n2 s^2). With these values mu is 100,
    // and the input capacitance m0 / n0 is about 102 pF at low frequency, rising to about 173 pF
    // once ck bypasses the cathode.
    const double n0 = rp + rl + (1.0 + mu) * rk;
    const double n1 = cm * rl * (rp + (1.0 + mu) * rk) + ck * rk * (rp + rl);
    const double n2 = cm * ck * rk * rl * rp;
    const double m0 = cm * (rp + (1.0 + mu) * (rl + rk));
    const double m1 = cm * ck * rk * (rp + (1.0 + mu) * rl);

    // This is the divider rs, rg with the load across rg, its fractions cleared. At DC n0 cancels
    // and rg / (rs + rg) remains: with the 5 k source, 0.962 on the high input and 0.482 on the
    // low one.
    analogNumerator = {rg * n0, rg * n1, rg * n2};
    analogDenominator = {(rs + rg) * n0, (rs + rg) * n1 + rs * rg * m0, (rs + rg) * n2 + rs * rg * m1};
    updateCoefficients();
}

VoxAC30Interstage12TopBoost::VoxAC30Interstage12TopBoost(double sourceResistance, float rate)
    : ParametricIIRFilter(rate), Rsrc(sourceResistance)
{
    computeCoefficients();
}

void VoxAC30Interstage12TopBoost::computeCoefficients()
{
    // Rw: the pot's part from wiper to ground; Rt: from its input end to the wiper.
    const double t = PotTapers::rational(parameters[0]);
    // The two parts always add up to 500 k: t = 0.25 gives Rw = 125 k and Rt = 375 k.
    const double Rw = t * 500000.0, Rt = (1.0 - t) * 500000.0;
    const double Rs = Rsrc;
    // The fixed components are already multiplied into the constants, so changing one means
    // deriving both polynomials again. Each term of the s^4 coefficient contains Rt, here and in
    // the numerator, so at t = 1 the network drops to third order.
    analogDenominator = {
        313009.900990099,
        6056.67213861386 + 1.71628253465347e-4 * Rw + 1.84675841584158e-4 * Rt + 1.47114653465347e-4 * Rs,
        5.56930693069307e-4 + 3.75226090514851e-6 * Rw + 3.57343656178218e-6 * Rt + 2.84663590514852e-6 * Rs +
            3.21167824158416e-14 * Rw * Rt + 1.1521392e-14 * Rw * Rs + 1.76537584158416e-14 * Rt * Rs,
        2.61757425742574e-13 * Rw + 3.28589108910891e-13 * Rt + 2.61757425742574e-13 * Rs +
            8.75915058617822e-16 * Rw * Rt + 4.2564375e-16 * Rw * Rs + 3.41596308617822e-16 * Rt * Rs +
            1.38256704e-24 * Rw * Rt * Rs,
        3.14108910891089e-23 * Rw * Rt + 3.14108910891089e-23 * Rt * Rs + 5.107725e-26 * Rw * Rt * Rs,
    };
    // The zero constant term blocks DC. All other terms contain Rw, so the output vanishes when
    // the wiper reaches ground.
    analogNumerator = {
        0.0,
        1.47114653465347e-4 * Rw,
        2.84663590514852e-6 * Rw + 1.76537584158416e-14 * Rw * Rt,
        2.61757425742574e-13 * Rw + 3.41596308617822e-16 * Rw * Rt,
        3.14108910891089e-23 * Rw * Rt,
    };
    updateCoefficients();
}

VoxAC30TonestackTopBoost::VoxAC30TonestackTopBoost(double sourceResistance, float rate)
    : ParametricIIRFilter(rate), Rsrc(sourceResistance)
{
    computeCoefficients();
}

void VoxAC30TonestackTopBoost::computeCoefficients()
{
    const double tb = PotTapers::rational(parameters[0]);
    // The 10 k shunt dominates B2 over nearly the whole travel: tb = 0 gives about 9.9 k, tb = 0.5
    // about 9.8 k, and only close to tb = 1 does it fall to zero.
    const double B1 = tb * 1e6, B2 = parallel((1.0 - tb) * 1e6, 10000.0);
    const double tt = PotTapers::clamp(static_cast<double>(parameters[1]));
    const double T1 = tt * 1e6, T2 = (1.0 - tt) * 1e6;
    const double R = Rsrc;
    // Each s^3 term contains B1, as in the numerator, so at B1 = 0 both lose their highest power
    // together.
    analogDenominator = {
        1000000.0 + B1 + B2 + T1,
        4400.0 + 0.02645 * B1 + 0.04845 * B2 + 0.00445 * T1 + 5e-5 * T2 + 0.04405 * R + 2.2e-8 * B1 * B2 +
            2.2e-8 * B1 * T1 + 5e-11 * B1 * T2 + 4.405e-8 * B1 * R + 4.4e-8 * B2 * T1 + 5e-11 * B2 * T2 +
            4.405e-8 * B2 * R + 5e-11 * T1 * T2 + 4.405e-8 * T1 * R,
        4.862e-5 * B1 + 2.2e-7 * (B2 + T1 + T2 + R) + 5.335e-10 * B1 * B2 + 4.95e-11 * B1 * T1 + 1.32e-12 * B1 * T2 +
            4.8532e-10 * B1 * R + 2.2e-12 * B2 * T1 + 2.42e-12 * B2 * T2 + 2.2e-13 * B2 * R + 2.2e-13 * T1 * T2 +
            2.42e-12 * T1 * R + 2.2e-12 * T2 * R + 4.84e-16 * B1 * B2 * T1 + 1.1e-18 * B1 * B2 * T2 +
            4.851e-16 * B1 * B2 * R + 1.1e-18 * B1 * T1 * T2 + 4.851e-16 * B1 * T1 * R +
            2.2e-18 * (B1 * T2 * R + B2 * T1 * T2 + B2 * T1 * R + B2 * T2 * R + T1 * T2 * R),
        2.42e-15 * B1 * (B2 + T1 + T2 + R) + 2.42e-20 * B1 * B2 * T1 + 2.662e-20 * B1 * B2 * T2 +
            2.42e-21 * B1 * B2 * R + 2.42e-21 * B1 * T1 * T2 + 2.662e-20 * B1 * T1 * R + 2.42e-20 * B1 * T2 * R +
            2.42e-26 * B1 * (B2 * T1 * T2 + B2 * T1 * R + B2 * T2 * R + T1 * T2 * R),
    };
    analogNumerator = {
        0.0,
        0.02205 * B1 + 0.04405 * B2 + 5e-5 * T1,
        2.2e-7 * (B1 + B2 + T1) + 4.851e-10 * B1 * B2 + 1.1e-12 * B1 * T1 + 1.1e-12 * B1 * T2 + 2.2e-12 * B2 * T1 +
            2.2e-12 * B2 * T2,
        2.42e-15 * B1 * B2 + 2.42e-15 * B1 * T1 + 2.42e-20 * B1 * B2 * T1 + 2.42e-20 * B1 * B2 * T2,
    };
    updateCoefficients();
}

VoxAC30LinearizedPowerAmp::VoxAC30LinearizedPowerAmp(float rate) : ParametricIIRFilter(rate)
{
    computeCoefficients();
}

void VoxAC30LinearizedPowerAmp::computeCoefficients()
{
    const double tv = PotTapers::rational(parameters[0]);
    // With Rx at zero the sum V1 + V2 stays at 1 M and the volume acts through V1 and the product
    // V1 V2 alone.
    const double V1 = tv * 1e6, V2 = (1.0 - tv) * 1e6 + Rx;
    const float tc = static_cast<float>(PotTapers::rational(parameters[1]));
    // The arithmetic is in single precision up to the cast, so doing it in double would shift Rtc
    // slightly. tc = 0.25 gives 165 k, tc = 1 gives zero.
    const double Rtc = static_cast<double>(220.0f * (1.0f - tc)) * 1000.0;
    const double sum = V1 + V2, product = V1 * V2;
    for (std::size_t k = 0; k < powerAmpTerms.size(); ++k)
    {
        const PowerAmpTerm& c = powerAmpTerms[k];
        analogDenominator[k] = c.alpha * sum + c.beta * product + c.gamma * Rtc * sum + c.delta * product * Rtc;
        analogNumerator[k] = V1 * (c.p + c.q * Rtc);
    }
    updateCoefficients();
}

} // namespace PyraneLib
