#pragma once

#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/ParametricPushPullPentodeCoupledStages.h"
#include "circuits/TriodeTableStages.h"
#include "circuits/VectorizedTriodeStage.h"
#include "models/AmpSimulatorProcessor.h"
#include "models/EVH5150IIIFilters.h"
#include "models/HeapAligned.h"
#include "models/HighGainPreampLanes.h"

#include <array>
#include <cstdint>
#include <memory>

#include <emmintrin.h>

namespace PyraneLib
{

// The lead channel of an EVH 5150 III valve amplifier, per sample at the oversampled rate. Preamp:
// input network, four triodes solved together as the lanes of one Newton stage (each lane fed with
// the previous sample's output of the network before it), a fifth triode as a tabulated transfer,
// a three-region rational soft clipper in place of the rest of the preamp, then the tone stack.
// Power amp: the linearised presence and resonance response driving a push-pull pentode pair.
//
// Threads: setParameter may run on a control thread while the audio thread processes; filter knobs
// reach the audio thread whole through the wrappers' coefficient slots, states and modes through
// atomic words. prepare and reset run on the audio thread (or with it stopped).
class EVH5150III : public AmpSimulatorProcessor<double>, public HeapAlignedSSE
{
public:
    enum Parameter
    {
        status,
        leadGain,
        leadBass,
        leadMids,
        leadTreble,
        leadVolume,
        leadPresence,
        leadResonance,
        biasMain,
        biasPush,
        biasPull,
        pentodesType,
        circuitModeParameter,
        parameterTotal
    };

    // The static soft clipper that stands in for the rest of the preamp.
    struct SoftClipper
    {
        double inputGain = 0.004027170343254591; // 10^-2.395
        double upperLimit = 0.36, upperKnee = 0.95;
        double lowerLimit = -0.59, lowerKnee = 0.52;
        double outputGain = -66.16871727;
        double offset = 0.0, wet = 1.0;

        // Linear between the thresholds; beyond them rational, meeting the line with equal value
        // and slope and tending to outputGain times the limit. Inline, as the preamp calls both once
        // per oversampled sample.
        double shape(double h) const noexcept
        {
            const double lowerThreshold = lowerKnee * lowerLimit;
            const double upperThreshold = upperKnee * upperLimit;
            if (h < lowerThreshold)
                return outputGain * (h - lowerKnee * lowerKnee * lowerLimit) /
                       (h / lowerLimit - (2.0 * lowerKnee - 1.0));
            if (h > upperThreshold)
                return outputGain * (h - upperKnee * upperKnee * upperLimit) /
                       (h / upperLimit - (2.0 * upperKnee - 1.0));
            return outputGain * h;
        }
        double process(double g) const noexcept { return wet * (shape(g * inputGain) + offset) + (1.0 - wet) * g; }

