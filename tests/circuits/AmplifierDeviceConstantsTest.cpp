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

// The first amplifier's four-lane stage rests at published operating points (single precision) of its
// four lane circuits: grid at 0, cathode resistor and plate load carrying the plate current. The
// in-house plate law must balance those nodes to within the points' rounding. (The unbypassed lane's
// published plate voltage is about 0.3 V off its own plate-load balance; its cathode balances.)
TEST(AmplifierDeviceConstants, PlateLawBalancesTheFirstAmplifiersLaneOperatingPoints)
{
    struct Lane
    {
        double vbb, rp, rk, vk, vp;
        bool plateBalances;
    };
    const Lane lanes[] = {{340.0, 110000.0, 1820.0, 1.9054114818572998, 224.8377685546875, true},
                          {340.0, 100000.0, 1820.0, 1.9626059532165527, 232.1645050048828, true},
                          {340.0, 100000.0, 39000.0, 3.96946120262146, 329.52838134765625, false},
                          {380.0, 220000.0, 1820.0, 1.604504942893982, 186.04885864257812, true}};
    const HighGainAmplifierTriodes& t = peavey5150Triodes();
    for (const Lane& l : lanes)
    {
        SCOPED_TRACE(l.rk);
        const double ip = t.perSampleStage.plateModel.current(0.0, l.vk, l.vp);
        EXPECT_EQ(t.perSampleStage.gridModel.current(0.0, l.vk, l.vp), 0.0);
        if (l.plateBalances)
        {
            EXPECT_NEAR((l.vbb - l.vp) / l.rp, ip, 1e-9);
        }
        EXPECT_NEAR(l.vk / l.rk, ip, 1e-9);
    }
}
