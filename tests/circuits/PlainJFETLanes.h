#pragma once

#include "circuits/VectorizedJFETStage.h"

#include <array>
#include <cmath>
#include <cstddef>

// The four-lane JFET stage's solve written plainly, lane by lane in scalars, from the circuit
// records and the descriptor's laws (through their interfaces): the damped Newton iteration on the
// four node voltages with the output node eliminated and Cramer's rule on the other three, each
// lane's arithmetic in the order the stage's vectors do it, so the stage can be held to it bit for
// bit. It comes in two formulations: the stage's own, and the first one written, which the
// stage's renders are held to within a bound:
// - firstWritten: each sample starts from the linear extrapolation of the last two, the iteration
//   ends on a change of at most 0.1 mV, and the eliminated output node divides by its pivot where
//   it is used;
// - current: each sample starts from the quadratic extrapolation of the last three (a smooth
//   signal lands within tolerance in one step far more often), the iteration ends on a change of
//   at most 1 mV, and the pivot's reciprocal is taken once a sample.
class PlainJFETLanes
{
public:
    enum class Formulation
    {
        firstWritten,
        current
    };
    using Vector = PyraneLib::LaneVector<double>;

    // Per lane: the circuit record, then Vg, Vs, Vd, Vout at rest.
    PlainJFETLanes(const PyraneLib::VectorizedJFETDescriptor& d, double fs,
                   const std::array<PyraneLib::JFETStageComponents, PyraneLib::laneCount>& circuits,
                   const std::array<Vector, 4>& rest, Formulation formulation = Formulation::current)
        : descriptor(d), k(2.0 * fs), formulation(formulation)
    {
        using PyraneLib::laneCount;
        for (int lane = 0; lane < laneCount; ++lane)
        {
            const PyraneLib::JFETStageComponents& c = circuits[static_cast<std::size_t>(lane)];
            Lane& l = lanes[static_cast<std::size_t>(lane)];
            l.vdd = c[0];
            l.g1 = 1.0 / c[1];
            l.g2 = 1.0 / c[2];
            l.g3 = 1.0 / c[3];
            l.g4 = 1.0 / c[4];
            l.c1 = c[7];
            l.c2 = c[9];
            l.cgd = d.lanes[static_cast<std::size_t>(lane)].cgd;
            l.one = l.two = l.three = {rest[0][lane], rest[1][lane], rest[2][lane], rest[3][lane]};
        }
    }

