/*
 * Runs samples through a drive shaper and then a band-pass filter, with settings passed between
 * threads as one complete set. Knob and rate changes update pending and design, and publish copies
 * them into the exchange. processActive picks up a waiting set before its first sample and
 * otherwise keeps the current one.
 */
#include "models/LoFi.h"

namespace PyraneLib
{

namespace
{
// The shaper's knee: linear up to a quarter of the limit (1), rational beyond, tending to the
// make-up gain.
constexpr double knee = 0.25;
// Both constants follow from knee (its square, and 1 - 2 * knee) and must change with it, or the
// curve breaks at the joins.
constexpr double kneeSquared = 0.0625;
constexpr double oneMinusTwoKnee = 0.5;
} // namespace

LoFi::LoFi(float rate) : AudioProcessorLite<double>(rate, parameterTotal)
{
    parameters[status] = {status, "Status", 1.0f, 1.0f};
    parameters[gain] = {gain, "Gain", 0.0f, 0.0f};
    parameters[frequency] = {frequency, "Frequency", 0.5f, 0.5f};

    design.sampleRate = 44100.0f;
    design.frequency = 1000.0f;
    design.Q = 0.70710677f;
    design.type = Pyrane::VicanekFilter<double>::bandPass;
    design.design();
    bandPass = design;
    pending.a1 = design.a1;
    pending.a2 = design.a2;
    pending.b0 = design.b0;
    pending.b1 = design.b1;
    pending.b2 = design.b2;
    current = pending;
    exchange.initialSlot() = pending;
}

void LoFi::publish()
{
    pending.a1 = design.a1;
    pending.a2 = design.a2;
    pending.b0 = design.b0;
    pending.b1 = design.b1;
    pending.b2 = design.b2;
    // The whole set goes out each time, so a gain change carries the present filter and a
    // frequency change the present drive.
    exchange.writeSlot() = pending;
    exchange.publish();
}

void LoFi::prepare(float rate)
{
    design.sampleRate = rate;
    design.design();
    publish();
}

void LoFi::setParameter(int index, float value)
{
    if (index < 0 || index >= parameterTotal)
        return;
    parameters[static_cast<size_t>(index)].value = value;
    switch (index)
    {
    case status:
        applyStatus(value);
        break;
    case gain:
        // At 1 the drive is 40 and the make-up 0.125: quiet signals rise fivefold while the output
        // tends to 0.125.
        pending.drive = driveOf(value);
        pending.makeUp = makeUpOf(value);
        publish();
        break;
    case frequency:
        design.frequency = centreOf(value);
        design.design();
        publish();
        break;
    default:
        break;
    }
}

void LoFi::reset()
{
    bandPass.reset();
}

double LoFi::shape(double x, double drive, double makeUp) noexcept
{
    const double b = x * drive;
    if (b < -knee)
        return (b + kneeSquared) * makeUp / (-b + oneMinusTwoKnee);
    // With drive and make-up at 1, an input of 0.25 gives 0.1875 / 0.75 = 0.25, meeting the line,
    // and 1 gives 0.625.
    if (b > knee)
        return (b - kneeSquared) * makeUp / (b + oneMinusTwoKnee);
    return b * makeUp;
}

void LoFi::processActive(const double* in, double* out, int n)
{
    if (exchange.acquire())
    {
        current = exchange.readSlot();
        // Only coefficients are copied, so the filter's history carries on.
        bandPass.a1 = current.a1;
        bandPass.a2 = current.a2;
        bandPass.b0 = current.b0;
        bandPass.b1 = current.b1;
        bandPass.b2 = current.b2;
    }
    for (int i = 0; i < n; ++i)
        out[i] = shape(in[i], current.drive, current.makeUp);
    bandPass.process(out, out, n);
}

} // namespace PyraneLib
