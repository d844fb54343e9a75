#pragma once

#include "circuits/CouplingHighPass.h"
#include "circuits/PushPullPentodeStage.h"

#include <array>

namespace PyraneLib
{

// The circuit of a push-pull pair: the push tube's eleven components, then the pull tube's.
using PushPullPentodeComponents = std::array<double, 22>;

// Two stages whose outputs are subtracted, as the halves of an output transformer primary are, with
// a 10 Hz coupling high-pass on the difference. Its reset returns the high-pass to its saved state.
class BasePentodeCoupledStages
{
public:
    virtual ~BasePentodeCoupledStages() = default;
    BasePentodeCoupledStages(const BasePentodeCoupledStages&) = delete;
    BasePentodeCoupledStages& operator=(const BasePentodeCoupledStages&) = delete;

    virtual void setSampleRate(double fs) noexcept;
    void reset() noexcept;
    void saveState() noexcept { outputHighPass.saveState(); }
    CouplingHighPass& highPass() noexcept { return outputHighPass; }
    const CouplingHighPass& highPass() const noexcept { return outputHighPass; }

protected:
    explicit BasePentodeCoupledStages(double fs);
    virtual void onReset() noexcept {}

    double fs;
    CouplingHighPass outputHighPass;
};

// One push tube and one pull tube, both with their plate as output. Their own high-passes only take
// part in reset and setSampleRate; processing runs the pair's.
class PushPullPentodeCoupledStages final : public BasePentodeCoupledStages
{
public:
    PushPullPentodeCoupledStages(const PentodeModelSet& pushTube, const PentodeModelSet& pullTube,
                                 const PushPullPentodeComponents& components, double fs, bool sweep);

    void setSampleRate(double fs) noexcept override;
    PushPullPentodeStage& push() noexcept { return pushStage; }
    PushPullPentodeStage& pull() noexcept { return pullStage; }
    const PushPullPentodeStage& push() const noexcept { return pushStage; }
    const PushPullPentodeStage& pull() const noexcept { return pullStage; }

    bool hasOutputTables() const noexcept { return pushStage.hasOutputTable() && pullStage.hasOutputTable(); }
    // The transformer's input before the high-pass; only with both output tables present.
    double difference(double pushInput, double pullInput) const noexcept
    {
        return pushStage.outputVoltage(pushInput) - pullStage.outputVoltage(pullInput);
    }

private:
    void onReset() noexcept override;

    PushPullPentodeStage pushStage;
    PushPullPentodeStage pullStage;
};

} // namespace PyraneLib
