/*
 * Checks the power tube curve tables, first as data and then as a loaded stage reproduces them. A
 * table is reached through a function that returns a set of tube types, each with a push and a
 * pull tube, and each tube with a grid-current, a plate-voltage and a screen-current curve. tubeOf
 * and curveOf walk down that path, and at reads one point of the curve they end on. The first test
 * checks the grids and the shape of the curves, the second single values, and the third loads one
 * set into a stage and compares its answers with the table, inside and beyond the range.
 */
#include "circuits/PowerTubeCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace PyraneLib;

namespace
{

enum class Tube
{
    push,
    pull
};
enum class Which
{
    grid,
    plate,
    screen
};

using CurveSet = std::span<const PentodeTypeCurves> (*)() noexcept;

// Searches by the type number stored in the entry, not by position: a set may hold a single entry
// whose type is 4. The reference returned points into the storage behind the span, so that storage
// has to outlive this call.
const PentodeTubeCurves& tubeOf(CurveSet set, int type, Tube tube)
{
    for (const PentodeTypeCurves& t : set())
        if (t.type == type)
            return tube == Tube::push ? t.push : t.pull;
    // GoogleTest reports the exception as a failure of the running test, so a wrong type in a case
    // table cannot pass unnoticed.
    throw std::out_of_range("no curves of type " + std::to_string(type));
}

// Picks one of the tube's three curves; an unknown type throws in tubeOf before any curve is
// chosen.
const PentodeCurve& curveOf(CurveSet set, int type, Tube tube, Which which)
{
    const PentodeTubeCurves& t = tubeOf(set, type, tube);
    return which == Which::grid ? t.gridCurrent : which == Which::plate ? t.plateVoltage : t.screenCurrent;
}

// The curve's value at a grid point.
double at(const PentodeCurve& c, double x)
{
    // Rounds to the nearest point, since the division seldom comes out whole. On a curve that
    // starts at -219 with points 0.1 apart, x = -45 gives index 1740.
    const long i = std::lround((x - c.firstX) / pentodeCurveStep);
    // The negative test must come first, because the cast would turn a negative index into a huge
    // one. The last test rejects an x between two points: -44.95 lies 0.05 from its nearest
    // neighbours, so it throws instead of returning a neighbour's value.
    if (i < 0 || static_cast<std::size_t>(i) >= c.y.size() || std::abs(c.x(static_cast<std::size_t>(i)) - x) > 1e-9)
        throw std::out_of_range("x " + std::to_string(x) + " is not on the curve's grid");
    return c.y[static_cast<std::size_t>(i)];
}

} // namespace