        // process over a block in place, two samples to an SSE2 register and free of branches: each
        // sample takes its region's constants and then process's operations in their order, so the
        // results are bit for bit process's.
        void processBlock(double* x, int n) const noexcept
        {
            const auto splat = [](double v) { return _mm_set1_pd(v); };
            const auto select = [](__m128d mask, __m128d whenTrue, __m128d whenFalse)
            { return _mm_or_pd(_mm_and_pd(mask, whenTrue), _mm_andnot_pd(mask, whenFalse)); };
            const __m128d lowerThreshold = splat(lowerKnee * lowerLimit),
                          upperThreshold = splat(upperKnee * upperLimit);
            const __m128d lowerShift = splat(lowerKnee * lowerKnee * lowerLimit),
                          upperShift = splat(upperKnee * upperKnee * upperLimit);
            const __m128d lowerBend = splat(2.0 * lowerKnee - 1.0), upperBend = splat(2.0 * upperKnee - 1.0);
            const __m128d gainIn = splat(inputGain), gainOut = splat(outputGain), wetV = splat(wet),
                          dry = splat(1.0 - wet), offsetV = splat(offset);
            int i = 0;
            for (; i + 2 <= n; i += 2)
            {
                const __m128d g = _mm_loadu_pd(x + i);
                const __m128d h = _mm_mul_pd(g, gainIn);
                // Below the lower threshold comes first, as in shape.
                const __m128d below = _mm_cmplt_pd(h, lowerThreshold), above = _mm_cmpgt_pd(h, upperThreshold);
                const __m128d limit = select(below, splat(lowerLimit), splat(upperLimit));
                const __m128d shift = select(below, lowerShift, upperShift), bend = select(below, lowerBend, upperBend);
                const __m128d bent =
                    _mm_div_pd(_mm_mul_pd(gainOut, _mm_sub_pd(h, shift)), _mm_sub_pd(_mm_div_pd(h, limit), bend));
                const __m128d shaped = select(_mm_or_pd(below, above), bent, _mm_mul_pd(gainOut, h));
                _mm_storeu_pd(x + i, _mm_add_pd(_mm_mul_pd(wetV, _mm_add_pd(shaped, offsetV)), _mm_mul_pd(dry, g)));
            }
            for (; i < n; ++i)
                x[i] = process(x[i]);
        }
    };

    explicit EVH5150III(float rate);

    void prepare(float rate) override;
    void setParameter(int index, float value) override;
    void reset() override;
    void processPreamp(const double* in, double* out, int n) override;
    void processPowerAmp(const double* in, double* out, int n) override;

    // Newton iterations per sample of the four-lane stage since the last clear (audio-thread data:
    // read it with processing stopped).
    static constexpr int maxIterations = 100;
    const std::array<std::uint64_t, maxIterations + 1>& getIterationHistogram() const { return iterationHistogram; }
    void clearIterationHistogram() { iterationHistogram.fill(0); }

    const VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>& getLaneStage() const { return lanes; }
    // The lanes' Newton step tolerance in volts (highGainLaneStepTolerance unless set): the tests
    // solve to the stage's own tolerance as the reference the amplifier is held to.
    void setLaneStepTolerance(float volts) noexcept { lanes.stepTolerance = volts; }
    // The order the lanes form their steps in (highGainLaneSolveOrder unless set): the tests hold it
    // to the reference order.
    void setLaneSolveOrder(LaneSolveOrder order) noexcept { laneSolveOrder = order; }
    const SoftClipper& getSoftClipper() const { return clipper; }
    bool isToneStackRebuildPending() const { return toneStack.isRebuildPending(); }
    bool isGainRebuildPending() const { return interstage12.isRebuildPending(); }
    const ParametricPushPullPentodeCoupledStages& getPowerStage() const { return powerStage; }

private:
    // The preamp and power amp as they run; the public operations pick the instruction set.
    void runPreamp(const double* in, double* out, int n) noexcept;
    void runPowerAmp(const double* in, double* out, int n) noexcept;

    FilterFactorizerWrapper<double, EVH5150IIIInterstage12Lead, 5> interstage12;
    std::unique_ptr<BaseTriodeStage> s1, s2, s3, s4;
    std::unique_ptr<UnbypassedCathodeTriodeStage> s5, s6;
    EVH5150IIIInputFilterLead inputFilter;
    EVH5150IIIInterstage23Lead interstage23;
    EVH5150IIIInterstage34Lead interstage34;
    EVH5150IIIInterstage45Lead interstage45;
    FilterFactorizerWrapper<double, EVH5150IIITonestackLead, 4> toneStack;
    FilterFactorizerWrapper<double, EVH5150IIILinearizedPowerAmp, 5> powerFilter;
    ParametricPushPullPentodeCoupledStages powerStage;
    VectorizedHDFullyBypassedCathodeTriodeStage<float, 1> lanes;
    LaneSolveOrder laneSolveOrder = highGainLaneSolveOrder;
    SoftClipper clipper;
    std::array<std::uint64_t, maxIterations + 1> iterationHistogram{};
};

} // namespace PyraneLib