    void processSample(double x, const std::array<double, PyraneLib::laneCount>& inputs)
    {
        std::array<std::array<double, 4>, PyraneLib::laneCount> now;
        for (int lane = 0; lane < PyraneLib::laneCount; ++lane)
        {
            Lane& l = lanes[static_cast<std::size_t>(lane)];
            l.input = lane == 0 ? x : inputs[static_cast<std::size_t>(lane)];
            for (std::size_t v = 0; v < 4; ++v)
                now[static_cast<std::size_t>(lane)][v] = formulation == Formulation::current
                                                             ? 3.0 * (l.one[v] - l.two[v]) + l.three[v]
                                                             : 2.0 * l.one[v] - l.two[v];
        }
        double damping = 1.0;
        int budget = 5, count = 0;
        iterations = 0;
        for (;;)
        {
            if (count > budget)
            {
                damping *= 0.73;
                budget *= 2;
                count = 0;
                for (int lane = 0; lane < PyraneLib::laneCount; ++lane)
                    now[static_cast<std::size_t>(lane)] = lanes[static_cast<std::size_t>(lane)].one;
            }
            Vector vg, vs, vd, ig, igg, igs, igd{}, id, idg, ids, idd;
            for (int lane = 0; lane < PyraneLib::laneCount; ++lane)
            {
                vg[lane] = now[static_cast<std::size_t>(lane)][0];
                vs[lane] = now[static_cast<std::size_t>(lane)][1];
                vd[lane] = now[static_cast<std::size_t>(lane)][2];
            }
            descriptor.gateModel.evaluate(vg, vs, vd, ig, igg, igs, igd);
            descriptor.drainModel.evaluate(vg, vs, vd, id, idg, ids, idd);
            const double limit = (formulation == Formulation::current ? 1e-3 : 1e-4) / damping;
            bool allConverged = true, anyPending = false;
            for (int lane = 0; lane < PyraneLib::laneCount; ++lane)
            {
                const Lane& l = lanes[static_cast<std::size_t>(lane)];
                auto& v = now[static_cast<std::size_t>(lane)];
                const double kgd = k * l.cgd, kc1 = k * l.c1, kc2 = k * l.c2;
                const double g = v[0], s = v[1], dr = v[2], o = v[3];
                const double iGd = kgd * ((g - dr) - (l.one[0] - l.one[2])) - l.jgd;
                const double iC1 = kc1 * ((dr - o) - (l.one[2] - l.one[3])) - l.jc1;
                const double iC2 = kc2 * (s - l.one[1]) - l.jc2;
                const double fg = l.g1 * (l.input - g) - ig[lane] - iGd;
                const double fs = iC2 + l.g3 * s - id[lane] - ig[lane];
                const double fd = l.g2 * (l.vdd - dr) - id[lane] - iC1 + iGd;
                const double fo = iC1 - l.g4 * o;
                const double aoo = -kc1 - l.g4;
                const double agg = -l.g1 - igg[lane] - kgd, ags = -igs[lane], agd = kgd - igd[lane];
                const double asg = -idg[lane] - igg[lane], ass = kc2 + l.g3 - ids[lane] - igs[lane],
                             asd = -idd[lane] - igd[lane];
                const double adg = kgd - idg[lane], ads = -ids[lane];
                const double inverseAoo = 1.0 / aoo;
                const double add = -l.g2 - idd[lane] - kc1 - kgd - kc1 * kc1 / aoo;
                const double bd =
                    formulation == Formulation::current ? fd - kc1 * inverseAoo * fo : fd - kc1 * fo / aoo;
                const double m1 = ass * add - asd * ads, m2 = asg * add - asd * adg, m3 = asg * ads - ass * adg;
                const double inverse = 1.0 / (agg * m1 - ags * m2 + agd * m3);
                const double dG = (fg * m1 - ags * (fs * add - asd * bd) + agd * (fs * ads - ass * bd)) * inverse;
                const double dS = (agg * (fs * add - asd * bd) - fg * m2 + agd * (asg * bd - fs * adg)) * inverse;
                const double dD = (agg * (ass * bd - fs * ads) - ags * (asg * bd - fs * adg) + fg * m3) * inverse;
                const double dO =
                    formulation == Formulation::current ? (fo - kc1 * dD) * inverseAoo : (fo - kc1 * dD) / aoo;
                const double vds = dr - s, nextVds = vds - damping * (dD - dS);
                const bool crossing = vds > 0.0 && nextVds <= 0.0;
                const double step = crossing ? 0.5 * damping * vds / (vds - nextVds) : damping;
                v = {g - step * dG, s - step * dS, dr - step * dD, o - step * dO};
                const bool converged = step == damping && std::abs(dG) <= limit && std::abs(dS) <= limit &&
                                       std::abs(dD) <= limit && std::abs(dO) <= limit;
                const bool finite = std::abs(v[0]) < HUGE_VAL && std::abs(v[1]) < HUGE_VAL &&
                                    std::abs(v[2]) < HUGE_VAL && std::abs(v[3]) < HUGE_VAL;
                allConverged = allConverged && converged;
                anyPending = anyPending || (!converged && finite);
            }
            ++count;
            ++iterations;
            if (allConverged || !anyPending || count >= 100)
                break;
        }
        for (int lane = 0; lane < PyraneLib::laneCount; ++lane)
        {
            Lane& l = lanes[static_cast<std::size_t>(lane)];
            auto v = now[static_cast<std::size_t>(lane)];
            if (!(std::abs(v[0]) < HUGE_VAL && std::abs(v[1]) < HUGE_VAL && std::abs(v[2]) < HUGE_VAL &&
                  std::abs(v[3]) < HUGE_VAL))
                v = l.one;
            const double kgd = k * l.cgd, kc1 = k * l.c1, kc2 = k * l.c2;
            l.jgd = kgd * ((v[0] - v[2]) - (l.one[0] - l.one[2])) - l.jgd;
            l.jc1 = kc1 * ((v[2] - v[3]) - (l.one[2] - l.one[3])) - l.jc1;
            l.jc2 = kc2 * (v[1] - l.one[1]) - l.jc2;
            l.three = l.two;
            l.two = l.one;
            l.one = v;
        }
    }

    // The output node (V3) of a lane.
    double output(int lane) const { return lanes[static_cast<std::size_t>(lane)].one[3]; }
    int iterations = 0;

private:
    struct Lane
    {
        double vdd, g1, g2, g3, g4, c1, c2, cgd, input = 0.0;
        std::array<double, 4> one, two, three; // Vg, Vs, Vd, Vout one, two and three samples ago
        double jgd = 0.0, jc1 = 0.0, jc2 = 0.0;
    };
    const PyraneLib::VectorizedJFETDescriptor& descriptor;
    const double k;
    Formulation formulation;
    std::array<Lane, PyraneLib::laneCount> lanes;
};
