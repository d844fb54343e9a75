#include "circuits/VectorizedTriodeStage.h"

#include <cmath>
#include <cstddef>

namespace PyraneLib
{

using Stage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;

Stage::VectorizedHDFullyBypassedCathodeTriodeStage(const VectorizedTriodeDescriptor* d) noexcept : descriptor(d)
{
    reset();
}

void Stage::setLaneCircuit(int lane, const TriodeStageComponents& c) noexcept
{
    const TriodeCapacitanceBlock& block = descriptor->lanes[static_cast<std::size_t>(lane)];
    const double mu = descriptor->plateModel->getParameters(lane)[0];
    const auto parallel = [](double a, double b) { return a * b / (a + b); };
    vbb[lane] = static_cast<float>(c[0]);
    gs[lane] = static_cast<float>(1.0 / c[1]);
    gp[lane] = static_cast<float>(1.0 / c[2]);
    gk[lane] = static_cast<float>(1.0 / c[3]);
    glp[lane] = static_cast<float>(1.0 / c[4]);
    glk[lane] = static_cast<float>(1.0 / c[5]);
    cc[lane] = static_cast<float>(c[7]);
    ck[lane] = static_cast<float>(c[9]);
    cgp[lane] = static_cast<float>(block.cgp);
    // A bypassed cathode leaves the plate seeing rp; an unbypassed one adds (mu + 1) Rk to it.
    const bool bypassed = c[9] > 1e-7;
    routPlate[lane] = static_cast<float>(parallel(c[2], bypassed ? block.rp : block.rp + (mu + 1.0) * c[3]));
    routCathode[lane] = static_cast<float>(parallel(c[3], (block.rp + c[2]) / (mu + 1.0)));
}

void Stage::reset() noexcept
{
    grid = {operatingGrid, operatingGrid, operatingGrid};
    cathode = {operatingCathode, operatingCathode, operatingCathode};
    plate = {operatingPlate, operatingPlate, operatingPlate};
    output = {operatingOutput, operatingOutput, operatingOutput};
    jg = jk = jc = Vector{};
    input = gridOutput = cathodeOutput = plateOutput = outputOutput = Vector{};
}

float Stage::laneOutput(int lane) const noexcept
{
    switch (outputSelect[static_cast<std::size_t>(lane)])
    {
    case 0: return gridOutput[lane];
    case 1: return cathodeOutput[lane];
    case 2: return plateOutput[lane];
    default: return outputOutput[lane];
    }
}

bool Stage::processSample(float x) noexcept
{
    input[0] = x;
    const float twoFs = 2.0f * sampleRate;
    Vector dg, dk, dc;
    for (int i = 0; i < laneCount; ++i)
    {
        dg[i] = twoFs * cgp[i];
        dk[i] = twoFs * ck[i];
        dc[i] = twoFs * cc[i];
        grid.now[i] = 2.0f * grid.one[i] - grid.two[i];
        cathode.now[i] = 2.0f * cathode.one[i] - cathode.two[i];
        plate.now[i] = 2.0f * plate.one[i] - plate.two[i];
        output.now[i] = 2.0f * output.one[i] - output.two[i];
    }

    bool converged = false;
    lastIterations = 0;
    for (; lastIterations < 100 && !converged; ++lastIterations)
    {
        Vector ig, igg, igk, igp, ip, ipg, ipk, ipp;
        descriptor->gridModel->evaluate(grid.now, cathode.now, plate.now, ig, igg, igk, igp);
        descriptor->plateModel->evaluate(grid.now, cathode.now, plate.now, ip, ipg, ipk, ipp);
        converged = true;
        for (int i = 0; i < laneCount; ++i)
        {
            const float vg = grid.now[i], vk = cathode.now[i], vp = plate.now[i], vo = output.now[i];
            const float gridPlate = dg[i] * ((vg - vp) - (grid.one[i] - plate.one[i]));
            const float coupling = dc[i] * ((vp - plate.one[i]) - (vo - output.one[i]));
            const float f1 = (input[i] - vg) * gs[i] - ig[i] - gridPlate + jg[i];
            const float f2 = (vk - cathode.one[i]) * dk[i] + vk * gk[i] - jk[i] - ip[i] - ig[i];
            const float f3 = (vbb[i] - vp) * gp[i] - ip[i] - coupling + jc[i] + gridPlate - jg[i];
            const float f4 = coupling - jc[i] - vo * glp[i];
            // Rows 1 to 3 over (Vg, Vk, Vp) once the output node (row 4: Dc Vp - (Dc + GLp) Vo) is
            // eliminated from row 3; then Cramer's rule with one reciprocal of the determinant.
            const float a11 = -gs[i] - igg[i] - dg[i], a12 = -igk[i], a13 = dg[i] - igp[i];
            const float a21 = -ipg[i] - igg[i], a22 = dk[i] + gk[i] - ipk[i] - igk[i], a23 = -ipp[i] - igp[i];
            const float a44 = -dc[i] - glp[i];
            const float a31 = dg[i] - ipg[i], a32 = -ipk[i];
            const float a33 = -gp[i] - ipp[i] - dc[i] - dg[i] - dc[i] * dc[i] / a44;
            const float b3 = f3 - dc[i] * f4 / a44;
            const float m1 = a22 * a33 - a23 * a32, m2 = a21 * a33 - a23 * a31, m3 = a21 * a32 - a22 * a31;
            const float inverse = 1.0f / (a11 * m1 - a12 * m2 + a13 * m3);
            const float dG = (f1 * m1 - a12 * (f2 * a33 - a23 * b3) + a13 * (f2 * a32 - a22 * b3)) * inverse;
            const float dK = (a11 * (f2 * a33 - a23 * b3) - f1 * m2 + a13 * (a21 * b3 - f2 * a31)) * inverse;
            const float dP = (a11 * (a22 * b3 - f2 * a32) - a12 * (a21 * b3 - f2 * a31) + f1 * m3) * inverse;
            const float dO = (f4 - dc[i] * dP) / a44;
            grid.now[i] = vg - dG;
            cathode.now[i] = vk - dK;
            plate.now[i] = vp - dP;
            output.now[i] = vo - dO;
            // Written so that a NaN step counts as not converged.
            converged = converged && std::abs(dG) <= 1e-4f && std::abs(dK) <= 1e-4f && std::abs(dP) <= 1e-4f
                        && std::abs(dO) <= 1e-4f;
        }
    }

    for (int i = 0; i < laneCount; ++i)
    {
        if (!(std::isfinite(grid.now[i]) && std::isfinite(cathode.now[i]) && std::isfinite(plate.now[i])
              && std::isfinite(output.now[i])))
        {
            grid.now[i] = grid.one[i];
            cathode.now[i] = cathode.one[i];
            plate.now[i] = plate.one[i];
            output.now[i] = output.one[i];
        }
        jg[i] = dg[i] * ((grid.now[i] - grid.one[i]) - (plate.now[i] - plate.one[i])) - jg[i];
        jk[i] = dk[i] * (cathode.now[i] - cathode.one[i]) - jk[i];
        jc[i] = dc[i] * ((plate.now[i] - plate.one[i]) - (output.now[i] - output.one[i])) - jc[i];
        for (NodeHistory* h : {&grid, &cathode, &plate, &output})
        {
            h->two[i] = h->one[i];
            h->one[i] = h->now[i];
        }
        gridOutput[i] = grid.now[i];
        cathodeOutput[i] = cathode.now[i] * cathodeScale[i];
        plateOutput[i] = plate.now[i] * plateScale[i];
        outputOutput[i] = output.now[i] * outputScale[i];
    }
    return converged;
}

} // namespace PyraneLib
