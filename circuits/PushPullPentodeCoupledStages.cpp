/*
 * Couples a push and a pull pentode stage to one output high-pass. The pair is built from a single
 * component array cut into two halves, with both stages set to give their plate voltage. A new
 * sample rate reaches the base's high-pass and then both tubes, while a reset enters through the
 * base, which restores the high-pass and then calls onReset for the tubes.
 */
#include "circuits/PushPullPentodeCoupledStages.h"

namespace PyraneLib
{
namespace
{

// first is 0 for push and 11 for pull; with 11, h[10] reads c[21], the last element, so a larger
// value would run past the array.
PentodeStageComponents half(const PushPullPentodeComponents& c, std::size_t first) noexcept
{
    PentodeStageComponents h{};
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = c[first + i];
    return h;
}

} // namespace

BasePentodeCoupledStages::BasePentodeCoupledStages(double rate) : fs(rate), outputHighPass(1.0, 44100.0)
{
    outputHighPass.setSampleRate(fs);
    outputHighPass.setCutoff(10.0);
}

void BasePentodeCoupledStages::setSampleRate(double rate) noexcept
{
    fs = rate;
    outputHighPass.setSampleRate(rate);
}

void BasePentodeCoupledStages::reset() noexcept
{
    outputHighPass.restoreState();
    onReset();
}

PushPullPentodeCoupledStages::PushPullPentodeCoupledStages(const PentodeModelSet& pushTube,
                                                           const PentodeModelSet& pullTube,
                                                           const PushPullPentodeComponents& components, double rate,
                                                           bool sweep)
    : BasePentodeCoupledStages(rate),
      pushStage(pushTube, half(components, 0), rate, PushPullPentodeStage::Output::plate, sweep),
      pullStage(pullTube, half(components, 11), rate, PushPullPentodeStage::Output::plate, sweep)
{
}

void PushPullPentodeCoupledStages::setSampleRate(double rate) noexcept
{
    BasePentodeCoupledStages::setSampleRate(rate);
    pushStage.setSampleRate(rate);
    pullStage.setSampleRate(rate);
}

void PushPullPentodeCoupledStages::onReset() noexcept
{
    pushStage.reset();
    pullStage.reset();
}

} // namespace PyraneLib
