#!/usr/bin/env python3
"""Derives the presence and resonance dependence of the lead channel's linearised power amp.

The network is the other amplifier's linearised power amp (models/Peavey5150Filters.cpp), whose
coefficients are known as polynomials of first degree in its presence leg P, resonance leg Q and
source resistance R, built with this amplifier's parts: at this amplifier's mid-travel legs
(P = 9 kohm, Q = 100 kohm, R = 57591.774 ohm) those polynomials give its a0 and b0 exactly, the
higher coefficients differ. Each coefficient is therefore taken as this amplifier's mid-travel
value times a factor linear in each leg, 1 + p * (P - P0) / 10 kohm and 1 + q * (Q - Q0) / 1 Mohm,
the factors multiplying. p and q start from the other network's relative slopes at this point
and are fitted to the rows with one knob at an end, except where that network's coefficient is
proportional to both legs (a5 and b4: their slopes stay the legs' own) or absent (b5, which
then stays at its mid-travel value); the tool checks every row, positivity and
stability over a grid of both knobs' travel, and writes the factors as C++.

    python3 tools/evh_power_filter_fit.py            # print the header
    python3 tools/evh_power_filter_fit.py --write    # rewrite models/EVH5150IIIPowerAmpData.h
    python3 tools/evh_power_filter_fit.py --check    # fail when the committed header differs
    python3 tools/evh_power_filter_fit.py --report   # the worst magnitude-row error
"""
import os
import sys

from knob_factor_fit import Network, clamp, render_factors, run

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "models", "EVH5150IIIPowerAmpData.h")
R = 57591.774

# Raw coefficients with both knobs at 0.5: a0..a5, b0..b5; all negative, so stored over a0.
RAW_A = [-6.947527811e29, -1.352132948e27, -2.887329557e23, -2.672239073e18, -9.746064889e11, -17797.61901]
RAW_B = [-1.29230982e31, -2.644533032e28, -4.788066254e24, -4.086718298e15, -5.698224163e10, -312.5682796]
MID = [v / RAW_A[0] for v in RAW_A + RAW_B]
FREQUENCIES = [10.0, 100.0, 1000.0, 3000.0, 10000.0]
ROWS = {
    "presence": {1: [25.39, 25.56, 27.24, 27.58, 25.76]},
    "resonance": {0: [23.97, 24.53, 25.00, 24.84, 23.56], 1: [26.11, 26.28, 25.15, 24.71, 23.52]},
}
MID_ROW = [25.40, 25.75, 25.23, 24.74, 23.52]

# The other amplifier's network: factors of 1, P, Q, P*Q, R, R*P, R*Q, R*P*Q per coefficient.
PEAVEY_A = [
    [-2.50926724142905e29, 0, -4.28098634560525e24, 0, -8.33908467822955e22, 0, -1.89693566652795e18, 0],
    [-8.72280186462724e25, -3.33732543110064e22, -3.937308377012e21, -5.69371183965499e17, -5.72068626576344e19,
     -1.10909826220453e16, -1999082207691420.0, -252292443648.217],
    [-9.77276079886645e20, -2.56093787520165e17, -6.1818972478202e17, -232778811438990.0, -6223429597493460.0,
     -1505418334414.48, -548381284769.968, -109399199.926974],
    [-3538430457173330.0, -856100516199.709, -6736200029297.41, -1761070261.83964, -38468874235.716,
     -9264137.81731711, -43305634.1615485, -10449.1774937921],
    [0, -8293.05024237215, -24061327.1087787, -5821.69613770652, 0, -0.0901598351770747, -261.588344802869,
     -0.0629984487878764],
    [0, 0, 0, -5.63927416481306e-5, 0, 0, 0, -6.13086879204107e-10],
]
PEAVEY_B = [
    [-3.92884534408457e30, 0, -8.99425272286664e25, 0, 0, 0, 0, 0],
    [-2.18373021399421e27, -5.22536430763248e23, -8.27036306329405e22, -1.19623561214126e19, 0, 0, 0, 0],
    [-3.4639765641503e20, -8.84419323830156e16, -1.48582468296056e19, -3555287606214910.0, 0, 0, 0, 0],
    [0, -884676711.412158, -2355504063622.21, -601427822.647621, 0, 0, 0, 0],
    [0, 0, 0, -6.01580163760266, 0, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0],
]


def two_segment(x):
    v = float(x)
    return clamp(0.2 * v if v <= 0.5 else 1.8 * (v - 0.5) + 0.1)


def presence_leg(x):
    """P / 10 kohm."""
    return 1.0 - two_segment(x)


def resonance_leg(x):
    """Q / 1 Mohm."""
    return two_segment(x)


def peavey_slopes():
    """Relative slopes of the other network's coefficients in P and Q at this amplifier's point,
    per 10 kohm and per 1 Mohm: the fit's start and prior."""
    p0, q0 = presence_leg(0.5) * 1e4, resonance_leg(0.5) * 1e6
    presence, resonance = [], []
    for row in PEAVEY_A + PEAVEY_B:
        one, p, q, pq, r, rp, rq, rpq = row
        value = one + p * p0 + q * q0 + pq * p0 * q0 + R * (r + rp * p0 + rq * q0 + rpq * p0 * q0)
        d_p = p + pq * q0 + R * (rp + rpq * q0)
        d_q = q + pq * p0 + R * (rq + rpq * p0)
        presence += [d_p * 1e4 / value if value else 0.0, 0.0]
        resonance += [d_q * 1e6 / value if value else 0.0, 0.0]
    return {"presence": presence, "resonance": resonance}


PRIOR = peavey_slopes()
NETWORK = Network(MID, 5, [0, 1, 2, 3, 4, 5], {"presence": presence_leg, "resonance": resonance_leg},
                  FREQUENCIES, ROWS, MID_ROW, PRIOR, linear_only=("presence", "resonance"), prior=PRIOR,
                  held={knob: (5, 10, 11) for knob in ("presence", "resonance")})


def render(factors):
    return render_factors("PyraneLib::EVH5150IIIPowerAmpData", "evh_power_filter_fit.py", MID,
                          "a0..a5 then b0..b5 with both knobs at mid travel, over a0 (the raw ones are negative).",
                          ["presence leg / 10 kohm", "resonance leg / 1 Mohm"], [factors[k] for k in NETWORK.knobs])


if __name__ == "__main__":
    run(sys.argv, NETWORK, TARGET, render, 20)