// The published grids: points and first x of the grid-current curve, points and range of the plate
// and screen curves.
TEST(PowerTubeCurves, EveryCurveLiesOnItsPublishedGrid)
{
    // What one tube's grids must look like. The grid-current curve has its own start and point
    // count, the plate and screen curves share theirs, and all three end at the same x, which is
    // why there is only one "to".
    struct Case
    {
        const char* amp;
        CurveSet set;
        // The number looked up in the set, not an index into it.
        int type;
        Tube tube;
        std::size_t gridPoints;
        double gridFrom;
        std::size_t points;
        double from, to;
    };
    // The point counts follow from the ranges at a spacing of 0.1: from -219 to 147 is 366, or
    // 3660 steps and 3661 points; from -1.9 to 147 is 148.9, or 1490 points.
    const Case cases[] = {
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, 1490, -1.9, 3661, -219.0, 147.0},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::pull, 1342, -2.1, 3711, -239.0, 132.0},
        {"Peavey", peavey5150PowerTubeCurves, 1, Tube::push, 1490, -1.9, 4161, -269.0, 147.0},
        {"Peavey", peavey5150PowerTubeCurves, 1, Tube::pull, 1342, -2.1, 4261, -294.0, 132.0},
        {"Peavey", peavey5150PowerTubeCurves, 2, Tube::push, 1490, -1.9, 5331, -386.0, 147.0},
        {"Peavey", peavey5150PowerTubeCurves, 2, Tube::pull, 1342, -2.1, 5531, -421.0, 132.0},
        {"EVH", evh5150IIIPowerTubeCurves, 0, Tube::push, 1410, -1.9, 3581, -219.0, 139.0},
        {"EVH", evh5150IIIPowerTubeCurves, 0, Tube::pull, 1272, -2.1, 3641, -239.0, 125.0},
        {"EVH", evh5150IIIPowerTubeCurves, 1, Tube::push, 1410, -1.9, 4091, -270.0, 139.0},
        {"EVH", evh5150IIIPowerTubeCurves, 1, Tube::pull, 1272, -2.1, 4191, -294.0, 125.0},
        {"EVH", evh5150IIIPowerTubeCurves, 2, Tube::push, 1410, -1.9, 5251, -386.0, 139.0},
        {"EVH", evh5150IIIPowerTubeCurves, 2, Tube::pull, 1272, -2.1, 5481, -423.0, 125.0},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::push, 1257, 4.4, 2141, -84.0, 130.0},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::pull, 1160, 4.1, 2121, -92.0, 120.0},
    };
    // With these sizes the table below covers every type in the three sets, push and pull. A type
    // added to a set fails here until it gets its rows.
    EXPECT_EQ(peavey5150PowerTubeCurves().size(), 3u);
    EXPECT_EQ(evh5150IIIPowerTubeCurves().size(), 3u);
    EXPECT_EQ(voxAC30PowerTubeCurves().size(), 1u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.amp) + " type " + std::to_string(c.type)
                     + (c.tube == Tube::push ? " push" : " pull"));
        const PentodeTubeCurves& t = tubeOf(c.set, c.type, c.tube);
        EXPECT_EQ(t.gridCurrent.y.size(), c.gridPoints);
        EXPECT_NEAR(t.gridCurrent.firstX, c.gridFrom, 1e-12);
        EXPECT_NEAR(t.gridCurrent.lastX(), c.to, 1e-9);
        EXPECT_EQ(t.plateVoltage.y.size(), c.points);
        EXPECT_EQ(t.screenCurrent.y.size(), c.points);
        // The plate and screen grids start on whole numbers, which a double holds exactly, so they
        // are compared without a tolerance.
        EXPECT_EQ(t.plateVoltage.firstX, c.from);
        EXPECT_EQ(t.screenCurrent.firstX, c.from);
        EXPECT_NEAR(t.plateVoltage.lastX(), c.to, 1e-9);

        // Grid current starts from 0 one step before conduction and rises; the plate falls from the
        // supply (with a large cathode resistor it turns up again in deep grid conduction); the
        // screen current rises from 0.
        EXPECT_EQ(t.gridCurrent.y[0], 0.0);
        // The first point after the zero is tiny but must not be zero: it has to lie between 1e-18
        // and 1e-17. The second test expects 1.8e-18 there for one of the tubes.
        EXPECT_GT(t.gridCurrent.y[1], 1e-18);
        EXPECT_LT(t.gridCurrent.y[1], 1e-17);
        // Strictly rising, so two equal neighbours fail too. ASSERT leaves the test at the first
        // bad point, which avoids a message for each of the thousand or more that could follow.
        for (std::size_t i = 1; i < t.gridCurrent.y.size(); ++i)
            ASSERT_GT(t.gridCurrent.y[i], t.gridCurrent.y[i - 1]) << "at " << t.gridCurrent.x(i);
        for (std::size_t i = 1; i < t.plateVoltage.y.size(); ++i)
        {
            // The plate is held to falling only up to x = 50, because beyond that it may turn up
            // again. The screen check below runs over the whole range.
            if (t.plateVoltage.x(i) <= 50.0)
            {
                // Equal neighbours are allowed, as the curve may be flat where the tube is cut
                // off.
                ASSERT_LE(t.plateVoltage.y[i], t.plateVoltage.y[i - 1]) << "at " << t.plateVoltage.x(i);
            }
            ASSERT_GE(t.screenCurrent.y[i], t.screenCurrent.y[i - 1]) << "at " << t.screenCurrent.x(i);
        }
        EXPECT_EQ(t.screenCurrent.y.front(), 0.0);
    }
}

