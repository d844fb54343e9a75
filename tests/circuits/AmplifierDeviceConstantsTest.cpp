#include "circuits/AmplifierDeviceConstants.h"

#include <gtest/gtest.h>

using namespace PyraneLib;

namespace
{

void expectBlock(const TriodeCapacitanceBlock& b, double cgk, double cgp, double cpk)
{
    EXPECT_EQ(b.rp, 62500.0);
    EXPECT_EQ(b.cgk, cgk);
    EXPECT_EQ(b.cgp, cgp);
    EXPECT_EQ(b.cpk, cpk);
}

void expectReal(const TriodeCapacitanceBlock& b)
{
    expectBlock(b, 2.3e-12, 2.4e-12, 9e-13);
}

void expectNegligible(const TriodeCapacitanceBlock& b)
{
    expectBlock(b, 1e-15, 1e-15, 1e-15);
}

} // namespace

TEST(AmplifierDeviceConstants, HighGainDescriptorsPairTheirGroupsModels)
{
    for (const HighGainAmplifierTriodes* t : {&peavey5150Triodes(), &evh5150IIITriodes()})
    {
        EXPECT_EQ(&t->tableStage.gridModel, &t->models.quadraticToLinearGrid);
        EXPECT_EQ(&t->tableStage.plateModel, &t->models.korenPlate);
        expectReal(t->tableStage.capacitances);
        EXPECT_EQ(&t->pyraneWithCapacitances.plateModel, &t->models.pyranePlate);
        expectReal(t->pyraneWithCapacitances.capacitances);
        EXPECT_EQ(&t->perSampleStage.gridModel, &t->models.quadraticToLinearGrid);
        EXPECT_EQ(&t->perSampleStage.plateModel, &t->models.pyranePlate);
        expectNegligible(t->perSampleStage.capacitances);
        EXPECT_EQ(t->vectorized.gridModel, &t->vectorizedGrid);
        EXPECT_EQ(t->vectorized.plateModel, &t->vectorizedPlate);
        for (const TriodeCapacitanceBlock& lane : t->vectorized.lanes)
            expectNegligible(lane);
        // mu is the plate law's first parameter.
        EXPECT_EQ(t->tableStage.plateModel.getParameters()[0], 94.08);
        EXPECT_EQ(t->perSampleStage.plateModel.getParameters()[0], 89.5544);
    }
    // Each amplifier has its own group.
    EXPECT_NE(&peavey5150Triodes(), &evh5150IIITriodes());
    EXPECT_EQ(&peavey5150Triodes(), &peavey5150Triodes());
}

TEST(AmplifierDeviceConstants, VoxDescriptorsPairTheirGroupsModels)
{
    const VoxAC30Triodes& t = voxAC30Triodes();
    EXPECT_EQ(&t.zoelzerKoren.gridModel, &t.models.zoelzerGrid);
    EXPECT_EQ(&t.zoelzerKoren.plateModel, &t.models.korenPlate);
    EXPECT_EQ(&t.cathodeFollower.gridModel, &t.models.quadraticToLinearGrid);
    EXPECT_EQ(&t.cathodeFollower.plateModel, &t.models.pyranePlate);
    expectReal(t.cathodeFollower.capacitances);
    EXPECT_EQ(&t.perSampleStage.plateModel, &t.models.pyranePlate);
    expectNegligible(t.perSampleStage.capacitances);
    // The quadratic grid agrees with the quadratic-to-linear one below its 5 V threshold.
    EXPECT_DOUBLE_EQ(t.quadraticGrid.current(3.0, 0.0, 100.0), t.models.quadraticToLinearGrid.current(3.0, 0.0, 100.0));
    EXPECT_GT(t.quadraticGrid.current(8.0, 0.0, 100.0), t.models.quadraticToLinearGrid.current(8.0, 0.0, 100.0));
}
