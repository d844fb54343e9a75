/*
 * Runs an overdrive in which a high-passed, amplified and clipped copy of the buffered input is
 * added back to that input before the tone and level filter. Knob changes for the drive are worked
 * out in setParameter and published whole; the processing side takes them up in adoptDrive at the
 * start of a block, so the settings stay constant within it.
 */
#include "models/MaxonOD808Lite.h"

#include "models/PotTapers.h"

#include <memory>

namespace PyraneLib
{
namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr float piF = 3.14159265f;

// Knee fraction 0.2 of the limits +-0.6.
constexpr double limit = 0.6;
// The clipper's other constants derive from the limit and this fraction, so its pieces still meet
// in value and slope if either is changed, as long as the fraction stays below 1.
constexpr double knee = 0.2;
constexpr double threshold = limit * knee;
constexpr double kneeSquared = knee * knee;
constexpr double inverseLimit = 1.0 / limit;
constexpr double oneMinusTwoKnees = 1.0 - 2.0 * knee;

constexpr double highPassCorner = 716.0;

double lowPassCoefficient(float corner, float rate)
{
    // The result lies between 0 and 1 for any positive corner, so the one-pole stays stable even
    // when the corner is above half the sample rate.
    const double wT = static_cast<double>(corner) * (2.0 * pi) / static_cast<double>(rate);
    return wT / (wT + 1.0);
}

} // namespace

MaxonOD808Lite::Drive MaxonOD808Lite::driveFor(float x)
{
    // The drive pot (1 M, audio taper) in series with 51 k sets the feedback resistance of the
    // clipping amplifier; 51 pF across it makes the low-pass, 4.7 k to ground the gain.
    const double r = PotTapers::rational(x) * 1e6 + 51000.0;
    Drive d;
    d.gain = r / 4700.0;
    // With the pot at 0 ohms r is 51 k, giving a gain of 10.9 and a corner near 153 kHz; at 1 M
    // the gain is 224 and the corner about 7.4 kHz. More drive therefore also means a darker
    // clipped branch.
    d.corner = 2.5f / (2.0f * piF * static_cast<float>(r) * 51e-12f);
    d.level = 0.825 - 0.2 * static_cast<double>(x);
    return d;
}

double MaxonOD808Lite::clip(double d) noexcept
{
    if (d < -threshold)
        return (d + kneeSquared * limit) / (-inverseLimit * d + oneMinusTwoKnees);
    // At 0.12 this gives 0.096 / 0.8 = 0.12, the same as the straight line; at 0.6 it gives 0.576
    // / 1.6 = 0.36.
    if (d > threshold)
        return (d - kneeSquared * limit) / (inverseLimit * d + oneMinusTwoKnees);
    return d;
}

MaxonOD808Lite::MaxonOD808Lite(float rate)
    : AudioProcessorLite<double>(rate, parameterTotal), inputBuffer(rate),
      toneLevel(std::make_unique<MaxonOD808ToneLevelOutputBuffer>(rate), 1, 0, 0, 1, 1000.0),
      k(1.0 / (2.0 * pi * highPassCorner / static_cast<double>(rate) + 1.0)), highPassRate(rate), lowPassRate(rate)
{
    pendingDrive.initialSlot() = drive;
    setRecord(status, "Status", 1.0f);
    setRecord(overdrive, "Overdrive", 0.0f);
    setRecord(tone, "Tone", 0.5f);
    setRecord(balance, "Balance", 0.5f);
    applyAllParameters();
    adoptDrive();
}

void MaxonOD808Lite::prepare(float rate)
{
    sampleRate = rate;
    inputBuffer.setSampleRate(rate);
    // Both one-poles keep their corners: recovered from the coefficients at the old rate.
    const double kOld = k > 0.0 ? k : 1e-6;
    // This must use the old rate, so highPassRate is updated only afterwards. At 48 kHz k is about
    // 0.914, which gives back 716 Hz; at 96 kHz the same corner makes k about 0.955.
    const float hpCorner = static_cast<float>((1.0 - kOld) / (kOld * 2.0 * pi / static_cast<double>(highPassRate)));
    k = 1.0 / (static_cast<double>(hpCorner) * 2.0 * pi / static_cast<double>(rate) + 1.0);
    // Alpha starts at exactly 1, which would divide by zero in the next line.
    const double aOld = alpha < 1.0 ? alpha : 0.999999;
    const float lpCorner = static_cast<float>(aOld / ((1.0 - aOld) * 2.0 * pi / static_cast<double>(lowPassRate)));
    alpha = lowPassCoefficient(lpCorner, rate);
    highPassRate = rate;
    lowPassRate = rate;
    toneLevel.setSampleRate(rate);
}

void MaxonOD808Lite::setParameter(int index, float value)
{
    if (index < 0 || index >= parameterTotal)
        return;
    parameters[static_cast<size_t>(index)].value = value;
    switch (index)
    {
    case status:
        applyStatus(value);
        break;
    case overdrive:
        pendingDrive.writeSlot() = driveFor(value);
        pendingDrive.publish();
        break;
    case tone:
    case balance:
        // Tone becomes knob 0 and balance knob 1 of the filter, so the two must stay neighbours in
        // the enum.
        toneLevel.setParameter(index - tone, value);
        break;
    default:
        break;
    }
}

void MaxonOD808Lite::reset()
{
    inputBuffer.reset();
    highPassInput = 0.0;
    highPassOutput = 0.0;
    lowPass = 0.0;
    toneLevel.reset();
}

void MaxonOD808Lite::adoptDrive() noexcept
{
    if (!pendingDrive.acquire())
        return;
    drive = pendingDrive.readSlot();
    alpha = lowPassCoefficient(drive.corner, lowPassRate);
}

void MaxonOD808Lite::processActive(const double* in, double* out, int n)
{
    adoptDrive();
    for (int i = 0; i < n; ++i)
    {
        const double u = inputBuffer.processSample(in[i]);
        const double h = k * (highPassOutput + u - highPassInput);
        highPassInput = u;
        highPassOutput = h;
        // A weighted mean of the old state and a clipped value, so the state never leaves +-0.6,
        // whatever the gain.
        lowPass = (1.0 - alpha) * lowPass + alpha * clip(h * drive.gain);
        out[i] = toneLevel.processSample((lowPass + u) * drive.level);
    }
}

} // namespace PyraneLib