// Published points of the curves, each with the precision it was published with.
TEST(PowerTubeCurves, CurvesPassThroughTheirPublishedPoints)
{
    // One point of one curve. The tolerance is half a unit of the last digit given in value:
    // 473.5357 is held to 5e-5 and 4.10641e-7 to 5e-12. The exception is the screen current of 0,
    // which is held to 1e-15.
    struct Case
    {
        const char* amp;
        CurveSet set;
        int type;
        Tube tube;
        Which which;
        double x, value, tolerance;
    };
    const Case cases[] = {
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::plate, -219.0, 480.0, 5e-2},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::plate, -60.0, 473.5357, 5e-5},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::plate, -45.0, 411.1942, 5e-5},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::plate, -30.0, 144.5907, 5e-5},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::plate, 0.0, 10.9249, 5e-5},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::plate, 147.0, 3.5117, 5e-5},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::screen, -45.0, 0.0, 1e-15},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::screen, 0.0, 0.0402646, 5e-8},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::screen, 147.0, 0.1328, 5e-5},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::grid, -1.8, 1.8e-18, 5e-20},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::grid, 0.0, 4.10641e-7, 5e-12},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::grid, 1.0, 1.318e-4, 5e-8},
        {"Peavey", peavey5150PowerTubeCurves, 0, Tube::push, Which::grid, 147.0, 0.0406, 5e-5},
        {"Peavey", peavey5150PowerTubeCurves, 2, Tube::push, Which::grid, 0.0, 3.24781e-7, 5e-12},
        {"Peavey", peavey5150PowerTubeCurves, 2, Tube::push, Which::screen, 0.0, 0.0546634, 5e-8},
        {"Peavey", peavey5150PowerTubeCurves, 2, Tube::push, Which::plate, 0.0, 6.05391, 5e-6},
        {"EVH", evh5150IIIPowerTubeCurves, 0, Tube::push, Which::grid, 0.0, 3.97751e-7, 5e-12},
        {"EVH", evh5150IIIPowerTubeCurves, 0, Tube::push, Which::screen, 0.0, 0.0403791, 5e-8},
        {"EVH", evh5150IIIPowerTubeCurves, 0, Tube::push, Which::plate, 0.0, 11.0183, 5e-5},
        {"EVH", evh5150IIIPowerTubeCurves, 2, Tube::push, Which::screen, 0.0, 0.0548192, 5e-8},
        {"EVH", evh5150IIIPowerTubeCurves, 2, Tube::push, Which::plate, 0.0, 6.1037, 5e-5},
        {"EVH", evh5150IIIPowerTubeCurves, 0, Tube::push, Which::plate, -219.0, 485.0, 5e-2},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::push, Which::plate, -84.0, 320.0, 5e-2},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::push, Which::plate, -30.0, 319.9442, 5e-5},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::push, Which::plate, 0.0, 86.0752, 5e-5},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::push, Which::plate, 130.0, 13.78, 5e-3},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::pull, Which::plate, 120.0, 13.30, 5e-3},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::push, Which::grid, 130.0, 0.04069, 5e-6},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::pull, Which::grid, 120.0, 0.03247, 5e-6},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::push, Which::screen, 130.0, 0.04920, 5e-6},
        {"Vox", voxAC30PowerTubeCurves, 4, Tube::pull, Which::screen, 120.0, 0.04230, 5e-6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.amp) + " type " + std::to_string(c.type) + " at " + std::to_string(c.x));
        // The x of each row has to be a point of its curve's grid; otherwise at throws and the
        // rows after it are not reached.
        EXPECT_NEAR(at(curveOf(c.set, c.type, c.tube, c.which), c.x), c.value, c.tolerance);
    }
    // Below the operating point the screen draws nothing.
    const PentodeCurve& screen = curveOf(peavey5150PowerTubeCurves, 0, Tube::push, Which::screen);
    // Steps of 1 from a whole number stay exact in a double, so x lands on the grid each time and
    // the last pass is at -45 itself. That makes 175 points, every tenth one of the grid.
    for (double x = -219.0; x <= -45.0; x += 1.0)
        EXPECT_LE(at(screen, x), 1e-15) << x;
}

// The loaded stage reproduces each curve at its grid points and continues it on the line through
// its last two points.
TEST(PowerTubeCurves, LoadedStagesInterpolateTheCurvesAndExtrapolateLinearly)
{
    ParametricPushPullPentodeCoupledStages stage(pushPullComponents(peavey5150PowerTube), 1, -49.0, -1.06, 176400.0,
                                                 false, false);
    // The stage must have its curves before it is asked for values; the loop below then compares
    // each type's push and pull tube with the table it was loaded from.
    loadPowerTubeCurves(stage, peavey5150PowerTubeCurves());
    for (const PentodeTypeCurves& t : peavey5150PowerTubeCurves())
        for (const auto& [tube, curves] : {std::pair{&stage.getStages(t.type).push(), &t.push},
                                           std::pair{&stage.getStages(t.type).pull(), &t.pull}})
        {
            SCOPED_TRACE("type " + std::to_string(t.type));
            const PentodeCurve& plate = curves->plateVoltage;
            // Checking every 97th point keeps the test short: 38 points on a curve of 3661. As 97
            // is not a multiple of 10, the points do not all fall on the same decimal of x.
            for (std::size_t i = 0; i < plate.y.size(); i += 97)
            {
                EXPECT_NEAR(tube->outputVoltage(plate.x(i)), plate.y[i], 1e-9);
                // The same index serves both curves because plate and screen share one grid, which
                // the first test checks.
                EXPECT_NEAR(tube->screenCurrent(plate.x(i)), curves->screenCurrent.y[i], 1e-12);
            }
            const PentodeCurve& grid = curves->gridCurrent;
            // Point 600 lies well inside both grid-current curves of this set, the shorter of
            // which has 1342 points.
            EXPECT_NEAR(tube->gridCurrent(grid.x(600)), grid.y[600], 1e-12);
            const std::size_t n = plate.y.size();
            // The slope of the last segment, which the stage has to carry on past the end of the
            // table.
            const double slope = (plate.y[n - 1] - plate.y[n - 2]) / pentodeCurveStep;
            const double far = plate.lastX() + 50.0;
            // 50 beyond the end is 500 grid steps, so a stage that held the last value, or took
            // its slope from another segment, would drift away from this line unless the curve
            // were straight there.
            EXPECT_NEAR(tube->outputVoltage(far), plate.y[n - 1] + slope * 50.0, 1e-9);
            // The same at the lower end, with the slope of the first segment followed backwards
            // for 30.
            EXPECT_NEAR(tube->outputVoltage(plate.firstX - 30.0), plate.y[0] - 30.0 * (plate.y[1] - plate.y[0]) / pentodeCurveStep,
                        1e-9);
        }
}
